#include "correction/engine/design/FractionalOctaveSmoother.h"
#include "correction/engine/design/RoundedExp.h"
#include "correction/engine/design/TargetPoints.h"
#include "correction/engine/design/VMCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;

namespace
{
constexpr int transformSize = 32768;

std::vector<float> curveAt (const TargetPoints& points, float sampleRate)
{
    std::vector<float> curve;
    evaluateTargetCurve (points, curve, sampleRate, transformSize);
    return curve;
}

float valueAtHz (const std::vector<float>& curve, float sampleRate, float hz)
{
    const auto bin = static_cast<int> (std::lround (hz * transformSize / sampleRate));
    return curve[static_cast<std::size_t> (2 * bin)];
}
} // namespace

TEST (TargetPoints, DefaultPositionsAreEvenInLogFrequencyAndSettersClamp)
{
    TargetPoints points;
    const float expected[] = { 35.565588f, 112.468265f, 355.65588f, 1124.68265f, 3556.5588f, 11246.8265f };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR (points.getPoint (i).frequency, expected[i], expected[i] * 1e-5f) << i;
        EXPECT_EQ (points.getPoint (i).gain, 0.0f);
    }

    struct Case
    {
        float given, stored;
    };
    const Case cases[] = { { 10.0f, 20.0f }, { 20.0f, 20.0f }, { -5.0f, 20.0f }, { NAN, 20.0f }, { 25000.0f, 20000.0f }, { 20000.0f, 20000.0f }, { 440.0f, 440.0f } };
    for (const auto& c : cases)
    {
        points.setPoint (3, c.given, 0.5f);
        EXPECT_EQ (points.getPoint (3).frequency, c.stored) << c.given;
        EXPECT_EQ (points.getPoint (3).gain, 0.5f);
    }

    points.reset();
    EXPECT_NEAR (points.getPoint (3).frequency, expected[3], 0.01f);
    EXPECT_EQ (points.getPoint (3).gain, 0.0f);
}

TEST (TargetCurve, UnityPointsGiveExactlyOneInEveryBin)
{
    TargetPoints points;
    const float freqs[] = { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f };
    for (int i = 0; i < 6; ++i)
        points.setPoint (i, freqs[i], 1.0f);

    for (float fs : { 44100.0f, 48000.0f })
    {
        const auto curve = curveAt (points, fs);
        ASSERT_EQ (curve.size(), static_cast<std::size_t> (transformSize));
        EXPECT_EQ (curve[0], 1.0f);
        EXPECT_EQ (curve[1], 1.0f);
        for (int i = 1; i < transformSize / 2; ++i)
        {
            ASSERT_EQ (curve[static_cast<std::size_t> (2 * i)], 1.0f) << i;
            ASSERT_EQ (curve[static_cast<std::size_t> (2 * i + 1)], 0.0f) << i;
        }
    }
}

// The bins' curve computes only the spline samples around each bin; the
// graph's form samples the whole spline into an interpolator. Asked for as
// many frequencies as the transform has (the bins, then some beyond the
// curve's end), the graph's form samples the spline at the same points, so
// the two must agree to the bit, for points spread, bunched, stacked on one
// frequency, at the ends of the axis and silent, at the measurement rates
// and at the higher ones a measurement may come at (the bins' curve places
// them on the log axis by a table of ln i and the bin width's logarithm).
TEST (TargetCurve, BinsMatchTheWholeSampledCurveExactly)
{
    struct Case
    {
        const char* name;
        float hz[6], db[6];
    };
    const Case cases[] = {
        { "spread", { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f }, { 2.0f, 0.0f, -1.0f, 0.0f, 1.0f, -3.0f } },
        { "bunched", { 90.0f, 95.0f, 100.0f, 105.0f, 110.0f, 115.0f }, { 6.0f, -6.0f, 6.0f, -6.0f, 6.0f, -6.0f } },
        { "stacked", { 1000.0f, 1000.0f, 1000.0f, 20.0f, 20000.0f, 20000.0f }, { 3.0f, -3.0f, 1.0f, -12.0f, 9.0f, 0.0f } },
        { "ends", { 20.0f, 20.0f, 20.0f, 20000.0f, 20000.0f, 20000.0f }, { -6.0f, 0.0f, 6.0f, 6.0f, 0.0f, -6.0f } },
        { "silent", { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f }, { -120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f } },
    };
    for (const auto& c : cases)
        for (float fs : { 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f })
        {
            SCOPED_TRACE (std::string (c.name) + " at " + std::to_string (fs));
            TargetPoints points;
            for (int i = 0; i < 6; ++i)
                points.setPoint (i, c.hz[i], c.db[i] > -100.0f ? std::pow (10.0f, 0.05f * c.db[i]) : 0.0f);

            const auto curve = curveAt (points, fs);
            const float binWidth = fs / static_cast<float> (transformSize);
            std::vector<float> frequencies (transformSize, 23000.0f);
            for (int i = 1; i < transformSize / 2; ++i)
                frequencies[static_cast<std::size_t> (i - 1)] = static_cast<float> (i) * binWidth;
            const auto whole = points.evaluate (frequencies);
            for (int i = 1; i < transformSize / 2; ++i)
                ASSERT_EQ (curve[static_cast<std::size_t> (2 * i)], whole[static_cast<std::size_t> (i - 1)]) << "bin " << i;
            EXPECT_EQ (curve[0], points.evaluate ({ 0.0f, 23000.0f })[0]);
            EXPECT_EQ (curve[1], whole.back()) << "above the curve's end it is flat";
        }
}

