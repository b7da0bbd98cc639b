/*
 * Sends synthetic mouse gestures, key presses and menu results to the panel surface and checks the
 * value tree, the selection, the widgets and the undo history. The canvas makes the surface from
 * the panel tree, and the surface then follows the tree: an edit through the undo manager, a
 * direct property change and an undo all end up in the widgets. Tests identify elements by Id and
 * read the selection as a comma-separated list in the order of selecting. Changes made with a null
 * undo manager are set-up and leave no undo step.
 */
#include "designer/CanvasComponent.h"
#include "designer/PanelComponent.h"
#include "tests/designer/DesignerTestSupport.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::PanelComponent;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

// These hold the modifier key alone; gesture() adds the mouse button for the press and the drag,
// and leaves it out again for the release.
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);

/** Three labels A, B, C on a 400 x 300 panel, edited through an undo manager;
    the canvas serves as resource manager. */
struct PanelEditing : DesignerTest
{
    void SetUp() override
    {
        DesignerTest::SetUp();
        canvas = std::make_unique<Zo::Facewright::CanvasComponent>();
        panel = parsePanel (R"(<Panel Width="400" Height="300">
            <Label Id="A" X="10" Y="10" Width="40" Height="40" LabelText="A"/>
            <Label Id="B" X="100" Y="10" Width="40" Height="40" LabelText="B"/>
            <Label Id="C" X="10" Y="100" Width="40" Height="40" LabelText="C"/>
        </Panel>)");
        // The undo manager is handed over before the panel. The surface is asked for after
        // setPanel, as it is the panel that gives the canvas one.
        canvas->setUndoManager (&undo);
        canvas->setPanel (panel);
        surface = canvas->getPanelComponent();
        ASSERT_NE (surface, nullptr);
    }
    void TearDown() override
    {
        // The canvas goes while the undo manager and the tree it was given are still alive. From
        // here on surface points to nothing valid.
        canvas.reset();
        DesignerTest::TearDown();
    }

    // Returns the first match, or an invalid tree if there is none. Copies keep the Id of their
    // source and are appended, so this still finds the source. The result refers to the same node,
    // so setting a property on it changes the panel.
    juce::ValueTree element (const juce::String& id) const
    {
        for (auto child : panel)
            if (child["Id"].toString() == id)
                return child;
        return {};
    }
    juce::String selectedIds() const
    {
        // Keeps the order in which elements were selected, not their order in the tree: B and then
        // A with Shift gives "B,A".
        juce::StringArray ids;
        for (const auto& e : surface->getSelection())
            ids.add (e["Id"].toString());
        return ids.joinIntoString (",");
    }
    juce::Rectangle<int> bounds (const juce::ValueTree& e) const
    {
        return { (int) e["X"], (int) e["Y"], (int) e["Width"], (int) e["Height"] };
    }
    // Press and release at the same point, so gesture() sends no drag events.
    void click (juce::Point<int> p, juce::ModifierKeys mods = {}) { gesture (*surface, p, p, mods); }

    juce::UndoManager undo;
    juce::ValueTree panel;
    std::unique_ptr<Zo::Facewright::CanvasComponent> canvas;
    // Owned by the canvas.
    PanelComponent* surface = nullptr;
};

TEST_F (PanelEditing, TheSurfaceShowsEveryKnownElementAtThePanelsSize)
{
    EXPECT_EQ (surface->getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (surface->getNumWrappers(), 3);
    auto* a = surface->findWrapper (element ("A"));
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getComponent()->getBounds(), juce::Rectangle<int> (10, 10, 40, 40));
    // Both start as true so that the check fails if the call leaves them alone.
    bool self = true, children = true;
    a->getComponent()->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "the surface takes the clicks";
    // A covers 10 to 49 in both directions: its left and top edges belong to it, while 50 is
    // already outside.
    EXPECT_EQ (surface->getWrapperAt (10, 10), a);
    EXPECT_EQ (surface->getWrapperAt (50, 10), nullptr) << "right edge excluded";

    // The surface follows the tree at once, even when the change bypasses the undo manager.
    panel.setProperty ("Width", 800, nullptr);
    EXPECT_EQ (surface->getWidth(), 800);
    EXPECT_EQ (surface->getHeight(), 300);

    // An element of unknown type gets no widget, and nothing breaks.
    panel.appendChild (parsePanel (R"(<Mystery Id="M" X="0" Y="0" Width="10" Height="10"/>)"), nullptr);
    EXPECT_EQ (surface->getNumWrappers(), 3);
}

