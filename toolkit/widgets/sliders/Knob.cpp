/*
 * Narrows a slider's mouse handling to the areas its look-and-feel reports. The press decides
 * `downOnKnob`, which lets drags through until the release clears it, and a release may step the
 * value depending on `moved`. Moving and entering keep `overKnob` current, which routes the wheel.
 */
#include "toolkit/widgets/sliders/Knob.h"
#include "toolkit/widgets/labels/CentredLabel.h"
#include "toolkit/widgets/labels/CentredTextEditor.h"
#include "toolkit/widgets/sliders/GenericKnobLookAndFeel.h"

namespace Zo::Pim
{

Knob::Knob()
    : SliderBase (RotaryVerticalDrag, 40, 15)
{
}

Knob::Knob (const juce::String& componentName)
    : Knob()
{
    setName (componentName);
}

int Knob::getNumSteps() const
{
    if (isContinuous())
        return -1;
    // Both ends count: 0 to 10 in steps of 2.5 gives 4 + 1 = 5. Rounding absorbs the small error
    // of intervals such as 0.1.
    return juce::roundToInt ((getMaximum() - getMinimum()) / getInterval()) + 1;
}

bool Knob::isOnKnob (juce::Point<int> p)
{
    if (auto* lf = dynamic_cast<GenericKnobLookAndFeel*> (&getLookAndFeel()))
        return lf->isPointOnKnob (p, *this);
    // Any other look-and-feel has no knob area to ask, so the whole component counts.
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
    // The whole button mask is compared, so a left press with another button held starts no drag.
    const auto buttons = e.mods.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers;
    downOnKnob = buttons == juce::ModifierKeys::leftButtonModifier && isOnKnob (e.getPosition());
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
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
    if (clickSteps (e, moved))
        stepValue();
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
        // This override bypasses the base test that honours setInterceptsMouseClicks(), so the
        // flag is read by hand.
        getInterceptsMouseClicks (self, children);
        if (! self)
            return false;
        return lf->isPointOnKnob ({ x, y }, *this) || lf->isPointOnTextBox ({ x, y }, *this);
    }
    return juce::Slider::hitTest (x, y);
}

// The label owns the returned editor. The limits are read for each new editor, so changes apply
// from the next edit.
juce::TextEditor* KnobLabel::createEditorComponent()
{
    auto* editor = new CentredTextEditor();
    setUpLabelEditor (*this, *editor, maxLength, allowedCharacters);
    return editor;
}

} // namespace Zo::Pim
