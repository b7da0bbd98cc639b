#include "dsp/meters/EnvelopeFollower.h"

#include "dsp/core/DspMath.h"

#include <cmath>

namespace Zo::Lor::TK
{

float timeConstantCoefficient (float timeMs, float sampleRate) noexcept
{
    // Checked first: meters set up before any sample rate is known (a
    // plug-in instance being created) leave the maths library untouched.
    if (! (timeMs > 0.0f) || ! (sampleRate > 0.0f))
        return 0.0f;

    // A function-local static: initialised once, thread-safely, on first use.
    static const float minus20Decibels = decibelsToGain (-20.0f);
    return std::pow (minus20Decibels, 1000.0f / (timeMs * sampleRate));
}

void EnvelopeFollower::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    attackCoefficient = timeConstantCoefficient (attackMs, sampleRate);
    releaseCoefficient = timeConstantCoefficient (releaseMs, sampleRate);
}

void EnvelopeFollower::setAttackMs (float ms) noexcept
{
    attackMs = ms;
    attackCoefficient = timeConstantCoefficient (attackMs, sampleRate);
}

void EnvelopeFollower::setReleaseMs (float ms) noexcept
{
    releaseMs = ms;
    releaseCoefficient = timeConstantCoefficient (releaseMs, sampleRate);
}

void EnvelopeFollower::setGainDecibels (float decibels) noexcept { gain = decibelsToGain (decibels); }
float EnvelopeFollower::getGainDecibels() const noexcept { return gainToDecibels (gain); }

void EnvelopeFollower::process (const float* in, float* out, int32_t numSamples) noexcept
{
    for (int32_t i = 0; i < numSamples; ++i)
        out[i] = step (std::abs (in[i])) * gain;
}

} // namespace Zo::Lor::TK
