/*
 * Checks spectrum smoothing, its log-frequency weights and a piecewise linear curve against slow
 * reference calculations written out here. A fixed-seed random spectrum goes through the smoother,
 * and selected bins are compared with a double-precision mean over a window whose edges are given
 * by hand. The weight test takes the same per-bin formula and compares its closed form and prefix
 * sums with a plain loop. The curve tests check hand-worked points, a linear scan and, for
 * batches, the curve's own single-value call. Comparisons are exact where two routes must give
 * identical floats and use a tolerance elsewhere.
 */
#include "dsp/analysis/CurveInterpolator.h"
#include "dsp/analysis/LogFrequencyWeights.h"
#include "dsp/analysis/SpectrumSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
// Width of bin i on a log axis, from half a bin below to half a bin above. Bin 0 has no finite
// lower edge there, so it gets a fixed weight of 1. Neighbouring terms cancel in a sum, so bins lo
// .. hi add up to log ((hi + 0.5) / (lo - 0.5)) when lo is at least 1.
double binWeight (int i) { return i == 0 ? 1.0 : std::log ((i + 0.5) / (i - 0.5)); }

// Direct weighted (or plain) mean over lo .. hi, in double precision.
double naiveMean (const std::vector<float>& v, int lo, int hi, bool weighted, bool geometric)
{
    // The geometric mean is the exponential of the weighted mean of logs, so it needs every value
    // in the window to be above zero. Both ends of the window count, and lo must not exceed hi or
    // the weights sum to zero.
    double sum = 0.0, weights = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        const double w = weighted ? binWeight (k) : 1.0;
        sum += w * (geometric ? std::log (static_cast<double> (v[static_cast<std::size_t> (k)])) : v[static_cast<std::size_t> (k)]);
        weights += w;
    }
    return geometric ? std::exp (sum / weights) : sum / weights;
}

std::vector<float> randomSpectrum (int n)
{
    // The fixed seed repeats the same spectrum on each run. The lower bound of 0.1 keeps the logs
    // of the geometric mean finite and the relative tolerances meaningful.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (0.1f, 2.0f);
    std::vector<float> v (static_cast<std::size_t> (n));
    for (auto& x : v)
        x = dist (rng);
    return v;
}
} // namespace

TEST (SpectrumSmoother, WindowsMatchTheDirectMeanInEveryMode)
{
    struct Case
    {
        bool octaves;
        bool geometric;
        float width;
        // Output bin to check; lo and hi are the inclusive window expected around it.
        int bin;
        int lo, hi;
    };
    // An octave window reaches half its width to each side: bin 100 at one octave spans 100 / sqrt
    // (2) = 70.7 to 100 * sqrt (2) = 141.4, truncated to 70 .. 141. A linear window is counted in
    // bins: width 2 at bin 50 gives 49 .. 51. Edges outside 0 .. 999 are clamped.
    const Case cases[] = {
        { true, false, 1.0f, 100, 70, 141 },
        { true, true, 1.0f, 100, 70, 141 },
        { true, false, 1.0f, 0, 0, 0 },
        { true, false, 1.0f, 999, 706, 999 }, // cut at the top bin
        { false, false, 2.0f, 50, 49, 51 },
        { false, false, 3.0f, 50, 48, 51 }, // trunc (50 - 1.5) = 48
        { false, true, 3.0f, 50, 48, 51 },
        { false, false, 2.0f, 0, 0, 1 },
        { false, false, 2.0f, 999, 998, 999 },
    };

    const auto values = randomSpectrum (1000);
    for (const auto& c : cases)
    {
        SpectrumSmoother smoother;
        smoother.prepare (1000);
        smoother.setLogFrequencyWindow (c.octaves);
        smoother.setGeometricMean (c.geometric);
        std::vector<float> out (1000);
        smoother.smooth (values.data(), out.data(), c.width);
        const double expected = naiveMean (values, c.lo, c.hi, c.octaves, c.geometric);
        // The tolerance is relative, as the expected mean differs from window to window.
        EXPECT_NEAR (out[static_cast<std::size_t> (c.bin)], expected, 2e-4 * expected)
            << "octaves " << c.octaves << " geometric " << c.geometric << " bin " << c.bin;

        // Out may alias the input, and the per-bin variant with equal widths agrees.
        auto inPlace = values;
        // Exact equality is intended: writing over the input must not let smoothed bins leak into
        // windows that are still to be read.
        smoother.smooth (inPlace.data(), inPlace.data(), c.width);
        EXPECT_EQ (inPlace, out);
        std::vector<float> widths (1000, c.width);
        inPlace = values;
        smoother.smooth (inPlace.data(), inPlace.data(), widths.data());
        EXPECT_EQ (inPlace, out);
    }
}

