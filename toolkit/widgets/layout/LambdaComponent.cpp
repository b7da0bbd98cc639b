/*
 * Forwards the component's callbacks to the installed functions, passing the component itself as
 * the first argument. Wheel, modifier, key and hit-test callbacks choose between the hook and the
 * base class, so an installed hook replaces the base behaviour entirely. The paint and layout
 * setters also act at once, so a hook installed on a component already on screen takes effect
 * without waiting for another event.
 */
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/support/CallIfSet.h"

namespace Zo::Pim
{

LambdaComponent::~LambdaComponent()
{
    // Drawables first: a hook's captures may still refer to them.
    clearOwnedDrawables();
}

void LambdaComponent::setPaintFunction (const GraphicsFunction& f)
{
    paintFunction = f;
    repaint();
}

void LambdaComponent::setPaintOverChildrenFunction (const GraphicsFunction& f)
{
    paintOverChildrenFunction = f;
    repaint();
}

// Runs the new hook straight away with the current bounds, which may still be empty if the
// component has not been sized.
void LambdaComponent::setResizedFunction (const ComponentFunction& f)
{
    resizedFunction = f;
    resized();
}

void LambdaComponent::mouseMove (const juce::MouseEvent& e) { callIfSet (mouseMoveFunction, this, e); }
void LambdaComponent::mouseEnter (const juce::MouseEvent& e) { callIfSet (mouseEnterFunction, this, e); }
void LambdaComponent::mouseExit (const juce::MouseEvent& e) { callIfSet (mouseExitFunction, this, e); }
void LambdaComponent::mouseDown (const juce::MouseEvent& e) { callIfSet (mouseDownFunction, this, e); }
void LambdaComponent::mouseDrag (const juce::MouseEvent& e) { callIfSet (mouseDragFunction, this, e); }
void LambdaComponent::mouseUp (const juce::MouseEvent& e) { callIfSet (mouseUpFunction, this, e); }
void LambdaComponent::mouseDoubleClick (const juce::MouseEvent& e) { callIfSet (mouseDoubleClickFunction, this, e); }
void LambdaComponent::visibilityChanged() { callIfSet (visibilityChangedFunction, this); }
void LambdaComponent::enablementChanged() { callIfSet (enablementChangedFunction, this); }
void LambdaComponent::paint (juce::Graphics& g) { callIfSet (paintFunction, this, g); }
void LambdaComponent::paintOverChildren (juce::Graphics& g) { callIfSet (paintOverChildrenFunction, this, g); }
void LambdaComponent::resized() { callIfSet (resizedFunction, this); }

// The base class hands the wheel to the parent, which lets an enclosing viewport scroll; a hook
// that wants this as well has to call the base method itself.
void LambdaComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (mouseWheelFunction)
        mouseWheelFunction (this, e, wheel);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

bool LambdaComponent::hitTest (int x, int y)
{
    return hitTestFunction ? hitTestFunction (this, x, y) : juce::Component::hitTest (x, y);
}

// The result tells juce whether the key was used; false lets it travel on to the parent.
bool LambdaComponent::keyPressed (const juce::KeyPress& key)
{
    return keyPressedFunction ? keyPressedFunction (this, key) : juce::Component::keyPressed (key);
}

bool LambdaComponent::keyStateChanged (bool isKeyDown)
{
    return keyStateChangedFunction ? keyStateChangedFunction (this, isKeyDown) : juce::Component::keyStateChanged (isKeyDown);
}

void LambdaComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    if (modifierKeysFunction)
        modifierKeysFunction (this, modifiers);
    else
        juce::Component::modifierKeysChanged (modifiers);
}

} // namespace Zo::Pim
