#pragma once

#include "toolkit/layout/ModifierBase.h"
#include "toolkit/layout/ResourceManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::PimLayout
{
namespace PropertyComponents
{
    class Base;
}

namespace Wrappers
{

    /** Binds one element of a panel to one widget for the widget's whole life.
    Listens to the element (and everything below it) and applies each
    attribute the moment it changes; owns the modifiers attached to the
    widget. A subclass holds the widget as a member declared after the base,
    writes its type's defaults with setDefault and ends its constructor with
    initialiseFromNode. Message thread only. */
    class Base : public juce::ValueTree::Listener
    {
    public:
        Base (juce::ValueTree element, ResourceManager* resourceManager);
        ~Base() override;

        /** Subclasses call this first, then handle their own attributes when
        `tree` is their element. */
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
        void valueTreeParentChanged (juce::ValueTree&) override {}

        virtual juce::Component* getComponent() = 0;
        /** Adds the widget at that z-order index (past the end appends), then
        shows it only when the element's "Visible" holds. */
        virtual void addToParent (juce::Component* parent, int index);
        virtual void removeFromParent (juce::Component* parent);
        virtual void useOpenGLChanged() {}

        /** Replays the element's attributes, then its children's, through
        valueTreePropertyChanged. */
        void initialiseFromNode();

        /** Writes the value only when the element lacks the attribute; this
        wrapper is not told, other listeners are; no undo step. */
        void setDefault (const juce::Identifier& property, const juce::var& value);

        /** Attaches the modifier of that type to the widget, taking the
        element's child of that type or appending a new one, and returns the
        child (unattached when no factory knows the type). */
        juce::ValueTree addModifier (const juce::Identifier& type);
        /** Deletes the modifier of that child and removes the child; nothing
        when no modifier belongs to it. */
        void removeModifier (const juce::ValueTree& modifierElement);

        juce::ValueTree& getNode() noexcept { return node; }
        ResourceManager* getResourceManager() const noexcept { return resourceManager; }
        const juce::OwnedArray<Modifiers::Base>& getModifiers() const noexcept { return modifiers; }

        void setUseOpenGL (bool shouldUseOpenGL);
        bool isUsingOpenGL() const noexcept { return useOpenGL; }

        // For the panel designer.
        void setBoundsToNode (juce::Rectangle<int> bounds, juce::UndoManager* undoManager);
        juce::Rectangle<int> getBoundsFromNode() const;
        void applyBoundsFromNode();
        /** The designer's editor row for an attribute no type rule names: a
        check box for "Visible", a text row for anything else; owned by the
        caller. */
        static PropertyComponents::Base* createDefaultPropertyComponent (juce::ValueTree element, const juce::Identifier& property);

    protected:
        /** The painter choice of "PaintFunction" / "LookAndFeel": k >= 1 attaches
        the custom factory's k-th painter for this element's type (nothing
        when there is none) and remembers its child in paintModifierNode; 0
        drops the remembered painter and calls clearPainting. */
        void applyPaintIndex (int index, juce::ValueTree& paintModifierNode, const std::function<void()>& clearPainting);

        juce::ValueTree node;
        ResourceManager* resourceManager;
        bool useOpenGL = false;
        juce::OwnedArray<Modifiers::Base> modifiers;

        JUCE_DECLARE_NON_COPYABLE (Base)
    };

} // namespace Wrappers
} // namespace Zo::PimLayout
