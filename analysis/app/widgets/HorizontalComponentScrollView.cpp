/*
 * Lays out equally sized items in a row and shows a window of them that starts at firstVisible.
 * The scrolling methods may push firstVisible out of range; layoutItems brings it back, places the
 * items and reports to the arrow callbacks, so a change of firstVisible has to end in that call.
 */
#include "analysis/app/widgets/HorizontalComponentScrollView.h"

namespace Zo::Products::Qel3::Analysis::Widgets
{
void HorizontalComponentScrollView::addItem (juce::Component* item)
{
    if (item == nullptr)
        return;
    addAndMakeVisible (item);
    items.add (item);
    layoutItems();
}

void HorizontalComponentScrollView::layoutItems()
{
    const int n = items.size();
    const int shown = numShown();
    // The lower limit is applied last: with 2 items and room for 3 the inner value is at most -1
    // and becomes 0.
    firstVisible = juce::jmax (juce::jmin (firstVisible, n - shown), 0);

    for (int i = 0; i < n; ++i)
    {
        auto* item = items.getUnchecked (i);
        item->setVisible (i >= firstVisible && i < firstVisible + shown);
        item->setBounds ((itemWidth + spacing) * (i - firstVisible), 0, itemWidth, itemHeight);
    }

    if (canScrollLeft)
        canScrollLeft (firstVisible > 0);
    if (canScrollRight)
        canScrollRight (firstVisible + shown < n);
}

void HorizontalComponentScrollView::scrollLeft()
{
    --firstVisible;
    layoutItems();
}

void HorizontalComponentScrollView::scrollRight()
{
    ++firstVisible;
    layoutItems();
}

void HorizontalComponentScrollView::scrollToShow (int index)
{
    const int shown = numShown();
    if (index >= firstVisible && index < firstVisible + shown)
        return;
    // Puts the item near the middle: with 3 shown, index 4 starts the window at 3, while index 0
    // gives -1, which layoutItems raises to 0.
    firstVisible = index - shown / 2;
    layoutItems();
}

void HorizontalComponentScrollView::resized() { layoutItems(); }

void HorizontalComponentScrollView::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // Only the sign counts: one item per wheel event, however large the delta.
    if (wheel.deltaY > 0.0f)
        --firstVisible;
    else if (wheel.deltaY < 0.0f)
        ++firstVisible;
    else
        return;
    layoutItems();
}
} // namespace Zo::Products::Qel3::Analysis::Widgets
