#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Products::Qel3::Analysis::Widgets
{
/** A carousel of equal-sized components side by side that scrolls by whole
    items: as many as the width holds show (item widths only, the spacing not
    counted), starting at the first visible index, which every layout clamps.
    Owns its items. Message thread only. */
class HorizontalComponentScrollView : public juce::Component
{
public:
    HorizontalComponentScrollView() = default;
    ~HorizontalComponentScrollView() override = default;

    /** Takes a non-null item, adds it as a visible child and lays out. */
    void addItem (juce::Component* item);
    void layoutItems();

    void scrollLeft();
    void scrollRight();
    /** Brings the item into view, centred as far as the row allows, when it
        is not shown yet; nothing when it is. */
    void scrollToShow (int index);

    void setCanScrollLeftFunction (std::function<void (bool)> f) { canScrollLeft = std::move (f); }
    void setCanScrollRightFunction (std::function<void (bool)> f) { canScrollRight = std::move (f); }

    int getNumItems() const noexcept { return items.size(); }
    juce::Component* getItem (int index) const noexcept { return items[index]; }

    void resized() override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    int itemWidth = 156;
    int itemHeight = 156;
    int spacing = 10;
    int firstVisible = 0;

private:
    int numShown() const noexcept { return itemWidth > 0 ? getWidth() / itemWidth : 0; }

    juce::OwnedArray<juce::Component> items;
    std::function<void (bool)> canScrollLeft, canScrollRight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalComponentScrollView)
};
} // namespace Zo::Products::Qel3::Analysis::Widgets
