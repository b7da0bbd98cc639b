/*
 * Implements a rotary slider that filters mouse input before juce::Slider sees it. A press sets
 * downOnKnob and clears moved, drags reach the slider only while downOnKnob holds, and the release
 * decides whether the gesture was a click that steps the value. Hovering keeps overKnob up to
 * date, which decides who gets the wheel. Where the knob lies is asked of the look and feel each
 * time. Conversions between value, text and proportion prefer installed functions over the
 * slider's own.
 */
#include "toolkit/widgets/Knob.h"
#include "toolkit/widgets/CentredLabel.h"
#include "toolkit/widgets/CentredTextEditor.h"
#include "toolkit/widgets/GenericKnobLookAndFeel.h"

namespace Zo::Pim
{

void setUpToolkitSlider (juce::Slider& slider, juce::Slider::SliderStyle style, int textBoxWidth, int textBoxHeight)
{
    // The interval of 0.0 makes the slider continuous; isContinuous() and getNumSteps() test for
    // exactly that value.
    slider.setRange (0.0, 1.0, 0.0);
    slider.setSliderStyle (style);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    slider.setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
}

Knob::Knob()
{
    setUpToolkitSlider (*this, RotaryVerticalDrag, 40, 15);
}

Knob::Knob (const juce::String& componentName)
    : Knob()
{
    setName (componentName);
}

void Knob::setChangeNotificationOnlyOnRelease (bool onlyOnRelease)
{
    // Kept here because juce::Slider offers no getter for it. The slider's setter is not virtual,
    // so a call through a juce::Slider reference bypasses this copy.
    notifyOnlyOnRelease = onlyOnRelease;
    juce::Slider::setChangeNotificationOnlyOnRelease (onlyOnRelease);
}

int Knob::getNumSteps() const
{
    if (isContinuous())
        return -1;
    // Counts both ends: 0 to 1 in steps of 0.25 gives 4 + 1 = 5. Rounding absorbs floating-point
    // error in the division.
    return juce::roundToInt ((getMaximum() - getMinimum()) / getInterval()) + 1;
}

bool Knob::isOnKnob (juce::Point<int> p)
{
    if (auto* lf = dynamic_cast<GenericKnobLookAndFeel*> (&getLookAndFeel()))
        return lf->isPointOnKnob (p, *this);
    // Without a GenericKnobLookAndFeel the whole component counts as the knob.
    return true;
}

void Knob::mouseMove (const juce::MouseEvent& e)
{
    juce::Slider::mouseMove (e);
    overKnob = isOnKnob (e.getPosition());
}

void Knob::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    overKnob = isOnKnob (e.getPosition());
}

void Knob::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    overKnob = false;
}

void Knob::mouseDown (const juce::MouseEvent& e)
{
    if (! rightClickEnabled && e.mods.isRightButtonDown())
        return;

    moved = false;
    juce::Slider::mouseDown (e);
    const auto buttons = e.mods.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers;
    // True only for the left button on its own. Presses with the right button can reach the
    // slider, yet never start a drag.
    downOnKnob = buttons == juce::ModifierKeys::leftButtonModifier && isOnKnob (e.getPosition());
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    // Once set, it stays set until the next press, so dragging away and back to the start is not
    // taken for a click. It is updated even when the drag itself is withheld.
    moved = moved || CtrlClickReset::hasTravelled (e);
    if ((rightClickEnabled || ! e.mods.isRightButtonDown()) && downOnKnob)
        juce::Slider::mouseDrag (e);
}

void Knob::mouseUp (const juce::MouseEvent& e)
{
    if (! rightClickEnabled && e.mods.isRightButtonDown())
        return;

    moved = moved || CtrlClickReset::hasTravelled (e);
    juce::Slider::mouseUp (e);
    downOnKnob = false;

    // A Ctrl-click belongs to the reset gesture, which runs after this.
    if (clickToStep && getInterval() != 0.0 && ! moved && ! e.mods.isCtrlDown())
        stepValue();
}

void Knob::stepValue()
{
    const auto value = getValue();
    const auto interval = getInterval();
    double next;
    if (stepType)
        next = value == getMaximum() ? getMinimum() : value + interval;
    else
        next = value == getMinimum() ? getMaximum() : value - interval;
    // setValue limits the result to the range, so a step past an end lands exactly on it and the
    // equality tests above wrap on the next click. With interval 0.25 stepping up, 0.75 goes to
    // 1.0 and then to 0. Listeners are told asynchronously, after the mouse handler.
    setValue (next, juce::sendNotificationAsync);
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (overKnob)
        juce::Slider::mouseWheelMove (e, wheel);
    else
        juce::Component::mouseWheelMove (e, wheel);
}

bool Knob::hitTest (int x, int y)
{
    if (auto* lf = dynamic_cast<GenericKnobLookAndFeel*> (&getLookAndFeel()))
    {
        bool self = true, children = true;
        getInterceptsMouseClicks (self, children);
        if (! self)
            return false;
        // The text box has to count as a hit, because JUCE does not look for children at points
        // their parent rejects.
        return lf->isPointOnKnob ({ x, y }, *this) || lf->isPointOnTextBox ({ x, y }, *this);
    }
    return juce::Slider::hitTest (x, y);
}

double Knob::getValueFromText (const juce::String& text)
{
    return textToValue ? (double) textToValue (text) : juce::Slider::getValueFromText (text);
}

juce::String Knob::getTextFromValue (double value)
{
    return valueToText ? valueToText ((float) value) : juce::Slider::getTextFromValue (value);
}

double Knob::proportionOfLengthToValue (double proportion)
{
    // Works as a pair with valueToProportion below: install both as inverses, as one alone leaves
    // the other direction on the slider's own mapping. Values pass through float here.
    return proportionToValue ? (double) proportionToValue ((float) proportion) : juce::Slider::proportionOfLengthToValue (proportion);
}

double Knob::valueToProportionOfLength (double value)
{
    return valueToProportion ? (double) valueToProportion ((float) value) : juce::Slider::valueToProportionOfLength (value);
}

juce::TextEditor* KnobLabel::createEditorComponent()
{
    // The label takes ownership and asks for a new editor whenever editing starts, so changed
    // limits apply from the next edit on.
    auto* editor = new CentredTextEditor();
    setUpLabelEditor (*this, *editor, maxLength, allowedCharacters);
    return editor;
}

} // namespace Zo::Pim
