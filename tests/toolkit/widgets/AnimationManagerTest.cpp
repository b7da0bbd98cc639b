/*
 * Checks time-driven widgets: an animation manager that reports to its targets, a panel that
 * slides in and out of view, and the build time stamp. Where exact numbers matter the tests call
 * advance() or timerCallback() themselves; where the message loop has to deliver something they
 * pump it until a condition holds. Target keeps the final report apart from the progress reports.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "toolkit/widgets/animation/AnimationManager.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zo::Pim;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

struct Target : AnimationTarget
{
    void animationProgress (AnimationManager&, double p) override { progress.push_back (p); }
    void animationFinished (AnimationManager&, double p) override { finished.push_back (p); }
    std::vector<double> progress, finished;
};

// Describes a plain move: no clicks, no drag, and the position relative to c, which is both event
// component and originator.
juce::MouseEvent moveEvent (juce::Component& c, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at, now, 0, false };
}
} // namespace

TEST (AnimationManager, ZeroDurationFinishesAtTheNextPass)
{
    AnimationManager manager;
    Target target;
    manager.animate (&target, 0);
    manager.animate (nullptr, 100);
    // The null target adds no record, and the duration of 0 is raised to 1. An elapsed time of 1
    // already reaches the end, so the first report is the final one.
    EXPECT_EQ (manager.getNumAnimations(), 1);
    EXPECT_EQ (manager.findAnimation (&target)->duration, 1);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! target.finished.empty(); }));
    EXPECT_TRUE (target.progress.empty());
    EXPECT_GE (target.finished[0], 1.0);
    EXPECT_FALSE (manager.isAnimating());
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! manager.isTimerRunning(); }));
}

TEST (AnimationManager, RestartingReusesTheRecordAndAdvanceReports)
{
    AnimationManager manager;
    Target target;
    manager.animate (&target, 100);
    auto* animation = manager.findAnimation (&target);
    ASSERT_NE (animation, nullptr);
    // The pointer is kept across the restart, so the reset elapsed time read through it shows that
    // the same record is reused. 40 of 100 gives 0.4; after the restart 100 of 200 gives 0.5; the
    // next 100 completes the 200, so advance() returns false and 1.0 goes to animationFinished().
    EXPECT_TRUE (animation->advance (40));
    manager.animate (&target, 200);
    EXPECT_EQ (manager.getNumAnimations(), 1);
    EXPECT_EQ (animation->elapsed, 0);
    EXPECT_TRUE (animation->advance (100));
    EXPECT_FALSE (animation->advance (100));
    EXPECT_EQ (target.progress, (std::vector<double> { 0.4, 0.5 }));
    EXPECT_EQ (target.finished, (std::vector<double> { 1.0 }));

    manager.cancel (&target);
    EXPECT_FALSE (manager.isAnimating (&target));
}

TEST (AnimationManager, DeletedTargetDropsOutWithoutACall)
{
    AnimationManager manager;
    Target kept;
    auto gone = std::make_unique<Target>();
    // Long enough that neither animation ends by itself during the test, so the drop in the count
    // comes from the deletion.
    manager.animate (&kept, 100000);
    manager.animate (gone.get(), 100000);
    gone.reset();
    manager.timerCallback();
    EXPECT_EQ (manager.getNumAnimations(), 1);
    EXPECT_TRUE (manager.isAnimating (&kept));
    manager.cancelAll();
    manager.timerCallback();
    EXPECT_FALSE (manager.isTimerRunning());
}

TEST (AutoHideComponent, SlidesInOverItsAreaAndOutWhenIdle)
{
    juce::Component parent;
    parent.setBounds (0, 0, 300, 200);
    parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    parent.setVisible (true);
    AutoHideComponent panel;
    parent.addAndMakeVisible (panel);
    // The animator belongs to the desktop and outlives the panel, so this registration must be
    // removed before the panel is destroyed.
    juce::Desktop::getInstance().getAnimator().addChangeListener (&panel);
    // Both have the same size; the hidden one starts at y = 200, just below the parent's 200 rows.
    const juce::Rectangle<int> shown (0, 150, 300, 50), hidden (0, 200, 300, 50);
    panel.setShownState (shown, 1.0f);
    panel.setHiddenState (hidden, 1.0f);
    EXPECT_EQ (panel.getBounds(), hidden);

    panel.mouseMove (moveEvent (parent, { 10, 10 })); // outside the shown area
    EXPECT_EQ (panel.getState(), 0);
    EXPECT_EQ (panel.getTimerInterval(), 1000);

    // y = 160 lies within the shown area, 150 to 199, although the panel itself is still at y =
    // 200. State 1 is seen while sliding in and 3 while sliding out; 0 means at rest at either
    // end, so the bounds are needed to tell which.
    panel.mouseMove (moveEvent (parent, { 10, 160 }));
    EXPECT_EQ (panel.getState(), 1);
    EXPECT_TRUE (panel.isAnimating());
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return panel.getState() == 0; }));
    EXPECT_EQ (panel.getBounds(), shown) << "slid in: a move, not a resize, so it runs to its end";
    EXPECT_EQ (panel.getTimerInterval(), 1000);

    // The idle delay runs out with the mouse elsewhere.
    panel.timerCallback();
    EXPECT_EQ (panel.getState(), 3);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return panel.getState() == 0; }));
    EXPECT_EQ (panel.getBounds(), hidden);
    EXPECT_FALSE (panel.differsFromHiddenBounds());

    panel.restartHideTimer();
    ASSERT_TRUE (panel.isTimerRunning());
    panel.setHideDelay (-1);
    EXPECT_FALSE (panel.isTimerRunning()) << "a timer started before must not hide it either";
    panel.showImmediately();
    EXPECT_EQ (panel.getBounds(), shown);
    EXPECT_FALSE (panel.isTimerRunning()) << "a negative delay never hides through the timer";
    juce::Desktop::getInstance().getAnimator().removeChangeListener (&panel);
    parent.removeFromDesktop();
}

TEST (AnimationManager, BuildTimeIsFixedAndPlausible)
{
    const auto t = getBuildTime();
    EXPECT_EQ (t, getBuildTime());
    EXPECT_GE (t.getYear(), 2023);
    EXPECT_LE (t, juce::Time::getCurrentTime());
    EXPECT_EQ (t.getMilliseconds(), 0);
}
