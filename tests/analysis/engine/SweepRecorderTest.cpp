/*
 * Drives sweep captures block by block and checks what they play, record and report. A run feeds a
 * synthetic microphone in blocks of 64 to the recorder, which fills the plan's buffers, writes
 * both monitors and calls a listener that keeps each event. The plan is handed over at start and
 * comes back to the listener at the end, so tests take the boundaries they need beforehand or from
 * a second plan. The microphone depends only on time, so a recorded value shows when it was taken.
 */
#include "analysis/engine/SweepRecorder.h"
#include "dsp/analysis/TestSweep.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace Zo::Products::Qel3::Analysis::Engine;

namespace
{
// Keeps what the recorder reports and takes over each plan it hands back, so the recordings can be
// read after the capture.
struct Events : SweepRecorder::Listener
{
    Events()
    {
        // Room is set aside because the complete capture runs under an allocation count: 600000
        // samples give 9375 progress reports, which fit in 10000 without growth.
        progress.reserve (10000);
        ended.reserve (8);
    }
    void captureStarted (SweepRecorder&) override { ++started; }
    void captureProgressChanged (SweepRecorder&, float p) override { progress.push_back (p); }
    void captureEnded (SweepRecorder&, std::unique_ptr<SweepSequence> plan, CaptureResult r) override
    {
        ended.push_back ({ std::move (plan), r });
    }

    struct Ended
    {
        std::unique_ptr<SweepSequence> plan;
        CaptureResult result;
    };

    int started = 0;
    std::vector<float> progress;
    std::vector<Ended> ended;
};

// A microphone signal that tells every sample apart and never clips.
float microphone (int64_t t)
{
    // Runs from -0.2 to 0.1996 and repeats after 1000 samples, so a shift by fewer samples than
    // that shows up as a different value.
    return static_cast<float> (t % 1000) * 0.0004f - 0.2f;
}

// Runs a recorder block by block; the outputs start each block holding the
// microphone, as they do when the device buffer is processed in place.
struct CaptureRun
{
    // The block arrays hold 64 samples, so blockSize must not be larger.
    CaptureRun (double rate, int32_t blockSize = 64) : rate (rate), blockSize (blockSize)
    {
        recorder.setListener (&events);
        recorder.prepare (rate);
    }

    // Returns false once the capture has ended.
    bool block (const std::function<float (int64_t)>& mic = microphone)
    {
        for (int32_t i = 0; i < blockSize; ++i)
            input[static_cast<std::size_t> (i)] = mic (t + i);
        left = input;
        right = input;
        float* outs[] = { left.data(), right.data() };
        recorder.process (input.data(), outs, blockSize);
        t += blockSize;
        ++blocks;
        return events.ended.empty();
    }

    double rate;
    int32_t blockSize;
    // Declared before the recorder, so that it outlives the object that calls it.
    Events events;
    SweepRecorder recorder;
    std::array<float, 64> input {}, left {}, right {};
    int64_t t = 0;
    int blocks = 0;
};
} // namespace

