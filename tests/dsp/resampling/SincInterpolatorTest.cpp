/*
 * Checks the windowed-sinc rate converter against a direct evaluation of its formula. The rates
 * reduce to a ratio L / M, and output k is read at input time k * M / L, with input beyond either
 * end counted as zero. Conversions that need more than was prepared must give silence.
 */
#include "dsp/resampling/SincInterpolator.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Zo::Testing::noise;
using Signal = std::vector<float>;

// The interpolation written out from its definition: output k at input
// time k * M / L, windowed sinc over W input samples each side.
double reference (const Signal& x, int l, int m, int w, int k)
{
    const double t = static_cast<double> (k) * m / l;
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double d = std::abs (t - static_cast<double> (i));
        // The window reaches zero at distance W, so samples from there on add nothing.
        if (d >= w)
            continue;
        // The limit at zero distance is 1; the division would be 0 / 0.
        const double sinc = d == 0.0 ? 1.0 : std::sin (M_PI * d) / (M_PI * d);
        sum += x[i] * sinc * (0.5 + 0.5 * std::cos (M_PI * d / w));
    }
    return sum;
}
} // namespace

TEST (SincInterpolator, RatiosComeFromTheSameRoundedRates)
{
    struct Case
    {
        float from, to;
        int64_t l, m;
    };
    // 44100 and 48000 share the divisor 300, giving 160 / 147. Truncating 44099.6 to 44099 would
    // leave no common divisor and a ratio of 48000 / 44099.
    const Case cases[] = {
        { 44100.0f, 48000.0f, 160, 147 },
        { 48000.0f, 44100.0f, 147, 160 },
        { 44099.6f, 48000.4f, 160, 147 }, // rounded, not truncated, everywhere
        { 96000.0f, 48000.0f, 1, 2 },
        { 48000.0f, 48000.0f, 1, 1 },
    };
    for (const auto& c : cases)
    {
        const auto r = SincInterpolator::reduceRates (c.from, c.to);
        EXPECT_EQ (r.up, c.l) << c.from << " " << c.to;
        EXPECT_EQ (r.down, c.m) << c.from << " " << c.to;
    }
}

TEST (SincInterpolator, MatchesItsDefinitionIncludingTheEdges)
{
    const auto x = noise (200, 1);
    struct Case
    {
        float from, to;
        int l, m, outputs;
    };
    // Outputs are the whole samples that fit the input's length: 200 * 160 / 147 = 217.7, so 217.
    const Case cases[] = {
        { 48000.0f, 48000.0f, 1, 1, 200 },
        { 44100.0f, 48000.0f, 160, 147, 217 },
        { 48000.0f, 44100.0f, 147, 160, 183 },
        { 32000.0f, 48000.0f, 3, 2, 300 },
    };
    const int w = 16;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.to);
        SincInterpolator interpolator;
        interpolator.prepare (c.to, w);
        // The 20 extra samples hold 7.0 to reveal a write past the requested count.
        Signal y (static_cast<std::size_t> (c.outputs) + 20, 7.0f);
        interpolator.process (x.data(), c.from, static_cast<int> (x.size()), y.data(), c.to, c.outputs);
        for (int k = 0; k < c.outputs; ++k)
            ASSERT_NEAR (y[static_cast<std::size_t> (k)], reference (x, c.l, c.m, w, k), 2e-5) << k;
        EXPECT_EQ (y[static_cast<std::size_t> (c.outputs)], 7.0f);
        // At equal rates the other samples lie at whole distances, where the sinc is zero, so the
        // input comes back.
        if (c.l == c.m)
        {
            for (int k = 0; k < c.outputs; ++k)
                ASSERT_NEAR (y[static_cast<std::size_t> (k)], x[static_cast<std::size_t> (k)], 1e-6f);
        }
    }
}

TEST (SincInterpolator, ARateAboveThePreparedOneGivesSilence)
{
    SincInterpolator interpolator;
    interpolator.prepare (48000.0f, 64);
    const auto x = noise (100, 2);
    Signal y (100, 1.0f);
    interpolator.process (x.data(), 44100.0f, 100, y.data(), 96001.0f, 100);
    for (float s : y)
        ASSERT_EQ (s, 0.0f);

    // Prepared for one ratio (L = 160): that ratio converts, one that needs
    // a larger table (L = 320) is silence.
    interpolator.prepare (44100.0f, 48000.0f, 64);
    interpolator.process (x.data(), 44100.0f, 100, y.data(), 48000.0f, 100);
    EXPECT_GT (*std::max_element (y.begin(), y.end()), 0.1f);
    // y still holds the previous conversion, so silence has to be written over it.
    interpolator.process (x.data(), 44100.0f, 100, y.data(), 96000.0f, 100);
    for (float s : y)
        ASSERT_EQ (s, 0.0f);
}
