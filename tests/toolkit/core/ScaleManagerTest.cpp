/*
 * Checks how a ScaleManager turns window sizes into scale factors and size limits, with the
 * display, window frame and plug-in margin fixed so that the numbers are the same on any machine.
 * A test sets the base size and scale limits, attaches a component and reads back the limits, the
 * scale or the transform put on the content. Most tests finish with attachTo (nullptr), because
 * the component is declared after the manager and so is destroyed before it; one test leaves that
 * out on purpose. Listener calls are checked through a log shared by two recorders.
 */
#include "toolkit/core/ScaleManager.h"
#include "tests/support/GuiTestEnvironment.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

namespace
{

// Exists for the effect of the call, which runs during static initialisation rather than inside a
// test. Nothing reads the flag, hence maybe_unused.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Fixes what depends on the machine: the window frame, the display and
// whether this is a plug-in.
struct FixedScaleManager : ScaleManager
{
    std::pair<int, int> frame { 0, 0 };
    // By default the usable area is 40 pixels shorter than the whole display. Tests that expect
    // exact limits set both areas to the same rectangle, so it makes no difference which one a
    // limit is taken from.
    juce::Rectangle<int> userArea { 0, 0, 1920, 1040 };
    juce::Rectangle<int> totalArea { 0, 0, 1920, 1080 };
    // Taken off the display height when the limits are worked out: a 900 pixel display with a
    // margin of 100 leaves 800. A margin above 0 also selects the plug-in fitting rule in the
    // resize cases below.
    int margin = 0;

    std::pair<int, int> getFrameSize() const override { return frame; }
    int getPluginMargin() const override { return margin; }
    juce::Rectangle<int> getDisplayUserArea() const override { return userArea; }
    juce::Rectangle<int> getDisplayTotalArea() const override { return totalArea; }
};

// Writes each callback as one line of text. Several recorders share one log, so the order of calls
// between listeners can be checked, not just the calls each one got.
struct RecordingListener : ScaleManager::Listener
{
    explicit RecordingListener (std::vector<juce::String>& sharedLog, juce::String listenerName)
        : log (sharedLog), name (std::move (listenerName)) {}
    void resizeStarted() override { log.push_back (name + " started"); }
    void resizeEnded() override { log.push_back (name + " ended"); }
    void baseSizeChanged() override { log.push_back (name + " base"); }
    void scaleChanged (float x, float y) override { log.push_back (name + " scale " + juce::String (x) + " " + juce::String (y)); }
    // A reference, so the vector has to outlive the listener.
    std::vector<juce::String>& log;
    juce::String name;
};

} // namespace

// The frame is added after scaling and is not scaled itself: the minimum width is 800 * 0.5 + 32 =
// 432 and the maximum height is 500 * 2 + 56 = 1056. The fixed aspect ratio likewise belongs to
// the framed window at scale 1, 832 to 556, not to the 800 x 500 content.
TEST (ScaleManager, LimitsIncludeTheWindowFrame)
{
    FixedScaleManager manager;
    manager.frame = { 32, 56 };
    manager.userArea = manager.totalArea = { 0, 0, 2560, 1600 };
    juce::Component attached;
    attached.setSize (800, 500);
    manager.attachTo (&attached);
    manager.setBaseSize (800, 500, 1.0f);
    manager.setMinimumScale (0.5f);
    manager.setMaximumScale (2.0f);

    EXPECT_EQ (manager.getMinimumWidth(), 432);
    EXPECT_EQ (manager.getMinimumHeight(), 306);
    EXPECT_EQ (manager.getMaximumWidth(), 1632);
    EXPECT_EQ (manager.getMaximumHeight(), 1056);
    EXPECT_DOUBLE_EQ (manager.getFixedAspectRatio(), 832.0 / 556.0);
    EXPECT_EQ (manager.getScaleX(), 1.0f);
    manager.attachTo (nullptr);
}