TEST (SweepSequence, TimelineBoundariesAndTotals)
{
    struct Case
    {
        double rate;
        int32_t preRollEnd, noiseEnd, sweepEnd, recordingEnd, tailEnd, total, sweepLength;
    };
    // At 48 kHz: half a second of pre-roll, 2 s of noise, then a 1 s recording whose first half is
    // the sweep, and a 1 s tail. The boundaries up to tailEnd cover one recording and one tail,
    // while the total has four recordings and a tail for each of two channels: 120000 + 2 * 5 *
    // 48000 = 600000.
    for (const auto& c : { Case { 48000.0, 24000, 120000, 144000, 168000, 216000, 600000, 24000 },
                           Case { 44100.0, 22050, 110250, 132300, 154350, 198450, 551250, 22050 } })
    {
        SweepSequence plan (c.rate, true);
        EXPECT_EQ (plan.preRollEnd, c.preRollEnd);
        EXPECT_EQ (plan.noiseEnd, c.noiseEnd);
        EXPECT_EQ (plan.sweepEnd, c.sweepEnd);
        EXPECT_EQ (plan.recordingEnd, c.recordingEnd);
        EXPECT_EQ (plan.tailEnd, c.tailEnd);
        EXPECT_EQ (plan.totalLength, c.total);
        EXPECT_EQ (plan.sweepLength, c.sweepLength);
        EXPECT_EQ (plan.getRecordingLength(), static_cast<int32_t> (c.rate));
        EXPECT_EQ (plan.noise.size(), static_cast<std::size_t> (2 * c.rate));
        ASSERT_EQ (plan.sweeps.size(), 4u);
        EXPECT_EQ (plan.sweeps[3][1].size(), static_cast<std::size_t> (c.rate));
        EXPECT_EQ (plan.tails[1].size(), static_cast<std::size_t> (c.rate));
        // Sweep recordings start out filled with 1 and the noise with 0, which later shows whether
        // a part was recorded at all.
        EXPECT_EQ (plan.sweeps[2][0][100], 1.0f);
        EXPECT_EQ (plan.noise[100], 0.0f);
        EXPECT_NE (plan.sweepTable, nullptr);
    }

    SweepSequence withoutNoise (48000.0, false);
    EXPECT_EQ (withoutNoise.noiseEnd, 24000);
    EXPECT_TRUE (withoutNoise.noise.empty());

    // A rate without a sweep table still gives a plan; the null table and zero length mark it as
    // unable to run.
    SweepSequence unsupported (96000.0, true);
    EXPECT_EQ (unsupported.sweepTable, nullptr);
    EXPECT_EQ (unsupported.sweepLength, 0);
}

TEST (SweepRecorder, CompleteCaptureRecordsPlaysAndReportsAtBothRates)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        CaptureRun run (rate);
        auto plan = std::make_unique<SweepSequence> (rate, true);
        const auto total = plan->totalLength;
        const auto recLen = plan->getRecordingLength();
        const auto tailLen = plan->getTailLength();
        const auto noiseEnd = plan->noiseEnd;
        const auto sweepLength = plan->sweepLength;
        const auto table = Zo::Lor::TK::TestSweep::getSweep (rate);

        std::vector<float> outL, outR;
        outL.reserve (static_cast<std::size_t> (total) + 64);
        outR.reserve (static_cast<std::size_t> (total) + 64);

        // Counting begins once the plan and the output buffers exist, so the start and the blocks
        // up to the check below must manage without allocating.
        Zo::Testing::AllocationGuard guard;
        run.recorder.start (std::move (plan));

        // Where, in samples since the start, channel c's sweep s begins.
        auto sweepStart = [&] (int c, int s) { return int64_t { noiseEnd } + c * (4 * recLen + tailLen) + s * recLen; };

        while (run.block())
        {
            outL.insert (outL.end(), run.left.begin(), run.left.end());
            outR.insert (outR.end(), run.right.begin(), run.right.end());
        }
        // The block that ended the capture stopped the loop before its outputs were stored.
        outL.insert (outL.end(), run.left.begin(), run.left.end());
        outR.insert (outR.end(), run.right.begin(), run.right.end());
        EXPECT_EQ (guard.count(), 0);
        EXPECT_EQ (run.events.started, 1);

        ASSERT_EQ (run.events.ended.size(), 1u);
        EXPECT_EQ (run.events.ended[0].result, CaptureResult::Complete);
        EXPECT_FALSE (run.recorder.isCapturing());

        // Progress after every block but the one in which the capture ends.
        const int fullBlocks = total / 64;
        // The end comes in the block after the last full one. 600000 / 64 is exactly 9375, so
        // block 9376 ends it; 551250 leaves 18 samples over after 8613 blocks, which the 8614th
        // takes. There the last report stays just short of 1.
        EXPECT_EQ (run.blocks, fullBlocks + 1) << rate;
        ASSERT_EQ (run.events.progress.size(), static_cast<std::size_t> (fullBlocks));
        for (int b = 0; b < fullBlocks; ++b)
            ASSERT_FLOAT_EQ (run.events.progress[static_cast<std::size_t> (b)],
                             static_cast<float> ((b + 1) * 64) / static_cast<float> (total));
        if (total % 64 == 0)
        {
            EXPECT_EQ (run.events.progress.back(), 1.0f);
        }

        // The outputs: each sweep from its first sample on the swept monitor,
        // silence everywhere else, and never the microphone.
        std::vector<float> expectL (outL.size(), 0.0f), expectR (outR.size(), 0.0f);
        // At 48 kHz the left sweeps begin at 120000, 168000, 216000 and 264000, and the right ones
        // at 360000, after the left tail. Each lasts 24000 samples, leaving the other half of its
        // recording silent.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < 4; ++s)
                for (int32_t o = 0; o < sweepLength; ++o)
                    (c == 0 ? expectL : expectR)[static_cast<std::size_t> (sweepStart (c, s) + o)] = table[static_cast<std::size_t> (o)] * SweepSequence::defaultGain;
        EXPECT_EQ (sweepStart (0, 0), rate == 48000.0 ? 120000 : 110250);
        EXPECT_EQ (outL[static_cast<std::size_t> (sweepStart (0, 0))], 0.0f); // the table's first value
        for (std::size_t i = 0; i < outL.size(); ++i)
        {
            ASSERT_EQ (outL[i], expectL[i]) << rate << " " << i;
            ASSERT_EQ (outR[i], expectR[i]) << rate << " " << i;
        }

        // The recordings: the microphone at the right moments.
        const auto& done = *run.events.ended[0].plan;
        for (std::size_t i = 0; i < done.noise.size(); ++i)
            ASSERT_EQ (done.noise[i], microphone (done.preRollEnd + static_cast<int64_t> (i)));
        for (int c = 0; c < 2; ++c)
        {
            // A step of 7 still reaches each position in a block, as 7 and 64 share no factor. The
            // tail starts where a fifth recording would, hence sweep index 4 below.
            for (int s = 0; s < 4; ++s)
                for (int32_t i = 0; i < recLen; i += 7)
                    ASSERT_EQ (done.sweeps[static_cast<std::size_t> (s)][static_cast<std::size_t> (c)][static_cast<std::size_t> (i)],
                               microphone (sweepStart (c, s) + i));
            for (int32_t i = 0; i < tailLen; i += 7)
                ASSERT_EQ (done.tails[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)], microphone (sweepStart (c, 4) + i));
        }
    }
}

