/*
 * Shows a source's sections as grids of equally sized items under optional headers, making item
 * components just for the rows that meet the visible area. A scroll goes from the viewport to its
 * listeners and through the view to each section's grid, which asks the source for components and
 * places them. Sections must be stacked first, because a grid compares its own top with the
 * visible area. Sizes and spacing live in the grids, which setSource rebuilds with defaults, so
 * set them after it.
 */
#include "toolkit/widgets/layout/CollectionView.h"

namespace Zo::Pim
{

CollectionViewContainer::CollectionViewContainer (CollectionViewSource* s, int sec) : source (s), section (sec)
{
    numItems = source != nullptr ? source->getNumItems (section) : 0;
}

CollectionViewContainer::~CollectionViewContainer()
{
    deleteItems();
}

void CollectionViewContainer::deleteItems()
{
    for (auto* c : items)
        delete c;
    items.clear();
}

void CollectionViewContainer::setVisibleArea (juce::Rectangle<int> area)
{
    visibleArea = area;
    updateVisibleItems();
}

void CollectionViewContainer::setItemSize (int width, int height)
{
    itemWidth = width;
    itemHeight = height;
}

void CollectionViewContainer::setSpacing (int horizontal, int vertical)
{
    horizontalSpacing = horizontal;
    verticalSpacing = vertical;
}

int CollectionViewContainer::getRowOffset (int index) const
{
    // Where resized puts the row: the spacing above the first row and
    // between rows counts, or scrolling would stop short of the item.
    return verticalSpacing + (index / std::max (1, columns)) * (itemHeight + verticalSpacing);
}

// With width 650, items of 200 by 100, spacing 10 and 7 items, 650 / 200 gives 3 columns, rows
// grow to 3 because 3 * 2 is less than 7, and the height becomes 10 + 3 * 110 = 340.
void CollectionViewContainer::computeLayout (int width)
{
    columns = itemWidth > 0 ? width / itemWidth : 0;
    if (columns < numItems)
    {
        rows = 1;
        while (columns * rows < numItems)
        {
            // A width smaller than one item gives 0 columns, and the loop would then never end.
            columns = std::max (columns, 1);
            ++rows;
        }
    }
    else
    {
        rows = 1;
    }
    columns = std::max (1, std::min (columns, maximumColumns));
    setSize (width, verticalSpacing + rows * (itemHeight + verticalSpacing));
}

// Reads the item count again. The size set here spans just the columns' own widths, which keeps
// the column count through computeLayout; CollectionView runs resized afterwards to restore the
// full width and restack the sections.
void CollectionViewContainer::refresh()
{
    numItems = source != nullptr ? source->getNumItems (section) : 0;
    rows = numItems / std::max (1, columns);
    setSize (columns * itemWidth, rows * itemHeight);
    computeLayout (getWidth());
    updateVisibleItems();
}

int CollectionViewContainer::getLeftMargin (int width) const
{
    if (itemWidth >= width)
        return 0;
    return (width - (columns * itemWidth + (columns - 1) * horizontalSpacing)) / 2;
}

// A row's band is its spacing plus its item, counted from the container's top. With top 30, step
// 110, 3 columns and a visible area from 300 to 600, two bands end above 300, so first is 6; six
// bands start before 600, so end is 18 and 4 rows are visible. With 14 items, count is min (8, 12)
// = 8.
void CollectionViewContainer::updateVisibleItems()
{
    const int c = getY(), b = visibleArea.getY(), a = visibleArea.getHeight();
    // At least 1, or the loops below would not advance.
    const int step = std::max (1, verticalSpacing + itemHeight);

    int first = 0;
    for (int p = c; p + step <= b; p += step)
        first += columns;
    firstVisibleRow = first / columns;

    int rowsStarted = 0;
    for (int p = c; p < b + a; p += step)
        ++rowsStarted;
    const int end = columns * rowsStarted;
    visibleRowCount = end / columns - firstVisibleRow;

    int count = 0;
    if (numItems < first)
        firstVisibleRow = visibleRowCount = 0;
    else
        count = std::max (0, std::min (numItems - first, end - first));

    // A slot stands for item first + slot, so after the window moves the old components no longer
    // match and are built anew. The initial -1 values make the first pass count as a move.
    if (first != lastFirst || end != lastEnd)
        deleteItems();

    if (source != nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto slot = static_cast<size_t> (i);
            juce::Component* existing = slot < items.size() ? items[slot] : nullptr;
            // Detached before the call, since the source may take this component back and return
            // another; the returned one becomes a child below.
            if (existing != nullptr)
                removeChildComponent (existing);
            auto* shown = source->refreshItemComponent (section, first + i, existing);
            if (slot < items.size())
                items[slot] = shown;
            else
                items.push_back (shown);
            if (shown != nullptr)
                addAndMakeVisible (shown);
        }
    }

    lastFirst = first;
    lastEnd = end;
    resized();
}

