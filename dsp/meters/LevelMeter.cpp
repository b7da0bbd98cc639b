/*
 * Smooths squared samples in the follower, publishes each result for readers on other threads and
 * keeps the largest in a plain float for the processing thread. Square roots are taken only when a
 * value is read, so process stays in the squared domain.
 */
#include "dsp/meters/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace Zo::Lor::TK
{

LevelMeter::LevelMeter() = default;

LevelMeter::~LevelMeter()
{
    if (prepared)
        follower.release();
}

void LevelMeter::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    follower.setSampleRate (rate);
}

void LevelMeter::prepare() noexcept
{
    follower.prepare();
    // Replaces the follower's own default times. setSampleRate may come before or after, since
    // both routes recompute the coefficients from the stored times and rate.
    follower.setAttackMs (attackMs);
    follower.setReleaseMs (releaseMs);
    prepared = true;
}

void LevelMeter::release() noexcept
{
    follower.release();
    prepared = false;
}

void LevelMeter::reset() noexcept
{
    follower.setState (0.0f);
    level.store (0.0f, std::memory_order_relaxed);
    heldMaximum = 0.0f;
}

void LevelMeter::process (const float* samples, int32_t numSamples) noexcept
{
    const float gain = follower.getGain();
    float held = heldMaximum;
    for (int32_t i = 0; i < numSamples; ++i)
    {
        const float current = follower.step (samples[i] * samples[i]) * gain;
        level.store (current, std::memory_order_relaxed);
        held = std::max (held, current);
    }
    heldMaximum = held;
}

float LevelMeter::getRms() const noexcept
{
    return std::sqrt (level.load (std::memory_order_relaxed));
}

float LevelMeter::takePeakRms() noexcept
{
    const float peak = std::sqrt (heldMaximum);
    heldMaximum = 0.0f;
    return peak;
}

} // namespace Zo::Lor::TK
