#include "common/gui/windows/GeneralSettingsTab.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/editor/AudioProcessorEditor.h"
#include "correction/engine/CorrectionContext.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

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
                           Case { editor->getTopBar(), { 0, 0, 1140, 45 } }, Case { editor->getSpinner(), { 31, 157, 77, 20 } } })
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
    for (const auto& [gamma, exponent] : { std::pair { 0.0, 1.0f }, std::pair { 1.0, 0.8f }, std::pair { -1.0, 1.2f } })
    {
        write (Keys::GammaCorrection, gamma);
        EXPECT_FLOAT_EQ (editor->getOverlayExponent(), exponent) << gamma;
    }

    auto& spinner = editor->getSpinner();
    EXPECT_FALSE (spinner.isVisible());
    write (Keys::IsCalculatingFilter, true);
    EXPECT_TRUE (spinner.isVisible());
    EXPECT_TRUE (editor->getSpinnerTimer().isRunning());
    EXPECT_EQ (spinner.getBounds(), juce::Rectangle<int> (31, 157, 77, 20));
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
} // namespace