TEST (SpectrumSmoother, ConstantStaysConstantAndWidthZeroChangesNothing)
{
    const auto values = randomSpectrum (4096);
    for (bool octaves : { false, true })
        for (bool geometric : { false, true })
        {
            SpectrumSmoother smoother;
            smoother.prepare (4096);
            smoother.setLogFrequencyWindow (octaves);
            smoother.setGeometricMean (geometric);

            std::vector<float> constant (4096, 0.75f), out (4096);
            // The width is in octaves for the log window and in bins for the linear one, hence a
            // third against nine. A weighted mean of equal values is that value, so a deviation
            // would show weights that don't match their sum, including in the clamped windows at
            // both ends.
            smoother.smooth (constant.data(), out.data(), octaves ? 1.0f / 3.0f : 9.0f);
            for (float v : out)
                ASSERT_NEAR (v, 0.75f, 1e-3f);

            // With no width, each window holds just its own bin, so the input comes back.
            smoother.smooth (values.data(), out.data(), 0.0f);
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_NEAR (out[i], values[i], 2e-2f * values[i]) << i;
        }
}

// The designer's smoother sums the weights of a window in closed form and
// reads its windows from prefix sums that start at bin 1: both must agree
// with adding the bins up one by one.
TEST (LogFrequencyWeights, ClosedFormAndPrefixSumsAgreeWithTheBinByBinSum)
{
    using Weights = LogFrequencyWeights<double>;
    const std::vector<float> v = randomSpectrum (4096);
    std::vector<double> sums (4096);
    // Entry i holds the weighted sum of bins 1 .. i, so a window is sums[hi] - sums[lo - 1]. For
    // lo = 1 this reads sums[0], which has to be zero.
    Weights::prefixSums (sums.data(), 1, 4095, Weights::ofBin, [&] (int64_t i) { return static_cast<double> (v[static_cast<std::size_t> (i)]); });

    // Bin 0 is checked apart because the log formula doesn't hold for it; the ranges below all
    // start at bin 1 or higher.
    EXPECT_EQ (Weights::ofBin (0), 1.0);
    for (const auto& [lo, hi] : std::vector<std::pair<int, int>> { { 1, 1 }, { 1, 2 }, { 7, 29 }, { 100, 141 }, { 2000, 4095 } })
    {
        double weights = 0.0, weighted = 0.0;
        for (int k = lo; k <= hi; ++k)
        {
            weights += binWeight (k);
            weighted += binWeight (k) * v[static_cast<std::size_t> (k)];
        }
        // Worked for 1 .. 2: log (3) + log (5 / 3) = log (5), which is also log (2.5 / 0.5) from
        // the two outer edges.
        EXPECT_NEAR (Weights::ofBins (lo, hi), weights, 1e-12 * std::max (1.0, weights)) << lo << ".." << hi;
        EXPECT_NEAR (sums[static_cast<std::size_t> (hi)] - sums[static_cast<std::size_t> (lo - 1)], weighted, 1e-9) << lo << ".." << hi;
    }
}

TEST (SpectrumSmoother, WidthZeroGivesEveryBinBackExactly)
{
    // Prefix sums would return the top bins of a long log-weighted spectrum
    // only to a few per cent.
    const auto values = randomSpectrum (16384);
    for (bool octaves : { false, true })
    {
        SpectrumSmoother smoother;
        smoother.prepare (16384);
        smoother.setLogFrequencyWindow (octaves);
        std::vector<float> out (values.size());
        smoother.smooth (values.data(), out.data(), 0.0f);
        // No tolerance here: the values must come back bit for bit, in the top bins too.
        EXPECT_EQ (out, values);
    }
}