TEST_F (PanelEditing, ClicksSelectAndAnEmptyClickDeselects)
{
    click ({ 20, 20 });
    EXPECT_EQ (selectedIds(), "A");
    click ({ 110, 20 });
    EXPECT_EQ (selectedIds(), "B") << "a plain click selects the element alone";
    click ({ 20, 20 }, shift);
    EXPECT_EQ (selectedIds(), "B,A");
    // The drag mode of a gesture can still be read after its release; other tests rely on that
    // too.
    EXPECT_EQ (surface->getDragMode(), PanelComponent::lasso) << "Shift over an element starts a lasso, not a move";
    click ({ 300, 250 });
    EXPECT_EQ (selectedIds(), "");

    // A click on the canvas beside the panel clears the selection too; a drag
    // that starts there does not.
    canvas->setSize (600, 400);
    click ({ 20, 20 });
    // The canvas is now 600 x 400 and the panel 400 x 300, so this point lies beside the panel.
    gesture (*canvas, { 500, 350 }, { 500, 350 });
    EXPECT_EQ (selectedIds(), "");
    click ({ 20, 20 });
    gesture (*canvas, { 500, 350 }, { 550, 380 });
    EXPECT_EQ (selectedIds(), "A");
}

TEST_F (PanelEditing, ALassoSelectsWhatItTouchesAndShiftAddsToTheSelection)
{
    click ({ 20, 110 });
    // Starts on empty space and encloses B, at 100 to 140 by 10 to 50. C was selected just before
    // and must drop out.
    gesture (*surface, { 90, 0 }, { 150, 60 });
    EXPECT_EQ (selectedIds(), "B") << "a lasso without Shift replaces the selection";

    click ({ 20, 110 });
    // The rectangle takes in A and B, but ends at y = 60, above C. Shift keeps C, which was
    // selected first and so leads the list.
    gesture (*surface, { 5, 5 }, { 150, 60 }, shift);
    EXPECT_EQ (selectedIds(), "C,A,B");
    EXPECT_EQ (surface->getNumChildComponents(), 3) << "the lasso is gone after the gesture";

    // Touching an edge is not overlapping.
    click ({ 300, 250 });
    // A ends at 50, so the lasso starts exactly at its corner and the two share no pixel.
    gesture (*surface, { 50, 50 }, { 60, 60 });
    EXPECT_EQ (selectedIds(), "");
}

TEST_F (PanelEditing, AMoveDragIsOneUndoStep)
{
    // The distance is 37 by 13, so A goes from (10, 10) to (47, 23).
    gesture (*surface, { 20, 20 }, { 57, 33 });
    EXPECT_EQ (bounds (element ("A")), juce::Rectangle<int> (47, 23, 40, 40));
    EXPECT_EQ (surface->findWrapper (element ("A"))->getComponent()->getPosition(), juce::Point<int> (47, 23));
    EXPECT_EQ (selectedIds(), "A");
    // The gesture sends two drag events, one halfway and one at the end. A single undo must take
    // back both and leave nothing more to undo.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (bounds (element ("A")), juce::Rectangle<int> (10, 10, 40, 40));
    EXPECT_FALSE (undo.canUndo());

    // Two selected elements move together.
    click ({ 20, 20 });
    click ({ 110, 20 }, shift);
    // Pressing on B, which is already selected, must not reduce the selection to B, or A would
    // stay behind. Both go from y = 10 to 60.
    gesture (*surface, { 110, 20 }, { 110, 70 });
    EXPECT_EQ (bounds (element ("A")).getY(), 60);
    EXPECT_EQ (bounds (element ("B")).getY(), 60);
    EXPECT_EQ (selectedIds(), "A,B") << "a drag keeps the selection";
}

