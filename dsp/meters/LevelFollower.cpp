/*
 * Runs rectified samples through the envelope follower and publishes the block's last result,
 * times the follower's gain, in one atomic. The range test and the level getter read that atomic,
 * not the envelope.
 */
#include "dsp/meters/LevelFollower.h"

#include <cmath>

namespace Zo::Lor::TK
{

LevelFollower::LevelFollower()
{
    envelope.setAttackMs (0.0f);
    envelope.setReleaseMs (1500.0f);
}

void LevelFollower::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    envelope.setSampleRate (rate);
}

void LevelFollower::trackEnvelope (const float* samples, int32_t numSamples) noexcept
{
    // An empty block keeps the published level instead of storing e's initial 0.
    if (numSamples <= 0)
        return;
    float e = 0.0f;
    for (int32_t i = 0; i < numSamples; ++i)
        e = envelope.step (std::abs (samples[i]));
    // Only the last sample's level can be seen after the call.
    level.store (e * envelope.getGain(), std::memory_order_relaxed);
}

bool LevelFollower::isLevelInRange() const noexcept
{
    const float l = level.load (std::memory_order_relaxed);
    return l > lowerBound && l < upperBound;
}

float LevelFollower::getLevel (bool inDecibels) const noexcept
{
    const float l = level.load (std::memory_order_relaxed);
    // The factor is 20 / ln 10: a level of 0.1 gives -20 dB.
    return inDecibels ? std::log (l) * 8.685889f : l;
}

} // namespace Zo::Lor::TK
