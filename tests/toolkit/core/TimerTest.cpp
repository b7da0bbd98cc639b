/*
 * Checks how a timer derives its period, hands its ticks to attached children and copes when
 * parent or child goes away first. Ticks come in two ways: some tests pump the message loop and
 * wait for real ones, others call timerCallback on the parent by hand, which makes the number of
 * ticks exact. Periods are set in whole milliseconds, while getLastInterval answers in seconds. A
 * child has no period of its own here: it follows its parent's ticks, thinned out by its divider.
 */
#include "toolkit/core/Timer.h"
#include "tests/support/MessageThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using Zo::Pim::Timer;

namespace
{
// The initialiser is there for its side effect, which takes place during static initialisation;
// the value is not read.
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

// Records the intervals a timer saw on each of its fired ticks.
struct Recorder
{
    // The callback captures this, so a Recorder must stay where it was built and outlive the last
    // tick of its timer.
    explicit Recorder (Timer& t) : timer (t)
    {
        timer.setCallback ([this] { intervals.push_back (timer.getLastInterval()); });
    }
    Timer& timer;
    std::vector<double> intervals;
};
} // namespace

TEST (Timer, StartsStoppedWithA33MillisecondPeriod)
{
    Timer t;
    EXPECT_EQ (t.getInterval(), 33);
    EXPECT_FALSE (t.isRunning());
    // A stopped timer keeps its interval of 33 but has an effective period of 0.
    EXPECT_EQ (t.getEffectivePeriod(), 0);
    t.start();
    EXPECT_TRUE (t.isRunning());
    EXPECT_EQ (t.getEffectivePeriod(), 33);
    t.stop();
    EXPECT_FALSE (t.isRunning());
}

TEST (Timer, FirstTickSeesTheNominalPeriodLaterOnesTheMeasuredTime)
{
    Timer t;
    Recorder r (t);
    t.start();
    // Three ticks give one nominal interval and at least two measured ones; the pump may deliver
    // more.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return r.intervals.size() >= 3; }));
    t.stop();

    EXPECT_EQ (r.intervals[0], 0.033);
    for (size_t i = 1; i < r.intervals.size(); ++i)
    {
        EXPECT_GT (r.intervals[i], 0.0);
        // A measured time would hardly land on exactly this double, so equality would mean the
        // nominal period was reported again.
        EXPECT_NE (r.intervals[i], 0.033);
    }
}

TEST (Timer, FrequencySetsThePeriodAndRestartsARunningTimer)
{
    struct Case
    {
        int hz;
        int expectedMs;
    };
    // The period is 1000 / hz with the fraction dropped: 1000 / 60 = 16.67 gives 16, and 1000 / 7
    // = 142.86 gives 142.
    for (const auto c : { Case { 60, 16 }, Case { 30, 33 }, Case { 1000, 1 }, Case { 7, 142 } })
    {
        Timer t;
        t.start();
        // Set after start, so the effective period below proves that the running timer took the
        // new value.
        t.setFrequency (c.hz);
        EXPECT_EQ (t.getInterval(), c.expectedMs) << c.hz;
        EXPECT_EQ (t.getEffectivePeriod(), c.expectedMs) << c.hz;
    }
}

TEST (Timer, ZeroOrNegativeFrequencyLeavesThePeriodAlone)
{
    // Dividing 1000 by 0 is undefined and by -5 gives -200, so neither can yield a period. The 20
    // set below differs from the default 33, which would expose a fall back to the default.
    for (const int hz : { 0, -5 })
    {
        Timer t;
        t.setInterval (20);
        t.start();
        t.setFrequency (hz);
        EXPECT_EQ (t.getInterval(), 20);
        EXPECT_EQ (t.getEffectivePeriod(), 20);
        EXPECT_TRUE (t.isRunning());
    }
}

TEST (Timer, ChildWithDividerFiresOnEveryThirdParentTick)
{
    Timer parent, child;
    parent.setInterval (20);
    child.attachTo (parent);
    child.setDivider (3);
    Recorder r (child);
    int parentTicks = 0;
    std::vector<int> firedOn;
    parent.setCallback ([&] { ++parentTicks; });
    // The lambda fills r.intervals itself, next to the number of the parent tick it ran on. The
    // parent's callback runs before its children, so the first tick already counts as 1.
    child.setCallback ([&] { firedOn.push_back (parentTicks); r.intervals.push_back (child.getLastInterval()); });

    parent.start();
    child.start();
    EXPECT_TRUE (child.isRunning());
    // 20 ms times a divider of 3.
    EXPECT_EQ (child.getEffectivePeriod(), 60);

    for (int i = 0; i < 8; ++i)
        parent.timerCallback();

    // The child fires on the first parent tick and then on every third; the next would be tick 10,
    // beyond the eight made here.
    EXPECT_EQ (firedOn, (std::vector<int> { 1, 4, 7 }));
    ASSERT_FALSE (r.intervals.empty());
    EXPECT_DOUBLE_EQ (r.intervals[0], 0.06);
}

