#pragma once

#include "toolkit/layout/ResourceManager.h"
#include "toolkit/layout/WrapperBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Facewright
{

/** The editing surface of one panel document: the panel's widgets, live, with
    selection, lasso, move, resize, duplicate, add, delete, restack and nudge.
    It never changes a widget itself: every edit is a property write or a
    child insertion or removal on the panel tree through the document's undo
    manager (one transaction per gesture or command), and the widgets follow
    the tree through their wrappers. Message thread only. */
class PanelComponent : public juce::Component,
                       public juce::ValueTree::Listener,
                       public juce::LassoSource<juce::ValueTree>,
                       public juce::ChangeListener
{
public:
    enum DragMode
    {
        lasso = 0,
        move = 1,
        duplicate = 2,
        resizeWidth = 3,
        resizeHeight = 4,
        popupMenu = 5
    };

    /** Builds a widget for every child the layout runtime knows; the resource
        manager (not owned) serves their images and fonts. */
    PanelComponent (juce::ValueTree panel, Zo::PimLayout::ResourceManager* resourceManager);
    ~PanelComponent() override;

    /** Not owned; none means every edit is applied directly. */
    void setUndoManager (juce::UndoManager* undoManager);
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    juce::SelectedItemSet<juce::ValueTree>& getSelection() noexcept { return selection; }
    juce::ValueTree& getPanel() noexcept { return panel; }

    void selectAll();
    /** Selects the sibling after (or before) the earliest selected element;
        no wrap-around. */
    void selectNext (bool forward);
    /** Arrow keys move the selection by one pixel, ten with Shift. */
    void nudge (const juce::KeyPress& key);
    /** With Shift held, one copied and one selected element: copies the
        bounds only; else appends copies of the clipboard. */
    void paste();
    void paste (juce::ModifierKeys modifiers);
    void copySelection();
    void deleteSelected();

    /** The topmost wrapper whose widget contains the point, or null. */
    Zo::PimLayout::Wrappers::Base* getWrapperAt (int x, int y) const;
    Zo::PimLayout::Wrappers::Base* findWrapper (const juce::ValueTree& element) const;
    int getNumWrappers() const noexcept { return wrappers.size(); }

    /** The right-click menu at a point of this component, shown synchronously. */
    void showPopupMenu (juce::Point<int> position);
    /** The menu itself: "Delete", "To front", "To back" when there is a
        target, then one submenu per widget category with "Add <type>" items
        numbered from 1, their type names collected in types. */
    juce::PopupMenu createPopupMenu (const juce::ValueTree& target, juce::Array<juce::Identifier>& types) const;
    /** What a menu result does. */
    void performMenuResult (int result, juce::ValueTree target, juce::Point<int> position,
                            const juce::Array<juce::Identifier>& types);

    static constexpr int deleteItem = -1;
    static constexpr int toFrontItem = -2;
    static constexpr int toBackItem = -3;

    DragMode getDragMode() const noexcept { return dragMode; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    void findLassoItemsInArea (juce::Array<juce::ValueTree>& items, const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<juce::ValueTree>& getLassoSelection() override { return selection; }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    struct DragItem
    {
        Zo::PimLayout::Wrappers::Base* wrapper;
        juce::Rectangle<int> startBounds;
        std::unique_ptr<juce::ImageComponent> image;
    };

    void addWrapperFor (juce::ValueTree& child);
    void sizeToPanel();
    void beginTransaction();
    void restack (juce::ValueTree target, bool toFront);

    juce::ValueTree panel;
    juce::SelectedItemSet<juce::ValueTree> selection;
    juce::LassoComponent<juce::ValueTree> lassoComponent;
    juce::OwnedArray<Zo::PimLayout::Wrappers::Base> wrappers;
    juce::UndoManager* undoManager = nullptr;
    Zo::PimLayout::ResourceManager* resourceManager;
    std::vector<DragItem> dragItems;
    bool elementDragged = false;
    bool mouseDownResult = false;
    DragMode dragMode = lasso;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelComponent)
};

} // namespace Zo::Facewright