TEST (CurveInterpolator, InterpolatesAndExtrapolatesWithItsSlopes)
{
    const float xs[] = { 100.0f, 1000.0f };
    const float ys[] = { 0.0f, 10.0f };
    CurveInterpolator curve;
    EXPECT_FALSE (curve.isReady());
    // The last two arguments are the slopes used before the first point and after the last. With
    // both at zero the curve holds its end values, so 50 gives 0 and 2000 gives 10, while 550 lies
    // halfway and gives 5.
    curve.setPoints (xs, ys, 2, 0.0f, 0.0f);
    ASSERT_TRUE (curve.isReady());

    const float at[] = { 50.0f, 100.0f, 550.0f, 1000.0f, 2000.0f };
    const float expected[] = { 0.0f, 0.0f, 5.0f, 10.0f, 10.0f };
    float got[5];
    curve.evaluate (at, got, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR (got[i], expected[i], 1e-5f) << at[i];

    // A right slope of 0.01 continues from the last point: 10 + 0.01 * (2000 - 1000) = 20.
    curve.setPoints (xs, ys, 2, 0.0f, 0.01f);
    EXPECT_NEAR (curve.evaluate (2000.0f), 20.0f, 1e-4f);

    const float pairs[] = { 5.0f, 3.0f };
    // This overload reads x and y interleaved, so the array is the one point (5, 3). With zero
    // slopes a single point makes a constant.
    curve.setPoints (pairs, 1, 0.0f, 0.0f);
    for (float x : { -100.0f, 5.0f, 1e6f })
        EXPECT_EQ (curve.evaluate (x), 3.0f);

    curve.clear();
    EXPECT_FALSE (curve.isReady());
    EXPECT_EQ (curve.getNumPoints(), 0);
}

TEST (CurveInterpolator, BinarySearchAgreesWithALinearScan)
{
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> step (0.1f, 5.0f), value (-10.0f, 10.0f);
    std::vector<float> xs (385), ys (385);
    float x = 0.0f;
    for (std::size_t i = 0; i < xs.size(); ++i)
    {
        // Steps of at least 0.1 keep the x values strictly ascending, so no segment has zero
        // length in the division below.
        x += step (rng);
        xs[i] = x;
        ys[i] = value (rng);
    }
    CurveInterpolator curve;
    curve.setPoints (xs.data(), ys.data(), 385, 0.0f, 0.0f);
    std::uniform_real_distribution<float> probe (xs.front(), xs.back());
    for (int k = 0; k < 2000; ++k)
    {
        const float at = probe (rng);
        std::size_t i = 0;
        // Finds the segment with xs[i] <= at < xs[i + 1]. The scan has no bound of its own: it
        // ends in range because the probes lie below the last x.
        while (xs[i + 1] <= at)
            ++i;
        const float t = (at - xs[i]) / (xs[i + 1] - xs[i]);
        ASSERT_NEAR (curve.evaluate (at), (1.0f - t) * ys[i] + t * ys[i + 1], 1e-4f);
    }
}

// The batch walks along ascending queries instead of searching: it must give
// exactly what one call per value gives, on runs that go back, on points
// that repeat an x, past both ends, and on points out of order.
TEST (CurveInterpolator, BatchGivesExactlyTheSingleValues)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> step (0.0f, 2.0f), value (-10.0f, 10.0f);
    for (const bool ordered : { true, false })
    {
        std::vector<float> xs (300), ys (300);
        float x = 0.0f;
        for (std::size_t i = 0; i < xs.size(); ++i)
        {
            x += i % 7 == 0 ? 0.0f : step (rng); // some repeated x
            xs[i] = x;
            ys[i] = value (rng);
        }
        // Swaps the x values but leaves the y values, which breaks the ascending order at two
        // places.
        if (! ordered)
            std::swap (xs[100], xs[200]);
        CurveInterpolator curve;
        // The slopes are non-zero and differ, so queries past either end depend on the distance
        // and on the side.
        curve.setPoints (xs.data(), ys.data(), (int32_t) xs.size(), 0.5f, -0.25f);

        std::vector<float> queries;
        for (float q = -5.0f; q < x + 5.0f; q += 0.37f)
            queries.push_back (q);
        for (float q = x; q > 0.0f; q -= 11.0f) // a run that goes back
            queries.push_back (q);
        // Points 10 .. 29 include repeated x values, for example 13 and 14, where the choice of
        // segment decides the result.
        queries.insert (queries.end(), xs.begin() + 10, xs.begin() + 30); // exactly on points
        std::vector<float> batch (queries.size());
        curve.evaluate (queries.data(), batch.data(), (int32_t) queries.size());
        // Compared exactly, so both routes must pick the same segment and do the same arithmetic,
        // even where the order of points makes the choice ambiguous.
        for (std::size_t k = 0; k < queries.size(); ++k)
            ASSERT_EQ (batch[k], curve.evaluate (queries[k])) << "at " << queries[k] << (ordered ? "" : " (points out of order)");
    }
}

TEST (CurveInterpolator, UniformPointsAndShear)
{
    const float ys[] = { 0.0f, 1.0f, 4.0f };
    CurveInterpolator curve;
    // Three points spread evenly over 10 .. 30 sit at 10, 20 and 30. The query at 40 lies 10 past
    // the end: 4 + 0.25 * 10 = 6.5.
    curve.setUniformPoints (10.0f, 30.0f, ys, 3, 0.0f, 0.25f);
    EXPECT_NEAR (curve.evaluate (15.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (curve.evaluate (40.0f), 6.5f, 1e-5f);

    // Shearing by s moves each point to x - s*y; the slopes become base / (1 - base*s).
    curve.shear (2.0f);
    EXPECT_NEAR (curve.evaluate (18.0f), 1.0f, 1e-5f);               // point (20, 1) moved to 18
    EXPECT_NEAR (curve.evaluate (22.0f), 4.0f, 1e-5f);               // point (30, 4) moved to 22
    EXPECT_NEAR (curve.evaluate (24.0f), 4.0f + 2.0f * 0.5f, 1e-5f); // 0.25 / (1 - 0.25 * 2)

    // Without y values the points start at zero. setYValues then fills them in and keeps the x
    // grid 0, 0.25, 0.5, 0.75, 1, so 0.375 lies midway between the values 1 and 2.
    curve.setUniformPoints (0.0f, 1.0f, 5);
    EXPECT_EQ (curve.evaluate (0.3f), 0.0f);
    const float newYs[] = { 0, 1, 2, 3, 4 };
    curve.setYValues (newYs, 0.0f, 0.0f);
    EXPECT_NEAR (curve.evaluate (0.375f), 1.5f, 1e-6f);
}
