/*
 * Checks a layout that shares a length among items along one axis, a column when built with 1 and
 * a row with 0, and stretches them across the other. Items are added with a minimum, a maximum and
 * a preferred size, and the expected bounds follow from adding these up. Further tests drag the
 * resizer bar between two items, remove items, and write the item records to a block and read them
 * back. Restored sizes reach the components with the next layOut call.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "toolkit/widgets/layout/Layout.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

struct RecordingListener : Layout::Listener
{
    void layoutAboutToChange (Layout&, bool changed, float, float, float, float) override
    {
        // The flag is overwritten by the next call, so a test has to check it before it starts
        // another pass.
        ++calls;
        lastChanged = changed;
    }
    int calls = 0;
    bool lastChanged = false;
};

// Both points are relative to c, and the drag distance is the difference between them.
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> downAt, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, false };
}

// Two panels 100 high with a bar between them, in a column.
struct TwoPanels
{
    TwoPanels()
    {
        layout.addComponent (&top, 50, 150, 100, 0);
        bar = layout.addResizerBar (2, 8);
        layout.addComponent (&bottom, 50, 1000, 100, 0);
        // 100 + 2 + 100 = 202, so both panels get their preferred size: top at 0, the bar's slot
        // at 100 and bottom at 102.
        layout.layOut (0, 0, 300, 202);
    }
    juce::Component top, bottom;
    // Declared after the panels, so it is destroyed first, while the components it points to still
    // exist.
    Layout layout { 1 };
    // Belongs to the layout, which deletes it when item 1 is removed; the pointer dangles from
    // then on.
    LayoutResizerBar* bar = nullptr;
};
} // namespace

TEST (Layout, ColumnPlacesItemsAlongTheAxisAndFillsAcross)
{
    juce::Component a, b, c;
    Layout layout (1);
    for (auto* comp : { &a, &b, &c })
        layout.addComponent (comp, 50, 1000, comp == &b ? 200 : 100, 0);
    layout.layOut (0, 0, 300, 400);
    EXPECT_EQ (a.getBounds(), juce::Rectangle<int> (0, 0, 300, 100));
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 100, 300, 200));
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 300, 300, 100));
    EXPECT_EQ (layout.getItemPosition (2), 300);
    // Three minimums of 50 make 150, and three maximums of 1000 make 3000. Across the axis these
    // items set no limits of their own.
    EXPECT_EQ (layout.getMinimumSize(), juce::Rectangle<int> (0, 0, 0, 150));
    EXPECT_EQ (layout.getMaximumSize(), juce::Rectangle<int> (0, 0, 2000000000, 3000));

    // Nested: a row inside the column takes the column's width.
    juce::Component left, right;
    Layout row (0);
    row.addComponent (&left, 10, 100, 40, 0);
    row.addComponent (&right, 10, 1000, 60, 0);
    layout.addLayout (&row, 20, 50, 50, 0);
    // The items take 100 + 200 + 100 = 400, so the row's 50 start at y 400. Laying out the column
    // lays out the nested row as well.
    layout.layOut (0, 0, 300, 450);
    EXPECT_EQ (left.getY(), 400);
    EXPECT_EQ (left.getWidth() + right.getWidth(), 300);
    EXPECT_EQ (layout.findLayoutOf (&right), &row);
    // The three components of the column and the two in the row; the row itself is not counted.
    EXPECT_EQ (layout.getComponents (false).size(), 5);
}

TEST (Layout, ResizerBarIsLargerThanItsSlotAndDragsWithinTheLimits)
{
    TwoPanels p;
    EXPECT_EQ (p.bar->getBounds(), juce::Rectangle<int> (0, 97, 300, 8)) << "8 px, from 3 px before its 2 px slot";
    EXPECT_EQ (p.bar->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    juce::Component parent;
    parent.addAndMakeVisible (p.bar);
    p.bar->mouseDown (dragEvent (*p.bar, { 1, 1 }, { 1, 1 }));
    // 30 px down takes top from 100 to 130. The slot then ends at 132 and leaves bottom 202 - 132
    // = 70.
    p.bar->mouseDrag (dragEvent (*p.bar, { 1, 1 }, { 1, 31 }));
    EXPECT_EQ (p.top.getHeight(), 130);
    EXPECT_EQ (p.bottom.getBounds(), juce::Rectangle<int> (0, 132, 300, 70));

    // The top panel stops at its maximum of 150, the bottom one at its minimum.
    p.bar->mouseDrag (dragEvent (*p.bar, { 1, 1 }, { 1, 500 }));
    EXPECT_EQ (p.top.getHeight(), 150);
    EXPECT_EQ (p.bottom.getHeight(), 50);
    // Position 10 would leave top less than its minimum, so the bar stops at 50 and bottom gets
    // 202 - 52 = 150. No layOut call is needed for this.
    p.layout.setItemPosition (1, 10);
    EXPECT_EQ (p.top.getHeight(), 50);
    EXPECT_EQ (p.bottom.getHeight(), 150);

    const auto before = p.top.getBounds();
    p.layout.setItemPosition (0, 80);
    EXPECT_EQ (p.top.getBounds(), before) << "the first item does not move";
    // Only detaches the bar, which the layout still owns and deletes.
    parent.removeChildComponent (p.bar);
}

TEST (Layout, EmptyAndZeroSizedLayouts)
{
    Layout layout (0);
    RecordingListener listener;
    layout.addListener (&listener);
    // Added twice, yet the count after the first real pass is 1: a duplicate is not called twice,
    // and the null one is skipped.
    layout.addListener (&listener);
    layout.addListener (nullptr);
    EXPECT_EQ (layout.getMinimumSize(), juce::Rectangle<int> (0, 0, 0, 0));
    EXPECT_EQ (layout.getMaximumSize(), juce::Rectangle<int> (0, 0, -1, -1));

    // A width of 0 stops the pass before the listener is told, and the layout does not count as
    // laid out.
    layout.layOut (0, 0, 0, 300);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_FALSE (layout.isLaidOut());

    layout.layOut (1, 2, 30, 40);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (listener.lastChanged);
    EXPECT_EQ (layout.getArea(), juce::Rectangle<int> (1, 2, 30, 40));
    // Without arguments the last area is used again. The listener still hears of the pass, but
    // with the changed flag off.
    layout.layOut();
    EXPECT_EQ (listener.calls, 2);
    EXPECT_FALSE (listener.lastChanged);

    layout.addComponent (nullptr, 1, 2, 3, 0);
    EXPECT_EQ (layout.getNumItems(), 0) << "a null component is refused";
    EXPECT_EQ (layout.getItemPosition (0), -1);
    Layout::Item item;
    EXPECT_FALSE (layout.getItem (0, item));
}

TEST (Layout, RemovingItemsDeletesOnlyWhatTheLayoutOwns)
{
    TwoPanels p;
    // Turns null when the component is deleted, so it can tell what p.bar itself no longer can.
    juce::Component::SafePointer<juce::Component> bar (p.bar);
    EXPECT_TRUE (p.layout.removeItemAt (1).isEmpty());
    EXPECT_EQ (bar.getComponent(), nullptr);

    p.layout.removeItem (&p.top);
    EXPECT_EQ (p.layout.getNumItems(), 1);
    // With the bar and top gone, bottom has moved down to index 0. The returned array holds
    // components the layout did not own, which remain the caller's; for the bar it was empty.
    EXPECT_EQ (p.layout.removeItemAt (0), juce::Array<juce::Component*> { &p.bottom });
    EXPECT_TRUE (p.layout.removeItemAt (5).isEmpty());
}

TEST (Layout, StateHoldsTheItemRecordsAndRestoresOnlyTheSameStructure)
{
    TwoPanels p;
    Layout nested (0);
    nested.addSpacer (1, 2, 3, 4);
    p.layout.addLayout (&nested, 10, 20, 15, 0);
    // 202 + 15 for the nested layout, so top keeps its preferred 100.
    p.layout.layOut (0, 0, 300, 217);

    juce::MemoryBlock block;
    p.layout.saveState (block);
    // A count of 4 bytes, then 24 bytes for each item, then the nested layout in the same form: 4
    // + 96 + 4 + 24 = 128.
    ASSERT_EQ (block.getSize(), (size_t) (4 + 24 * 4 + 4 + 24 * 1));
    // Item i starts at 4 + 24 * i with its type; its last field lies 20 bytes further on.
    const auto at = [&] (size_t offset) { return (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset); };
    EXPECT_EQ (at (0), 4);
    EXPECT_EQ (at (4 + 24 * 1), Layout::ownedComponent);
    EXPECT_EQ (at (4 + 24 * 1 + 20), 8) << "the bar's componentSize";
    EXPECT_EQ (at (4 + 24 * 3), Layout::layout);
    EXPECT_EQ (at (4 + 24 * 4), 1) << "the nested layout's count follows";
    EXPECT_EQ (at (4 + 24 * 4 + 4), Layout::spacer);

    p.layout.setItemPosition (1, 140);
    const int movedTop = p.top.getHeight();
    // If top were still 100 high, the checks below could not tell a restored size from an
    // untouched one.
    ASSERT_NE (movedTop, 100);
    EXPECT_TRUE (p.layout.restoreState (block));
    EXPECT_EQ (p.top.getHeight(), movedTop) << "shown only after the next pass";
    p.layout.layOut();
    EXPECT_EQ (p.top.getHeight(), 100);

    // Another structure: refused, and nothing changes; truncations too.
    Layout other (1);
    juce::Component lone;
    other.addComponent (&lone, 1, 2, 3, 4);
    EXPECT_FALSE (other.restoreState (block));
    Layout::Item item;
    ASSERT_TRUE (other.getItem (0, item));
    EXPECT_EQ (item.preferredSize, 3);
    // Cuts of 0, 7, 14 up to 126 bytes all fall short of 128. They include the empty block and 28
    // bytes, which ends exactly between two records.
    for (size_t size = 0; size < block.getSize(); size += 7)
    {
        juce::MemoryBlock cut (block.getData(), size);
        EXPECT_FALSE (p.layout.restoreState (cut)) << size;
    }
}
