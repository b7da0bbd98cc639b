#pragma once

#include "toolkit/layout/ResourceManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::PimLayout::Modifiers
{

/** Changes the look or behaviour of a widget, driven by the attributes of
    its own element (a child of the widget's element). Listens to that
    element from construction to destruction. Message thread only. */
class Base : public juce::ValueTree::Listener
{
public:
    Base (juce::ValueTree modifierElement, ResourceManager* resourceManager);
    ~Base() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    virtual void apply (juce::Component* component) = 0;

    /** valueTreePropertyChanged for every attribute, in the element's order. */
    void replayProperties();

    juce::ValueTree& getNode() noexcept { return node; }

protected:
    /** Writes the value only when the element lacks it, without telling this
        modifier and without undo. */
    void setDefault (const juce::Identifier& property, const juce::var& value);

    juce::ValueTree node;
    ResourceManager* resourceManager;

    JUCE_DECLARE_NON_COPYABLE (Base)
};

} // namespace Zo::PimLayout::Modifiers