// A kept TargetCurveBins reuses where the bins fall on the sampled curve
// while the points' frequencies, the rate and the size stay: through a run
// of curves where each changes one thing (gains alone, including silence
// and the points at the ends; one frequency; two points trading places;
// the rate; the size) every value must be evaluateTargetCurve's, to the bit.
TEST (TargetCurve, KeptBinsGiveTheWalkedCurve)
{
    struct Curve
    {
        const char* what;
        float hz[6], db[6];
        float rate;
        int size;
    };
    const Curve curves[] = {
        { "first", { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f }, { 2.0f, 0.0f, -1.0f, 0.0f, 1.0f, -3.0f }, 48000.0f, transformSize },
        { "one gain", { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f }, { 2.0f, 0.0f, -4.0f, 0.0f, 1.0f, -3.0f }, 48000.0f, transformSize },
        { "end gains", { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f }, { 9.0f, 0.0f, -4.0f, 0.0f, 1.0f, -9.0f }, 48000.0f, transformSize },
        { "silent", { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f }, { -120.0f, -120.0f, -120.0f, -120.0f, -120.0f, -120.0f }, 48000.0f, transformSize },
        { "one frequency", { 41.0f, 140.0f, 501.0f, 1700.0f, 5100.0f, 16000.0f }, { 2.0f, 0.0f, -1.0f, 0.0f, 1.0f, -3.0f }, 48000.0f, transformSize },
        { "two traded", { 41.0f, 140.0f, 1700.0f, 501.0f, 5100.0f, 16000.0f }, { 2.0f, 0.0f, -1.0f, 0.0f, 1.0f, -3.0f }, 48000.0f, transformSize },
        { "stacked", { 1000.0f, 1000.0f, 1000.0f, 20.0f, 20000.0f, 20000.0f }, { 3.0f, -3.0f, 1.0f, -12.0f, 9.0f, 0.0f }, 48000.0f, transformSize },
        { "stacked, gains", { 1000.0f, 1000.0f, 1000.0f, 20.0f, 20000.0f, 20000.0f }, { -3.0f, 3.0f, 1.0f, 0.0f, -9.0f, 6.0f }, 48000.0f, transformSize },
        { "rate", { 1000.0f, 1000.0f, 1000.0f, 20.0f, 20000.0f, 20000.0f }, { -3.0f, 3.0f, 1.0f, 0.0f, -9.0f, 6.0f }, 96000.0f, transformSize },
        { "rate, gains", { 1000.0f, 1000.0f, 1000.0f, 20.0f, 20000.0f, 20000.0f }, { 3.0f, 3.0f, 1.0f, 0.0f, -9.0f, 2.0f }, 96000.0f, transformSize },
        { "size", { 1000.0f, 1000.0f, 1000.0f, 20.0f, 20000.0f, 20000.0f }, { 3.0f, 3.0f, 1.0f, 0.0f, -9.0f, 2.0f }, 96000.0f, 4096 },
        { "size, gains", { 1000.0f, 1000.0f, 1000.0f, 20.0f, 20000.0f, 20000.0f }, { 3.0f, -3.0f, 1.0f, 0.0f, -9.0f, 2.0f }, 96000.0f, 4096 },
    };
    TargetCurveBins kept;
    for (const auto& c : curves)
    {
        SCOPED_TRACE (c.what);
        TargetPoints points;
        for (int i = 0; i < 6; ++i)
            points.setPoint (i, c.hz[i], c.db[i] > -100.0f ? std::pow (10.0f, 0.05f * c.db[i]) : 0.0f);
        std::vector<float> walked, fromKept;
        evaluateTargetCurve (points, walked, c.rate, c.size);
        kept.evaluate (points, fromKept, c.rate, c.size);
        ASSERT_EQ (fromKept.size(), walked.size());
        int differing = 0;
        for (std::size_t i = 0; i < walked.size(); ++i)
            differing += std::memcmp (&walked[i], &fromKept[i], sizeof (float)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

// The bins' curve takes its sample frequencies from a chained exponential:
// every value must round to the float the library's exponential rounds to,
// over long runs of small steps (the chain), steps too long for the series,
// exact powers of two, and arguments whose exponentials lie right at a
// point halfway between two floats, where the chain's own error could
// round the other way.
TEST (RoundedExp, RoundsEveryValueAsTheExponentialDoes)
{
    std::vector<double> xs;
    for (int s = 0; s < 60000; ++s) // up the log axis of a spline: 20 Hz .. 22 kHz
        xs.push_back (std::log (20.0) + 7.0 * s / 60000.0);
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> step (-0.02, 0.02);
    for (double x = 1.0; xs.size() < 120000;) // wandering, some steps beyond the series
        xs.push_back (x += step (rng));
    for (int k = -20; k <= 20; ++k) // at and beside powers of two
        for (double offset : { -1e-12, 0.0, 1e-12 })
            xs.push_back (k * std::log (2.0) + offset);
    // At halfway points between neighbouring floats, approached in small steps.
    std::uniform_real_distribution<double> hz (20.0, 20000.0);
    for (int i = 0; i < 2000; ++i)
    {
        const auto f = static_cast<float> (hz (rng));
        const double halfway = 0.5 * (static_cast<double> (f) + static_cast<double> (std::nextafter (f, 1.0e9f)));
        for (double offset : { -1e-4, -1e-15, 0.0, 1e-15, 1e-4 })
            xs.push_back (std::log (halfway) + offset);
    }

    RoundedExp exp;
    int differing = 0;
    for (double x : xs)
        if (exp (x) != static_cast<float> (std::exp (x)))
            ++differing;
    EXPECT_EQ (differing, 0) << "of " << xs.size();
}

TEST (TargetCurve, SplinePassesNearNotThroughARaisedPoint)
{
    // Evenly spaced points: the raised one's neighbours sit symmetrically in
    // log frequency, so the spline's value there is (1 + 4 x 2 + 1) / 6.
    TargetPoints points;
    for (int i = 0; i < 6; ++i)
        points.setPoint (i, points.getPoint (i).frequency, i == 2 ? 2.0f : 1.0f);
    const float fs = 48000.0f;
    const auto curve = curveAt (points, fs);

    EXPECT_NEAR (valueAtHz (curve, fs, points.getPoint (2).frequency), 10.0f / 6.0f, 2e-3f);
    float peak = 0.0f;
    int peakBin = 0;
    for (int i = 1; i < transformSize / 2; ++i)
        if (curve[static_cast<std::size_t> (2 * i)] > peak)
            peak = curve[static_cast<std::size_t> (2 * (peakBin = i))];
    EXPECT_NEAR (peak, 10.0f / 6.0f, 2e-3f);
    EXPECT_NEAR (static_cast<float> (peakBin) * fs / transformSize, points.getPoint (2).frequency, 10.0f);
    // Far from the raised point the curve is back at the others' gain.
    EXPECT_NEAR (valueAtHz (curve, fs, 8000.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (valueAtHz (curve, fs, 25.0f), 1.0f, 1e-6f);

    // The graph's own evaluation follows the same curve.
    const auto values = points.evaluate ({ 60.0f, points.getPoint (2).frequency, 5000.0f });
    ASSERT_EQ (values.size(), 3u);
    EXPECT_NEAR (values[0], 1.0f, 0.05f);
    EXPECT_GT (values[1], 1.2f);
    EXPECT_NEAR (values[2], 1.0f, 0.05f);
}

TEST (TargetCurve, EndsFollowTheLowestAndHighestPointsWhateverTheirSlots)
{
    TargetPoints points;
    // Slot order is not frequency order: slot 0 is the highest point.
    points.setPoint (0, 16000.0f, 0.5f);
    points.setPoint (1, 30.0f, 1.5f);
    for (int i = 2; i < 6; ++i)
        points.setPoint (i, 200.0f * static_cast<float> (i), 1.0f);

    const float fs = 48000.0f;
    const auto curve = curveAt (points, fs);
    EXPECT_NEAR (curve[0], 1.5f, 1e-6f); // 0 Hz: the lowest point's gain
    // From 22 kHz up the bins take the last spline sample's value.
    const float last = valueAtHz (curve, fs, 22000.0f);
    for (float hz : { 22500.0f, 23000.0f, 23999.0f })
        EXPECT_EQ (valueAtHz (curve, fs, hz), last) << hz;
    EXPECT_EQ (curve[1], last);
    EXPECT_NEAR (last, 0.5f, 0.01f);
}

TEST (TargetCurve, PointsAtOneFrequencyKeepTheirSlotOrder)
{
    // Two points at 1 kHz: the one in the lower slot comes first in the
    // control polygon, so it shapes the side below 1 kHz.
    auto make = [] (float gainSlot2, float gainSlot3) {
        TargetPoints points;
        const float freqs[] = { 50.0f, 200.0f, 1000.0f, 1000.0f, 5000.0f, 15000.0f };
        for (int i = 0; i < 6; ++i)
            points.setPoint (i, freqs[i], i == 2 ? gainSlot2 : (i == 3 ? gainSlot3 : 1.0f));
        return curveAt (points, 48000.0f);
    };
    const auto highFirst = make (2.0f, 1.0f);
    const auto lowFirst = make (1.0f, 2.0f);
    EXPECT_GT (valueAtHz (highFirst, 48000.0f, 700.0f), valueAtHz (highFirst, 48000.0f, 1400.0f));
    EXPECT_LT (valueAtHz (lowFirst, 48000.0f, 700.0f), valueAtHz (lowFirst, 48000.0f, 1400.0f));
}

TEST (TargetCurve, SilentPointsGiveASilentCurve)
{
    TargetPoints points;
    for (int i = 0; i < 6; ++i)
        points.setPoint (i, points.getPoint (i).frequency, 0.0f);
    const auto curve = curveAt (points, 48000.0f);
    for (int i = 0; i < transformSize; ++i)
        ASSERT_EQ (curve[static_cast<std::size_t> (i)], 0.0f) << i;
}

//==============================================================================
TEST (VMCurve, GainsAreTheDeviceLevelRelativeToItsReference)
{
    VMCurve vm;
    const float fs = 48000.0f;
    // A device from 40 Hz: +6 dB at 40 Hz, reference at 1 kHz, -12 dB at 10 kHz.
    const float freqs[] = { 40.0f, 1000.0f, 10000.0f };
    const float levels[] = { 86.0f, 80.0f, 68.0f };
    vm.build (freqs, levels, 3, 80.0f, fs);

    auto gainAt = [&] (float hz) { return vm.getGains()[static_cast<std::size_t> (std::lround (hz * 32768.0f / fs))]; };
    EXPECT_NEAR (gainAt (0.0f), 1.99526f, 1e-4f); // below the first point: its level
    EXPECT_NEAR (gainAt (20.0f), 1.99526f, 1e-4f);
    EXPECT_NEAR (gainAt (1000.0f), 1.0f, 2e-3f);
    EXPECT_NEAR (gainAt (10000.0f), 0.25119f, 1e-3f);
    EXPECT_NEAR (gainAt (24000.0f), 0.25119f, 1e-4f); // beyond the last point: flat

    std::vector<float> target (32768, 0.0f);
    for (int k = 0; k < 16384; ++k)
        target[static_cast<std::size_t> (2 * k)] = 0.5f;
    target[1] = -0.5f;
    vm.setTarget (target.data());
    vm.applyTo (target.data()); // in place, as the calculator does
    EXPECT_NEAR (target[0], 0.5f * 1.99526f, 1e-4f);
    EXPECT_NEAR (target[1], 0.5f * 0.25119f, 1e-4f); // magnitude of the Nyquist entry
    EXPECT_NEAR (target[2 * 683], 0.5f * gainAt (1000.0f), 1e-6f);
    EXPECT_EQ (target[2 * 683 + 1], 0.0f);
}

TEST (VMCurve, ResponseAtItsReferenceLeavesTheTargetUnchanged)
{
    VMCurve vm;
    const float freqs[] = { 20.0f, 100.0f, 20000.0f };
    const float levels[] = { 75.0f, 75.0f, 75.0f };
    vm.build (freqs, levels, 3, 75.0f, 44100.0f);
    for (float g : vm.getGains())
        ASSERT_NEAR (g, 1.0f, 1e-6f);

    std::vector<float> target (32768), shaped (32768, -1.0f);
    for (int i = 0; i < 32768; ++i)
        target[static_cast<std::size_t> (i)] = (i < 2 || i % 2 == 0) ? 0.25f + static_cast<float> (i % 7) * 0.1f : 0.0f;
    vm.setTarget (target.data());
    vm.applyTo (shaped.data());
    for (int i = 0; i < 32768; ++i)
        ASSERT_NEAR (shaped[static_cast<std::size_t> (i)], target[static_cast<std::size_t> (i)], 1e-6f) << i;

    // No points: every gain stays 1.
    vm.build (nullptr, nullptr, 0, 0.0f, 48000.0f);
    for (float g : vm.getGains())
        ASSERT_EQ (g, 1.0f);
}

//==============================================================================
TEST (FractionalOctaveSmoother, FastFormStaysWithinOneHundredthOfADecibelOfTheDirectSum)
{
    std::mt19937 rng (11);
    std::normal_distribution<float> logNormal (0.0f, 3.0f);
    std::vector<float> magnitude (16385);
    for (auto& m : magnitude)
        m = std::clamp (std::exp (logNormal (rng)), 1.0e-5f, 1.0e5f);

    struct Range
    {
        int low, high;
    };
    const Range ranges[] = { { 13, 13653 }, { 14, 14860 }, { 0, 16384 } }; // 48 kHz, 44.1 kHz, whole
    const float widths[] = { 0.0f, 0.05f, 0.1f, 0.3f, 0.5f, 0.7f, 0.75f, 1.0f };
    FractionalOctaveSmoother smoother;
    for (const auto& range : ranges)
    {
        smoother.prepare (magnitude.data(), 16385, range.low, range.high);
        for (float width : widths)
        {
            double worst = 0.0;
            for (int k = 0; k <= 16384; k += (k < 200 ? 1 : 37))
            {
                const float fast = smoother.smooth (k, width);
                const float direct = FractionalOctaveSmoother::smoothDirect (magnitude.data(), 16385, range.low, range.high, k, width);
                worst = std::max (worst, std::abs (20.0 * std::log10 (static_cast<double> (fast) / direct)));
            }
            for (int k : { 16383, 16384 })
                worst = std::max (worst, std::abs (20.0 * std::log10 (static_cast<double> (smoother.smooth (k, width)) / FractionalOctaveSmoother::smoothDirect (magnitude.data(), 16385, range.low, range.high, k, width))));
            EXPECT_LT (worst, 0.01) << "width " << width << " range " << range.low << ".." << range.high;
        }
    }
    EXPECT_EQ (smoother.smooth (0, 1.0f), magnitude[0]);
}

// The designer smooths its runs of bins at one width in one call: each bin
// must come out as smooth gives it alone, bin 0 and the bins beyond the
// clamped top included, and bins outside the run untouched.
TEST (FractionalOctaveSmoother, RangeGivesWhatEachBinGivesAlone)
{
    std::mt19937 rng (5);
    std::normal_distribution<float> logNormal (0.0f, 3.0f);
    std::vector<float> magnitude (16385);
    for (auto& m : magnitude)
        m = std::clamp (std::exp (logNormal (rng)), 1.0e-5f, 1.0e5f);

    struct Case
    {
        int first, last;
        float width;
    };
    const Case cases[] = { { 0, 40, 0.3f }, { 20, 204, 0.05f }, { 204, 10240, 0.7f }, { 13000, 16384, 1.0f }, { 500, 500, 0.0f } };
    FractionalOctaveSmoother smoother;
    smoother.prepare (magnitude.data(), 16385, 13, 13653);
    for (const auto& c : cases)
    {
        std::vector<float> out (16385, -1.0f);
        smoother.smoothRange (c.first, c.last, c.width, out.data());
        for (int k = 0; k <= 16384; ++k)
        {
            if (k < c.first || k > c.last)
                ASSERT_EQ (out[static_cast<std::size_t> (k)], -1.0f) << k;
            else
                ASSERT_EQ (out[static_cast<std::size_t> (k)], smoother.smooth (k, c.width)) << k << " width " << c.width;
        }
    }
}

TEST (FractionalOctaveSmoother, ZeroWidthTakesTheClampedBinItself)
{
    std::vector<float> magnitude (100);
    for (int i = 0; i < 100; ++i)
        magnitude[static_cast<std::size_t> (i)] = 1.0f + static_cast<float> (i);
    FractionalOctaveSmoother smoother;
    smoother.prepare (magnitude.data(), 100, 10, 80);
    EXPECT_NEAR (smoother.smooth (50, 0.0f), 51.0f, 1e-4f);
    EXPECT_NEAR (smoother.smooth (5, 0.0f), 11.0f, 1e-4f);  // below the lowest bin
    EXPECT_NEAR (smoother.smooth (95, 0.0f), 81.0f, 1e-3f); // above the highest
    EXPECT_NEAR (smoother.smooth (95, 0.2f), 81.0f, 1e-3f); // window wholly above
}
