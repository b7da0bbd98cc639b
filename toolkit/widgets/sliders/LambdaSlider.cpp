/*
 * Turns the slider's callbacks into calls to installed functions, each handed the slider itself.
 * Painting, hit testing and text conversion use a function in place of the base behaviour when one
 * is set, while changes of bounds, enablement and visibility run the base first and the function
 * after it. A press settles whether its drag and release reach juce::Slider, through a flag that
 * mouseDown writes and accepts() reads.
 */
#include "toolkit/widgets/sliders/LambdaSlider.h"
#include "toolkit/widgets/support/CallIfSet.h"

namespace Zo::Pim
{

LambdaSlider::LambdaSlider() = default;

LambdaSlider::LambdaSlider (const juce::String& name)
{
    setName (name);
}

LambdaSlider::~LambdaSlider()
{
    // Drawables first: a hook's captures may still refer to them.
    clearOwnedDrawables();
}

void LambdaSlider::setPaintFunction (const PaintFunction& f)
{
    paintFunction = f;
    repaint();
}

// Runs resized() at once, so a newly installed function lays the slider out without waiting for
// the next change of bounds.
void LambdaSlider::setResizedFunction (const SliderFunction& f)
{
    resizedFunction = f;
    resized();
}

void LambdaSlider::mouseDown (const juce::MouseEvent& e)
{
    if (mouseDownFunction)
        mouseDownAccepted = mouseDownFunction (this, e);
    if (accepts (e))
        juce::Slider::mouseDown (e);
}

void LambdaSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (accepts (e))
        juce::Slider::mouseDrag (e);
}

void LambdaSlider::mouseUp (const juce::MouseEvent& e)
{
    if (accepts (e))
        juce::Slider::mouseUp (e);
}

void LambdaSlider::visibilityChanged()
{
    juce::Component::visibilityChanged();
    callIfSet (visibilityChangedFunction, this);
}

bool LambdaSlider::hitTest (int x, int y)
{
    return hitTestFunction ? hitTestFunction (this, x, y) : juce::Component::hitTest (x, y);
}

void LambdaSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    callIfSet (enablementChangedFunction, this);
}

void LambdaSlider::paint (juce::Graphics& g)
{
    if (paintFunction)
        paintFunction (this, g);
    else
        juce::Slider::paint (g);
}

void LambdaSlider::resized()
{
    juce::Slider::resized();
    callIfSet (resizedFunction, this);
}

// A change of position alone also runs the resize function, so that function must cope with
// repeated calls at an unchanged size.
void LambdaSlider::moved()
{
    juce::Component::moved();
    callIfSet (resizedFunction, this);
}

void LambdaSlider::colourChanged()
{
    // Deliberately not juce::Slider's: the text box keeps its own colours.
    repaint();
}

void LambdaSlider::startedDragging() { callIfSet (startedDraggingFunction, this); }
void LambdaSlider::stoppedDragging() { callIfSet (stoppedDraggingFunction, this); }
void LambdaSlider::valueChanged() { callIfSet (valueChangedFunction, this); }

double LambdaSlider::getValueFromText (const juce::String& text)
{
    return textToValue ? (double) textToValue (text) : juce::Slider::getValueFromText (text);
}

// The function gets the value narrowed to float, so digits beyond float precision do not reach the
// text.
juce::String LambdaSlider::getTextFromValue (double value)
{
    return valueToText ? valueToText ((float) value) : juce::Slider::getTextFromValue (value);
}

} // namespace Zo::Pim
