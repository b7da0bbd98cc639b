/*
 * Checks how RtaEngine turns node properties and the sample rate into analyser settings, and how
 * audio reaches its meters and its FFTSource. The Analyser fixture plays both roles around the
 * engine: play pushes input and output blocks as the audio side does, and onTimer then drains the
 * FIFOs and updates the readings. Node properties act on the analyser settings at once, while a
 * new rate is taken up by onPrepared and newly pushed audio shows only after a tick.
 */
#include "common/state/CorrectionIds.h"
#include "correction/engine/analyser/RtaEngine.h"
#include "correction/engine/CorrectionSchema.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Zo::Products::Qel3;
using Common::State::Node;
using Correction::Engine::FFTSource;
using Correction::Engine::RtaEngine;
namespace Keys = Common::State::CorrectionIds;

// The expected values match dividing the overlap by the whole number of times 44.1 kHz fits into
// the rate, with 1 as the floor. At 192 kHz 6 / 4 is cut to 1, and at 352.8 kHz 6 / 8 would be 0.
// This keeps the frame rate steady: 4096 points give 35.2 frames a second both at 48 kHz with
// overlap 6 and at 96 kHz with overlap 3.
TEST (RtaEngineSettings, OverlapFollowsTheRateAndNeverReachesZero)
{
    struct Case
    {
        int overlap;
        double rate;
        int expected;
    };
    const Case cases[] = {
        { 6, 44100.0, 6 },
        { 6, 48000.0, 6 },
        { 6, 88200.0, 3 },
        { 6, 96000.0, 3 },
        { 6, 192000.0, 1 },
        { 16, 192000.0, 4 },
        { 6, 352800.0, 1 },
        { 6, 384000.0, 1 },
        { 1, 88200.0, 1 },
        { 6, 32000.0, 6 },
        { 6, 22050.0, 6 },
        { 6, 0.0, 6 },
        { 0, 48000.0, 1 },
    };
    for (const auto& c : cases)
    {
        const auto s = RtaEngine::makeAnalyserSettings (12, c.overlap, 0.4f, 500.0f, 3.0f, c.rate);
        EXPECT_EQ (s.overlap, c.expected) << c.overlap << " at " << c.rate;
        EXPECT_EQ (s.numPoints, 4096);
        EXPECT_EQ (s.channelMode, 2);
        EXPECT_EQ (s.windowType, 3);
        EXPECT_EQ (s.averagingMode, 0);
        EXPECT_EQ (s.sampleRate, c.rate);
        EXPECT_FLOAT_EQ (s.releaseMs, 500.0f);
        EXPECT_FLOAT_EQ (s.slopeDbPerOctave, 3.0f);
    }
    // The first argument is a power of two: 8 gives 256 points and 15 gives 32768.
    EXPECT_EQ (RtaEngine::makeAnalyserSettings (8, 6, 0, 0, 0, 48000.0).numPoints, 256);
    EXPECT_EQ (RtaEngine::makeAnalyserSettings (15, 6, 0, 0, 0, 48000.0).numPoints, 32768);
}

namespace
{
struct Analyser : ::testing::Test
{
    // Replaces both node and engine, so a test can call it again midway to start from empty
    // meters.
    void SetUp() override
    {
        Correction::Engine::registerCorrectionNodeType();
        node = Node (Keys::Qel3CorrectionNode);
        // The engine asks for the rate through this function, so a test changes the member and
        // calls onPrepared to have it picked up.
        engine = std::make_unique<RtaEngine> (node, parentTimer, [this] { return rate; });
        // As the processor's first prepare does.
        engine->prepareFeed();
        engine->onPrepared();
    }