TEST_F (PanelEditing, AltDragAppendsCopiesAsOneUndoStep)
{
    click ({ 20, 20 });
    click ({ 110, 20 }, shift);
    // The drag covers 15 pixels to the right, so the copy of A lands at 10 + 15 = 25 and that of B
    // at 100 + 15 = 115.
    gesture (*surface, { 20, 20 }, { 35, 20 }, alt);
    ASSERT_EQ (panel.getNumChildren(), 5);
    EXPECT_EQ (bounds (element ("A")), juce::Rectangle<int> (10, 10, 40, 40)) << "the sources stay";
    // Copies keep the Ids of their sources, so they are told apart by their place at the end of
    // the tree.
    EXPECT_EQ (panel.getChild (3)["Id"].toString(), "A");
    EXPECT_EQ (panel.getChild (4)["Id"].toString(), "B");
    EXPECT_EQ (bounds (panel.getChild (3)), juce::Rectangle<int> (25, 10, 40, 40));
    EXPECT_EQ (bounds (panel.getChild (4)), juce::Rectangle<int> (115, 10, 40, 40));
    EXPECT_EQ (panel.getChild (3)["LabelText"].toString(), "A");
    EXPECT_EQ (surface->getNumWrappers(), 5);
    EXPECT_EQ (selectedIds(), "A,B");
    EXPECT_EQ (surface->getNumChildComponents(), 5) << "no drag image left behind";

    // One undo removes both copies, and their widgets go with them.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (panel.getNumChildren(), 3);
    EXPECT_EQ (surface->getNumWrappers(), 3);

    // Without moving, the copies land on the sources.
    click ({ 20, 20 });
    gesture (*surface, { 20, 20 }, { 20, 20 }, alt);
    ASSERT_EQ (panel.getNumChildren(), 4);
    EXPECT_EQ (bounds (panel.getChild (3)), juce::Rectangle<int> (10, 10, 40, 40));

    // On empty space: deselects, adds nothing.
    gesture (*surface, { 300, 250 }, { 300, 250 }, alt);
    EXPECT_EQ (panel.getNumChildren(), 4);
    EXPECT_EQ (selectedIds(), "");
}

TEST_F (PanelEditing, EdgeDragsResizeEverySelectedElementButNeverBelowOnePixel)
{
    // Appended without the undo manager, so the undo further down takes back the resize and not
    // the element itself.
    auto d = parsePanel (R"(<Label Id="D" X="200" Y="200" Width="20" Height="20"/>)");
    panel.appendChild (d, nullptr);
    click ({ 205, 205 });
    // D spans 200 to 219, so the press is on its last column and starts a width change. Dragging
    // 30 to the left would give 20 - 30 = -10, which is held at 1.
    gesture (*surface, { 219, 205 }, { 189, 205 });
    EXPECT_EQ (surface->getDragMode(), PanelComponent::resizeWidth);
    EXPECT_EQ (bounds (d), juce::Rectangle<int> (200, 200, 1, 20));
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (bounds (d), juce::Rectangle<int> (200, 200, 20, 20));

    // The same on the last row: 10 pixels down turn the height of 20 into 30.
    gesture (*surface, { 205, 219 }, { 205, 229 });
    EXPECT_EQ (surface->getDragMode(), PanelComponent::resizeHeight);
    EXPECT_EQ (bounds (d), juce::Rectangle<int> (200, 200, 20, 30));

    // Two selected: both widen by the same distance.
    click ({ 20, 20 });
    click ({ 110, 20 }, shift);
    // The press is on B's last column, 139, yet A widens by the same 10 pixels because it is
    // selected too.
    gesture (*surface, { 139, 20 }, { 149, 20 });
    EXPECT_EQ (bounds (element ("A")).getWidth(), 50);
    EXPECT_EQ (bounds (element ("B")).getWidth(), 50);
}

