#include "common/gui/windows/GeneralSettingsTab.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/editor/AudioProcessorEditor.h"
#include "correction/editor/GraphSection.h"
#include "correction/engine/CorrectionContext.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/TestHome.h"
#include "tests/support/XWindowTools.h"
#include "toolkit/layout/Builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Zo::Products::Qel3;
using Correction::AudioProcessorEditor;
namespace Keys = Common::State::CorrectionIds;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The built resource pack, where the products look for it; before the
// first context of the process reads the place.
struct PackInstalled : Zo::Testing::ResourcePackInstalled
{
    PackInstalled() : ResourcePackInstalled (QEL_TEST_RESOURCE_PACK) {}
};

struct Editor : PackInstalled,
                ::testing::Test
{
    Common::State::Node& root() { return processor.getCorrectionNode(); }

    void write (const juce::Identifier& key, const juce::var& value)
    {
        root().setProperty (key, value);
        editor->getUpdateQueue().processAll();
    }

    static juce::File measurementFile() { return Common::getAnalysisResultsFolder().getChildFile ("Room.qel3a"); }

    Correction::AudioProcessor processor { juce::PluginHostType::UnknownHost };
    std::unique_ptr<AudioProcessorEditor> editor;
};

TEST_F (Editor, ScreensKeepTheirPlacesOrderAndClock)
{
    editor = std::make_unique<AudioProcessorEditor> (processor);
    EXPECT_EQ (editor->getWidth(), 1140);
    EXPECT_EQ (editor->getHeight(), 700);
    EXPECT_EQ (processor.getCorrectionContext()->getEditor(), editor.get());

    struct Case
    {
        juce::Component& screen;
        juce::Rectangle<int> bounds;
    };
    for (const auto& c : { Case { editor->getPlaySection(), { 0, 45, 1140, 141 } }, Case { editor->getEditSection(), { 0, 45, 1140, 141 } },
                           Case { editor->getGraphSection(), { 0, 45, 1140, 474 } }, Case { editor->getBottomSection(), { 0, 519, 1140, 181 } },
                           Case { editor->getTopBar(), { 0, 0, 1140, 45 } }, Case { editor->getSpinner(), { 290, 157, 77, 20 } } })
        EXPECT_EQ (c.screen.getBounds(), c.bounds) << c.screen.getName();

    // Bottom to top, then the modal windows (here the alert: no measurement).
    // The two views swap places with each switch, the newer in front.
    const auto& children = editor->getModalHolder().getChildren();
    const auto at = [&children] (juce::Component& c) { return children.indexOf (&c); };
    EXPECT_EQ (at (editor->getBottomSection()), 0);
    EXPECT_EQ (std::min (at (editor->getPlaySection()), at (editor->getEditSection())), 1);
    EXPECT_EQ (std::max (at (editor->getPlaySection()), at (editor->getEditSection())), 2);
    EXPECT_EQ (at (editor->getTopBar()), 3);
    EXPECT_EQ (at (editor->getSpinner()), 4);
    EXPECT_EQ (at (editor->getGraphSection()), 5);
    EXPECT_TRUE (editor->getGraphSection().isAlwaysOnTop());

    // One tick: the queue first, then the timers hanging on the clock.
    std::vector<std::string> log;
    editor->getController().addUpdateFunction (
        { Keys::RTAEnabled }, [&log] { log.push_back ("queue"); }, false, false);
    Zo::Pim::Timer screenTimer;
    screenTimer.setCallback ([&log] { log.push_back ("screen"); });
    screenTimer.attachTo (editor->getTimer());
    screenTimer.start();
    root().setProperty (Keys::RTAEnabled, ! static_cast<bool> (root().getProperty (Keys::RTAEnabled)));
    editor->getTimer().timerCallback();
    EXPECT_EQ (log, (std::vector<std::string> { "queue", "screen" }));
    screenTimer.detach();
}