    // Pushes `blocks` inner blocks of 64 samples through both FIFOs as
    // the processor does.
    void play (int blocks, float inL, float inR, float outL, float outR)
    {
        juce::AudioBuffer<float> in (2, 64), out (2, 64);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 64; ++i)
            {
                // phase holds the value of the sine, not its angle. The index runs on across
                // blocks, so the tone has no breaks within one call, but each call to play starts
                // again at zero.
                const auto phase = std::sin (2.0 * std::numbers::pi * 1000.0 * (b * 64 + i) / rate);
                in.setSample (0, i, inL * static_cast<float> (phase));
                in.setSample (1, i, inR * static_cast<float> (phase));
                out.setSample (0, i, outL * static_cast<float> (phase));
                out.setSample (1, i, outR * static_cast<float> (phase));
            }
            engine->pushInput (in);
            engine->pushOutput (out);
        }
    }

    double rate = 44100.0;
    Node node;
    Zo::Pim::Timer parentTimer;
    // Declared last and so destroyed first, while the node, the timer and the rate it was given
    // still exist.
    std::unique_ptr<RtaEngine> engine;
};
} // namespace

TEST_F (Analyser, ConfiguredFromTheNodeAndReconfiguredAtOnce)
{
    auto s = engine->getFFTSource().getSettings();
    EXPECT_EQ (s.numPoints, 4096);
    EXPECT_EQ (s.overlap, 6);
    EXPECT_EQ (s.sampleRate, 44100.0);
    EXPECT_FLOAT_EQ (s.slopeDbPerOctave, 3.0f);
    EXPECT_FALSE (engine->getFFTSource().isEnabled()); // RTAEnabled is off by default

    node.setProperty (Keys::RTANumPoints, 10);
    node.setProperty (Keys::RTASlope, -4.5f);
    // s is a copy, so it has to be fetched again to show the change. No tick lies between, which
    // shows that the properties act directly.
    s = engine->getFFTSource().getSettings();
    EXPECT_EQ (s.numPoints, 1024);
    EXPECT_FLOAT_EQ (s.slopeDbPerOctave, -4.5f);

    // The host prepares at 96 kHz: meters and analyser follow.
    rate = 96000.0;
    engine->onPrepared();
    EXPECT_EQ (engine->getFFTSource().getSettings().overlap, 3);
    EXPECT_EQ (engine->getFFTSource().getSettings().sampleRate, 96000.0);
    // The lengths are times in samples at 96 kHz: 3 s for short-term loudness, 1 s for the peak
    // hold and 0.5 s for the dynamic range window.
    EXPECT_EQ (engine->getLoudnessMeter().getShortTermLength(), 288000);
    EXPECT_EQ (engine->getPeakMeterL().getHoldLength(), 96000);
    EXPECT_EQ (engine->getPeakMeterR().getHoldLength(), 96000);
    EXPECT_EQ (engine->getDynamicRangeMeter().getWindowLength(), 48000);
}

TEST_F (Analyser, MetersFollowTheInputOrTheOutputAndBothFifosDrainEveryTick)
{
    node.setProperty (Keys::MeterPreOrPost, "Pre");
    // All four gains are chosen so that a reading tells where it came from: 0.9 would mean the
    // output, and swapped channels would show as well.
    play (20, 0.5f, 0.25f, 0.9f, 0.9f);
    engine->onTimer();
    EXPECT_NEAR (engine->getPeakMeterL().readLevel(), 0.5f, 0.01f);
    EXPECT_NEAR (engine->getPeakMeterR().readLevel(), 0.25f, 0.01f);

    // Switching to the output takes effect at the next tick. What waited in
    // the output FIFO under "Pre" was drained then and is never shown: with
    // no new blocks the meter is not fed and still reads its last block.
    node.setProperty (Keys::MeterPreOrPost, "Post");
    engine->onTimer();
    EXPECT_NEAR (engine->getPeakMeterL().readLevel(), 0.5f, 0.01f);
    play (20, 0.1f, 0.1f, 0.95f, 0.97f);
    engine->onTimer();
    EXPECT_NEAR (engine->getPeakMeterL().readLevel(), 0.95f, 0.01f);
    EXPECT_NEAR (engine->getPeakMeterR().readLevel(), 0.97f, 0.01f);
}

