/*
 * Connects a button and a plain component, both drawn by a selectable paint function, to the
 * attributes of a layout node. The constructors fill in defaults before initialiseFromNode, and
 * valueTreePropertyChanged then passes on one attribute at a time. A PaintFunction index goes to
 * the base class's applyPaintIndex along with a callback that clears the widget's painter.
 */
#include "toolkit/layout/PimWrappers.h"

#include "toolkit/layout/LayoutIds.h"

namespace Zo::PimLayout::Wrappers::Pim
{

LambdaButton::LambdaButton (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::ClickingToggleState, true);
    setDefault (Ids::Toggled, false);
    setDefault (Ids::EnableRightClick, false);
    setDefault (Ids::ConnectedOnLeft, false);
    setDefault (Ids::ConnectedOnTop, false);
    setDefault (Ids::ConnectedOnRight, false);
    setDefault (Ids::ConnectedOnBottom, false);
    setDefault (Ids::RadioGroupId, 0);
    setDefault (Ids::RadioGroupValue, 0);
    setDefault (Ids::PaintFunction, 0);
    initialiseFromNode();
}

LambdaButton::~LambdaButton() = default;

void LambdaButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    // Changes in child trees are reported here too; past this point the attribute belongs to the
    // button's own node.
    if (tree != node)
        return;
    const auto& v = node[property];
    // Toggled and RadioGroupId are set without notification, so loading or editing the layout does
    // not look like a click. The button takes its connected edges as one mask, so a change of any
    // of the four flags rebuilds it from all of them: left and top set gives ConnectedOnLeft |
    // ConnectedOnTop. RadioGroupValue is stored in the component's property set under Ids::Value.
    if (property == Ids::ClickingToggleState)
        button.setClickingTogglesState ((bool) v);
    else if (property == Ids::Toggled)
        button.setToggleState ((bool) v, juce::dontSendNotification);
    else if (property == Ids::EnableRightClick)
        button.setRightClickEnabled ((bool) v);
    else if (property == Ids::ConnectedOnLeft || property == Ids::ConnectedOnTop
             || property == Ids::ConnectedOnRight || property == Ids::ConnectedOnBottom)
        button.setConnectedEdges (((bool) node[Ids::ConnectedOnLeft] ? juce::Button::ConnectedOnLeft : 0)
                                  | ((bool) node[Ids::ConnectedOnRight] ? juce::Button::ConnectedOnRight : 0)
                                  | ((bool) node[Ids::ConnectedOnTop] ? juce::Button::ConnectedOnTop : 0)
                                  | ((bool) node[Ids::ConnectedOnBottom] ? juce::Button::ConnectedOnBottom : 0));
    else if (property == Ids::RadioGroupId)
        button.setRadioGroupId ((int) v, juce::dontSendNotification);
    else if (property == Ids::RadioGroupValue)
        button.getProperties().set (Ids::Value, (int) v);
    else if (property == Ids::PaintFunction)
        applyPaintIndex ((int) v, paintModifierNode, [this] { button.setPaintFunction ({}); });
}

LambdaComponent::LambdaComponent (juce::ValueTree element, ResourceManager* rm) : Base (std::move (element), rm)
{
    setDefault (Ids::PaintFunction, 0);
    initialiseFromNode();
}

LambdaComponent::~LambdaComponent() = default;

void LambdaComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    Base::valueTreePropertyChanged (tree, property);
    // The index is read from the node itself, so the same-named attribute of a child tree must not
    // get through.
    if (tree == node && property == Ids::PaintFunction)
        applyPaintIndex ((int) node[property], paintModifierNode, [this] { component.setPaintFunction ({}); });
}

} // namespace Zo::PimLayout::Wrappers::Pim