// Slots count from the first visible row: with 3 columns and first visible row 2, slot 4 is column
// 1 of row 3.
void CollectionViewContainer::resized()
{
    const int m = getLeftMargin (getWidth());
    for (size_t k = 0; k < items.size(); ++k)
    {
        if (items[k] == nullptr)
            continue;
        const int j = static_cast<int> (k) / columns, l = static_cast<int> (k) % columns;
        items[k]->setBounds (m + l * (itemWidth + horizontalSpacing),
                             verticalSpacing + (verticalSpacing + itemHeight) * (firstVisibleRow + j), itemWidth,
                             itemHeight);
    }
}

//==============================================================================
void CollectionViewViewport::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void CollectionViewViewport::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void CollectionViewViewport::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    // Backwards with the index checked again, so a listener may remove itself or others during its
    // call.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->visibleAreaChanged (area);
}

//==============================================================================
CollectionView::CollectionView()
{
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.addListener (this);
    addAndMakeVisible (viewport);
}

CollectionView::~CollectionView()
{
    // Stop listening first, as taking away the viewed component can change the visible area and
    // call back into this view.
    viewport.removeListener (this);
    viewport.setViewedComponent (nullptr, false);
    containers.clear();
    headers.clear();
}

void CollectionView::updateContent()
{
    containers.clear();
    headers.clear();
    if (source == nullptr)
        return;
    const int sections = source->getNumSections();
    for (int i = 0; i < sections; ++i)
    {
        headers.emplace_back (source->createHeader (i));
        if (headers.back() != nullptr)
            content.addAndMakeVisible (*headers.back());
        containers.push_back (std::make_unique<CollectionViewContainer> (source, i));
        content.addAndMakeVisible (*containers.back());
    }
}

// The viewport reports its area when it changes, so new or resized containers are told the current
// one here.
void CollectionView::replayVisibleArea()
{
    visibleAreaChanged (viewport.getViewArea());
}

void CollectionView::setSource (CollectionViewSource* newSource)
{
    source = newSource;
    updateContent();
    for (auto& c : containers)
        c->refresh();
    resized();
    replayVisibleArea();
}

void CollectionView::setHeaderHeight (int height)
{
    headerHeight = height;
    resized();
}

void CollectionView::setItemSize (int width, int height, int section)
{
    for (size_t i = 0; i < containers.size(); ++i)
        if (section < 0 || static_cast<size_t> (section) == i)
            containers[i]->setItemSize (width, height);
    resized();
    replayVisibleArea();
}

void CollectionView::setSpacing (int horizontal, int vertical, int section)
{
    for (size_t i = 0; i < containers.size(); ++i)
        if (section < 0 || static_cast<size_t> (section) == i)
            containers[i]->setSpacing (horizontal, vertical);
    resized();
}

CollectionViewContainer* CollectionView::getContainer (int section) const
{
    return juce::isPositiveAndBelow (section, static_cast<int> (containers.size())) ? containers[static_cast<size_t> (section)].get()
                                                                                    : nullptr;
}

juce::Component* CollectionView::getHeader (int section) const
{
    return juce::isPositiveAndBelow (section, static_cast<int> (headers.size())) ? headers[static_cast<size_t> (section)].get()
                                                                                 : nullptr;
}

void CollectionView::scrollToItem (int section, int index)
{
    if (auto* c = getContainer (section))
        viewport.setViewPosition (0, c->getY() + c->getRowOffset (index));
}

// Scrolls when the item lies wholly above or below the view, and then puts its row at the top; a
// partly visible item stays put.
void CollectionView::ensureItemVisible (int section, int index)
{
    auto* c = getContainer (section);
    if (c == nullptr)
        return;
    const int y = c->getY() + c->getRowOffset (index);
    const auto view = viewport.getViewArea();
    if (y + c->getItemHeight() < view.getY() || y > view.getBottom())
        viewport.setViewPosition (0, y);
}

// The first pass settles the columns for the current width, the second stacks the sections by
// their new heights. Headers and containers are not created here, so a changed number of sections
// needs setSource.
void CollectionView::refresh()
{
    resized();
    for (auto& c : containers)
        c->refresh();
    resized();
}

void CollectionView::resized()
{
    const int t = viewport.getScrollBarThickness();
    // Room for the scroll bar is kept even while it is hidden, so its appearance does not change
    // the column count.
    const int width = getWidth() - t;
    int sum = 0;
    if (source != nullptr)
    {
        for (size_t i = 0; i < containers.size(); ++i)
        {
            if (auto* header = headers[i].get())
            {
                header->setBounds (0, sum, width, headerHeight);
                sum += header->getHeight();
            }
            auto& container = *containers[i];
            container.computeLayout (width);
            container.setTopLeftPosition (0, sum);
            container.setVisible (true);
            if (source->isSectionCollapsed (static_cast<int> (i)))
            {
                container.setVisible (false);
                container.setSize (0, 0);
            }
            sum += container.getHeight();
        }
    }
    content.setSize (width, sum);
    viewport.setBounds (getLocalBounds());
}

void CollectionView::visibleAreaChanged (const juce::Rectangle<int>& area)
{
    for (auto& c : containers)
        c->setVisibleArea (area);
}

} // namespace Zo::Pim