TEST_F (Analyser, DynamicRangeMeterSeesTheMonoMean)
{
    play (100, 0.0f, 0.0f, 0.5f, 0.5f);
    engine->onTimer();
    // A sine with a peak of 0.5 has a plain RMS of 0.354, yet 0.5 is expected: on this meter's
    // scale a sine reads its peak. Peak and RMS then agree, which makes the range 0 dB.
    EXPECT_NEAR (engine->getDynamicRangeMeter().getRms(), 0.5f, 0.02f);
    EXPECT_NEAR (engine->getDynamicRangeMeter().getDynamicRangeDb(), 0.0f, 0.1f);

    Analyser::TearDown();
    // Without a new engine the RMS of the first part would linger and could not be exactly zero
    // below.
    SetUp();
    play (100, 0.0f, 0.0f, 0.5f, -0.5f); // opposite channels cancel
    engine->onTimer();
    EXPECT_EQ (engine->getDynamicRangeMeter().getRms(), 0.0f);
    // Silence must give a range of 0 dB and not the result of a division by zero.
    EXPECT_EQ (engine->getDynamicRangeMeter().getDynamicRangeDb(), 0.0f);
    // The other meters work on the channels before they are mixed, so opposite signals do not
    // vanish there.
    EXPECT_GT (engine->getRmsMeterL().getRms(), 0.0f);
    EXPECT_EQ (engine->getLoudnessMeter().getShortTermLoudness (-144.0f) > -144.0f, true);
}

TEST_F (Analyser, AnalyserShowsTheInputWhenEnabledAndRestartsClearedAfterASwitch)
{
    node.setProperty (Keys::RTAEnabled, true);
    node.setProperty (Keys::RTANumPoints, 8);
    play (40, 0.5f, 0.5f, 0.0f, 0.0f); // 2560 samples: ten frames of 512 waiting at most
    engine->onTimer();
    auto& source = engine->getFFTSource();
    EXPECT_FALSE (source.isClear());
    // 1000 Hz falls at 11.61 and rounds to point 12, so the tone is off centre and the level check
    // is a loose one.
    const int point = static_cast<int> (std::lround (1000.0 * 512 / 44100.0));
    EXPECT_GT (source.getLevels()[point], -20.0f);

    node.setProperty (Keys::RTAEnabled, false);
    node.setProperty (Keys::RTAEnabled, true);
    // No tick has run since the switch, so turning the analyser on again must itself drop the old
    // spectrum and the queued samples.
    EXPECT_TRUE (source.isClear());
    EXPECT_EQ (source.getNumWaiting(), 0);
    EXPECT_EQ (source.getLevels()[point], FFTSource::silentLevel);
}

TEST_F (Analyser, FramesTooLongForTheFifoLeaveTheMetersRunning)
{
    node.setProperty (Keys::RTAEnabled, true);
    // A frame now needs 65536 samples, while the ten ticks bring 64000 in all, so no spectrum can
    // appear.
    node.setProperty (Keys::RTANumPoints, 15);
    for (int tick = 0; tick < 10; ++tick)
    {
        play (100, 0.5f, 0.5f, 0.5f, 0.5f);
        engine->onTimer();
    }
    EXPECT_TRUE (engine->getFFTSource().isClear());
    EXPECT_NEAR (engine->getPeakMeterL().readLevel(), 0.5f, 0.01f);
}

TEST_F (Analyser, AudioThreadSideAllocatesNothing)
{
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The block is made before the guard because creating the buffer allocates. No tick drains the
    // FIFOs in the loop, so pushing into full ones is covered too.
    Zo::Testing::AllocationGuard guard;
    for (int i = 0; i < 1000; ++i) // more than the FIFOs hold: the rest is dropped
    {
        engine->pushInput (block);
        engine->pushOutput (block);
    }
    EXPECT_EQ (guard.count(), 0);
}
