/*
 * Drives FilterCalc as a client would: a settings node goes in through requestCalculation, a
 * thread of its own computes, and results come back through popResult as Started, FilterReady and
 * Finished. Since that thread runs at its own pace, collect polls for results, and the tests
 * compare the kinds gathered before they look into single ones. Where a calculation must be caught
 * half-way, a start hook blocks the thread between two events, entered and release. Spectra or
 * point counts that can't be used must still end in Finished, with a validity saying why and no
 * filter.
 */
#include "common/state/CorrectionIds.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/design/FilterCalc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;
using namespace Zo::Products::Qel3::Common::State;
namespace Keys = CorrectionIds;

namespace
{
constexpr int N = 32768;

// Uses the packed layout of a real FFT: slot 0 is DC, slot 1 is Nyquist, then real and imaginary
// parts take turns. Filling slots 0, 1 and the even ones gives each bin the magnitude `value` and
// phase zero.
juce::var makeMeasurement (float value, int channels = 2, int samples = N, double rate = 48000.0)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            if (i < 2 || i % 2 == 0)
                buffer.setSample (c, i, value);
    // The var holds a counted reference, so copies of it share this one buffer.
    return juce::var (new RefCountedAudioBuffer (std::move (buffer), rate));
}

// A fresh node brings the defaults the tests build on: an empty measurement and six child points.
// Registration runs again on each call, so it has to tolerate repeats.
Node makeCorrectionNode()
{
    registerCorrectionNodeType();
    return Node (Keys::Qel3CorrectionNode);
}

// Collects results until a Finished one, or until `count` results; the
// time-out only keeps a broken calculator from hanging the test run.
std::vector<FilterCalc::Result> collect (FilterCalc& calc, int count)
{
    std::vector<FilterCalc::Result> got;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        FilterCalc::Result r;
        if (calc.popResult (r))
        {
            got.push_back (std::move (r));
            if (static_cast<int> (got.size()) >= count || got.back().kind == FilterCalc::Finished)
                break;
            continue;
        }
        juce::Thread::sleep (1);
    }
    // After a time-out this is the part that did arrive, and the caller's comparison of kinds
    // fails on the short list.
    return got;
}

// Reduces results to their order, so that a missing, extra or swapped one shows in a single
// comparison.
std::vector<int> kinds (const std::vector<FilterCalc::Result>& results)
{
    std::vector<int> k;
    for (const auto& r : results)
        k.push_back (r.kind);
    return k;
}

const std::vector<int> fullCalculation { FilterCalc::Started, FilterCalc::FilterReady, FilterCalc::Finished };
} // namespace

TEST (FilterCalc, WatchedKeys)
{
    EXPECT_EQ (FilterCalc::makeWatchedKeys (true), juce::Array<juce::Identifier> { Keys::MeasurementFFT });
    // Array equality also compares the order, so a key moved within the list fails here just as a
    // missing one does.
    const juce::Array<juce::Identifier> design { Keys::VirtualMonitoringResponse, Keys::SmoothingType, Keys::PhaseType, Keys::CombinedLR,
                                                 Keys::LowRange, Keys::HighRange, Keys::PointFreq, Keys::PointGain,
                                                 Keys::IRSizeLinear, Keys::IRSizeNatural };
    EXPECT_EQ (FilterCalc::makeWatchedKeys (false), design);
}

TEST (FilterCalc, ARequestWithoutAMeasurementPostsNothing)
{
    FilterCalc calc;
    auto node = makeCorrectionNode();
    calc.requestCalculation (node, true); // the default: an empty buffer
    EXPECT_FALSE (calc.hasPendingRequest());
    FilterCalc::Result r;
    EXPECT_FALSE (calc.popResult (r));

    // The next real request's results come first: nothing was posted before.
    node.setProperty (Keys::MeasurementFFT, makeMeasurement (0.01f));
    calc.requestCalculation (node, false);
    EXPECT_EQ (kinds (collect (calc, 3)), fullCalculation);
}

