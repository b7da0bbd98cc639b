/*
 * Checks the level test on its own, without an engine or a device: a constant microphone level
 * goes in block by block, and progress, notifications and output signal are compared with exact
 * expectations. The fixture prepares the checker and passes each block to process(), while Events
 * records the listener calls in order. Since the level is constant, the time to pass follows from
 * block size and sample rate alone.
 */
#include "analysis/engine/LevelChecker.h"
#include "dsp/analysis/TestSweep.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace Zo::Products::Qel3::Analysis::Engine;

namespace
{
// Keeps starts and ends in one list, so that their order and number can be checked.
struct Events : LevelChecker::Listener
{
    struct Event
    {
        bool started;
        LevelTestResult result;
    };

    // Reserved up front, because the listener is called inside process() and a growing vector
    // would count as an allocation there.
    Events() { events.reserve (64); }
    // The result of a start entry is only a filler; it has meaning where started is false.
    void levelTestStarted (LevelChecker&) override { events.push_back ({ true, LevelTestResult::Stopped }); }
    void levelTestEnded (LevelChecker&, LevelTestResult r) override { events.push_back ({ false, r }); }

    std::vector<Event> events;
};

// A checker driven block by block with a constant microphone level.
struct Fixture
{
    explicit Fixture (double rate)
    {
        // The listener is set before prepare(), which can itself report the end of a test.
        checker.setListener (&events);
        checker.prepare (rate);
        left.fill (0.7f); // whatever the buffer held before
        right.fill (0.7f);
    }

    // At most 64 samples, the size of the arrays; a smaller n uses only their beginning.
    void block (float level, int32_t n = 64)
    {
        input.fill (level);
        float* outs[] = { left.data(), right.data() };
        checker.process (input.data(), outs, n);
    }

    // Declared before the checker, so the listener outlives it.
    Events events;
    LevelChecker checker;
    std::array<float, 64> input {}, left {}, right {};
};
} // namespace

TEST (LevelChecker, PassesAfterTwoSecondsInTheWindow)
{
    struct Case
    {
        double rate;
        int32_t target;
        int passBlock;
    };
    // The target is two seconds of samples, and whole blocks of 64 count: 96000 / 64 = 1500
    // exactly, while 88200 / 64 = 1378.1 passes in block 1379.
    for (const auto& c : { Case { 48000.0, 96000, 1500 }, Case { 44100.0, 88200, 1379 }, Case { 96000.0, 192000, 3000 } })
    {
        Fixture f (c.rate);
        EXPECT_EQ (f.checker.getTargetCount(), c.target);
        f.checker.start();
        ASSERT_EQ (f.events.events.size(), 1u);

        // Made after start(), so it covers the processing, including the block that passes and its
        // notification.
        Zo::Testing::AllocationGuard guard;
        int passedAt = 0;
        // The five spare blocks let a late pass show its block number instead of just failing to
        // appear.
        for (int b = 1; b <= c.passBlock + 5 && passedAt == 0; ++b)
        {
            f.block (0.1f); // -20 dBFS
            if (f.events.events.size() > 1)
                passedAt = b;
            else
                ASSERT_FLOAT_EQ (f.checker.getProgress(), static_cast<float> (b * 64) / static_cast<float> (c.target)) << b;
        }
        EXPECT_EQ (guard.count(), 0);
        EXPECT_EQ (passedAt, c.passBlock) << c.rate;
        ASSERT_EQ (f.events.events.size(), 2u);
        EXPECT_EQ (f.events.events[1].result, LevelTestResult::Passed);
        EXPECT_FALSE (f.checker.isRunning());
        // Passing ends the test and resets progress to 0; it does not stay at 1.
        EXPECT_EQ (f.checker.getProgress(), 0.0f);
        EXPECT_NEAR (f.checker.getLevelDb(), -20.0f, 1e-4f);
        EXPECT_TRUE (f.checker.isLevelInRange());
    }
}

