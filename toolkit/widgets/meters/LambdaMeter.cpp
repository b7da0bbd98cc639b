/*
 * Holds two values and forwards paint, layout and change events to installed functions. Both value
 * setters end in notifyValueChanged, which hands over to the value-changed function or repaints by
 * itself. The mappings are only stored for others to fetch and start out empty, so one must be set
 * before it is called.
 */
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/support/CallIfSet.h"

namespace Zo::Pim
{

LambdaMeter::LambdaMeter (const juce::String& name)
    : juce::Component (name)
{
}

LambdaMeter::~LambdaMeter()
{
    clearOwnedDrawables();
}

void LambdaMeter::setValue (float newValue)
{
    // Stored before the notification, so a callback that reads getValue sees the new number.
    const auto old = std::exchange (value, newValue);
    notifyValueChanged (old, newValue);
}

void LambdaMeter::setSecondValue (float newValue)
{
    const auto old = std::exchange (secondValue, newValue);
    notifyValueChanged (old, newValue);
}

void LambdaMeter::notifyValueChanged (float oldValue, float newValue)
{
    if (valueChangedFunction)
        valueChangedFunction (this, oldValue, newValue);
    else if (oldValue != newValue) // a meter fed every tick with silence paints nothing
        repaint();
}

void LambdaMeter::setPaintFunction (const PaintFunction& f)
{
    paintFunction = f;
    repaint();
}

void LambdaMeter::setResizedFunction (const MeterFunction& f)
{
    resizedFunction = f;
    // Runs the new function now, so the layout does not wait for the next size change.
    resized();
}

void LambdaMeter::setValueChangedFunction (const ValueChangedFunction& f)
{
    valueChangedFunction = f;
    repaint();
}

void LambdaMeter::setValueMapping (juce::NormalisableRange<float> range)
{
    // The range is captured by copy. With 0 to 10, steps of 1 and no skew, 3.4 snaps to 3 and maps
    // to 0.3.
    valueToProportion = [range] (float v) { return range.convertTo0to1 (range.snapToLegalValue (v)); };
    proportionToValue = [range] (float p) { return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p)); };
    repaint();
}

void LambdaMeter::setValueMapping (MeterScale scale)
{
    valueToProportion = [scale] (float v) { return (float) scale.valueToProportion (scale.clampToRange ((double) v)); };
    proportionToValue = [scale] (float p) { return (float) scale.proportionToValue (juce::jlimit (0.0, 1.0, (double) p)); };
    repaint();
}

void LambdaMeter::setValueToProportionFunction (const Mapping& f)
{
    valueToProportion = f;
    repaint();
}

void LambdaMeter::setProportionToValueFunction (const Mapping& f)
{
    proportionToValue = f;
    repaint();
}

void LambdaMeter::paint (juce::Graphics& g)
{
    callIfSet (paintFunction, this, g);
}

void LambdaMeter::resized()
{
    callIfSet (resizedFunction, this);
}

void LambdaMeter::colourChanged()
{
    repaint();
}

} // namespace Zo::Pim
