/*
 * Keeps a widget in step with its element: attribute changes arrive through
 * valueTreePropertyChanged, and the stored attributes are replayed through that same path at
 * start-up, so there is one place where an attribute takes effect. Modifiers hang off child
 * elements and are created through the factory, applied to the widget and then owned here.
 * Defaults have to be written before initialiseFromNode runs, because setDefault does not tell
 * this wrapper about them and only the replay applies them.
 */
#include "toolkit/layout/WrapperBase.h"

#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PropertyComponents.h"
#include "toolkit/layout/WrapperFactory.h"

namespace Zo::PimLayout::Wrappers
{

Base::Base (juce::ValueTree element, ResourceManager* rm)
    : node (std::move (element)), resourceManager (rm)
{
    node.addListener (this);
}

Base::~Base()
{
    // The subclass part, its widget member included, is already destroyed here and getComponent is
    // pure virtual again, so nothing below may ask for the widget.
    node.removeListener (this);
    for (int i = modifiers.size(); --i >= 0;)
        modifiers.remove (i);
}

void Base::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    auto* component = getComponent();
    if (component == nullptr)
        return;

    // Custom attributes go to the widget's property set as text. The early return keeps a custom
    // attribute that happens to be called "X" or "Visible" from moving or hiding the widget.
    if (tree.hasType (Ids::CustomProperties))
    {
        component->getProperties().set (property, tree[property].toString());
        return;
    }

    if (property == Ids::Id)
        component->setComponentID (tree[property].toString());
    else if (property == Ids::X || property == Ids::Y || property == Ids::Width || property == Ids::Height)
        applyBoundsFromNode();
    else if (property == Ids::Visible)
        component->setVisible ((bool) tree[property]);
}

void Base::addToParent (juce::Component* parent, int index)
{
    auto* component = getComponent();
    // addAndMakeVisible turns visibility on, so the element's own value must be applied after it.
    // A missing "Visible" reads as false and hides the widget.
    parent->addAndMakeVisible (component, index);
    component->setVisible ((bool) node[Ids::Visible]);
}

void Base::removeFromParent (juce::Component* parent)
{
    parent->removeChildComponent (getComponent());
}

void Base::initialiseFromNode()
{
    // The calls are virtual and need a live widget, which is why this runs from the subclass's
    // constructor and not from the base's.
    for (int i = 0; i < node.getNumProperties(); ++i)
        valueTreePropertyChanged (node, node.getPropertyName (i));

    for (int c = 0; c < node.getNumChildren(); ++c)
    {
        auto child = node.getChild (c);
        valueTreeChildAdded (node, child);
        for (int i = 0; i < child.getNumProperties(); ++i)
            valueTreePropertyChanged (child, child.getPropertyName (i));
    }
}

void Base::setDefault (const juce::Identifier& property, const juce::var& value)
{
    if (! node.hasProperty (property))
        node.setPropertyExcludingListener (this, property, value, nullptr);
}

juce::ValueTree Base::addModifier (const juce::Identifier& type)
{
    auto element = node.getChildWithName (type);
    const bool isNew = ! element.isValid();
    if (isNew)
        element = juce::ValueTree (type);

    // A modifier constructor may write defaults into the element. A new element is still detached
    // at this point, so the tree's listeners get one child-added call with those values already in
    // place.
    auto modifier = createModifier (element, resourceManager);
    if (modifier == nullptr)
        return element;

    modifier->apply (getComponent());
    modifiers.add (modifier.release());
    if (isNew)
        node.appendChild (element, nullptr);
    return element;
}

void Base::removeModifier (const juce::ValueTree& modifierElement)
{
    for (int i = 0; i < modifiers.size(); ++i)
    {
        // The comparison is by identity of the underlying node, so another element with equal
        // contents does not match.
        if (modifiers.getUnchecked (i)->getNode() == modifierElement)
        {
            modifiers.remove (i);
            node.removeChild (modifierElement, nullptr);
            return;
        }
    }
}

void Base::applyPaintIndex (int index, juce::ValueTree& paintModifierNode, const std::function<void()>& clearPainting)
{
    if (index != 0)
    {
        // With two names, index 2 picks names[1], while 3 or -1 gives an invalid identifier.
        const auto names = getPaintFunctionNames (node);
        const auto type = juce::isPositiveAndNotGreaterThan (index, names.size()) && index > 0 ? names[index - 1]
                                                                                               : juce::Identifier();
        // An index past the list names no painter: the remembered node is
        // then one that belongs to no modifier and is attached nowhere, so a
        // later 0 only clears the painting.
        paintModifierNode = type.isValid() ? addModifier (type) : juce::ValueTree (Ids::PaintFunction);
        return;
    }
    if (paintModifierNode.isValid())
    {
        removeModifier (paintModifierNode);
        // A painter's function may capture the modifier just deleted, so it has to be dropped
        // before the next paint.
        clearPainting();
    }
}

void Base::setUseOpenGL (bool shouldUseOpenGL)
{
    // Set before the hook, so that an override reading isUsingOpenGL sees the new state.
    useOpenGL = shouldUseOpenGL;
    useOpenGLChanged();
}

void Base::setBoundsToNode (juce::Rectangle<int> bounds, juce::UndoManager* undoManager)
{
    // Each value that changes moves the widget at once. Going from (0, 0, 10, 10) to (5, 6, 20,
    // 30) passes through (5, 0, 10, 10), (5, 6, 10, 10) and (5, 6, 20, 10).
    node.setProperty (Ids::X, bounds.getX(), undoManager);
    node.setProperty (Ids::Y, bounds.getY(), undoManager);
    node.setProperty (Ids::Width, bounds.getWidth(), undoManager);
    node.setProperty (Ids::Height, bounds.getHeight(), undoManager);
}

juce::Rectangle<int> Base::getBoundsFromNode() const
{
    return { (int) node[Ids::X], (int) node[Ids::Y], (int) node[Ids::Width], (int) node[Ids::Height] };
}

void Base::applyBoundsFromNode()
{
    if (auto* component = getComponent())
        component->setBounds (getBoundsFromNode());
}

PropertyComponents::Base* Base::createDefaultPropertyComponent (juce::ValueTree element, const juce::Identifier& property)
{
    if (property == Ids::Visible)
        return new PropertyComponents::Checkbox (std::move (element), property, {});
    return new PropertyComponents::String (std::move (element), property, {});
}

} // namespace Zo::PimLayout::Wrappers
