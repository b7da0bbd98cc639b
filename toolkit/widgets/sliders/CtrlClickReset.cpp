/*
 * Tracks one gesture from press to release: the press sets or clears `moved`, drags and the
 * release can only raise it, and the release writes the reset value once its checks pass.
 */
#include "toolkit/widgets/sliders/CtrlClickReset.h"

namespace Zo::Pim
{

CtrlClickReset::CtrlClickReset (juce::Slider& s, double value)
    : slider (&s), resetValue (value)
{
    s.addMouseListener (this, false);
}

CtrlClickReset::~CtrlClickReset()
{
    if (slider != nullptr)
        slider->removeMouseListener (this);
}

void CtrlClickReset::mouseDown (const juce::MouseEvent& e)
{
    // A refused press counts as moved: its release is no reset click.
    moved = pressFilter && ! pressFilter (e);
}

void CtrlClickReset::mouseDrag (const juce::MouseEvent& e)
{
    moved = moved || hasTravelled (e);
}

void CtrlClickReset::mouseUp (const juce::MouseEvent& e)
{
    moved = moved || hasTravelled (e);
    if (! enabled || slider == nullptr || moved || e.eventComponent != slider.getComponent())
        return;
    if (! e.mods.isCtrlDown() || ! e.mods.isLeftButtonDown() || ! slider->isEnabled())
        return;
    if (slider->getSliderStyle() == juce::Slider::IncDecButtons)
        return;

    const auto range = slider->getRange();
    // setValue() would clamp instead of refusing: a reset value of 0 on a slider of 1 to 10 would
    // land on 1.
    if (resetValue < range.getStart() || resetValue > range.getEnd())
        return;
    slider->setValue (resetValue, juce::sendNotificationSync);
}

} // namespace Zo::Pim