TEST (LevelChecker, BoundsAreOutsideAndABlockOutsideRestartsTheCount)
{
    struct Case
    {
        float level;
        bool counts;
    };
    // The first two levels are -30 and -10 dBFS in float and do not count. 0.0317 and 0.3162 lie
    // just inside them and do.
    for (const auto& c : { Case { 0.031622775f, false }, Case { 0.31622776f, false }, Case { 0.0317f, true },
                           Case { 0.3162f, true }, Case { 0.5f, false }, Case { 0.0f, false } })
    {
        Fixture f (48000.0);
        f.checker.start();
        for (int b = 0; b < 10; ++b)
            f.block (c.level);
        EXPECT_EQ (f.checker.getProgress() > 0.0f, c.counts) << c.level;
    }

    // Halfway through, one block at the upper bound (the attack is instant)
    // throws away everything counted.
    Fixture f (48000.0);
    f.checker.start();
    // 750 blocks of 64 are 48000 samples, half of the 96000 needed.
    for (int b = 0; b < 750; ++b)
        f.block (0.1f);
    EXPECT_FLOAT_EQ (f.checker.getProgress(), 0.5f);
    f.block (0.31622776f);
    EXPECT_EQ (f.checker.getProgress(), 0.0f);
    // The full 1500 blocks are needed again: 1499 must not pass, one more must.
    for (int b = 0; b < 1499; ++b)
        f.block (0.1f);
    EXPECT_EQ (f.events.events.size(), 1u); // not yet: the count began again
    f.block (0.1f);
    ASSERT_EQ (f.events.events.size(), 2u);
    EXPECT_EQ (f.events.events[1].result, LevelTestResult::Passed);
}

TEST (LevelChecker, SignalAlternatesBetweenTheOutputsAcrossBlocks)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        // At 96000 Hz the expected signal is the 48000 Hz table, sample for sample and not
        // resampled.
        const double tableRate = rate == 44100.0 ? 44100.0 : 48000.0;
        const auto table = Zo::Lor::TK::TestSweep::getSweep (tableRate);
        const auto len = static_cast<int32_t> (table.size());

        Fixture f (rate);
        f.checker.start();
        // Blocks of 60 so the switches fall inside blocks; a level outside
        // the window keeps the test from passing.
        const int32_t total = 5 * len + 100;
        std::vector<float> outL, outR;
        // Covers five whole passes and the start of a sixth; the last block may run past the
        // total, so the collected output is never too short.
        for (int32_t done = 0; done < total; done += 60)
        {
            f.block (0.5f, 60);
            outL.insert (outL.end(), f.left.begin(), f.left.begin() + 60);
            outR.insert (outR.end(), f.right.begin(), f.right.begin() + 60);
        }

        for (int32_t t = 0; t < total; ++t)
        {
            // Even passes play on the left and odd ones on the right, with exact zeros on the
            // other side, not the 0.7 left in the buffer.
            const int32_t pass = t / len;
            const float expected = table[static_cast<std::size_t> (t % len)] * LevelChecker::signalGain;
            const bool onLeft = pass % 2 == 0;
            ASSERT_EQ (outL[static_cast<std::size_t> (t)], onLeft ? expected : 0.0f) << rate << " " << t;
            ASSERT_EQ (outR[static_cast<std::size_t> (t)], onLeft ? 0.0f : expected) << rate << " " << t;
        }
    }
}

TEST (LevelChecker, IdleLeavesTheOutputsAndStartStopNotifications)
{
    Fixture f (48000.0);
    // The level is measured without a test too, 0.2 being -13.98 dBFS, but the outputs keep the
    // 0.7 they held.
    f.block (0.2f);
    EXPECT_EQ (f.left[0], 0.7f); // untouched outside a test
    EXPECT_NEAR (f.checker.getLevelDb(), -13.9794f, 1e-3f);

    f.checker.stop (LevelTestResult::Stopped); // idle: nothing
    EXPECT_TRUE (f.events.events.empty());

    f.checker.start();
    for (int b = 0; b < 100; ++b)
        f.block (0.1f);
    // A start during a test sends a second start without an end in between.
    f.checker.start(); // restarts the count and notifies again
    EXPECT_EQ (f.checker.getProgress(), 0.0f);
    ASSERT_EQ (f.events.events.size(), 2u);
    EXPECT_TRUE (f.events.events[1].started);

    // A device restart ends a running test at the next prepare, not at the release.
    f.checker.release();
    EXPECT_EQ (f.events.events.size(), 2u);
    f.checker.prepare (44100.0);
    ASSERT_EQ (f.events.events.size(), 3u);
    EXPECT_EQ (f.events.events[2].result, LevelTestResult::Interrupted);
    EXPECT_FALSE (f.checker.isRunning());

    f.checker.start();
    f.checker.stop (LevelTestResult::Stopped);
    // Two starts, the interrupted end, then this start and its end make five.
    ASSERT_EQ (f.events.events.size(), 5u);
    EXPECT_EQ (f.events.events[4].result, LevelTestResult::Stopped);
}