TEST_F (Editor, ViewSwitchFadesTheNewViewInAndRestartsMidFade)
{
    Correction::Components::ValueAnimator animator;
    animator.duration = 0.25;
    animator.easingFunction = Correction::Components::ValueAnimator::easeInOutCubic;
    animator.end = 1.0;
    double seen = -1.0;
    animator.valueFunction = [&seen] (double v) { seen = v; };
    animator.advance (0.125);
    EXPECT_DOUBLE_EQ (seen, 0.5);

    root().setProperty (Keys::ViewedMainPanelId, "PanelPlay");
    editor = std::make_unique<AudioProcessorEditor> (processor);
    auto& play = editor->getPlaySection();
    auto& edit = editor->getEditSection();
    auto& fade = editor->getPanelAnimator();
    EXPECT_FALSE (edit.isVisible()) << "the view not chosen does not show under the opening fade";
    fade.advance (0.25);
    EXPECT_TRUE (play.isVisible());
    EXPECT_FALSE (edit.isVisible()) << "the stored view fades in at opening";

    write (Keys::ViewedMainPanelId, "PanelEdit");
    EXPECT_FLOAT_EQ (edit.getAlpha(), 0.0f);
    EXPECT_FLOAT_EQ (play.getAlpha(), 1.0f);
    EXPECT_TRUE (edit.isVisible() && play.isVisible());
    fade.advance (0.125);
    EXPECT_NEAR (edit.getAlpha(), 0.5f, 1.0f / 255.0f) << "cubic ease: half way at half time";

    write (Keys::ViewedMainPanelId, "PanelPlay");
    EXPECT_FLOAT_EQ (play.getAlpha(), 0.0f) << "restarted from the start";
    EXPECT_FLOAT_EQ (edit.getAlpha(), 1.0f);
    EXPECT_EQ (fade.progress, 0.0);
    const auto& children = editor->getModalHolder().getChildren();
    EXPECT_EQ (children.indexOf (&edit) + 1, children.indexOf (&play)) << "the old view lies right behind the new";
    fade.advance (0.25);
    EXPECT_FLOAT_EQ (play.getAlpha(), 1.0f);
    EXPECT_TRUE (play.isVisible());
    EXPECT_FALSE (edit.isVisible());
    EXPECT_FALSE (fade.timer.isRunning());
    EXPECT_TRUE (editor->getTopBar().getTabButton (Correction::PanelPlay)->getToggleState());
}

TEST_F (Editor, BrightnessAndSpinnerFollowTheirKeys)
{
    editor = std::make_unique<AudioProcessorEditor> (processor);
    // Neutral last: the key is kept in the per-user settings, which later
    // tests in this process read.
    for (const auto& [gamma, exponent] : { std::pair { 1.0, 0.8f }, std::pair { -1.0, 1.2f }, std::pair { 0.0, 1.0f } })
    {
        write (Keys::GammaCorrection, gamma);
        EXPECT_FLOAT_EQ (editor->getOverlayExponent(), exponent) << gamma;
    }

    auto& spinner = editor->getSpinner();
    EXPECT_FALSE (spinner.isVisible());
    write (Keys::IsCalculatingFilter, true);
    EXPECT_TRUE (spinner.isVisible());
    EXPECT_TRUE (editor->getSpinnerTimer().isRunning());
    EXPECT_EQ (spinner.getBounds(), juce::Rectangle<int> (290, 157, 77, 20));
    const auto picture = spinner.createComponentSnapshot (spinner.getLocalBounds(), true, 4.0f);
    const auto inked = [&picture] (juce::Rectangle<int> area) {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt (x, y).getAlpha() > 128)
                    return true;
        return false;
    };
    EXPECT_TRUE (inked ({ 0, 0, 80, 80 })) << "the wheel at the left";
    EXPECT_TRUE (inked ({ 120, 0, 188, 80 })) << "\"Loading\" at the right";
    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("QEL_SCREENSHOT_DIR", {}); folder.isNotEmpty())
        if (auto out = juce::File (folder).getChildFile ("spinner.png").createOutputStream())
            juce::PNGImageFormat().writeImageToStream (picture, *out);
    write (Keys::IsCalculatingFilter, false);
    EXPECT_FALSE (spinner.isVisible());
    EXPECT_FALSE (editor->getSpinnerTimer().isRunning());
}

// The spinner shows over whichever view is chosen: it covers no widget of
// either, the captions under the range knobs included.
TEST_F (Editor, SpinnerCoversNoWidgetOfEitherView)
{
    editor = std::make_unique<AudioProcessorEditor> (processor);
    auto& holder = editor->getModalHolder();
    const auto spinner = editor->getSpinner().getBounds();
    for (juce::Component* view : { (juce::Component*) &editor->getPlaySection(), (juce::Component*) &editor->getEditSection() })
    {
        int widgets = 0;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (! child->isVisible() || child->getWidth() == 0 || child->getHeight() == 0)
                    continue;
                const auto area = holder.getLocalArea (child, child->getLocalBounds());
                // The strip's background lies under everything.
                if (area.getWidth() < view->getWidth())
                {
                    ++widgets;
                    EXPECT_FALSE (area.intersects (spinner)) << view->getName() << ": " << child->getName() << " " << area.toString();
                }
                visit (*child);
            }
        };
        visit (*view);
        EXPECT_GT (widgets, 5) << view->getName();
    }
}

