/*
 * Checks the path from a measured stereo spectrum and the user's settings to correction filters
 * and a predicted response. prepare validates and takes in the request, designFilters computes the
 * filters and their latency, and predictResponse relies on both, so the calls come in that order.
 * Much of the code guards the reuse of one object: it must give exactly the results of a new one,
 * after other requests and after abandoned ones.
 */
#include "correction/engine/design/CorrectionDesign.h"
#include "tests/support/RoomSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;

namespace
{
// The number of floats in one channel of a measurement. They hold N / 2 bins of two floats each,
// which is why the predicted responses below have N / 2 values.
constexpr int N = 32768;

// Every bin gets the same value in the packed layout: indices 0 and 1 are both filled, then the
// even index of each pair is filled and the odd one stays zero.
std::vector<float> flatMeasurement (float value, int n = N)
{
    std::vector<float> m (static_cast<std::size_t> (n), 0.0f);
    for (int i = 0; i < n; ++i)
        if (i < 2 || i % 2 == 0)
            m[static_cast<std::size_t> (i)] = value;
    return m;
}

// Six points at 0 dB give a target of 1 at every frequency, so a test that starts from here sees
// only the effect of what it changes.
CorrectionDesign::Settings flatSettings()
{
    CorrectionDesign::Settings s;
    s.targetPoints = { { 41.0f, 0.0f }, { 140.0f, 0.0f }, { 501.0f, 0.0f }, { 1600.0f, 0.0f }, { 5100.0f, 0.0f }, { 16000.0f, 0.0f } };
    return s;
}
} // namespace