TEST (SweepRecorder, ClipEndsTheCaptureInEveryPhaseButTheTails)
{
    SweepSequence ref (48000.0, true);
    struct Case
    {
        const char* phase;
        int64_t at;
        float value;
        bool clips;
    };
    // The limit applies to the magnitude and lies above 0.9440 and no higher than 0.94406086.
    // Times count from the start: 4 * 48000 + 120000 = 312000 is where the left tail begins, and
    // 48000 later the right channel's first sweep. The last case is 10 samples before the total of
    // 600000.
    const Case cases[] = {
        { "pre-roll", 1000, 0.94406086f, true },
        { "pre-roll", 1000, 0.9440f, false },
        { "noise", ref.preRollEnd + 5000, -0.95f, true },
        { "noise", ref.preRollEnd + 5000, 0.9440f, false },
        { "sweep", ref.noiseEnd + 100, 0.94406086f, true },
        { "sweep", ref.noiseEnd + 100, -1.0f, true },
        { "decay", ref.sweepEnd + 100, 0.96f, true },
        { "second channel sweep", 4 * 48000 + 48000 + ref.noiseEnd + 10, -0.99f, true },
        { "left tail", 4 * 48000 + ref.noiseEnd + 10, 0.99f, false },
        { "right tail", 2 * (4 * 48000 + 48000) + ref.noiseEnd - 10, 0.99f, false },
    };

    for (const auto& c : cases)
    {
        CaptureRun run (48000.0);
        run.recorder.start (std::make_unique<SweepSequence> (48000.0, true));
        auto mic = [&] (int64_t t) { return t == c.at ? c.value : 0.25f; };
        // Integer division rounds down to a block start: sample 1000 lies in the block from 960,
        // so the capture stops at 1024 after 15 progress reports.
        const int64_t clipBlockStart = c.at / 64 * 64;
        while (run.block (mic))
        {
        }
        ASSERT_EQ (run.events.ended.size(), 1u);
        EXPECT_EQ (run.events.ended[0].result, c.clips ? CaptureResult::Clipped : CaptureResult::Complete) << c.phase;
        if (! c.clips)
            continue;

        // Ended in the block holding the sample, without progress for it,
        // and nothing of that block's microphone reached a monitor.
        EXPECT_EQ (run.t, clipBlockStart + 64) << c.phase;
        EXPECT_EQ (run.events.progress.size(), static_cast<std::size_t> (clipBlockStart / 64)) << c.phase;
        for (int i = 0; i < 64; ++i)
        {
            ASSERT_EQ (run.left[static_cast<std::size_t> (i)], 0.0f) << c.phase;
            ASSERT_EQ (run.right[static_cast<std::size_t> (i)], 0.0f) << c.phase;
        }
        // A further block without a plan is silent too.
        run.block (mic);
        EXPECT_EQ (run.left[0], 0.0f);
        EXPECT_EQ (run.right[0], 0.0f);
    }

    // A clip in the noise: the noise holds everything up to and including
    // the block, the recordings keep their prefill.
    CaptureRun run (48000.0);
    run.recorder.start (std::make_unique<SweepSequence> (48000.0, true));
    const int64_t at = ref.preRollEnd + 5000;
    while (run.block ([&] (int64_t t) { return t == at ? -0.95f : 0.25f; }))
    {
    }
    const auto& plan = *run.events.ended[0].plan;
    // A count, and so one past the last index written. Sample 29000 lies in the block from 28992
    // to 29056, which less the pre-roll of 24000 gives 5056: index 5055 is recorded, 5056 still
    // holds its 0.
    const auto lastRecorded = static_cast<std::size_t> (at / 64 * 64 + 64 - ref.preRollEnd);
    EXPECT_EQ (plan.noise[lastRecorded - 1], 0.25f);
    EXPECT_EQ (plan.noise[static_cast<std::size_t> (at - ref.preRollEnd)], -0.95f);
    EXPECT_EQ (plan.noise[lastRecorded], 0.0f);
    EXPECT_EQ (plan.sweeps[0][0][0], 1.0f);
}

