/*
 * Converts between frequency, note number, gain and logarithmic position in closed form; the two
 * logarithms cached below are the only data the functions share.
 */
#include "dsp/core/DspMath.h"

#include <algorithm>
#include <cmath>

namespace Zo::Lor::TK
{

namespace
{
    constexpr float pi = 3.1415927f;
    const float log10Of20 = std::log10 (20.0f);
    const float log10Of20000 = std::log10 (20000.0f);
} // namespace

float prewarpFrequency (float frequency, float sampleRate) noexcept
{
    // The cap holds the tangent's argument at 0.45 pi, short of the pole at pi / 2; at 48000 Hz
    // the highest f is 21600.
    const float f = frequency <= 0.0f ? 0.0f : std::min (frequency, 0.45f * sampleRate);
    return sampleRate / pi * std::tan (pi * f / sampleRate);
}

// The factor is 20 / ln 10, so a gain of 0.5 gives about -6.02.
float gainToDecibels (float gain) noexcept { return std::log (gain) * 8.685889f; }
float decibelsToGain (float decibels) noexcept { return std::exp (decibels * 0.115129255f); }
double gainToDecibels (double gain) noexcept { return std::log (gain) * 8.685889638065037; }
double decibelsToGain (double decibels) noexcept { return std::exp (decibels * 0.11512925464970228); }

float frequencyToNormalised (float frequency) noexcept
{
    // 200 Hz gives (2.301 - 1.301) / 3, a third of the way.
    return (std::log10 (frequency) - log10Of20) / (log10Of20000 - log10Of20);
}

float normalisedToFrequency (float position) noexcept
{
    return std::pow (10.0f, log10Of20 + position * (log10Of20000 - log10Of20));
}

float frequencyToNote (float frequency) noexcept
{
    // The negated comparison also sends NaN to -1.
    if (! (frequency > 0.0f))
        return -1.0f;
    return 12.0f * std::log (frequency / 440.0f) / std::log (2.0f) + 69.0f;
}

float noteToFrequency (float note) noexcept
{
    return 440.0f * std::pow (2.0f, (note - 69.0f) / 12.0f);
}

float interpolateGeometric (float proportion, float a, float b) noexcept
{
    // Halfway from 100 to 400 is 200; a must not be zero.
    return a * std::pow (b / a, proportion);
}

float logPosition (float x, float lo, float hi) noexcept
{
    const float clamped = x <= lo ? lo : std::min (x, hi);
    // lo and hi must be positive and distinct, or the quotient is undefined.
    return std::log (clamped / lo) / std::log (hi / lo);
}

} // namespace Zo::Lor::TK