TEST (CorrectionDesign, SmoothingWidthsBySmoothingAndPhase)
{
    struct Case
    {
        const char* type;
        bool linear;
        float low, high;
    };
    // Phase makes a difference only for the low width of Min, 0.05 against 0.1. A type that is
    // none of the three known ones falls back to 0.5 for both widths.
    const Case cases[] = {
        { "Min", false, 0.05f, 0.5f },
        { "Min", true, 0.1f, 0.5f },
        { "Med", false, 0.3f, 0.7f },
        { "Med", true, 0.3f, 0.7f },
        { "Max", false, 0.75f, 1.0f },
        { "Max", true, 0.75f, 1.0f },
        { "Broad", false, 0.5f, 0.5f },
        { "", true, 0.5f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const auto w = CorrectionDesign::smoothingWidths (c.type, c.linear);
        EXPECT_EQ (w.low, c.low) << c.type << c.linear;
        EXPECT_EQ (w.high, c.high) << c.type << c.linear;
    }
}

TEST (CorrectionDesign, TargetPointGains)
{
    // -100 dB and below count as silence and give exactly 0. Just above that the usual conversion
    // applies: -99 dB is 10^(-99/20), about 1.122e-5.
    EXPECT_EQ (CorrectionDesign::targetPointGain (-100.0f), 0.0f);
    EXPECT_EQ (CorrectionDesign::targetPointGain (-140.0f), 0.0f);
    EXPECT_NEAR (CorrectionDesign::targetPointGain (-99.0f), 1.122e-5f, 1e-8f);
    EXPECT_EQ (CorrectionDesign::targetPointGain (0.0f), 1.0f);
    EXPECT_NEAR (CorrectionDesign::targetPointGain (6.0f), 1.99526f, 1e-5f);
}

TEST (CorrectionDesign, RefusesAnythingButSixPointsAndTwoFullChannels)
{
    const auto good = flatMeasurement (0.01f);
    const auto shortChannel = flatMeasurement (0.01f, N / 2);
    auto withNaN = good;
    // A single bad value among 32768 must be enough for a refusal.
    withNaN[1000] = std::numeric_limits<float>::quiet_NaN();
    auto withInf = good;
    withInf[2] = std::numeric_limits<float>::infinity();
    // These values are finite, but close to the largest float of about 3.4e38, so squaring or
    // adding them overflows. A test for infinity on the input alone would let them through.
    const auto huge = flatMeasurement (3.0e38f);
    const auto zeros = flatMeasurement (0.0f);
    // Not zero, yet below the smallest normal float of about 1.2e-38.
    const auto denormal = flatMeasurement (1.0e-40f);

    struct Case
    {
        const char* what;
        CorrectionDesign::Measurement measurement;
        int numPoints;
        bool usable;
    };
    // The bad data sits in the left channel in some cases and in the right one in others, so
    // checking one channel is not enough. The long case states N + 2 values while the buffer holds
    // N, so it has to be refused by its count, before the data is read.
    const Case cases[] = {
        { "good", { good.data(), good.data(), N, 2, 48000.0 }, 6, true },
        { "44.1 kHz", { good.data(), good.data(), N, 2, 44100.0 }, 6, true },
        { "five points", { good.data(), good.data(), N, 2, 48000.0 }, 5, false },
        { "seven points", { good.data(), good.data(), N, 2, 48000.0 }, 7, false },
        { "one channel", { good.data(), good.data(), N, 1, 48000.0 }, 6, false },
        { "three channels", { good.data(), good.data(), N, 3, 48000.0 }, 6, false },
        { "short channels", { shortChannel.data(), shortChannel.data(), N / 2, 2, 48000.0 }, 6, false },
        { "long channels", { good.data(), good.data(), N + 2, 2, 48000.0 }, 6, false },
        { "rate 0", { good.data(), good.data(), N, 2, 0.0 }, 6, false },
        { "rate NaN", { good.data(), good.data(), N, 2, std::numeric_limits<double>::quiet_NaN() }, 6, false },
        { "rate 1 GHz", { good.data(), good.data(), N, 2, 1.0e9 }, 6, false },
        { "NaN value", { good.data(), withNaN.data(), N, 2, 48000.0 }, 6, false },
        { "infinite value", { withInf.data(), good.data(), N, 2, 48000.0 }, 6, false },
        { "3e38 values", { huge.data(), good.data(), N, 2, 48000.0 }, 6, false },
        { "all zero", { good.data(), zeros.data(), N, 2, 48000.0 }, 6, false },
        { "all denormal", { denormal.data(), good.data(), N, 2, 48000.0 }, 6, false },
        { "no data", { nullptr, good.data(), N, 2, 48000.0 }, 6, false },
    };
    for (const auto& c : cases)
    {
        auto settings = flatSettings();
        // Cuts the list to five points or appends one at 1000 Hz. With six it changes nothing.
        settings.targetPoints.resize (static_cast<std::size_t> (c.numPoints), { 1000.0f, 0.0f });
        CorrectionDesign design;
        EXPECT_EQ (design.prepare (settings, c.measurement, {}), c.usable) << c.what;
        std::vector<float> l (16384), r (16384);
        float latency = 0.0f;
        // After a refused prepare the design must refuse as well, instead of working on whatever
        // the object holds. The buffers have room for 16384 samples, so any size setting fits.
        EXPECT_EQ (design.designFilters (l.data(), r.data(), latency), c.usable) << c.what;
    }
}

TEST (CorrectionDesign, ShapesTheTargetByTheDeviceAndReportsItsWidth)
{
    const auto m = flatMeasurement (0.01f);
    const CorrectionDesign::Measurement measurement { m.data(), m.data(), N, 2, 48000.0 };

    CorrectionDesign plain;
    ASSERT_TRUE (plain.prepare (flatSettings(), measurement, {}));
    EXPECT_EQ (plain.getWidth(), 1.0f);
    for (int i = 0; i < N; ++i)
        ASSERT_EQ (plain.getTargetCurve()[static_cast<std::size_t> (i)], (i < 2 || i % 2 == 0) ? 1.0f : 0.0f);

    // A device 6 dB under its reference everywhere halves the target.
    const float freqs[] = { 20.0f, 20000.0f };
    const float levels[] = { 74.0f, 74.0f };
    CorrectionDesign shaped;
    auto settings = flatSettings();
    settings.phaseType = "Linear";
    // The device measures 74 dB against a reference of 80, and 10^(-6/20) is 0.501187. The last
    // value is the width, which getWidth passes on.
    ASSERT_TRUE (shaped.prepare (settings, measurement, { freqs, levels, 2, 80.0f, 0.6f }));
    EXPECT_EQ (shaped.getWidth(), 0.6f);
    EXPECT_TRUE (shaped.isLinearPhase());
    EXPECT_NEAR (shaped.getTargetCurve()[2000], 0.501187f, 1e-5f);

    std::vector<float> l (4096), r (4096), afterL (N / 2), afterR (N / 2);
    float latency = 0.0f;
    ASSERT_TRUE (shaped.designFilters (l.data(), r.data(), latency));
    // A linear phase filter peaks at its middle, so 4096 samples give a latency of 2048.
    EXPECT_EQ (latency, 2048.0f);
    // With a flat measurement and a flat target the filter is a single peak, whose height is the
    // gain itself.
    EXPECT_NEAR (l[2048], 0.501187f, 1e-3f);
    EXPECT_NEAR (shaped.getMaxAllowableTrim(), 6.0f, 1e-3f); // minus the largest gain
    ASSERT_TRUE (shaped.predictResponse (afterL.data(), afterR.data()));
    EXPECT_NEAR (afterL[1000], 0.501187f, 1e-3f); // measurement (1 as loaded) times filter
    EXPECT_NEAR (afterR[0], 0.501187f, 1e-3f);
}

TEST (CorrectionDesign, AbortCheckGivesUpTheCalculation)
{
    const auto m = flatMeasurement (0.01f);
    CorrectionDesign design;
    int asked = 0;
    bool abort = false;
    // Counts the questions as well as answering them, so the test can tell that the design asks
    // while it works and not just once at the start.
    design.setAbortCheck ([&] { ++asked; return abort; });
    ASSERT_TRUE (design.prepare (flatSettings(), { m.data(), m.data(), N, 2, 48000.0 }, {}));
    std::vector<float> l (16384), r (16384), afterL (N / 2), afterR (N / 2);
    float latency = 0.0f;
    EXPECT_TRUE (design.designFilters (l.data(), r.data(), latency));
    EXPECT_GE (asked, 4); // before and within each channel's design
    // The request stays prepared. Only the answer of the check changes, so the failures below come
    // from giving up.
    abort = true;
    EXPECT_FALSE (design.designFilters (l.data(), r.data(), latency));
    EXPECT_FALSE (design.predictResponse (afterL.data(), afterR.data()));
}

// The calculator keeps one design object for all its calculations: whatever
// the previous one was (another rate, length, phase, range, target or
// device, or one given up half way), the next must come out bit for bit as
// from a new object.
TEST (CorrectionDesign, KeptObjectDesignsWhatANewOneDesigns)
{
    const auto left = Zo::Testing::roomSpectrum (1), right = Zo::Testing::roomSpectrum (2);
    const float deviceHz[] = { 40.0f, 200.0f, 8000.0f };
    const float deviceDb[] = { 70.0f, 76.0f, 72.0f };
    struct Case
    {
        double rate;
        const char *smoothing, *phase;
        int size;
        bool combined;
        float low, high, tilt;
        bool device, abortFirst;
    };
    // Neighbouring cases differ in several settings at once, so state left by one would show in
    // the next. The third has equal range ends, which leaves no width between them, and the last
    // repeats the first after six others.
    const Case cases[] = {
        { 48000.0, "Med", "Linear", 3, false, 20.0f, 20000.0f, 0.0f, false, false },
        { 44100.0, "Min", "Natural", 5, true, 40.0f, 14000.0f, 2.0f, true, false },
        { 96000.0, "Max", "Linear", 0, false, 200.0f, 200.0f, -3.0f, false, false },
        { 48000.0, "Min", "Linear", 5, false, 30.0f, 20000.0f, 1.0f, false, true },
        { 192000.0, "Med", "Natural", 1, false, 20.0f, 16000.0f, -1.0f, true, false },
        { 44100.0, "Max", "Natural", 4, true, 120.0f, 9000.0f, 4.0f, false, false },
        { 48000.0, "Med", "Natural", 2, false, 20.0f, 20000.0f, 0.0f, false, true },
        { 48000.0, "Med", "Linear", 3, false, 20.0f, 20000.0f, 0.0f, false, false },
    };

    struct Output
    {
        // Zero-filled at the longest filter length. A shorter design leaves the rest at zero in
        // both outputs, so whole vectors can be compared.
        std::vector<float> left = std::vector<float> (16384), right = std::vector<float> (16384);
        std::vector<float> afterL = std::vector<float> (N / 2), afterR = std::vector<float> (N / 2);
        float latency = 0.0f;
    };
    const auto run = [&] (CorrectionDesign& design, const Case& c, Output& out) {
        CorrectionDesign::Settings s;
        s.smoothingType = c.smoothing;
        s.phaseType = c.phase;
        // Sets the size for both phases, so it takes effect whichever phase the case uses.
        s.irSizeLinear = s.irSizeNatural = c.size;
        s.combinedLR = c.combined;
        s.lowRange = c.low;
        s.highRange = c.high;
        // The tilt raises the points at 41 and 5100 Hz and lowers the one at 501 Hz by the same
        // amount, which gives each case a differently bent target.
        s.targetPoints = { { 41.0f, c.tilt }, { 140.0f, 0.0f }, { 501.0f, -c.tilt }, { 1600.0f, 0.0f }, { 5100.0f, c.tilt }, { 16000.0f, -3.0f } };
        CorrectionDesign::Device device;
        if (c.device)
            device = { deviceHz, deviceDb, 3, 74.0f, 0.8f };
        // A failed assertion leaves only this lambda. The outputs then keep their zeros and the
        // comparisons after the call still run.
        ASSERT_TRUE (design.prepare (s, { left.data(), right.data(), N, 2, c.rate }, device));
        ASSERT_TRUE (design.designFilters (out.left.data(), out.right.data(), out.latency));
        ASSERT_TRUE (design.predictResponse (out.afterL.data(), out.afterR.data()));
    };

    CorrectionDesign kept;
    bool abortNow = false;
    int asked = 0;
    // Answers yes from the third question on, and counts only while abortNow is set. The first two
    // questions pass, so work has begun when the design is given up.
    kept.setAbortCheck ([&] { return abortNow && ++asked > 2; });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " " + c.smoothing + " " + c.phase + " size " + std::to_string (c.size));
        if (c.abortFirst)
        {
            // Given up within the first channel's design: the buffers are half written.
            Output lost;
            abortNow = true;
            asked = 0;
            CorrectionDesign::Settings s = flatSettings();
            s.phaseType = "Natural";
            // Swapped channels, another rate and other settings make sure that the remains of this
            // request differ from what the case needs. prepare still succeeds, as only the design
            // is given up.
            ASSERT_TRUE (kept.prepare (s, { right.data(), left.data(), N, 2, 44100.0 }, {}));
            EXPECT_FALSE (kept.designFilters (lost.left.data(), lost.right.data(), lost.latency));
            abortNow = false;
        }
        Output fromKept, fromNew;
        run (kept, c, fromKept);
        CorrectionDesign fresh;
        run (fresh, c, fromNew);
        EXPECT_EQ (kept.getIRLength(), fresh.getIRLength());
        EXPECT_EQ (fromKept.latency, fromNew.latency);
        EXPECT_EQ (kept.getMaxAllowableTrim(), fresh.getMaxAllowableTrim());
        EXPECT_EQ (kept.getWidth(), fresh.getWidth());
        EXPECT_EQ (kept.getTargetCurve(), fresh.getTargetCurve());
        // Exact comparison, with no tolerance: the same arithmetic on the same input must give the
        // same bits.
        EXPECT_EQ (fromKept.left, fromNew.left);
        EXPECT_EQ (fromKept.right, fromNew.right);
        EXPECT_EQ (fromKept.afterL, fromNew.afterL);
        EXPECT_EQ (fromKept.afterR, fromNew.afterR);
    }
}