TEST_F (PanelEditing, ArrowKeysNudgeTheSelection)
{
    surface->nudge (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_EQ (bounds (element ("A")).getX(), 10) << "nothing selected, nothing moves";
    // A nudge without a selection must not leave an empty undo step either.
    EXPECT_FALSE (undo.canUndo());

    click ({ 20, 20 });
    click ({ 110, 20 }, shift);
    // With Shift an arrow key moves by 10 pixels, without it by one: A goes from x = 10 to 0 and B
    // from 100 to 90.
    surface->nudge (juce::KeyPress (juce::KeyPress::leftKey, shift, 0));
    EXPECT_EQ (bounds (element ("A")).getPosition(), juce::Point<int> (0, 10));
    EXPECT_EQ (bounds (element ("B")).getPosition(), juce::Point<int> (90, 10));
    surface->nudge (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (bounds (element ("A")).getPosition(), juce::Point<int> (0, 11));
    // Takes back the second nudge alone: y returns to 10 while x stays at 0.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (bounds (element ("A")).getPosition(), juce::Point<int> (0, 10)) << "one nudge, one undo step";
}

TEST_F (PanelEditing, RestackingMovesTheElementToEitherEnd)
{
    auto c = element ("C");
    // Moves C to (20, 20), where it overlaps A, so that (30, 30) lies in both. As the last child,
    // C is on top.
    c.setProperty ("X", 20, nullptr);
    c.setProperty ("Y", 20, nullptr);
    auto a = element ("A");
    EXPECT_EQ (surface->getWrapperAt (30, 30)->getNode(), c);

    juce::Array<juce::Identifier> types;
    // Called here to fill types, the list that performMenuResult gets along with the chosen item;
    // the menu itself is not needed.
    surface->createPopupMenu (a, types);
    // To front makes A the last of the three children, index 2, because later children are drawn
    // over earlier ones.
    surface->performMenuResult (PanelComponent::toFrontItem, a, { 30, 30 }, types);
    EXPECT_EQ (panel.indexOf (a), 2);
    EXPECT_EQ (surface->getWrapperAt (30, 30)->getNode(), a) << "drawn on top";
    EXPECT_TRUE (surface->getSelection().isSelected (a));

    surface->performMenuResult (PanelComponent::toBackItem, a, { 30, 30 }, types);
    EXPECT_EQ (panel.indexOf (a), 0);
    EXPECT_EQ (surface->getWrapperAt (30, 30)->getNode(), c);
    // Each restacking is its own undo step, so A returns to the front and not to its first place.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (panel.indexOf (a), 2);
}

TEST_F (PanelEditing, TheMenuAddsDeletesAndListsEveryType)
{
    juce::Array<juce::Identifier> types;
    auto withTarget = surface->createPopupMenu (element ("A"), types);
    juce::StringArray texts;
    // The iterator also goes into submenus, so the list holds the submenu titles and the entries
    // below them in menu order.
    for (juce::PopupMenu::MenuItemIterator it (withTarget, true); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (it.getItem().text);
    EXPECT_EQ (texts[0], "Delete");
    EXPECT_EQ (texts[1], "To front");
    EXPECT_EQ (texts[2], "To back");
    EXPECT_EQ (texts[3], "Juce");
    EXPECT_EQ (texts[4], "Add ImageComponent");
    EXPECT_TRUE (texts.contains ("Pim"));
    EXPECT_TRUE (texts.contains ("Add PimWaveDisplayer"));
    EXPECT_EQ (types.size(), 29);

    // An invalid tree means that no element was hit, so the entries acting on an element are left
    // out and the first submenu leads.
    auto withoutTarget = surface->createPopupMenu ({}, types);
    juce::PopupMenu::MenuItemIterator first (withoutTarget);
    ASSERT_TRUE (first.next());
    EXPECT_EQ (first.getItem().text, "Juce");

    // Selects A first, so that the check below shows the new element replacing the selection.
    click ({ 20, 20 });
    // Adding a type is reported as its index in types plus one, since 0 stands for a dismissed
    // menu.
    const auto labelResult = types.indexOf ("Label") + 1;
    // The new element has its top left corner where the menu was opened, with a default size of 60
    // x 60 and an Id made for it.
    surface->performMenuResult (labelResult, {}, { 250, 150 }, types);
    ASSERT_EQ (panel.getNumChildren(), 4);
    auto added = panel.getChild (3);
    EXPECT_TRUE (added.hasType ("Label"));
    EXPECT_EQ (added["Id"].toString(), "Widget1");
    EXPECT_EQ (bounds (added), juce::Rectangle<int> (250, 150, 60, 60));
    EXPECT_EQ (selectedIds(), "Widget1");
    ASSERT_NE (surface->findWrapper (added), nullptr);

    surface->performMenuResult (0, {}, { 0, 0 }, types);
    EXPECT_EQ (panel.getNumChildren(), 4) << "a dismissed menu does nothing";

    click ({ 20, 20 });
    click ({ 110, 20 }, shift);
    // The target is A, but B is selected with it and goes too, leaving C and the added label. One
    // undo brings both back.
    surface->performMenuResult (PanelComponent::deleteItem, element ("A"), { 20, 20 }, types);
    EXPECT_EQ (panel.getNumChildren(), 2) << "the whole selection goes";
    EXPECT_EQ (selectedIds(), "");
    EXPECT_EQ (surface->getNumWrappers(), 2);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (panel.getNumChildren(), 4);
}

TEST_F (PanelEditing, PasteAppendsCopiesOrWithShiftCopiesTheBounds)
{
    // Nothing has been copied yet in this test, so even a paste with Shift has to leave the panel
    // alone.
    surface->paste (shift);
    EXPECT_EQ (panel.getNumChildren(), 3) << "an empty clipboard pastes nothing";

    click ({ 20, 20 });
    surface->copySelection();
    // Changed after the copy to show that the clipboard holds the element as it was: the pastes
    // below use x = 10, not 33.
    element ("A").setProperty ("X", 33, nullptr);

    click ({ 110, 20 });
    // With exactly one element selected, Shift gives B the copied bounds instead of adding an
    // element. One undo restores B.
    surface->paste (shift);
    EXPECT_EQ (bounds (element ("B")), juce::Rectangle<int> (10, 10, 40, 40));
    EXPECT_EQ (panel.getNumChildren(), 3);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (bounds (element ("B")), juce::Rectangle<int> (100, 10, 40, 40));

    // Shift adds C to B. With two selected the bounds have no single target, so the same paste
    // appends a copy and leaves the selection as it was.
    click ({ 20, 110 }, shift);
    surface->paste (shift);
    ASSERT_EQ (panel.getNumChildren(), 4) << "two selected: the copy is appended";
    EXPECT_EQ (bounds (panel.getChild (3)), juce::Rectangle<int> (10, 10, 40, 40));
    EXPECT_EQ (panel.getChild (3)["Id"].toString(), "A");
    EXPECT_EQ (selectedIds(), "B,C");

    surface->paste ({});
    ASSERT_EQ (panel.getNumChildren(), 5);
    // ValueTree compares nodes by identity, not content, so two equal copies still count as
    // different.
    EXPECT_NE (panel.getChild (3), panel.getChild (4)) << "every paste makes a new copy";
}

TEST_F (PanelEditing, SelectNextAndSelectAllFollowTheTree)
{
    surface->selectAll();
    EXPECT_EQ (selectedIds(), "A,B,C");
    click ({ 20, 20 });
    surface->selectNext (true);
    EXPECT_EQ (selectedIds(), "B");
    // From B the first step reaches C, the last child, and the second stays there.
    surface->selectNext (true);
    surface->selectNext (true);
    EXPECT_EQ (selectedIds(), "C") << "no wrap-around";
    surface->selectNext (false);
    EXPECT_EQ (selectedIds(), "B");
}

TEST_F (PanelEditing, SelectedElementsAreOutlined)
{
    click ({ 20, 20 });
    // Renders the surface with its widgets into an image, so the outline can be checked pixel by
    // pixel without a window on screen.
    const auto image = surface->createComponentSnapshot (surface->getLocalBounds());
    // Light blue at 70 % over the grey surface, along the element's edge.
    const auto expected = juce::Colour (0xff808080).interpolatedWith (juce::Colour (0xffadd8e6), 0.7f);
    // The points lie on A's top, left and right edges. (30, 11) is one row further in, so the
    // outline must be at least two pixels thick there, and x = 49 is A's last column.
    for (auto p : { juce::Point<int> (30, 10), juce::Point<int> (10, 30), juce::Point<int> (30, 11), juce::Point<int> (49, 30) })
    {
        const auto pixel = image.getPixelAt (p.x, p.y);
        // Blending gives red 128 + 0.7 * 45, about 160, and blue 128 + 0.7 * 102, about 199. The
        // tolerance of 3 allows for rounding in the renderer.
        EXPECT_NEAR (pixel.getRed(), expected.getRed(), 3) << p.toString();
        EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 3) << p.toString();
    }
    EXPECT_EQ (image.getPixelAt (300, 250), juce::Colour (0xff808080));
    // This point is on B's top edge, where an outline would show if B were selected.
    EXPECT_EQ (image.getPixelAt (120, 10), juce::Colour (0xff808080)) << "B is not selected";
}

} // namespace