// The editor arrives at scale 2, 1000 pixels tall, but only 900 - 100 = 800 are available.
// Attaching it lowers the scale to 800 / 500 = 1.6, and the maximum width follows as 800 * 1.6 =
// 1280, although the maximum scale asked for was 3.
TEST (ScaleManager, PluginEditorIsFittedToAShortDisplay)
{
    FixedScaleManager manager;
    manager.margin = 100;
    manager.userArea = manager.totalArea = { 0, 0, 1600, 900 };
    manager.setBaseSize (800, 500, 2.0f);
    manager.setMinimumScale (0.5f);
    manager.setMaximumScale (3.0f);
    juce::Component editor;
    editor.setSize (1600, 1000);
    manager.attachTo (&editor);

    EXPECT_FLOAT_EQ (manager.getScaleX(), 1.6f);
    EXPECT_FLOAT_EQ (manager.getScaleY(), 1.6f);
    EXPECT_EQ (manager.getMaximumWidth(), 1280);
    EXPECT_EQ (manager.getMaximumHeight(), 800);
    EXPECT_EQ (manager.getMinimumHeight(), 250);

    // A user dragging an edge cannot make it taller than the display allows.
    juce::Rectangle<int> bounds (0, 0, 1280, 800);
    // The four flags stand for the top, left, bottom and right edge, so this is a drag of the
    // bottom edge. The rectangle is adjusted in place.
    manager.checkBounds (bounds, { 0, 0, 1280, 800 }, {}, false, false, true, false);
    EXPECT_LE (bounds.getHeight(), 800);
    manager.attachTo (nullptr);
}

// The minimum scale of 1 needs 500 pixels of height where the display has 400. The display wins:
// minimum and maximum both become 400, a scale of 0.8, and the width is pinned to 800 * 0.8 = 640
// to keep the aspect.
TEST (ScaleManager, DisplayTooShortForTheMinimumFixesTheSize)
{
    FixedScaleManager manager;
    manager.userArea = manager.totalArea = { 0, 0, 1000, 400 };
    manager.setBaseSize (800, 500, 1.0f);
    manager.setMinimumScale (1.0f);
    manager.setMaximumScale (2.0f);
    juce::Component attached;
    attached.setSize (800, 500);
    manager.attachTo (&attached);

    EXPECT_EQ (manager.getMinimumHeight(), 400);
    EXPECT_EQ (manager.getMaximumHeight(), 400);
    EXPECT_EQ (manager.getMinimumWidth(), 640);
    EXPECT_EQ (manager.getMaximumWidth(), 640);
    EXPECT_FLOAT_EQ (manager.getScaleY(), 0.8f);
    manager.attachTo (nullptr);
}

