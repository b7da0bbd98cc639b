/*
 * Checks the helpers that turn numbers into display text and condense curves for drawing. The
 * first two tests fix the text for decibels and frequencies, including rounding, signs and units.
 * The others build on one another: cubic interpolation between samples, the smallest and largest
 * value over a stretch of a curve, and the peak of a spectrum in each band, plain and in decibels.
 */
#include "common/state/ValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Zo::Products::Qel3::Common::State;

TEST (ValueTexts, Decibels)
{
    struct Case
    {
        float value;
        int decimals;
        float floor;
        bool plus, unit;
        const char* text;
    };

    // A value at or below the floor reads "-Inf", without a plus. The minus goes when rounding
    // leaves zero: -0.04 is "0.0" with one decimal but "-0.04" with two. The plus follows the
    // unrounded value, so 0.04 gives "+0.0" and 0 has no sign.
    const Case cases[] = {
        { -3.26f, 1, -100.0f, false, false, "-3.3" },
        { 6.0f, 1, -100.0f, true, false, "+6.0" },
        { 6.0f, 1, -100.0f, false, false, "6.0" },
        { -0.04f, 1, -100.0f, false, false, "0.0" },
        { -0.04f, 2, -100.0f, false, false, "-0.04" },
        { -0.004f, 2, -100.0f, false, false, "0.00" },
        { -0.0004f, 3, -100.0f, false, true, "0.000 dB" },
        // No decimals: JUCE's own number text, which is its general format.
        { -0.4f, 0, -100.0f, false, false, "-0.4" },
        { -3.26f, 0, -100.0f, false, false, "-3.26" },
        { 6.0f, 0, -100.0f, true, true, "+6 dB" },
        { 12.3456789f, 0, -100.0f, false, false, "12.3457" },
        { 0.0f, 0, -100.0f, false, false, "0" },
        { -0.0f, 1, -100.0f, false, false, "0.0" },
        { 0.0f, 2, -100.0f, true, false, "0.00" },
        { 0.04f, 1, -100.0f, true, false, "+0.0" },
        { -100.0f, 1, -100.0f, false, false, "-Inf" },
        { -100.0f, 1, -100.0f, false, true, "-Inf dB" },
        { -250.0f, 1, -144.0f, true, true, "-Inf dB" },
        { 12.345f, 2, -100.0f, false, true, "12.35 dB" },
        { -12.0f, 1, -144.0f, false, true, "-12.0 dB" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (formatDecibels (c.value, c.decimals, c.floor, c.plus, c.unit), c.text);
    }
}

TEST (ValueTexts, Frequencies)
{
    // From 1000 up the text is in kHz with the given decimals; below that it is whole Hz and the
    // decimals are ignored. The unit is chosen before rounding, which is why 999.6 gives "1000
    // Hz".
    EXPECT_EQ (formatFrequency (20000.0, 1), "20.0 kHz");
    EXPECT_EQ (formatFrequency (1000.0, 1), "1.0 kHz");
    EXPECT_EQ (formatFrequency (1250.0, 2), "1.25 kHz");
    EXPECT_EQ (formatFrequency (20.0, 1), "20 Hz");
    EXPECT_EQ (formatFrequency (999.6, 1), "1000 Hz");
    EXPECT_EQ (formatFrequency (40.5, 3), "41 Hz");
    EXPECT_EQ (formatFrequency (40.4, 0), "40 Hz");
}

TEST (ValueTexts, CubicInterpolation)
{
    const float ramp[] = { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f };
    // The fractional positions have all four neighbours inside the ramp; a neighbour clamped at an
    // end would bend the straight line.
    for (double x : { 0.0, 1.25, 2.5, 3.0 })
        EXPECT_NEAR (interpolateCubic (ramp, 5, x), x, 1e-12) << x;

    // At a sample the curve passes exactly through it. Halfway, position 1.5 gives 46 / 16 =
    // 2.875, and 0.5 repeats the first sample as its outer neighbour and gives 42 / 16 = 2.625.
    const float curve[] = { 1.0f, 4.0f, 2.0f, 7.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ (interpolateCubic (curve, 4, i), curve[i]);
    // Catmull-Rom at the midpoint: (-p0 + 9 p1 + 9 p2 - p3) / 16.
    EXPECT_DOUBLE_EQ (interpolateCubic (curve, 4, 1.5), (-1.0 + 9.0 * 4.0 + 9.0 * 2.0 - 7.0) / 16.0);
    // Indices clamp at the ends.
    EXPECT_DOUBLE_EQ (interpolateCubic (curve, 4, 0.5), (-1.0 + 9.0 * 1.0 + 9.0 * 4.0 - 2.0) / 16.0);
}

TEST (ValueTexts, RangeMinMax)
{
    const float peak[] = { 0.0f, 10.0f, 0.0f };
    // Ends that lie well apart are read linearly, here 5 at both, while the cubic would give
    // 5.625. The sample between them supplies the 10. Swapped ends give the same result.
    EXPECT_EQ (findRangeMinMax (peak, 3, 0.5, 1.5), std::make_pair (5.0f, 10.0f));
    EXPECT_EQ (findRangeMinMax (peak, 3, 1.5, 0.5), findRangeMinMax (peak, 3, 0.5, 1.5));

    // Close ends take the cubic value.
    const auto close = findRangeMinMax (peak, 3, 0.9, 1.0);
    const auto cubic = static_cast<float> (interpolateCubic (peak, 3, 0.9));
    EXPECT_EQ (close.first, cubic);
    EXPECT_EQ (close.second, 10.0f);
    EXPECT_NE (cubic, 9.0f); // linear would give 9

    // Positions beyond the curve are clamped.
    const float rising[] = { 1.0f, 2.0f, 3.0f, 4.0f };
    EXPECT_EQ (findRangeMinMax (rising, 4, -5.0, 100.0), std::make_pair (1.0f, 4.0f));
    const auto atEnd = static_cast<float> (interpolateCubic (rising, 4, 2.5)); // its p3 is clamped
    // A stretch of no width returns one value twice. With a count of 0, as below, the result is a
    // pair of zeros and the array is not consulted.
    EXPECT_EQ (findRangeMinMax (rising, 4, 2.5, 2.5), std::make_pair (atEnd, atEnd));
    EXPECT_EQ (findRangeMinMax (rising, 0, 0.0, 1.0), std::make_pair (0.0f, 0.0f));
}

TEST (ValueTexts, BandPeaks)
{
    // 8 bins at 16 kHz: bin b at b x 1000 Hz; scale = 8 / 8000.
    const float spectrum[] = { 99.0f, 1.0f, 2.0f, 8.0f, 3.0f, 0.5f, 0.25f, 4.0f };
    const float bands[] = { 1000.0f, 3000.0f, 5000.0f, 7000.0f };
    float out[4] = {};

    // Bands meet halfway between their centres, and the outer ones stop at their own frequency.
    // The 99 in bin 0 shows this: it would appear in the first band if that reached below 1000 Hz.
    computeBandPeaks (spectrum, 8, 16000.0, bands, 4, out);
    EXPECT_EQ (out[0], 2.0f); // 1000 ... 2000 Hz
    EXPECT_EQ (out[1], 8.0f); // 2000 ... 4000 Hz
    EXPECT_EQ (out[2], 3.0f); // 4000 ... 6000 Hz
    EXPECT_EQ (out[3], 4.0f); // 6000 ... 7000 Hz

    float db[4] = {};
    computeBandPeaksDb (spectrum, 8, 16000.0, bands, 4, db);
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ (db[k], 20.0f * std::log10 (out[k]));

    const float silent[] = { 0.0f, 0.0f, 1.0e-9f, 0.0f };
    const float two[] = { 1000.0f, 3000.0f };
    // 1.0e-9 would be -180 dB and silence minus infinity; both bands are held at -100.
    computeBandPeaksDb (silent, 4, 8000.0, two, 2, db);
    EXPECT_EQ (db[0], -100.0f);
    EXPECT_EQ (db[1], -100.0f);
}