TEST (Timer, StoppingTheParentSilencesItsChildren)
{
    Timer parent, child;
    child.attachTo (parent);
    int childTicks = 0;
    child.setCallback ([&] { ++childTicks; });
    parent.start();
    child.start();
    parent.timerCallback();
    EXPECT_EQ (childTicks, 1);

    parent.stop();
    // The child was never stopped itself: running also depends on the parent.
    EXPECT_FALSE (child.isRunning());
    parent.timerCallback();
    EXPECT_EQ (childTicks, 1);
}

TEST (Timer, ACallbackThatStopsItsTimerStillTicksTheChildrenAndRestartsWithTheNominalInterval)
{
    Timer parent, child;
    parent.setInterval (25);
    child.attachTo (parent);
    int childTicks = 0;
    child.setCallback ([&] { ++childTicks; });
    std::vector<double> parentIntervals;
    parent.setCallback ([&] {
        parentIntervals.push_back (parent.getLastInterval());
        // Stopping inside the callback must not cut short the tick in progress, so the child still
        // gets its call.
        parent.stop();
    });

    parent.start();
    child.start();
    parent.timerCallback();
    EXPECT_EQ (childTicks, 1);

    parent.start();
    parent.timerCallback();
    ASSERT_EQ (parentIntervals.size(), 2u);
    EXPECT_DOUBLE_EQ (parentIntervals[0], 0.025);
    // The two ticks are far less than 25 ms apart, so a measured interval would differ; the
    // restart has to forget the time of the earlier tick.
    EXPECT_DOUBLE_EQ (parentIntervals[1], 0.025);
}

TEST (Timer, DestroyingAParentLeavesItsChildrenDetachedAndSilent)
{
    Timer child;
    int childTicks = 0;
    child.setCallback ([&] { ++childTicks; });
    {
        // The parent dies first, so its destructor has to clear the child's pointer to it, which
        // would otherwise dangle.
        Timer parent;
        child.attachTo (parent);
        parent.start();
        child.start();
        parent.timerCallback();
    }
    EXPECT_EQ (childTicks, 1);
    EXPECT_EQ (child.getParent(), nullptr);
    EXPECT_FALSE (child.isRunning());
}

TEST (Timer, DestroyingAChildRemovesItFromItsParent)
{
    Timer parent;
    int parentTicks = 0;
    parent.setCallback ([&] { ++parentTicks; });
    parent.start();
    {
        Timer child;
        child.attachTo (parent);
        child.start();
    }
    // A child still on the parent's list would be called here after its destruction.
    parent.timerCallback();
    EXPECT_EQ (parentTicks, 1);
}

TEST (Timer, ReattachingMovesTheChildAndDividerZeroCountsAsOne)
{
    Timer first, second, child;
    int ticks = 0;
    child.setCallback ([&] { ++ticks; });
    child.attachTo (first);
    // Attaching again without detach must also take the child off the first parent, whose tick
    // below leaves the count at 0.
    child.attachTo (second);
    child.setDivider (0);
    first.start();
    second.start();
    child.start();
    first.timerCallback();
    EXPECT_EQ (ticks, 0);
    second.timerCallback();
    second.timerCallback();
    EXPECT_EQ (ticks, 2);
    child.detach();
    second.timerCallback();
    EXPECT_EQ (ticks, 2);
}

TEST (Timer, OneSystemTimerDrivesAChildOnEveryOtherTick)
{
    Timer parent, child;
    parent.setInterval (5);
    child.attachTo (parent);
    child.setDivider (2);
    int parentTicks = 0, childTicks = 0;
    parent.setCallback ([&] { ++parentTicks; });
    child.setCallback ([&] { ++childTicks; });
    parent.start();
    child.start();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return parentTicks >= 9; }));
    // Stopped before the comparison, so that both counts are final.
    parent.stop();
    // The child fires on parent ticks 1, 3, 5 and so on. Rounding up covers whichever count the
    // pump ended on: 9 ticks give 5, and 10 give 5 too.
    EXPECT_EQ (childTicks, (parentTicks + 1) / 2);
}
