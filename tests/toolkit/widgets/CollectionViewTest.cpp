/*
 * Checks how a collection view lays out numbered items in a grid, holds components for the rows in
 * view, scrolls to an item and stacks headers and collapsed sections. Each test fills a Source,
 * passes its address to a view of fixed size, then reads back bounds, names and counters. The
 * expected pixels depend on that size: 650 px less the 8 px scroll bar leaves 642 px for the grid.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "toolkit/widgets/layout/CollectionView.h"

#include <gtest/gtest.h>

#include <set>

using namespace Zo::Pim;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Sections of numbered labels; remembers what it was handed back.
struct Source : CollectionViewSource
{
    // Both vectors are indexed by section without a check, so a test that resizes one must resize
    // the other.
    std::vector<int> counts { 45 };
    std::vector<bool> collapsed { false };
    bool headers = false;
    int created = 0, reused = 0;

    int getNumSections() override { return (int) counts.size(); }
    int getNumItems (int section) override { return counts[(size_t) section]; }
    juce::Component* refreshItemComponent (int, int index, juce::Component* existing) override
    {
        // A reused component takes the name of its new index, so the name tells which item it
        // shows. No pointer to a new one is kept here, which leaves its deletion to the caller.
        if (existing != nullptr)
        {
            ++reused;
            existing->setName (juce::String (index));
            return existing;
        }
        ++created;
        auto* c = new juce::Component (juce::String (index));
        return c;
    }
    juce::Component* createHeader (int section) override
    {
        return headers && section == 1 ? new juce::Component ("header") : nullptr;
    }
    bool isSectionCollapsed (int section) override { return collapsed[(size_t) section]; }
};
} // namespace

TEST (CollectionView, GridOfASectionAndItsMargin)
{
    // Declared before the view so that it outlives it and the pointer given to setSource stays
    // valid.
    Source source;
    CollectionView view;
    view.setSize (650, 300);
    view.setSource (&source);
    ASSERT_EQ (view.getViewport().getScrollBarThickness(), 8);
    auto* c = view.getContainer (0);
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getColumns(), 3);
    EXPECT_EQ (c->getRows(), 15);
    // A 10 px top margin plus 15 rows of 100 px, each followed by a 10 px gap: 10 + 15 x 110 =
    // 1660.
    EXPECT_EQ (c->getHeight(), 1660);
    // Three 200 px columns and two 10 px gaps take 620 of the 642 px; half of the remaining 22 is
    // the margin.
    EXPECT_EQ (c->getLeftMargin (642), 11);
    EXPECT_EQ (view.getContent().getHeight(), 1660);

    // Only the rows meeting the 300 px view: 3 rows (10..110, 120..220, 230..330).
    EXPECT_EQ (c->getItemComponents().size(), 9u);
    EXPECT_EQ (c->getItemComponents()[4]->getBounds(), juce::Rectangle<int> (11 + 210, 120, 200, 100));
}

TEST (CollectionView, ScrollingWithinARowKeepsTheItems)
{
    Source source;
    CollectionView view;
    view.setSize (650, 300);
    view.setSource (&source);
    auto* c = view.getContainer (0);
    const auto before = c->getItemComponents();

    // The view now spans 5 to 305, short of row 3 at 340, so the same nine components are
    // refreshed in place.
    view.getViewport().setViewPosition (0, 5);
    EXPECT_EQ (c->getItemComponents(), before);
    EXPECT_EQ (source.created, 9);
    EXPECT_GE (source.reused, 9);

    view.getViewport().setViewPosition (0, 125); // rows 0 is gone
    EXPECT_EQ (c->getFirstVisibleRow(), 1);
    // Nine more were created, although just one of the three rows in view is new.
    EXPECT_EQ (source.created, 18);
    EXPECT_EQ (c->getItemComponents().front()->getName(), "3");
    EXPECT_LE (c->getItemComponents().size(), (size_t) (c->getVisibleRowCount() * 3));
}

TEST (CollectionView, ScrollingToAnItemLandsOnItsRow)
{
    Source source;
    CollectionView view;
    view.setSize (650, 300);
    view.setSource (&source);
    auto* c = view.getContainer (0);
    // Item 30 sits in row 10, placed at 10 + 10 x 110 by the grid.
    EXPECT_EQ (c->getRowOffset (30), 1110);
    view.scrollToItem (0, 30);
    EXPECT_EQ (view.getViewport().getViewPositionY(), 1110);
    const auto& items = c->getItemComponents();
    ASSERT_FALSE (items.empty());
    EXPECT_EQ (items.front()->getName(), "30");
    EXPECT_EQ (items.front()->getY(), 1110);

    view.ensureItemVisible (0, 31);
    EXPECT_EQ (view.getViewport().getViewPositionY(), 1110) << "already visible";
    view.ensureItemVisible (0, 0);
    EXPECT_EQ (view.getViewport().getViewPositionY(), 10);
    // Section 5 does not exist, so the position stays where it was.
    view.scrollToItem (5, 0);
    EXPECT_EQ (view.getViewport().getViewPositionY(), 10);
}

TEST (CollectionView, HeadersCollapsedSectionsAndNoSource)
{
    Source source;
    source.counts = { 4, 4, 4 };
    source.collapsed = { false, true, false };
    source.headers = true;
    CollectionView view;
    view.setSize (650, 600);
    view.setSource (&source);
    EXPECT_EQ (view.getHeader (0), nullptr);
    ASSERT_NE (view.getHeader (1), nullptr);
    EXPECT_EQ (view.getHeader (1)->getY(), view.getContainer (0)->getBottom()) << "above its own section";
    EXPECT_EQ (view.getContainer (1)->getHeight(), 0);
    EXPECT_FALSE (view.getContainer (1)->isVisible());
    EXPECT_EQ (view.getContainer (2)->getY(), view.getHeader (1)->getBottom());

    view.setSource (nullptr);
    EXPECT_EQ (view.getContent().getHeight(), 0);
    EXPECT_EQ (view.getContainer (0), nullptr);
}