TEST (ScaleManager, ResizesScaleTheContentByTheFittingRule)
{
    struct Case
    {
        int width, height, margin;
        float scaleX, scaleY;
        // The offset that centres the scaled content. At 1920 x 1080 the scale is 1080 / 500 =
        // 2.16, the content is 1728 wide and (1920 - 1728) / 2 = 96 is left on either side. The
        // plug-in case has 75 spare pixels and expects 37, a whole pixel, not 37.5.
        float moveX, moveY;
    };
    // Base 800 x 500 (aspect 1.6); the display is 1920 x 1080.
    const Case cases[] = {
        { 1920, 1080, 0, 2.16f, 2.16f, 96.0f, 0.0f },  // full screen: letterboxed
        { 1600, 1000, 0, 2.0f, 2.0f, 0.0f, 0.0f },     // exact aspect
        { 1000, 500, 0, 1.0f, 1.0f, 100.0f, 0.0f },    // wider: fit the height
        { 400, 600, 0, 0.5f, 0.5f, 0.0f, 175.0f },     // taller than wide: fit the width
        { 1000, 700, 100, 1.25f, 1.25f, 0.0f, 37.0f }, // plug-in narrower than the aspect: fit the width
        { 1000, 700, 0, 1.25f, 1.4f, 0.0f, 0.0f },     // narrower, program: stretched (its window keeps the aspect)
    };
    for (const auto& c : cases)
    {
        FixedScaleManager manager;
        manager.margin = c.margin;
        manager.userArea = manager.totalArea = { 0, 0, 1920, 1080 };
        manager.setBaseSize (800, 500, 1.0f);
        manager.setMaximumScale (3.0f);
        juce::Component attached, content;
        attached.addAndMakeVisible (content);
        manager.attachTo (&attached);
        manager.setContentComponent (&content);
        EXPECT_EQ (content.getWidth(), 800);

        attached.setSize (c.width, c.height);
        const auto t = content.getTransform();
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_FLOAT_EQ (manager.getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ (manager.getScaleY(), c.scaleY);
        EXPECT_FLOAT_EQ (t.mat00, c.scaleX);
        EXPECT_FLOAT_EQ (t.mat11, c.scaleY);
        EXPECT_FLOAT_EQ (t.mat02, c.moveX);
        EXPECT_FLOAT_EQ (t.mat12, c.moveY);
        manager.attachTo (nullptr);
    }
}

// Taken literally, 128 x 80 would give a scale of 0.16 and 600 x 0 a vertical scale of 0. Both
// sizes are ignored, and the manager and the content's transform keep the 1.5 from the last usable
// size.
TEST (ScaleManager, NarrowOrEmptySizesLeaveTheScaleAlone)
{
    FixedScaleManager manager;
    manager.setBaseSize (800, 500, 1.0f);
    manager.setMaximumScale (3.0f);
    juce::Component attached, content;
    attached.addAndMakeVisible (content);
    manager.attachTo (&attached);
    manager.setContentComponent (&content);
    attached.setSize (1200, 750);
    ASSERT_FLOAT_EQ (manager.getScaleX(), 1.5f);

    for (auto size : { std::pair { 128, 80 }, std::pair { 600, 0 } })
    {
        attached.setSize (size.first, size.second);
        EXPECT_FLOAT_EQ (manager.getScaleX(), 1.5f);
        EXPECT_FLOAT_EQ (content.getTransform().mat00, 1.5f);
    }
    manager.attachTo (nullptr);
}

TEST (ScaleManager, ListenersAreToldLastRegisteredFirstAndSetScaleResizesNothing)
{
    FixedScaleManager manager;
    manager.setBaseSize (800, 500, 1.0f);
    manager.setMaximumScale (3.0f);
    juce::Component attached, content;
    attached.setSize (800, 500);
    attached.addAndMakeVisible (content);
    manager.attachTo (&attached);
    manager.setContentComponent (&content);

    std::vector<juce::String> log;
    RecordingListener first (log, "first"), second (log, "second");
    manager.addListener (&first);
    manager.addListener (&second);
    // Neither the repeated listener nor the null one may add an entry: the exact comparison of the
    // log below allows one line for each of the two listeners.
    manager.addListener (&second);
    manager.addListener (nullptr);

    manager.setScale (1.5f, 1.5f);
    EXPECT_EQ (log, (std::vector<juce::String> { "second scale 1.5 1.5", "first scale 1.5 1.5" }));
    EXPECT_EQ (attached.getWidth(), 800);
    EXPECT_EQ (content.getWidth(), 800);
    // The scaled width is computed from base and scale, 800 * 1.5, while the components keep their
    // own widths.
    EXPECT_EQ (manager.getScaledWidth(), 1200);

    log.clear();
    manager.resizeStart();
    manager.resizeEnd();
    // Removed before the base size changes, so the last line of the log has to come from the
    // listener that remains.
    manager.removeListener (&second);
    manager.changeBaseSize (1000, 500);
    EXPECT_EQ (log.front(), "second started");
    EXPECT_EQ (log[1], "first started");
    EXPECT_EQ (log[2], "second ended");
    EXPECT_EQ (log.back(), "first base");
    EXPECT_EQ (content.getWidth(), 1000);
    EXPECT_EQ (manager.getBaseWidth(), 1000);
    manager.attachTo (nullptr);
}

// The component dies while still attached, without attachTo (nullptr). The calls afterwards must
// not reach through a stale pointer; getting to the end is the whole check.
TEST (ScaleManager, SurvivesTheAttachedComponentGoingFirst)
{
    FixedScaleManager manager;
    manager.setBaseSize (800, 500, 1.0f);
    {
        juce::Component attached;
        manager.attachTo (&attached);
    }
    manager.setScale (2.0f, 2.0f);
    manager.updateLimits();
    SUCCEED();
}