TEST (SweepRecorder, PlansThatCannotRunAndEndings)
{
    struct Case
    {
        double deviceRate, planRate;
        CaptureResult result;
    };
    // A plan must match the device's rate, and that rate must have a sweep. The refusal arrives
    // within start itself, before a block is processed, and the plan is handed back as at other
    // endings.
    for (const auto& c : { Case { 44100.0, 48000.0, CaptureResult::RateMismatch },
                           Case { 96000.0, 96000.0, CaptureResult::NoSweepForRate },
                           Case { 48000.0, 44100.0, CaptureResult::RateMismatch } })
    {
        CaptureRun run (c.deviceRate);
        run.recorder.start (std::make_unique<SweepSequence> (c.planRate, true));
        EXPECT_EQ (run.events.started, 1);
        ASSERT_EQ (run.events.ended.size(), 1u);
        EXPECT_EQ (run.events.ended[0].result, c.result);
        EXPECT_NE (run.events.ended[0].plan, nullptr);
        // Nothing plays: without a plan both outputs are silent.
        run.block();
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE (run.left[static_cast<std::size_t> (i)] == 0.0f && run.right[static_cast<std::size_t> (i)] == 0.0f);
        EXPECT_TRUE (run.events.progress.empty());
    }

    // A newer plan stops the running one, which comes back with its partial
    // recordings; a restart of the device interrupts; finishing idle does nothing.
    CaptureRun run (48000.0);
    run.recorder.start (std::make_unique<SweepSequence> (48000.0, true));
    // 128000 samples, past the end of the noise at 120000 and inside the first sweep.
    for (int b = 0; b < 2000; ++b)
        run.block();
    ASSERT_TRUE (run.recorder.isCapturing());
    ASSERT_TRUE (run.events.ended.empty());
    // The old plan comes back as Stopped and the new one starts, both within this call.
    run.recorder.start (std::make_unique<SweepSequence> (48000.0, true));
    ASSERT_EQ (run.events.ended.size(), 1u);
    EXPECT_EQ (run.events.ended[0].result, CaptureResult::Stopped);
    EXPECT_EQ (run.events.ended[0].plan->progressCount, 2000 * 64);
    EXPECT_EQ (run.events.ended[0].plan->noise[0], microphone (24000));
    EXPECT_EQ (run.events.started, 2);

    run.recorder.prepare (48000.0);
    ASSERT_EQ (run.events.ended.size(), 2u);
    EXPECT_EQ (run.events.ended[1].result, CaptureResult::Interrupted);
    // Nothing is running now, so neither call may report a further ending.
    run.recorder.finish (CaptureResult::Stopped);
    run.recorder.release();
    EXPECT_EQ (run.events.ended.size(), 2u);
}
