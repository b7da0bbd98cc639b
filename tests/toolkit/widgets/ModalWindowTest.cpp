/*
 * Checks how dialogs, their holder and the dimming between them share ownership, stacking and
 * clicks. A Dialog adds its name to a log as it dies, so a test learns of a deletion, and its
 * order, without touching the freed object. Screen supplies page, holder and anchor; its show()
 * passes the anchor to a new dialog, which ends up in the holder above that anchor. The tests then
 * ask the holder what lies at a point, as a click would, and read parents, bounds and one rendered
 * image. The last two tests do without a holder.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

namespace
{
// Set during static initialisation, before the tests run; nothing reads the value, hence
// maybe_unused.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Modal = ::testing::Test;

// A 100 x 50 blue dialog as the products build theirs: no title bar, not on the desktop.
struct Dialog : ModalWindow,
                DimmedWindow
{
    Dialog (std::vector<juce::String>& deletions, juce::String dialogName)
        : DimmedWindow ({}, juce::Colours::blue, 0, false), log (deletions), name (std::move (dialogName))
    {
        setTitleBarHeight (0);
        setSize (100, 50);
    }
    ~Dialog() override { log.push_back (name); }
    void modalWindowShown() override { ++shown; }

    // Written to by the destructor, so the vector must outlive the dialog.
    std::vector<juce::String>& log;
    juce::String name;
    int shown = 0;
};

// White page, a 400 x 300 holder over it, a button-sized anchor inside the holder.
struct Screen
{
    Screen()
    {
        page.setBounds (0, 0, 400, 300);
        page.setPaintFunction ([] (LambdaComponent*, juce::Graphics& g) { g.fillAll (juce::Colours::white); });
        holder = std::make_unique<ModalHolder>();
        holder->setBounds (page.getLocalBounds());
        page.addAndMakeVisible (*holder);
        holder->addAndMakeVisible (anchor);
        anchor.setBounds (10, 10, 30, 20);
    }
    // Deletes the holder, and with it any open dialogs, while anchor and page still exist; left to
    // the members' reverse order, the anchor would go first.
    ~Screen() { holder.reset(); }

    // The holder takes over the new dialog, so the returned pointer dangles once the dialog
    // closes. The position (5, 7) lasts only when centre is false.
    Dialog* show (const juce::String& name, bool centre = true)
    {
        auto* d = new Dialog (deletions, name);
        d->setTopLeftPosition (5, 7);
        d->showModalWindow (&anchor, centre);
        return d;
    }

    // Declared first and so destroyed last, as dying dialogs still write to it.
    std::vector<juce::String> deletions;
    LambdaComponent page;
    std::unique_ptr<ModalHolder> holder;
    juce::Component anchor;
};
} // namespace

TEST_F (Modal, DialogIsCentredOverADimmedHolderThatCatchesTheClicksBesideIt)
{
    Screen s;
    auto* d = s.show ("a");

    EXPECT_EQ (d->shown, 1);
    EXPECT_EQ (d->getParentComponent(), s.holder.get());
    // (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
    EXPECT_EQ (d->getBounds(), juce::Rectangle<int> (150, 125, 100, 50));
    EXPECT_EQ (s.holder->getNumModalWindows(), 1);
    auto& layer = d->getDimmingLayer();
    EXPECT_EQ (layer.getParentComponent(), s.holder.get());
    EXPECT_EQ (layer.getBounds(), s.holder->getLocalBounds());

    EXPECT_EQ (s.holder->getComponentAt (20, 20), &layer); // not the anchor under it
    // The hit may be a child that covers the dialog, so both answers count.
    EXPECT_TRUE (d->isParentOf (s.holder->getComponentAt (200, 150)) || s.holder->getComponentAt (200, 150) == d);

    const auto image = Zo::Testing::render (s.page);
    // White at half brightness is 127.5; the tolerance of 1 accepts rounding either way.
    EXPECT_TRUE (Zo::Testing::near (image.getPixelAt (20, 280), juce::Colour (0xFF7F7F7F), 1));
    EXPECT_EQ (image.getPixelAt (200, 150), juce::Colours::blue);
}

TEST_F (Modal, ClosingDeletesTheDialogAndItsDimmingTogether)
{
    Screen s;
    // Counted first, so a dimming layer left behind would show as one child too many.
    const int childrenBefore = s.holder->getNumChildComponents();
    auto* d = s.show ("a", false);
    EXPECT_EQ (d->getPosition(), juce::Point<int> (5, 7)); // not centred: keeps its place

    // Deletes d, so the checks below go through the holder and the log.
    d->closeModalWindow();
    EXPECT_EQ (s.deletions, std::vector<juce::String> { "a" });
    EXPECT_EQ (s.holder->getNumChildComponents(), childrenBefore);
    EXPECT_FALSE (s.holder->hasModalWindows());
    EXPECT_EQ (s.holder->getComponentAt (20, 20), &s.anchor);
}

TEST_F (Modal, TwoDialogsStackAndTheLowerStaysUsableWhenTheUpperCloses)
{
    Screen s;
    auto* lower = s.show ("lower");
    auto* upper = s.show ("upper", false);

    // The upper dialog covers x 5 to 105 and y 7 to 57, so this point in the lower one meets the
    // upper one's layer.
    EXPECT_EQ (s.holder->getComponentAt (200, 150), &upper->getDimmingLayer()); // the lower one is dimmed too
    EXPECT_EQ (s.holder->getComponentAt (10, 10), upper);

    upper->closeModalWindow();
    EXPECT_EQ (s.holder->getNumModalWindows(), 1);
    EXPECT_EQ (s.holder->getComponentAt (20, 20), &lower->getDimmingLayer());
    const auto* hit = s.holder->getComponentAt (200, 150);
    EXPECT_TRUE (hit == lower || lower->isParentOf (hit));
}

TEST_F (Modal, HolderDeletesItsDialogsLastShownFirst)
{
    std::vector<juce::String> order;
    {
        Screen s;
        s.show ("first");
        s.show ("second");
        s.show ("third");
        // Copied out, as the log itself dies with the Screen at the end of the block.
        order = s.deletions;
        EXPECT_TRUE (order.empty());
        s.holder.reset();
        order = s.deletions;
    }
    EXPECT_EQ (order, (std::vector<juce::String> { "third", "second", "first" }));

    Screen s;
    s.show ("first");
    s.show ("second");
    // Closing them all runs from the first shown to the last, the reverse of what the holder's
    // destructor does.
    s.holder->closeAllModalWindows();
    EXPECT_EQ (s.deletions, (std::vector<juce::String> { "first", "second" }));
}

TEST_F (Modal, HidingTakesOnlyTheDimmingAwayAndShowingPutsItBack)
{
    Screen s;
    auto* d = s.show ("a");
    d->setVisible (false);
    EXPECT_EQ (d->getDimmingLayer().getParentComponent(), nullptr);
    EXPECT_EQ (d->getParentComponent(), s.holder.get());
    d->setVisible (true);
    EXPECT_EQ (d->getDimmingLayer().getParentComponent(), s.holder.get());
}

TEST_F (Modal, WithoutACollectorNothingIsShownOrOwned)
{
    std::vector<juce::String> deletions;
    juce::Component loose;
    // With no holder to take the dialog over, the test keeps ownership.
    auto dialog = std::make_unique<Dialog> (deletions, "loose");
    dialog->showModalWindow (&loose, true);
    EXPECT_EQ (dialog->shown, 1);
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
    dialog->closeModalWindow(); // no collector above it: it lives on
    EXPECT_TRUE (deletions.empty());

    dialog->showModalWindow (nullptr, true);
    EXPECT_EQ (dialog->shown, 2);
}

TEST_F (Modal, DimmedWindowDimsTheComponentItWasGiven)
{
    auto target = std::make_unique<juce::Component>();
    target->setBounds (0, 0, 300, 200);
    juce::Component parent;
    parent.setBounds (0, 0, 400, 300);
    DimmedWindow window ({}, juce::Colours::transparentBlack, 0, false, target.get());
    // Unlike addAndMakeVisible, this leaves the window hidden, so the setVisible below is what
    // brings the dimming.
    parent.addChildComponent (window);

    window.setVisible (true);
    EXPECT_EQ (window.getDimmingLayer().getParentComponent(), target.get());
    EXPECT_EQ (window.getDimmingLayer().getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    window.setVisible (false);

    // Gone before the window shows again: no holder or editor above it either, so no dimming.
    target.reset();
    window.setVisible (true);
    EXPECT_TRUE (window.isVisible());
    EXPECT_EQ (window.getDimmingLayer().getParentComponent(), nullptr);
}
