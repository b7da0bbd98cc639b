/*
 * Checks the decibel, frequency, note and interpolation helpers against known values; the calls
 * run while the table is built, and one loop then compares each result.
 */
#include "dsp/core/DspMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Zo::Lor::TK;

struct MathCase
{
    const char* name;
    // A tolerance of 0 demands the exact float, as for 0 dB or input held at a limit.
    float actual, expected, tolerance;
};

TEST (DspMath, ExampleValues)
{
    // The normalised scale is logarithmic from 20 Hz to 20 kHz, so 2000 Hz lies two of three
    // decades up, at 2/3. Prewarping stops at 0.45 of the sample rate: at 48000, an input of 30000
    // must give the same as 21600.
    const MathCase cases[] = {
        { "dB->gain 0", decibelsToGain (0.0f), 1.0f, 0.0f },
        { "dB->gain -20", decibelsToGain (-20.0f), 0.1f, 1e-7f },
        { "dB->gain 6", decibelsToGain (6.0f), 1.9953f, 1e-4f },
        { "gain->dB 1", gainToDecibels (1.0f), 0.0f, 0.0f },
        { "gain->dB 0.5", gainToDecibels (0.5f), -6.0206f, 1e-4f },
        { "prewarp 0", prewarpFrequency (0.0f, 48000.0f), 0.0f, 0.0f },
        { "prewarp negative", prewarpFrequency (-100.0f, 48000.0f), 0.0f, 0.0f },
        { "prewarp above 0.45 fs", prewarpFrequency (30000.0f, 48000.0f), prewarpFrequency (21600.0f, 48000.0f), 0.0f },
        { "prewarp low frequency", prewarpFrequency (100.0f, 48000.0f), 100.0f, 0.01f },
        { "note of 0", frequencyToNote (0.0f), -1.0f, 0.0f },
        { "note of -5", frequencyToNote (-5.0f), -1.0f, 0.0f },
        { "note of 880", frequencyToNote (880.0f), 81.0f, 1e-4f },
        { "frequency of note 57", noteToFrequency (57.0f), 220.0f, 1e-3f },
        { "normalised 20", frequencyToNormalised (20.0f), 0.0f, 1e-6f },
        { "normalised 20000", frequencyToNormalised (20000.0f), 1.0f, 1e-6f },
        { "normalised 2000", frequencyToNormalised (2000.0f), 2.0f / 3.0f, 1e-6f },
        { "denormalised 2/3", normalisedToFrequency (2.0f / 3.0f), 2000.0f, 0.05f },
        { "geometric half way", interpolateGeometric (0.5f, 10.0f, 1000.0f), 100.0f, 1e-3f },
        { "log position inside", logPosition (100.0f, 10.0f, 1000.0f), 0.5f, 1e-6f },
        { "log position below", logPosition (1.0f, 10.0f, 1000.0f), 0.0f, 0.0f },
        { "log position above", logPosition (1e6f, 10.0f, 1000.0f), 1.0f, 1e-6f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.name;

    EXPECT_EQ (gainToDecibels (0.0f), -std::numeric_limits<float>::infinity());
    // The normalised position isn't clamped, so a frequency below 20 Hz comes out negative.
    EXPECT_LT (frequencyToNormalised (10.0f), 0.0f);
    // Double arguments must be computed in double precision; a float result would miss 1e-12.
    EXPECT_NEAR (gainToDecibels (0.1), -20.0, 1e-12);
    EXPECT_NEAR (decibelsToGain (-6.0), 0.501187233627, 1e-12);
}