TEST_F (Editor, AlertWithoutCrossOnlyWhileNoMeasurementExists)
{
    measurementFile().deleteFile();
    editor = std::make_unique<AudioProcessorEditor> (processor);
    auto& holder = editor->getModalHolder();
    ASSERT_EQ (holder.getNumModalWindows(), 1);
    Common::Components::GenericAlertWindow* alert = nullptr;
    for (auto* child : holder.getChildren())
        if (auto* w = dynamic_cast<Common::Components::GenericAlertWindow*> (child))
            alert = w;
    ASSERT_NE (alert, nullptr);
    EXPECT_FALSE (alert->getCloseButton().isVisible());
    EXPECT_EQ (alert->getBounds().getCentre(), holder.getLocalBounds().getCentre());

    // Closing with windows open: they go first, unbinding from a live
    // controller.
    editor->getTopBar().showInfoPanel();
    (new Common::Components::GeneralSettingsTab (*processor.getCorrectionContext(), &editor->getController()))->showModalWindow (&holder, true);
    EXPECT_EQ (holder.getNumModalWindows(), 3);
    editor.reset();
    EXPECT_EQ (processor.getCorrectionContext()->getEditor(), nullptr);

    ASSERT_TRUE (measurementFile().replaceWithText ("stand-in"));
    editor = std::make_unique<AudioProcessorEditor> (processor);
    EXPECT_EQ (editor->getModalHolder().getNumModalWindows(), 0);
    editor.reset();
    measurementFile().deleteFile();
}

// The editor in a window of the X server, as a host shows it: the
// compositing paints what changed and draws frames only when asked.
struct ShownEditor : Editor
{
    ShownEditor()
    {
        editor = std::make_unique<AudioProcessorEditor> (processor);
        window.setUsingNativeTitleBar (false);
        window.setTitleBarHeight (0);
        window.setContentNonOwned (editor.get(), true);
        window.setVisible (true);
    }

    ~ShownEditor() override
    {
        window.clearContentComponent();
        editor.reset();
    }

    AudioProcessorEditor::CompositingCounts counts() const { return editor->getCompositingCounts(); }

    // The loop for that long; what the compositing did meanwhile.
    AudioProcessorEditor::CompositingCounts runFor (int ms)
    {
        const auto before = counts();
        Zo::Testing::pumpMessagesUntil ([] { return false; }, ms);
        auto after = counts();
        after.frames -= before.frames;
        after.paints -= before.paints;
        after.heldBack -= before.heldBack;
        return after;
    }

    // Until the whole window is painted and the loop has been quiet for a
    // moment (the opening fade, the first meter readings).
    void settle()
    {
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([this] { return counts().paints > 0 && counts().frames > 0; }));
        // Quiet for half a second running, however long a loaded machine
        // takes to get there.
        for (int waited = 0; waited < 5000; waited += 500)
        {
            const auto during = runFor (500);
            if (during.frames == 0 && during.paints == 0)
                break;
        }
    }

    juce::DocumentWindow window { "Qel 3", juce::Colours::black, 0, true };
};

TEST_F (ShownEditor, PaintsNothingWhileIdleAndOnlyTheChangedMeter)
{
    settle();
    const auto idle = runFor (1000);
    EXPECT_EQ (idle.paints, 0) << "an idle editor paints nothing";
    // The window system may ask for the kept picture again (another test's
    // window passing over this one exposes it): a few frames, each only the
    // composite, never a loop.
    EXPECT_LE (idle.frames, 5) << "nor asks for frames on its own";

    auto* meter = dynamic_cast<Zo::Pim::LambdaMeter*> (editor->getBottomSection().getBuilder()->getComponent ("MeterL"));
    ASSERT_NE (meter, nullptr);
    // The meter timer reads the analyser each tick: stopped, so that only
    // the value set here moves the meter.
    editor->getBottomSection().getMeterTimer().stop();
    const auto before = counts().paints;
    meter->setValue (-12.0f);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([this, before] { return counts().paints > before; }, 3000));
    const auto meterArea = editor->getLocalArea (meter, meter->getLocalBounds());
    const auto painted = counts().lastPainted;
    EXPECT_TRUE (meterArea.expanded (2).contains (painted)) << painted.toString() << " within " << meterArea.toString();
    EXPECT_TRUE (painted.contains (meterArea)) << painted.toString() << " covers " << meterArea.toString();
}

