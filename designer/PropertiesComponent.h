#pragma once

#include "toolkit/layout/PropertyComponents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Facewright
{

/** The rows of the properties panel: one editor row per property of the
    first selected tree, then, for an element, a separator and the rows of
    each child node (modifiers and "CustomProperties"), then a last separator.
    Every edit is written, in one undo transaction, into each selected
    element that already has the property and into each of their children
    that has it. Message thread only. */
class PropertiesContainer : public juce::Component,
                            public juce::ValueTree::Listener,
                            public Zo::PimLayout::PropertyComponents::Base::Listener,
                            private juce::AsyncUpdater
{
public:
    PropertiesContainer();
    ~PropertiesContainer() override;

    /** Edits the first tree of the list (the panel root alone when nothing
        is selected). */
    void setSelection (const juce::Array<juce::ValueTree>& trees);
    /** Not owned; given to every row. */
    void setUndoManager (juce::UndoManager* manager);

    void rebuild();
    void rebuildChildRows();
    void addSeparator();
    /** Adds the name with the value 0 to the "CustomProperties" child of
        every selected element (made when missing), in one undo step. */
    void addCustomProperty (const juce::String& name);

    const juce::ValueTree& getEditedTree() const noexcept { return editedTree; }
    const juce::OwnedArray<Zo::PimLayout::PropertyComponents::Base>& getRows() const noexcept { return rows; }
    /** The row of a property of a tree, or null. */
    Zo::PimLayout::PropertyComponents::Base* findRow (const juce::ValueTree& tree, const juce::Identifier& property) const;
    /** True while a rebuild of the child rows waits for the message loop. */
    bool isRebuildPending() const { return isUpdatePending(); }

    static constexpr int rowHeight = 30;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void propertyValueChanged (Zo::PimLayout::PropertyComponents::Base* row, const juce::var& newValue) override;
    void propertyRemoveRequested (Zo::PimLayout::PropertyComponents::Base* row) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

private:
    void addRow (Zo::PimLayout::PropertyComponents::Base* row);
    void sizeToRows();
    void handleAsyncUpdate() override;

    juce::ValueTree editedTree;
    juce::Array<juce::ValueTree> selection;
    juce::OwnedArray<Zo::PimLayout::PropertyComponents::Base> rows;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesContainer)
};

/** The properties column of a document: the type of the edited tree above
    its rows, which scroll without ever taking the keyboard focus from the
    editing surface. */
class PropertiesComponent : public juce::Component
{
public:
    /** A viewport whose scroll bars never take the keyboard focus, so that
        the designer's keys keep working while the user scrolls. */
    class NoKeyStealingViewport : public juce::Viewport
    {
    public:
        NoKeyStealingViewport();
        juce::ScrollBar* createScrollBarComponent (bool isVertical) override;
    };

    PropertiesComponent();
    ~PropertiesComponent() override;

    void setSelection (const juce::Array<juce::ValueTree>& trees);
    void setUndoManager (juce::UndoManager* manager);
    /** Asks for a name ("Add custom property") and adds it to the selected
        elements. */
    void addCustomProperty();

    PropertiesContainer& getContainer() noexcept { return container; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Label& getTypeLabel() noexcept { return typeName; }

    /** Called after every change of this component's bounds (the edge
        resizer of the document drags them). */
    std::function<void()> onBoundsChanged;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;

private:
    PropertiesContainer container;
    NoKeyStealingViewport viewport;
    juce::Label typeHeading, typeName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PropertiesComponent)
};

/** The designer's dark background: the window colour darkened by 0.4. */
juce::Colour darkBackground (juce::LookAndFeel& lookAndFeel);
/** The designer's scroll-bar colours. */
void styleScrollBar (juce::ScrollBar& bar);

} // namespace Zo::Facewright
