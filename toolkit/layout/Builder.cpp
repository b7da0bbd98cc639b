/*
 * Turns the children of a panel tree into wrappers, puts their widgets into the parent component
 * and answers lookups by "Id". The wrappers array, filled by build, is the state every lookup
 * scans, so before build they find nothing. Listeners hear of a build once the widgets are in
 * place and the parent is sized.
 */
#include "toolkit/layout/Builder.h"

#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/WrapperFactory.h"

namespace Zo::PimLayout::Interface
{
namespace
{
    // An element without an "Id" reads as an empty string, so an empty id matches it.
    bool matches (Wrappers::Base& wrapper, const juce::String& id)
    {
        return wrapper.getNode()[Ids::Id].toString() == id;
    }
} // namespace

Builder::Builder (juce::Component* p, juce::ValueTree panelTree)
    : parent (p), panel (std::move (panelTree))
{
}

Builder::~Builder()
{
    resources = nullptr;
    // Deletes from the end, the reverse of the order build added them in.
    for (int i = wrappers.size(); --i >= 0;)
        wrappers.remove (i);
}

void Builder::build()
{
    for (int i = 0; i < panel.getNumChildren(); ++i)
    {
        auto wrapper = createWrapper (panel.getChild (i), this);
        if (wrapper == nullptr)
            continue;

        // The array takes ownership before release() lets go of the same pointer, so it is deleted
        // once. The index passed on is the element's, not the wrapper's: if element 1 is skipped,
        // element 2 still passes 2.
        wrappers.add (wrapper.get());
        wrapper.release()->addToParent (parent, i);
    }

    // Comes after the loop, so a resized() it triggers finds the new widgets already added.
    parent->setSize ((int) panel[Ids::Width], (int) panel[Ids::Height]);

    // Last registered first. A listener may remove itself or others while it
    // is called: those removed are not called any more, and nobody is called
    // twice (walking the live list by index would call one again when a
    // listener below it leaves).
    const auto toCall = listeners;
    for (int i = toCall.size(); --i >= 0;)
        if (listeners.contains (toCall.getUnchecked (i)))
            toCall.getUnchecked (i)->panelBuilt (*this);
}

// With duplicate ids the earliest built wins, also across repeated builds.
Wrappers::Base* Builder::findFirst (const juce::String& id) const
{
    for (auto* w : wrappers)
        if (matches (*w, id))
            return w;
    return nullptr;
}

bool Builder::contains (const juce::String& id) const
{
    return findFirst (id) != nullptr;
}

juce::Component* Builder::getComponent (const juce::String& id) const
{
    auto* w = findFirst (id);
    return w != nullptr ? w->getComponent() : nullptr;
}

juce::Array<juce::Component*> Builder::getComponents (const juce::String& id) const
{
    juce::Array<juce::Component*> result;
    for (auto* w : wrappers)
        if (matches (*w, id))
            result.add (w->getComponent());
    return result;
}

juce::Array<juce::Component*> Builder::getAllComponents() const
{
    juce::Array<juce::Component*> result;
    for (auto* w : wrappers)
        result.add (w->getComponent());
    return result;
}

juce::ValueTree Builder::getNode (const juce::String& id) const
{
    auto* w = findFirst (id);
    // The tree returned shares the live node; an unknown id gives an invalid tree.
    return w != nullptr ? w->getNode() : juce::ValueTree();
}

juce::Array<juce::ValueTree> Builder::getNodes (const juce::String& id) const
{
    juce::Array<juce::ValueTree> result;
    for (auto* w : wrappers)
        if (matches (*w, id))
            result.add (w->getNode());
    return result;
}

juce::ValueTree Builder::getChildNode (const juce::String& id, const juce::Identifier& type) const
{
    auto* w = findFirst (id);
    return w != nullptr ? w->getNode().getChildWithName (type) : juce::ValueTree();
}

Wrappers::Base* Builder::getWrapper (const juce::String& id) const
{
    return findFirst (id);
}

void Builder::addListener (Listener* listener)
{
    // Registering twice still means one call per build.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Builder::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

} // namespace Zo::PimLayout::Interface