TEST (FilterCalc, ResultsOfOneCalculationInOrder)
{
    struct Case
    {
        const char* phase;
        int length, latency, linear;
    };
    // No case sets a size, so the lengths are the node's defaults for each phase type. A linear
    // filter is centred and delays by half its length, 4096 / 2 = 2048; the natural one has no
    // delay.
    const Case cases[] = { { "Natural", 16384, 0, 0 }, { "Linear", 4096, 2048, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        FilterCalc calc;
        auto node = makeCorrectionNode();
        // 0.01 counts as 0 dB, so 0.005 asks for a factor of 2, which is 6.02 dB. The rate differs
        // from the helper's default to show that the results carry the measurement's own.
        node.setProperty (Keys::MeasurementFFT, makeMeasurement (0.005f, 2, N, 44100.0)); // +6 dB asked
        node.setProperty (Keys::PhaseType, c.phase);
        calc.requestCalculation (node, true);
        const auto got = collect (calc, 3);
        ASSERT_EQ (kinds (got), fullCalculation);

        EXPECT_EQ (got[0].filter, nullptr);
        const auto& ready = got[1];
        ASSERT_NE (ready.filter, nullptr);
        EXPECT_EQ (ready.filter->buffer.getNumChannels(), 2);
        EXPECT_EQ (ready.filter->buffer.getNumSamples(), c.length);
        EXPECT_EQ (ready.filter->sampleRate, 44100.0);
        EXPECT_EQ (ready.latency, c.latency);
        EXPECT_EQ (static_cast<int> (ready.phase), c.linear);
        EXPECT_EQ (ready.width, 1.0f);
        EXPECT_TRUE (ready.measurementChanged);
        // The trim is the filter's peak gain with the sign turned: what was boosted by 6.02 dB has
        // to come down by as much.
        EXPECT_NEAR (ready.maxAllowableTrim, -6.02f, 0.01f);
        // The prediction travels with Finished only; FilterReady leaves it null.
        EXPECT_EQ (ready.afterCorrection, nullptr);

        const auto& finished = got[2];
        EXPECT_EQ (finished.target, FilterCalc::Validity::Valid);
        EXPECT_EQ (finished.measurement, FilterCalc::Validity::Valid);
        ASSERT_NE (finished.afterCorrection, nullptr);
        EXPECT_EQ (finished.afterCorrection->buffer.getNumChannels(), 2);
        EXPECT_EQ (finished.afterCorrection->buffer.getNumSamples(), 16384);
        EXPECT_EQ (finished.afterCorrection->sampleRate, 44100.0);
        // Inside the range the room (0.5 as loaded) is brought up to 1.
        EXPECT_NEAR (finished.afterCorrection->buffer.getSample (1, 1000), 1.0f, 0.01f);
    }
}

// Holding the first calculation in the hook until all ten requests are in makes the outcome
// independent of timing. Each request replaces the one still waiting, so the nine states in
// between are never computed.
TEST (FilterCalc, TenRequestsWhileBusyGiveOneMoreCalculationForTheNewestState)
{
    FilterCalc calc;
    juce::WaitableEvent entered, release;
    std::atomic<int> calculations { 0 };
    calc.setCalculationStartHook ([&] {
        // Only the first calculation blocks; the second must run through so that its results can
        // be collected.
        if (calculations++ == 0)
        {
            entered.signal();
            release.wait (20000);
        }
    });

    auto node = makeCorrectionNode();
    node.setProperty (Keys::MeasurementFFT, makeMeasurement (0.01f));
    node.setProperty (Keys::IRSizeNatural, 0);
    calc.requestCalculation (node, true);
    // Past this point the first request is in hand and no longer waiting, so the ones below can't
    // replace it.
    ASSERT_TRUE (entered.wait (20000));

    for (int i = 1; i <= 10; ++i)
    {
        // Index 1 would give 1024 taps and index 2 gives 2048, so the length of the filter tells
        // which request was computed.
        node.setProperty (Keys::IRSizeNatural, i == 10 ? 2 : 1);
        calc.requestCalculation (node, i == 10);
    }
    EXPECT_TRUE (calc.hasPendingRequest());
    release.signal();

    // The first is given up before its filter (a newer request waits); then
    // only the tenth is computed.
    const auto got = collect (calc, 4);
    ASSERT_EQ (kinds (got), (std::vector<int> { FilterCalc::Started, FilterCalc::Started, FilterCalc::FilterReady, FilterCalc::Finished }));
    EXPECT_EQ (got[2].filter->buffer.getNumSamples(), 2048);
    EXPECT_TRUE (got[2].measurementChanged);
    EXPECT_EQ (calculations.load(), 2);
    FilterCalc::Result extra;
    // Gives a request that was wrongly kept the time to post before the queue is checked again.
    juce::Thread::sleep (50);
    EXPECT_FALSE (calc.popResult (extra));
}

// The target needs exactly the six points a new node has. With one fewer or one more the
// calculation starts but ends without a filter or a prediction.
TEST (FilterCalc, FiveOrSevenPointsFinishWithTargetInvalid)
{
    for (int points : { 5, 7 })
    {
        SCOPED_TRACE (points);
        FilterCalc calc;
        auto node = makeCorrectionNode();
        node.setProperty (Keys::MeasurementFFT, makeMeasurement (0.01f));
        if (points == 5)
            node.removeChild (5);
        else
            node.addChild (Node (Keys::CustomPointNode));
        ASSERT_EQ (node.getNumChildren(), points);
        calc.requestCalculation (node, false);
        const auto got = collect (calc, 2);
        ASSERT_EQ (kinds (got), (std::vector<int> { FilterCalc::Started, FilterCalc::Finished }));
        EXPECT_EQ (got[1].target, FilterCalc::Validity::Invalid);
        EXPECT_EQ (got[1].afterCorrection, nullptr);
    }
}

// Each spectrum departs in one respect from the accepted form: two channels of 32768 finite values
// at a plausible rate. Unlike the empty default, which posts nothing, these are taken up and
// reported as invalid.
TEST (FilterCalc, SpectraOfAnotherFormEndTheRequestWithoutAFilter)
{
    struct Case
    {
        const char* what;
        juce::var measurement;
    };
    auto withNaN = makeMeasurement (0.01f);
    // The value sits in the second channel and well past its start, so a check of the first
    // channel or the first few slots would miss it.
    RefCountedAudioBuffer::fromVar (withNaN)->buffer.setSample (1, 400, std::nanf (""));
    const Case cases[] = {
        { "one channel", makeMeasurement (0.01f, 1) },
        { "three channels", makeMeasurement (0.01f, 3) },
        { "half the values", makeMeasurement (0.01f, 2, N / 2) },
        { "more values", makeMeasurement (0.01f, 2, N + 100) },
        { "1 Hz", makeMeasurement (0.01f, 2, N, 1.0) },
        { "NaN value", withNaN },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterCalc calc;
        auto node = makeCorrectionNode();
        node.setProperty (Keys::MeasurementFFT, c.measurement);
        calc.requestCalculation (node, true);
        const auto got = collect (calc, 2);
        ASSERT_EQ (kinds (got), (std::vector<int> { FilterCalc::Started, FilterCalc::Finished }));
        EXPECT_EQ (got[1].measurement, FilterCalc::Validity::Invalid);
        EXPECT_EQ (got[1].afterCorrection, nullptr);
    }
}

// The room lies at the reference, so the filter is the device's curve alone: 74 - 80 = -6 dB, a
// factor of 0.501. Linear phase puts that one tap at the centre, 4096 / 2 = 2048, and a peak gain
// of -6 dB leaves a trim of +6.
TEST (FilterCalc, VirtualDeviceShapesTheFilterAndGivesItsWidth)
{
    FilterCalc calc;
    auto node = makeCorrectionNode();
    node.setProperty (Keys::MeasurementFFT, makeMeasurement (0.01f));
    node.setProperty (Keys::PhaseType, "Linear");
    // 6 dB under the reference everywhere.
    node.setProperty (Keys::VirtualMonitoringResponse, juce::var (new VMResponse (80.0f, 0.5f, { { 20.0f, 74.0f }, { 20000.0f, 74.0f } })));
    calc.requestCalculation (node, false);
    const auto got = collect (calc, 3);
    ASSERT_EQ (kinds (got), fullCalculation);
    EXPECT_EQ (got[1].width, 0.5f);
    EXPECT_FALSE (got[1].measurementChanged);
    EXPECT_NEAR (got[1].filter->buffer.getSample (0, 2048), 0.501f, 0.002f);
    EXPECT_NEAR (got[1].maxAllowableTrim, 6.0f, 0.01f);
}

TEST (FilterCalc, StopGivesUpTheCalculationInHandAndLeavesQueuedRequests)
{
    auto calc = std::make_unique<FilterCalc>();
    juce::WaitableEvent entered, release;
    std::atomic<int> calculations { 0 };
    calc->setCalculationStartHook ([&] {
        ++calculations;
        entered.signal();
        release.wait (20000);
    });
    auto node = makeCorrectionNode();
    node.setProperty (Keys::MeasurementFFT, makeMeasurement (0.01f));
    calc->requestCalculation (node, true);
    ASSERT_TRUE (entered.wait (20000));
    calc->requestCalculation (node, false); // stays queued

    // The stop has to be signalled before the hook is released. The other way round, the
    // calculation could run on and post its filter before it saw the stop.
    calc->signalStop();
    release.signal();
    EXPECT_TRUE (calc->stop (20000));

    std::vector<FilterCalc::Result> got; // the thread has ended: whatever it posted is there
    for (FilterCalc::Result r; calc->popResult (r);)
        got.push_back (std::move (r));
    EXPECT_EQ (kinds (got), (std::vector<int> { FilterCalc::Started }));
    EXPECT_TRUE (calc->hasPendingRequest());
    EXPECT_EQ (calculations.load(), 1);
    calc.reset(); // frees the queued request with its measurement reference
}
