#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Zo::Pim
{

/** What a CollectionView shows: sections of items, each with an optional
    header. Owned by the user; it must outlive the view or be replaced first. */
class CollectionViewSource
{
public:
    virtual ~CollectionViewSource() = default;
    virtual int getNumSections() = 0;
    virtual int getNumItems (int section) = 0;
    /** The component to show for the item: the existing one updated, or a
        new one (the view owns it; an existing one not returned is the
        source's again). */
    virtual juce::Component* refreshItemComponent (int section, int index, juce::Component* existing) = 0;
    /** The view owns it; null for no header. */
    virtual juce::Component* createHeader (int section) = 0;
    virtual bool isSectionCollapsed (int section) = 0;
};

/** One section's grid; creates item components only for the rows that meet
    the visible area. */
class CollectionViewContainer : public juce::Component
{
public:
    CollectionViewContainer (CollectionViewSource* source, int section);
    ~CollectionViewContainer() override;

    void setSource (CollectionViewSource* newSource) { source = newSource; }
    void setVisibleArea (juce::Rectangle<int> area);
    void setItemSize (int width, int height);
    void setSpacing (int horizontal, int vertical);
    int getItemHeight() const noexcept { return itemHeight; }
    int getItemWidth() const noexcept { return itemWidth; }
    /** Distance of the item's row from the container's top, spacing included. */
    int getRowOffset (int index) const;
    void computeLayout (int width);
    void refresh();
    void updateVisibleItems();
    int getLeftMargin (int width) const;

    int getColumns() const noexcept { return columns; }
    int getRows() const noexcept { return rows; }
    int getFirstVisibleRow() const noexcept { return firstVisibleRow; }
    int getVisibleRowCount() const noexcept { return visibleRowCount; }
    const std::vector<juce::Component*>& getItemComponents() const noexcept { return items; }

    void resized() override;

private:
    void deleteItems();

    CollectionViewSource* source;
    int section;
    std::vector<juce::Component*> items;
    juce::Rectangle<int> visibleArea;
    int firstVisibleRow = 0, visibleRowCount = 0;
    int numItems = 0;
    int columns = 1, rows = 1;
    int maximumColumns = 20;
    int itemWidth = 200, itemHeight = 100;
    int horizontalSpacing = 10, verticalSpacing = 10;
    int lastFirst = -1, lastEnd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionViewContainer)
};

/** A juce::Viewport that tells its listeners its visible area. */
class CollectionViewViewport : public juce::Viewport
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void visibleAreaChanged (const juce::Rectangle<int>& area) = 0;
    };

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    void visibleAreaChanged (const juce::Rectangle<int>& area) override;

private:
    juce::Array<Listener*> listeners;
};

/** A vertically scrolling grid of item components grouped in sections, each
    with an optional header. Message thread only. */
class CollectionView : public juce::Component,
                       private CollectionViewViewport::Listener
{
public:
    CollectionView();
    ~CollectionView() override;

    void setSource (CollectionViewSource* source);
    void setHeaderHeight (int height);
    /** For one section, or every section when section < 0. */
    void setItemSize (int width, int height, int section = -1);
    void setSpacing (int horizontal, int vertical, int section = -1);
    void scrollToItem (int section, int index);
    void ensureItemVisible (int section, int index);
    void refresh();

    CollectionViewViewport& getViewport() noexcept { return viewport; }
    juce::Component* getHeader (int section) const;
    CollectionViewContainer* getContainer (int section) const;
    juce::Component& getContent() noexcept { return content; }

    void resized() override;

private:
    void visibleAreaChanged (const juce::Rectangle<int>& area) override;
    void updateContent();
    void replayVisibleArea();

    CollectionViewSource* source = nullptr;
    std::vector<std::unique_ptr<CollectionViewContainer>> containers;
    // One slot per section (null where the section has no header), so each
    // header is placed above its own section.
    std::vector<std::unique_ptr<juce::Component>> headers;
    juce::Component content;
    CollectionViewViewport viewport;
    int headerHeight = 30;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionView)
};

} // namespace Zo::Pim
