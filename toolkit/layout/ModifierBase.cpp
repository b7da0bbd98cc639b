/*
 * Keeps a modifier registered on its element for its whole lifetime and lets it replay or default
 * that element's attributes.
 */
#include "toolkit/layout/ModifierBase.h"

namespace Zo::PimLayout::Modifiers
{

Base::Base (juce::ValueTree modifierElement, ResourceManager* rm)
    : node (std::move (modifierElement)), resourceManager (rm)
{
    node.addListener (this);
}

Base::~Base()
{
    node.removeListener (this);
}

void Base::replayProperties()
{
    // The count is read on each pass, so attributes added by a handler are replayed too.
    for (int i = 0; i < node.getNumProperties(); ++i)
        valueTreePropertyChanged (node, node.getPropertyName (i));
}

void Base::setDefault (const juce::Identifier& property, const juce::var& value)
{
    if (! node.hasProperty (property))
        node.setPropertyExcludingListener (this, property, value, nullptr);
}

} // namespace Zo::PimLayout::Modifiers