// A software renderer keeps the window's back buffer between frames, so
// a frame copies only what it painted. The window must then show what a
// frame copying everything shows, meter moves back and forth included.
TEST_F (ShownEditor, CopiesOnlyWhatChangedIntoTheWindowAndShowsTheSameAsAWholeCopy)
{
    // The neutral brightness, whatever an earlier test left in the settings:
    // any other is drawn through a shader over the whole window.
    write (Keys::GammaCorrection, 0.0);
    settle();
    auto* meter = dynamic_cast<Zo::Pim::LambdaMeter*> (editor->getBottomSection().getBuilder()->getComponent ("MeterL"));
    ASSERT_NE (meter, nullptr);
    editor->getBottomSection().getMeterTimer().stop();
    const auto onScreen = editor->getScreenBounds();
    // GUI tests of other processes share the X server: the editor's window
    // is raised, and a capture counts only while none of their windows lies
    // over it (the area a window uncovered is drawn again before it).
    auto* const window = editor->getPeer()->getNativeHandle();
    const auto covered = [window, &onScreen] {
        return Zo::Testing::isAreaCoveredFromAbove (window, onScreen.getX(), onScreen.getY(), onScreen.getWidth(), onScreen.getHeight());
    };
    const auto screen = [window, &onScreen, &covered] {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            Zo::Testing::raiseTopLevel (window);
            Zo::Testing::pumpMessagesUntil ([] { return false; }, 150);
            if (covered())
                continue;
            auto pixels = Zo::Testing::captureScreen (onScreen.getX(), onScreen.getY(), onScreen.getWidth(), onScreen.getHeight());
            if (! covered())
                return pixels;
        }
        return std::vector<uint32_t> {};
    };
    const auto show = [this, meter] (float level) {
        const auto before = counts();
        meter->setValue (level);
        return Zo::Testing::pumpMessagesUntil ([this, before] { return counts().paints > before.paints && counts().frames > before.frames; }, 3000);
    };

    ASSERT_TRUE (show (-12.0f));
    const auto meterArea = editor->getLocalArea (meter, meter->getLocalBounds());
    for (const float level : { -30.0f, -5.0f, -12.0f })
    {
        const auto before = counts().frames;
        meter->setValue (level);
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([this, before] { return counts().frames > before && ! counts().lastCopied.isEmpty(); }, 3000));
        const auto copied = counts().lastCopied;
        EXPECT_TRUE (meterArea.expanded (3).contains (copied)) << "level " << level << ": copied " << copied.toString();
    }
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 200);
    const auto afterParts = screen();
    if (afterParts.empty())
        GTEST_SKIP() << "other tests' windows covered the editor at every try";

    // A change of brightness copies everything again.
    write (Keys::GammaCorrection, 0.5);
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 300);
    const auto framesBefore = counts().frames;
    write (Keys::GammaCorrection, 0.0);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil (
        [this, framesBefore] { return counts().frames > framesBefore && counts().lastCopied.getWidth() == editor->getWidth(); }, 3000));
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 200);
    const auto whole = screen();
    if (whole.empty())
        GTEST_SKIP() << "other tests' windows covered the editor at every try";
    ASSERT_EQ (whole.size(), afterParts.size());
    int differing = 0;
    for (size_t i = 0; i < whole.size(); ++i)
        differing += whole[i] != afterParts[i] ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

// The view switch answers a click: every step of its cross-fade is offered
// on the tick that makes it (once the last frame is done), none is held
// back by the pacing that keeps a moving analyser to half the renderer.
TEST_F (ShownEditor, ViewFadeStepsAreNeverHeldBackByThePacing)
{
    settle();
    editor->getBottomSection().getMeterTimer().stop();
    auto& play = editor->getPlaySection();
    auto& edit = editor->getEditSection();
    for (const auto* view : { "PanelEdit", "PanelPlay" })
    {
        const auto before = counts();
        write (Keys::ViewedMainPanelId, view);
        const bool toEdit = juce::String (view) == "PanelEdit";
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil (
            [&] { return ! editor->getPanelAnimator().timer.isRunning() && edit.isVisible() == toEdit && play.isVisible() != toEdit; }, 3000));
        // The last step's frame.
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 300);
        const auto after = counts();
        EXPECT_EQ (after.heldBack, before.heldBack) << view;
        EXPECT_GE (after.paints - before.paints, 3) << view;
        EXPECT_TRUE (after.lastPainted.contains (editor->getLocalArea (&edit, edit.getLocalBounds()))) << view << ": the last step painted";
    }
}

