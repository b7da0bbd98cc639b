/*
 * Conversions prefer an installed function and fall back to juce::Slider when none is set.
 * Stepping is split in two: clickSteps() decides whether a click counts as a step, and stepValue()
 * moves the value by one interval or wraps it.
 */
#include "toolkit/widgets/sliders/SliderBase.h"

namespace Zo::Pim
{

// Velocity dragging swaps on Shift only: JUCE's default would also swap on
// Ctrl, which belongs to the reset gesture.
SliderBase::SliderBase (SliderStyle style, int textBoxWidth, int textBoxHeight)
{
    setRange (0.0, 1.0, 0.0);
    setSliderStyle (style);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
}

void SliderBase::setChangeNotificationOnlyOnRelease (bool onlyOnRelease)
{
    notifyOnlyOnRelease = onlyOnRelease;
    juce::Slider::setChangeNotificationOnlyOnRelease (onlyOnRelease);
}

bool SliderBase::clickSteps (const juce::MouseEvent& e, bool moved) const
{
    // An interval of 0 means a continuous range, which has no step to take.
    return clickToStep && getInterval() != 0.0 && ! moved && ! e.mods.isCtrlDown();
}

void SliderBase::stepValue()
{
    // In a range of 0 to 3 with interval 1, stepping up goes from 2 to 3 and from 3 back to 0.
    const auto value = getValue();
    const auto interval = getInterval();
    double next;
    if (stepType)
        next = value == getMaximum() ? getMinimum() : value + interval;
    else
        next = value == getMinimum() ? getMaximum() : value - interval;
    // setValue() limits an overshoot: in 0 to 1 with interval 0.4, 0.8 steps to 1.2, which becomes
    // 1, so the next step wraps.
    setValue (next, juce::sendNotificationAsync);
}

double SliderBase::getValueFromText (const juce::String& text)
{
    return textToValue ? (double) textToValue (text) : juce::Slider::getValueFromText (text);
}

juce::String SliderBase::getTextFromValue (double value)
{
    return valueToText ? valueToText ((float) value) : juce::Slider::getTextFromValue (value);
}

double SliderBase::proportionOfLengthToValue (double proportion)
{
    return proportionToValue ? (double) proportionToValue ((float) proportion) : juce::Slider::proportionOfLengthToValue (proportion);
}

double SliderBase::valueToProportionOfLength (double value)
{
    return valueToProportion ? (double) valueToProportion ((float) value) : juce::Slider::valueToProportionOfLength (value);
}

} // namespace Zo::Pim
