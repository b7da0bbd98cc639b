/*
 * Builds the top bar, the settings window and the alert boxes on a correction context and checks
 * their layout, painted pixels and stored values. The tests share one fixture: a click or edit
 * goes through the controller into the root node, and the queue has to be drained before the bound
 * widgets show the new value. Windows open as children of the modal holder, where the tests look
 * them up by type. A click sent with triggerClick arrives as a message, so the message loop is
 * pumped before its effect is checked; closeButtonPressed works within the call.
 */
#include "common/gui/windows/ResourcePackNotice.h"
#include "common/gui/TopBar.h"
#include "common/gui/windows/AlertWindow.h"
#include "common/gui/windows/GeneralSettingsTab.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/CorrectionContext.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestHome.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/layout/Builder.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3;
using namespace Zo::Products::Qel3::Common::Components;
namespace Keys = Common::State::CorrectionIds;

namespace
{
// Dynamic initialisation makes this call before the first test starts. The variable only gives the
// call a place to stand; nothing reads it.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The built resource pack, where the products look for it; before the
// first context of the process reads the place.
struct PackInstalled : Zo::Testing::ResourcePackInstalled
{
    PackInstalled() : ResourcePackInstalled (QEL_TEST_RESOURCE_PACK) {}
};

// Paints the component and its children at scale 1, so x and y are both component coordinates and
// image pixels. Each call paints everything afresh, which is why loops over many pixels take one
// snapshot of their own.
juce::Colour pixel (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

// Bases are built from left to right and before the members, so PackInstalled has done its work
// when the context below is constructed. Swapping it with a member would lose that order.
struct ProductWindows : PackInstalled,
                        ::testing::Test
{
    Correction::Engine::CorrectionContext context { nullptr };
    Common::State::Node& root = context.getRootNode();
    Common::State::UpdateQueue queue;
    // Takes the address of the queue and a reference to the root node, so both must stand above
    // it. Members are destroyed from the bottom up: the holder goes first, then the controller,
    // then what the controller refers to.
    Common::State::ValueTreeWidgetController controller { &queue, root };
    Zo::Pim::ModalHolder holder;

    // The tests compare window centres and bounds with this size, and a test that resizes the
    // holder puts it back.
    ProductWindows() { holder.setSize (1140, 700); }

    // Returns the first direct child of the holder with the wanted dynamic type, or null if there
    // is none. Other children, such as a top bar, fail the cast and are passed over. The pointer
    // is good only while the window is open.
    template <typename Window>
    Window* shownWindow() const
    {
        for (auto* child : holder.getChildren())
            if (auto* w = dynamic_cast<Window*> (child))
                return w;
        return nullptr;
    }
};

TEST_F (ProductWindows, TopBarTabsSitInARowAndLightOnlyThroughTheirBinding)
{
    TopBar bar (context, &controller);
    EXPECT_EQ (bar.getHeight(), 45) << "the panel sizes the bar";
    for (const auto* id : { "InfoButton", "SettingsButton", "HelpButton" })
        EXPECT_NE (dynamic_cast<Zo::Pim::LambdaButton*> (bar.getBuilder()->getComponent (id)), nullptr) << id;

    auto* play = bar.addTabButton ("PanelPlay", "PLAY");
    auto* edit = bar.addTabButton ("PanelEdit", "EDIT");
    bar.setSize (1140, 45);
    bar.setSize (1140, 45);
    // Tabs are 100 wide and as high as the bar, placed from the left in the order they were added:
    // PLAY covers x 0 to 99, EDIT 100 to 199. The clicks and pixel checks below rely on these
    // spans.
    EXPECT_EQ (play->getBounds(), juce::Rectangle<int> (0, 0, 100, 45));
    EXPECT_EQ (edit->getBounds(), juce::Rectangle<int> (100, 0, 100, 45));
    EXPECT_EQ (bar.getTabButton ("PanelEdit"), edit);
    EXPECT_EQ (bar.getTabButton ("PanelOther"), nullptr);
    // The two extra children are the tabs, which are not among the builder's components. A layout
    // pass that created the panel widgets again would raise the child count.
    EXPECT_EQ (bar.getNumChildComponents(), bar.getBuilder()->getAllComponents().size() + 2) << "one set of panel widgets";

    // No drain follows before the pixels are read, so binding must itself show the stored value.
    // PLAY is lit because the node holds PanelPlay at this point.
    controller.bindRadioButton (play, Keys::ViewedMainPanelId, "PanelPlay");
    controller.bindRadioButton (edit, Keys::ViewedMainPanelId, "PanelEdit");
    // Row 3 lies above the rows scanned for text, so this reads the plain background. x 150 is
    // inside the unlit EDIT tab, which therefore has the bar's own colour.
    const auto barColour = pixel (bar, 150, 3);
    EXPECT_EQ (barColour, juce::Colour (50, 50, 50));
    EXPECT_EQ (pixel (bar, 50, 3), juce::Colour (42, 42, 42)) << "the lit tab";

    // Text colours: the most saturated pixel of the lit tab is orange, the
    // unlit tab's text is grey.
    const auto image = bar.createComponentSnapshot ({ 0, 0, 200, 45 }, true, 1.0f);
    // The comparison is exact, so blended pixels at the edges of letters do not count; one fully
    // covered pixel in the right half of the strip is enough for each colour.
    bool orange = false, grey = false;
    for (int y = 10; y < 35; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            orange = orange || (x < 100 && c == juce::Colour (242, 101, 34));
            grey = grey || (x >= 100 && c == juce::Colour (179, 179, 179));
        }
    EXPECT_TRUE (orange);
    EXPECT_TRUE (grey);

    // A click alone changes nothing: the binding writes and lights.
    Zo::Testing::OnDesktop shown (bar);
    Zo::Testing::WindowMouse mouse (bar);
    // x 150 hits EDIT. The node has the new value as soon as the click is over, but the toggle
    // states are checked only after the drain, which also turns PLAY off.
    mouse.click ({ 150.0f, 20.0f });
    EXPECT_EQ (root.getProperty (Keys::ViewedMainPanelId), juce::var ("PanelEdit"));
    queue.processAll();
    EXPECT_TRUE (edit->getToggleState());
    EXPECT_FALSE (play->getToggleState());

    // PLAY is off at this point, so a click that toggled the button by itself would show up as on.
    controller.unbindButton (play);
    controller.unbindButton (edit);
    mouse.click ({ 50.0f, 20.0f });
    EXPECT_FALSE (play->getToggleState()) << "without a binding a click does not toggle";
}

// The bar is put into the holder before the panel is asked for, and the window then turns up among
// the holder's children. The test compares fixed version texts, so they change together with the
// layout.
TEST_F (ProductWindows, InfoPanelShowsVersionAndBuild)
{
    TopBar bar (context, &controller);
    holder.addAndMakeVisible (bar);
    bar.showInfoPanel();

    auto* info = shownWindow<GenericAlertWindow>();
    ASSERT_NE (info, nullptr);
    EXPECT_TRUE (info->getCloseButton().isVisible());
    // The first string is the component id and must match the layout exactly, including the space
    // in the second one. The leading space before the bracket is part of the expected text.
    const std::pair<const char*, const char*> texts[] = { { "VersionNumberLabel", "3.1.0" },
                                                          { "NVersion Label", " (22K24)" },
                                                          { "BuildDateLabel", "Nov 24 2022 14:24:00" } };
    for (const auto& [id, text] : texts)
    {
        auto* label = dynamic_cast<juce::Label*> (info->getBuilder()->getComponent (id));
        ASSERT_NE (label, nullptr) << id;
        EXPECT_EQ (label->getText(), text);
    }
    EXPECT_EQ (info->getBounds().getCentre(), holder.getLocalBounds().getCentre());
    // Called directly instead of through a click, so the window is already gone in the next line
    // without pumping messages.
    info->closeButtonPressed();
    EXPECT_FALSE (holder.hasModalWindows());
}

// Only the command's argument list is built and compared; nothing is started. An accepted path
// gives two entries, the opener and the unchanged path, and a refused one gives an empty list.
TEST_F (ProductWindows, HelpOpensOnlyARegularFileAsOneArgumentWithoutAShell)
{
    const auto folder = Zo::Testing::getTestHome().getChildFile ("manual");
    folder.createDirectory();
    // The name holds a space, quotes and shell syntax. If the command were joined into one string
    // or quoted on the way, the path would no longer equal the second entry.
    const auto tricky = folder.getChildFile ("Manual $(touch pwned) \"x\".pdf");
    ASSERT_TRUE (tricky.replaceWithText ("%PDF"));
    const auto script = folder.getChildFile ("run-me.sh");
    script.replaceWithText ("#!/bin/sh\ntouch ran\n");
    script.setExecutePermission (true);

    EXPECT_EQ (makeOpenDocumentCommand (tricky.getFullPathName()), juce::StringArray ("xdg-open", tricky.getFullPathName()));
    EXPECT_EQ (makeOpenDocumentCommand (script.getFullPathName()), juce::StringArray ("xdg-open", script.getFullPathName()))
        << "an executable is opened like any document, never run";
    // Each entry fails for a different reason: an empty path, a folder, a file that does not
    // exist, a device that exists but is no regular file, and a path that is not absolute.
    for (const auto& refused : { juce::String(), folder.getFullPathName(), folder.getChildFile ("missing.pdf").getFullPathName(),
                                 juce::String ("/dev/zero"), juce::String ("relative/manual.pdf") })
        EXPECT_TRUE (makeOpenDocumentCommand (refused).isEmpty()) << refused;
}

TEST_F (ProductWindows, TheGearOpensSettingsOnlyOnANodeWithBrightness)
{
    // A node like the measurement program's: no GammaCorrection. Its bar
    // offers no gear, and nothing it binds can end the process.
    const juce::Identifier plainType { "NodeWithoutBrightness" };
    // The type is registered before the node that names it is created. It declares one unrelated
    // property, so the controller is valid but has no brightness to bind.
    Common::State::NodeTypeRegistry::registerNodeType (
        plainType, [] (Common::State::NodeTypeDefinition& d) { d.properties["Other"] = Common::State::PropertyDefinition::makeBool (false); });
    Common::State::Node plain { plainType };
    Common::State::ValueTreeWidgetController plainController { &queue, plain };

    struct Case
    {
        const char* what;
        Common::State::ValueTreeWidgetController* controller;
        bool gearShown;
    };
    // The flag serves twice: it says whether the gear is visible and whether clicking it opens the
    // window.
    for (const auto& c : { Case { "correction node", &controller, true }, Case { "node without the key", &plainController, false },
                           Case { "no controller", nullptr, false } })
    {
        TopBar bar (context, c.controller);
        holder.addAndMakeVisible (bar);
        auto* gear = dynamic_cast<Zo::Pim::LambdaButton*> (bar.getBuilder()->getComponent ("SettingsButton"));
        ASSERT_NE (gear, nullptr) << c.what;
        EXPECT_EQ (gear->isVisible(), c.gearShown) << c.what;
        // The click is sent even where the gear is hidden, so the last two cases also show that a
        // click which gets through opens nothing.
        gear->triggerClick();
        // With a visible gear the wait ends once the window is up, at the latest at the long
        // limit. In the other cases the condition is never met and the full short limit passes, so
        // it is kept small.
        Zo::Testing::pumpMessagesUntil ([this] { return holder.hasModalWindows(); }, c.gearShown ? 2000 : 100);
        EXPECT_EQ (shownWindow<GeneralSettingsTab>() != nullptr, c.gearShown) << c.what;
        if (auto* window = shownWindow<GeneralSettingsTab>())
        {
            // The window is closed before the next case; left open, it would be found again and
            // make a case that expects none fail.
            window->getCloseButton().triggerClick();
            Zo::Testing::pumpMessagesUntil ([this] { return ! holder.hasModalWindows(); }, 2000);
        }
        holder.removeChildComponent (&bar);
    }
}

TEST_F (ProductWindows, AMissingOrDamagedPackIsNamedInTheWindowWithItsFix)
{
    Zo::Testing::ScratchFolder scratch;
    const auto damaged = scratch / "Damaged.pak";
    damaged.replaceWithText ("not a pack at all");
    const auto empty = scratch / "Empty";
    empty.createDirectory();

    struct Case
    {
        const char* what;
        juce::File pack;
        const char* says;
    };
    // An empty text marks the case in which the pack is good. It is compared with an empty problem
    // text and ends the iteration early, so the text checks below run for the three bad packs
    // only.
    for (const auto& c : { Case { "missing", scratch / "Missing.pak", "was not found" }, Case { "damaged", damaged, "could not be read" },
                           Case { "empty folder", empty, "could not be read" }, Case { "the built pack", juce::File (QEL_TEST_RESOURCE_PACK), "" } })
    {
        // This is a copy, so changing the title and the pack path leaves the fixture's context as
        // it was.
        auto descriptor = context.getDescriptor();
        descriptor.title = "Qel3 Pack Notice Test";
        descriptor.resourcePath = c.pack;
        Common::ProductContext other (descriptor);
        const auto problem = other.getResourcePackProblem();
        EXPECT_EQ (problem.isEmpty(), juce::String (c.says).isEmpty()) << c.what;

        auto* notice = ResourcePackNotice::showIfNeeded (other, holder);
        EXPECT_EQ (notice != nullptr, problem.isNotEmpty()) << c.what;
        if (notice == nullptr)
            continue;
        for (const auto& part : { juce::String (c.says), juce::String ("make run"), juce::String ("ResPath"),
                                  Common::getProductInstallFolder().getFullPathName(), Common::getResourcePathSettingsFile().getFullPathName() })
            EXPECT_TRUE (notice->getText().contains (part)) << c.what << ": no \"" << part << "\" in\n"
                                                            << notice->getText();
        // The notice must name the pack's own path when something is there, as for the damaged
        // file and the empty folder. For the missing pack the path is not checked.
        if (c.pack.exists())
        {
            EXPECT_TRUE (notice->getText().contains (c.pack.getFullPathName())) << c.what;
        }
        // Unlike the other windows, which sit centred at their own size, the notice fills the
        // holder. It must do so again after a resize; the old size is then restored for the
        // snapshot and the next case.
        EXPECT_EQ (notice->getBounds(), holder.getLocalBounds()) << c.what;
        holder.setSize (900, 600);
        EXPECT_EQ (notice->getBounds(), holder.getLocalBounds()) << c.what << ": follows the window";
        holder.setSize (1140, 700);

        // What the user sees: the reason on top, the places and fix below,
        // nothing cut off at this size.
        const auto image = holder.createComponentSnapshot (holder.getLocalBounds(), true, 1.0f);
        // The image is written only when the variable is set and is meant for looking at; no check
        // depends on it.
        if (const auto* folder = std::getenv ("QEL_SCREENSHOT_DIR"))
        {
            // A JUCE file stream opens an existing file at its end. Without going back to the
            // start and truncating, a second run would add its PNG behind the old one.
            juce::FileOutputStream out (juce::File (folder).getChildFile (juce::String ("pack-notice-") + c.what + ".png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        // The notice was made from the context of this iteration, so it is closed before that
        // context goes out of scope.
        holder.closeAllModalWindows();
    }
}

TEST_F (ProductWindows, SettingsWindowBindsBrightnessAndLetsGoWhenClosed)
{
    // Sets a known start value before the window is built, since the label and the slider are
    // checked without a drain first.
    root.setProperty (Keys::GammaCorrection, 0.0);
    auto* settings = new GeneralSettingsTab (context, &controller);
    settings->showModalWindow (&holder, true);
    ASSERT_EQ (settings->getParentComponent(), &holder);
    EXPECT_EQ (settings->getBounds().getCentre(), holder.getLocalBounds().getCentre());

    auto& label = settings->getValueLabel();
    auto& slider = settings->getSlider();
    EXPECT_EQ (label.getX(), 234);
    EXPECT_EQ (slider.getX(), 84);
    EXPECT_EQ (label.getText(), "0.00");
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);

    // The slider writes the node during this call. The label is a second widget on the same
    // property and follows only when the queue is drained.
    slider.setValue (slider.getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ (static_cast<double> (root.getProperty (Keys::GammaCorrection)), 1.0);
    queue.processAll();
    EXPECT_EQ (label.getText(), "+1.00");
    EXPECT_LE (label.getFont().getStringWidthFloat ("+1.00"), (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth())
        << "the widest value fits its box";

    // An edit in the other direction: the text is parsed to -0.5 and stored, then the drain shows
    // it with two decimals and moves the slider as well.
    label.setText ("-0.5", juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (static_cast<double> (root.getProperty (Keys::GammaCorrection)), -0.5);
    queue.processAll();
    EXPECT_EQ (label.getText(), "-0.50");
    EXPECT_DOUBLE_EQ (slider.getValue(), -0.5);

    // Sixteen greys, 0 to 255, 335 pixels, centred, no gaps.
    const auto patches = GeneralSettingsTab::getPatchAreas ((float) GeneralSettingsTab::width);
    // The row is centred on 261, half the window's width: it starts at 261 - 167.5 = 93.5 and ends
    // at 93.5 + 335 = 428.5. Neighbours may overlap but must not leave a gap.
    EXPECT_FLOAT_EQ (patches.front().getX(), 261.0f - 167.5f);
    EXPECT_FLOAT_EQ (patches.back().getRight() - patches.front().getX(), 335.0f);
    for (size_t i = 1; i < patches.size(); ++i)
        EXPECT_LE (patches[i].getX(), patches[i - 1].getRight()) << i;
    const auto image = settings->getContent().createComponentSnapshot (settings->getContent().getLocalBounds(), true, 1.0f);
    for (int i = 0; i < 16; ++i)
    {
        // Reads the middle of each patch, away from its edges. The step is 17 because 15 * 17 =
        // 255: patch 0 is black, patch 1 is 17 and patch 15 is white.
        const auto x = juce::roundToInt (patches[(size_t) i].getCentreX());
        EXPECT_EQ (image.getPixelAt (x, 114).getRed(), i * 17) << i;
    }
    // Compares columns 94 to 427, which lie wholly inside the row; the half-covered columns at 93
    // and 428 are left out. Grey may only stay or rise, so a darker line between two patches
    // fails.
    for (int x = 95; x < 428; ++x)
        EXPECT_GE (image.getPixelAt (x, 114).getRed(), image.getPixelAt (x - 1, 114).getRed()) << "seam at " << x;

    // The cross: window and dimming layer go, the bindings with them.
    settings->getCloseButton().triggerClick();
    Zo::Testing::pumpMessagesUntil ([this] { return ! holder.hasModalWindows(); }, 2000);
    EXPECT_FALSE (holder.hasModalWindows());
    EXPECT_EQ (holder.getNumChildComponents(), 0) << "no dimming layer left";
    // Writes and drains once more with the window gone. A binding that had stayed behind would be
    // refreshed here.
    root.setProperty (Keys::GammaCorrection, 0.25);
    queue.processAll();
    EXPECT_EQ (controller.getUpdateFunction (&slider), nullptr);
}

TEST_F (ProductWindows, AlertBoxesHaveTheirSizeCrossAndTextPlaces)
{
    auto* empty = new GenericAlertWindow (context, {});
    EXPECT_EQ (empty->getContent().getBounds().getWidth(), 449);
    EXPECT_EQ (empty->getContent().getHeight(), 217);
    EXPECT_EQ (empty->getContent().getNumChildComponents(), 1);
    // The cross ends at 417 + 17 = 434, which leaves 15 to the right edge of the 449 wide box, the
    // same as its distance from the top.
    EXPECT_EQ (empty->getCloseButton().getBounds(), juce::Rectangle<int> (417, 15, 17, 17));
    empty->showModalWindow (&holder, true);
    EXPECT_TRUE (holder.hasModalWindows());
    empty->getCloseButton().triggerClick();
    Zo::Testing::pumpMessagesUntil ([this] { return ! holder.hasModalWindows(); }, 2000);
    EXPECT_FALSE (holder.hasModalWindows()) << "the cross closes and deletes";

    struct Case
    {
        bool icon;
        float titleY, messageY;
    };
    // The icon moves both texts down by 44: the title from 24 to 68 and the message from 51 to 95.
    // The message is 40 narrower than the area with or without it.
    for (const auto& c : { Case { false, 24.0f, 51.0f }, Case { true, 68.0f, 95.0f } })
    {
        const auto layout = AlertWindow::layOutText ({ 0.0f, 0.0f, 449.0f, 240.0f }, c.icon);
        EXPECT_FLOAT_EQ (layout.title.getY(), c.titleY);
        EXPECT_EQ (layout.message.getY(), (int) c.messageY);
        EXPECT_EQ (layout.message.getWidth(), 409);
    }

    auto* alert = new AlertWindow (context);
    alert->setTitle ("Clipping");
    alert->setMessage ("The input clipped.");
    alert->setButton0 (true, "Retry", {});
    bool cancelled = false;
    // The callback holds a reference to the local flag, so the window must be closed before the
    // test returns.
    alert->setButton1 (false, {}, [&cancelled] { cancelled = true; });
    auto* button1 = dynamic_cast<Zo::Pim::LambdaButton*> (alert->getBuilder()->getComponent ("Button1"));
    ASSERT_NE (button1, nullptr);
    EXPECT_FALSE (button1->isVisible());
    // Reads the text from the builder's tree, where it is a property of the node's LambdaButton
    // child, and not from the button on screen.
    EXPECT_EQ (alert->getBuilder()->getNode ("Button0").getChildWithName ("LambdaButton")["Text"].toString(), "Retry");
    // JUCE paints child 0 first, so the later children, the panel among them, are drawn over the
    // text.
    EXPECT_EQ (alert->getContent().getChildComponent (0), &alert->getTextArea()) << "the text lies beneath the panel";
    alert->showModalWindow (&holder, true);
    alert->closeButtonPressed();
    EXPECT_FALSE (holder.hasModalWindows());
}
} // namespace