// The analyser draws nothing above its loudest level, so a new spectrum
// repaints only from the higher of the old and the new loudest level down
// (with the line's reach above it), not the analyser's whole height.
TEST_F (ShownEditor, AnalyserFramePaintsFromTheHigherLoudestLevelDown)
{
    write (Keys::RTAEnabled, true);
    settle();
    editor->getBottomSection().getMeterTimer().stop();
    auto* rta = processor.getRtaEngine();
    ASSERT_NE (rta, nullptr);
    auto& source = rta->getFFTSource();
    auto& section = dynamic_cast<Correction::Components::GraphSection&> (editor->getGraphSection());
    auto& graph = section.getRtaGraph();
    auto& curve = section.getRtaCurve();
    ASSERT_TRUE (curve.isVisible());
    const auto points = (int) source.getSettings().numPoints;
    ASSERT_GT (points, 0);
    std::vector<float> levels ((size_t) points, -75.0f);
    const auto rowOf = [&] (float decibels) {
        return editor->getLocalPoint (&graph, juce::Point<float> (0.0f, (float) graph.valueToY (decibels) + (float) graph.getPlotBounds().getY())).y;
    };
    const auto frame = [&] (float loudest) {
        levels[(size_t) points / 2] = loudest;
        const auto before = counts().paints;
        section.spectrumReady (source, 0, levels.data());
        EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([this, before] { return counts().paints > before; }, 3000));
        return counts().lastPainted;
    };
    const auto bottom = editor->getLocalArea (&curve, curve.getLocalBounds()).getBottom();

    frame (-20.0f);
    struct Case
    {
        float loudest, shownBefore;
    };
    for (const auto& c : { Case { -50.0f, -20.0f }, Case { -50.0f, -50.0f }, Case { -10.0f, -50.0f } })
    {
        const auto painted = frame (c.loudest);
        const auto top = rowOf (std::max (c.loudest, c.shownBefore));
        EXPECT_NEAR ((float) painted.getY(), top - 5.0f, 2.0f) << c.loudest << " after " << c.shownBefore;
        EXPECT_GE (painted.getBottom(), bottom) << c.loudest << " after " << c.shownBefore;
    }
}

TEST_F (ShownEditor, DrawsNoFramesWhileHiddenOrUnmappedAndResumesWhenShown)
{
    settle();
    auto* meter = dynamic_cast<Zo::Pim::LambdaMeter*> (editor->getBottomSection().getBuilder()->getComponent ("MeterL"));
    ASSERT_NE (meter, nullptr);
    editor->getBottomSection().getMeterTimer().stop();
    // A meter that moves on every tick while the window is away.
    Zo::Pim::Timer mover;
    float level = -40.0f;
    mover.setCallback ([&] { meter->setValue (level = level > -10.0f ? -40.0f : level + 1.0f); });
    mover.attachTo (editor->getTimer());
    mover.start();
    // Frames are paced to what the renderer manages (a software one under
    // load: a few a second), so "moving" is a few paints, not every tick.
    ASSERT_GT (runFor (500).paints, 2) << "the moving meter is painted while shown";

    struct Case
    {
        const char* name;
        std::function<void (bool)> show;
    };
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    for (const auto& c : { Case { "hidden", [this] (bool shown) { window.setVisible (shown); } },
                           Case { "unmapped by the host", [peer] (bool shown) { Zo::Testing::setWindowMapped (peer->getNativeHandle(), shown); } } })
    {
        c.show (false);
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 400);
        EXPECT_FALSE (editor->isViewable()) << c.name;
        const auto away = runFor (1000);
        EXPECT_EQ (away.frames, 0) << c.name;
        EXPECT_EQ (away.paints, 0) << c.name;

        c.show (true);
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 400);
        EXPECT_TRUE (editor->isViewable()) << c.name;
        const auto back = runFor (500);
        EXPECT_GT (back.frames, 2) << c.name;
        EXPECT_GT (back.paints, 2) << c.name;
    }
    mover.detach();
}
} // namespace