// The kept object reuses what a request shares with the one before (the
// target curve, the loaded spectra, each channel's smoothed inverse and
// impulse). Each step below changes one input of the previous request: what
// comes out must be, bit for bit, what a new object gives, and where the
// input reaches the filters they must differ from the previous step's, so
// that a result kept past a change it depends on cannot pass unseen.
TEST (CorrectionDesign, KeptResultsFollowEachChangedInput)
{
    const auto left = Zo::Testing::roomSpectrum (1), right = Zo::Testing::roomSpectrum (2);
    auto rightMoved = right;
    // Index 2k holds the value of bin k, so this changes bin 3000 and nothing else.
    rightMoved[2 * 3000] *= 1.5f; // one bin of one channel
    const float deviceHz[] = { 40.0f, 200.0f, 8000.0f };
    const float deviceDb[] = { 70.0f, 76.0f, 72.0f };
    const float deviceDbMoved[] = { 70.0f, 77.0f, 72.0f };

    // One complete request. The pointers refer to arrays of the test, so a step can exchange a
    // channel or a device curve without copying data.
    struct Request
    {
        CorrectionDesign::Settings settings;
        const float *left, *right;
        double rate = 48000.0;
        const float* deviceDb = nullptr;
        float deviceReference = 74.0f;
    };
    struct Step
    {
        const char* what;
        std::function<void (Request&)> change;
        // Whether the filters must differ from those of the step before. False demands that they
        // are identical.
        bool reachesFilters;
        bool givenUpFirst = false; // a request with other settings is abandoned in its first channel before it
    };
    // The changes add up, because each step works on the request the previous one left. The length
    // step sets irSizeNatural since the phase is natural by then, and the device reference only
    // matters while a device is set.
    const Step steps[] = {
        { "first", [] (Request&) {}, true },
        { "smoothing", [] (Request& r) { r.settings.smoothingType = "Max"; }, true },
        { "phase", [] (Request& r) { r.settings.phaseType = "Natural"; }, true },
        { "length", [] (Request& r) { r.settings.irSizeNatural = 2; }, true },
        { "nothing", [] (Request&) {}, false },
        { "phase back", [] (Request& r) { r.settings.phaseType = "Linear"; }, true },
        { "one point's gain", [] (Request& r) { r.settings.targetPoints[2].second += 0.01f; }, true },
        { "one point's frequency", [] (Request& r) { r.settings.targetPoints[4].first += 1.0f; }, true },
        { "rate", [] (Request& r) { r.rate = 44100.0; }, true },
        { "low end", [] (Request& r) { r.settings.lowRange = 40.0f; }, true },
        { "high end", [] (Request& r) { r.settings.highRange = 16000.0f; }, true },
        { "one bin of the right channel", [&] (Request& r) { r.right = rightMoved.data(); }, true },
        { "combined channels", [] (Request& r) { r.settings.combinedLR = true; }, true },
        { "device", [&] (Request& r) { r.deviceDb = deviceDb; }, true },
        { "one device level", [&] (Request& r) { r.deviceDb = deviceDbMoved; }, true },
        { "device reference", [] (Request& r) { r.deviceReference = 73.0f; }, true },
        { "no device", [] (Request& r) { r.deviceDb = nullptr; }, true },
        { "smoothing after an abandoned request", [] (Request& r) { r.settings.smoothingType = "Min"; }, true, true },
        { "separate channels", [] (Request& r) { r.settings.combinedLR = false; }, true },
        { "nothing after an abandoned request", [] (Request&) {}, false, true },
    };

    struct Output
    {
        std::vector<float> left = std::vector<float> (16384), right = std::vector<float> (16384);
        std::vector<float> afterL = std::vector<float> (N / 2), afterR = std::vector<float> (N / 2);
        float latency = 0.0f, trim = 0.0f;
        // Compares every member, so latency, trim and the predicted responses count as well as the
        // filters.
        bool operator== (const Output&) const = default;
    };
    const auto run = [&] (CorrectionDesign& design, const Request& r, Output& out) {
        CorrectionDesign::Device device;
        // A null level curve stands for no device, and the default Device is passed on.
        if (r.deviceDb != nullptr)
            device = { deviceHz, r.deviceDb, 3, r.deviceReference, 0.8f };
        ASSERT_TRUE (design.prepare (r.settings, { r.left, r.right, N, 2, r.rate }, device));
        ASSERT_TRUE (design.designFilters (out.left.data(), out.right.data(), out.latency));
        ASSERT_TRUE (design.predictResponse (out.afterL.data(), out.afterR.data()));
        out.trim = design.getMaxAllowableTrim();
    };

    Request request { flatSettings(), left.data(), right.data() };
    request.settings.phaseType = "Linear";
    // Keeps the target from being flat. With all points at 0 dB, moving the frequency of one of
    // them would not change the curve, and the step that does so could not reach the filters.
    request.settings.targetPoints[0].second = 2.0f;
    CorrectionDesign kept;
    bool abortNow = false;
    int asked = 0;
    kept.setAbortCheck ([&] { return abortNow && ++asked > 2; });
    // Starts with zeros, so the first step counts as different from its predecessor.
    Output previous;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (request);
        if (step.givenUpFirst)
        {
            // Works on a copy, so the abandoned settings do not leak into the request that the
            // later steps build on.
            auto other = request;
            other.settings.smoothingType = "Med";
            other.settings.highRange = 12000.0f;
            other.rate = 96000.0;
            Output lost;
            abortNow = true;
            asked = 0;
            CorrectionDesign::Device none;
            // Leaves the kept object with another smoothing, range and rate and no device. The
            // next run must not take any of that for its own, even where its request equals the
            // last completed one.
            ASSERT_TRUE (kept.prepare (other.settings, { other.left, other.right, N, 2, other.rate }, none));
            EXPECT_FALSE (kept.designFilters (lost.left.data(), lost.right.data(), lost.latency));
            abortNow = false;
        }
        Output fromKept, fromNew;
        run (kept, request, fromKept);
        CorrectionDesign fresh;
        run (fresh, request, fromNew);
        EXPECT_TRUE (fromKept == fromNew);
        EXPECT_EQ (kept.getTargetCurve(), fresh.getTargetCurve());
        EXPECT_EQ (kept.getWidth(), fresh.getWidth());
        // One differing channel is enough, since changing a bin of the right channel need not
        // touch the left filter. This check catches what the comparison with a new object cannot:
        // a step whose change has no effect at all.
        EXPECT_EQ (fromKept.left != previous.left || fromKept.right != previous.right, step.reachesFilters);
        previous = fromKept;
    }
}
