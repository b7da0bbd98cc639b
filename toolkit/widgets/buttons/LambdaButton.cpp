/*
 * Passes juce::Button's virtual callbacks on to installed functions, handing each the button
 * itself. For visibility, enablement and bounds changes the base class handler runs first, so a
 * function sees the button after JUCE's own handling.
 */
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/support/CallIfSet.h"

namespace Zo::Pim
{

LambdaButton::LambdaButton (const juce::String& name)
    : juce::Button (name)
{
}

LambdaButton::~LambdaButton()
{
    clearOwnedDrawables();
}

void LambdaButton::setPaintFunction (const PaintFunction& f)
{
    paintFunction = f;
    repaint();
}

void LambdaButton::setResizedFunction (const ButtonFunction& f)
{
    resizedFunction = f;
    // Runs the new function at once, so a layout installed after the bounds were set still takes
    // effect.
    resized();
}

void LambdaButton::mouseDown (const juce::MouseEvent& e)
{
    if (! ignores (e))
        juce::Button::mouseDown (e);
}

void LambdaButton::mouseUp (const juce::MouseEvent& e)
{
    if (! ignores (e))
        juce::Button::mouseUp (e);
}

void LambdaButton::visibilityChanged()
{
    juce::Button::visibilityChanged();
    callIfSet (visibilityChangedFunction, this);
}

bool LambdaButton::hitTest (int x, int y)
{
    // An installed function replaces the component's own test entirely; the two are not combined.
    return hitTestFunction ? hitTestFunction (this, x, y) : juce::Component::hitTest (x, y);
}

void LambdaButton::enablementChanged()
{
    juce::Button::enablementChanged();
    callIfSet (enablementChangedFunction, this);
}

void LambdaButton::resized()
{
    juce::Component::resized();
    callIfSet (resizedFunction, this);
}

void LambdaButton::moved()
{
    juce::Component::moved();
    // A move runs the resized function too, so that function must cope with an unchanged size.
    callIfSet (resizedFunction, this);
}

void LambdaButton::colourChanged()
{
    repaint();
}

void LambdaButton::clicked()
{
    callIfSet (clickFunction, this);
}

void LambdaButton::paintButton (juce::Graphics& g, bool, bool)
{
    callIfSet (paintFunction, this, g);
}

void LambdaButton::buttonStateChanged()
{
    callIfSet (stateChangedFunction, this);
}

} // namespace Zo::Pim
