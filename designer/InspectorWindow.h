#pragma once

#include "designer/ApplicationInterface.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Facewright
{

class DocumentComponent;

/** One element of the inspected panel: "<type> - <Id>", highlighted while
    the element is selected. */
class InspectorItem : public juce::Component,
                      public juce::ValueTree::Listener,
                      public juce::ChangeListener
{
public:
    InspectorItem (juce::ValueTree element, juce::SelectedItemSet<juce::ValueTree>* selection);
    ~InspectorItem() override;

    const juce::ValueTree& getElement() const noexcept { return element; }
    juce::String getText() const;

    void paint (juce::Graphics& g) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }

private:
    juce::ValueTree element;
    juce::SelectedItemSet<juce::ValueTree>* selection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectorItem)
};

/** The rows of the inspected panel's elements in child order. Clicks select
    (Shift a range, Ctrl one more); dragging rows moves the selected elements
    before the row under the drop bar, in one undo step. Message thread. */
class InspectorComponent : public juce::Component,
                           public juce::ValueTree::Listener
{
public:
    explicit InspectorComponent (DocumentComponent* document);
    ~InspectorComponent() override;

    /** Null inspects nothing. */
    void setDocument (DocumentComponent* document);
    void refresh();
    /** Where the drop bar goes for a y of this component. */
    void placeDropIndicator (int y);

    int getNumRows() const noexcept { return rows.size(); }
    InspectorItem* getRow (int index) const noexcept { return rows[index]; }
    juce::Component& getDropIndicator() noexcept { return dropIndicator; }
    int getDropIndex() const noexcept { return dropIndex; }

    static constexpr int rowHeight = 40;

    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}

private:
    /** The row a mouse event began on, or -1. */
    int rowOf (const juce::MouseEvent& e) const;
    void moveSelectionToDropIndex();

    juce::ValueTree panel;
    juce::UndoManager* undoManager = nullptr;
    DocumentComponent* document = nullptr;
    juce::SelectedItemSet<juce::ValueTree>* selection = nullptr;
    juce::OwnedArray<InspectorItem> rows;
    Zo::Pim::LambdaComponent dropIndicator;
    bool dragging = false;
    bool mouseDownResult = false;
    int dropIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectorComponent)
};

/** The "Inspector" tool window; the application keeps at most one and points
    it at the active document. */
class InspectorWindow : public juce::DocumentWindow
{
public:
    InspectorWindow (Facewright::DocumentWindow* window, ApplicationInterface* application);
    ~InspectorWindow() override;

    /** Null inspects nothing. */
    void setDocumentWindow (Facewright::DocumentWindow* window);
    Facewright::DocumentWindow* getDocumentWindow() const noexcept { return documentWindow; }
    InspectorComponent& getInspector() noexcept { return *inspector; }
    juce::Viewport& getViewport() noexcept { return viewport; }

    void resized() override;
    void closeButtonPressed() override;

private:
    ApplicationInterface* application;
    std::unique_ptr<InspectorComponent> inspector;
    juce::Viewport viewport;
    Facewright::DocumentWindow* documentWindow = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectorWindow)
};

} // namespace Zo::Facewright
