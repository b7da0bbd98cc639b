/*
 * Binds widgets to parameters in both directions. A parameter change enters through
 * parameterChanged and reaches the widget through the subclass's setControlValue, at once on the
 * message thread and otherwise by way of handleAsyncUpdate; a user's change arrives in the
 * subclass's widget callback and, labels apart, leaves through setParameterValue. Subclass
 * constructors push the current value themselves, since setControlValue is pure virtual in the
 * base, and subclass destructors call stopListening because the base destructor does not. Equality
 * checks, silent widget updates and the radio group's ignore flag keep a change from circling
 * back.
 */
#include "toolkit/widgets/attachments/ControlAttachments.h"

#include "toolkit/widgets/sliders/Knob.h"
#include "toolkit/widgets/sliders/Slider.h"

namespace Zo::Pim
{

namespace
{
    bool rightButtonHeld()
    {
        return juce::ModifierKeys::currentModifiers.isRightButtonDown();
    }
} // namespace

AttachedControlBase::AttachedControlBase (juce::AudioProcessorValueTreeState& s, const juce::String& id)
    : state (s), parameterID (id)
{
    state.addParameterListener (parameterID, this);
}

AttachedControlBase::~AttachedControlBase()
{
    // The subclasses here have called stopListening by now; an update queued before that must
    // still be cancelled, or it would call setControlValue on a destroyed object.
    cancelPendingUpdate();
}

void AttachedControlBase::startListening()
{
    state.addParameterListener (parameterID, this);
}

void AttachedControlBase::stopListening()
{
    state.removeParameterListener (parameterID, this);
}

void AttachedControlBase::setParameterValue (float denormalisedValue)
{
    auto* parameter = state.getParameter (parameterID);
    if (parameter == nullptr)
        return;
    const float normalised = parameter->convertTo0to1 (denormalisedValue);
    // The comparison is made in normalised units: on a linear 0 to 10 range, 5 becomes 0.5 and is
    // sent only if the parameter is not already at 0.5. This stops a value that a widget has just
    // been given from going back to the host.
    if (normalised != parameter->getValue())
        parameter->setValueNotifyingHost (normalised);
}

void AttachedControlBase::sendCurrentValue()
{
    // Goes through parameterChanged, not straight to the widget, so a call off the message thread
    // is deferred like any other change. An unknown ID yields null and leaves the widget as it is.
    if (auto* value = state.getRawParameterValue (parameterID))
        parameterChanged (parameterID, value->load());
}

void AttachedControlBase::parameterChanged (const juce::String&, float newValue)
{
    // Stored before the thread check so that handleAsyncUpdate finds it once triggered. If 0.2 and
    // then 0.7 arrive from the audio thread before the message thread runs, the widget goes
    // straight to 0.7.
    lastValue.store (newValue);
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // An update still queued from another thread would only set the widget a second time.
        cancelPendingUpdate();
        setControlValue (newValue);
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void AttachedControlBase::handleAsyncUpdate()
{
    setControlValue (lastValue.load());
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment (juce::AudioProcessorValueTreeState& s, const juce::String& id, juce::ComboBox& c)
    : AttachedControlBase (s, id), parameter (s.getParameter (id)), comboBox (c)
{
    sendCurrentValue();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
    stopListening();
}

void ComboBoxAttachment::setControlValue (float v)
{
    // Selection is set by index but read back by id: value 2 selects index 2, whose id is 3, and
    // comboBoxChanged returns 3 - 1 = 2. Rounding takes 1.9999 to item 2, where truncation would
    // pick item 1.
    comboBox.setSelectedItemIndex (juce::roundToInt (v), juce::dontSendNotification);
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    setParameterValue (static_cast<float> (comboBox.getSelectedId() - 1));
}

//==============================================================================
RadioGroupAttachement::RadioGroupAttachement (juce::AudioProcessorValueTreeState& s, const juce::String& id,
                                              const juce::Array<juce::Button*>& b)
    : AttachedControlBase (s, id), buttons (b)
{
    sendCurrentValue();
    // Null entries are skipped but keep their place, so a later button's index still equals its
    // parameter value.
    for (auto* button : buttons)
        if (button != nullptr)
            button->addListener (this);
}

RadioGroupAttachement::~RadioGroupAttachement()
{
    for (auto* button : buttons)
        if (button != nullptr)
            button->removeListener (this);
    stopListening();
}

void RadioGroupAttachement::setControlValue (float v)
{
    const bool wasIgnoring = ignoreCallbacks;
    // The toggle below is sent with notification, so other listeners of the button hear it; this
    // flag keeps the resulting buttonClicked from writing to the parameter. The previous flag
    // value is restored afterwards, so a nested call does not lift the outer call's block early.
    ignoreCallbacks = true;
    const int index = static_cast<int> (v); // toward zero: -0.5 is button 0
    if (juce::isPositiveAndBelow (index, buttons.size()) && buttons[index] != nullptr)
        buttons[index]->setToggleState (true, juce::sendNotificationSync);
    ignoreCallbacks = wasIgnoring;
}

void RadioGroupAttachement::buttonClicked (juce::Button* button)
{
    if (ignoreCallbacks)
        return;
    const int index = buttons.indexOf (button);
    if (index >= 0)
        setParameterValue (static_cast<float> (index));
}

//==============================================================================
LabelAttachement::LabelAttachement (juce::AudioProcessorValueTreeState& s, const juce::String& id, juce::Label& l)
    : AttachedControlBase (s, id), parameter (s.getParameter (id)), label (l)
{
    // Every step below reads or writes through the parameter.
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;
    sendCurrentValue();
    // Editability is looked at once, here: a label made editable later is not listened to. The
    // flag tells the destructor whether there is a listener to remove.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        label.addListener (this);
        listening = true;
    }
}

LabelAttachement::~LabelAttachement()
{
    if (listening)
        label.removeListener (this);
    stopListening();
}

void LabelAttachement::setControlValue (float)
{
    // The argument is ignored because the text is made from the parameter's own normalised value,
    // cut to at most 128 characters.
    if (parameter != nullptr)
        label.setText (parameter->getText (parameter->getValue(), 128), juce::dontSendNotification);
}

void LabelAttachement::labelTextChanged (juce::Label* changed)
{
    if (changed != &label || parameter == nullptr)
        return;
    const float normalised = parameter->getValueForText (label.getText());
    parameter->setValueNotifyingHost (normalised);
    // Replaces what the user typed with the parameter's own formatting. This cannot be left to
    // parameterChanged, which may not come when the text maps to the value the parameter already
    // has.
    label.setText (parameter->getText (normalised, 128), juce::dontSendNotification);
}

//==============================================================================
SliderAttachment::SliderAttachment (juce::AudioProcessorValueTreeState& s, const juce::String& id, juce::Slider& sl)
    : AttachedControlBase (s, id), parameter (s.getParameter (id)), slider (sl)
{
    // The range and the default come from the parameter.
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        return;
    const auto range = parameter->getNormalisableRange();
    // The range must be set before sendCurrentValue, because a slider limits values to its range:
    // with JUCE's default of 0 to 10, a parameter value of 20 would show as 10.
    slider.setRange (range.start, range.end, range.interval);

    // The toolkit's sliders and knobs carry the Ctrl-click gesture already:
    // a second one would race it to a different value.
    const double defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
    if (auto* own = dynamic_cast<Slider*> (&slider))
        own->getCtrlClickReset().setResetValue (defaultValue);
    else if (auto* knob = dynamic_cast<Knob*> (&slider))
        knob->getCtrlClickReset().setResetValue (defaultValue);
    else
        ctrlClickReset = std::make_unique<CtrlClickReset> (slider, defaultValue);

    sendCurrentValue();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
    stopListening();
}

void SliderAttachment::setControlValue (float v)
{
    slider.setValue (v, juce::dontSendNotification);
}

void SliderAttachment::attach()
{
    if (parameter == nullptr)
        return;
    startListening();
    slider.addListener (this);
    // Sent last, to catch up on parameter changes that went unheard while detached.
    sendCurrentValue();
}

void SliderAttachment::detach()
{
    slider.removeListener (this);
    stopListening();
}

juce::Value::ValueSource* SliderAttachment::getControlValueSource()
{
    // The pointer is borrowed: the slider's Value holds the reference that keeps the source alive.
    return &slider.getValueObject().getValueSource();
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! rightButtonHeld())
        setParameterValue (static_cast<float> (slider.getValue()));
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    // Begin and end bracket the value changes of one drag, so the host can treat them as a single
    // gesture; each begin needs its matching end.
    if (parameter != nullptr)
        parameter->beginChangeGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::AudioProcessorValueTreeState& s, const juce::String& id, juce::Button& b)
    : AttachedControlBase (s, id), parameter (s.getParameter (id)), button (b)
{
    sendCurrentValue();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
    stopListening();
}

void ButtonAttachment::setControlValue (float v)
{
    button.setToggleState (v >= 0.5f, juce::dontSendNotification);
}

void ButtonAttachment::attach()
{
    startListening();
    button.addListener (this);
    sendCurrentValue();
}

void ButtonAttachment::detach()
{
    button.removeListener (this);
    stopListening();
}

juce::Value::ValueSource* ButtonAttachment::getControlValueSource()
{
    return &button.getToggleStateValue().getValueSource();
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    // Reads the state the click left behind, so a click that did not toggle the button repeats the
    // old value, which setParameterValue drops if the parameter already has it.
    setParameterValue (button.getToggleState() ? 1.0f : 0.0f);
}

//==============================================================================
MultipleStatesButtonAttachement::MultipleStatesButtonAttachement (juce::AudioProcessorValueTreeState& s,
                                                                  const juce::String& id, MultipleStatesButton& b)
    : AttachedControlBase (s, id), button (b)
{
    button.getValueObject().addListener (this);
    sendCurrentValue();
}

MultipleStatesButtonAttachement::~MultipleStatesButtonAttachement()
{
    button.getValueObject().removeListener (this);
    stopListening();
}

void MultipleStatesButtonAttachement::setControlValue (float v)
{
    // setState shows the state's pictures at once on the message thread; the
    // value it stores comes back through valueChanged as the parameter's own
    // value, which sends nothing.
    button.setState (static_cast<int> (v));
}

void MultipleStatesButtonAttachement::valueChanged (juce::Value&)
{
    // A button without states has no selection to report, so its value is kept away from the
    // parameter.
    if (button.getNumStates() > 0)
        setParameterValue (static_cast<float> (static_cast<int> (button.getValueObject().getValue())));
}

//==============================================================================
DraggableAttachment::DraggableAttachment (juce::AudioProcessorValueTreeState& s, const juce::String& id,
                                          DraggableDrawable& d, bool h)
    : AttachedControlBase (s, id), parameter (s.getParameter (id)), drawable (d), horizontal (h)
{
    sendCurrentValue();
    drawable.addListener (this);
}

DraggableAttachment::~DraggableAttachment()
{
    drawable.removeListener (this);
    stopListening();
}

void DraggableAttachment::setControlValue (float v)
{
    // Only the bound axis is moved; the other keeps its position.
    if (horizontal)
        drawable.setXValue (v, juce::dontSendNotification);
    else
        drawable.setYValue (v, juce::dontSendNotification);
}

void DraggableAttachment::attach()
{
    startListening();
    drawable.addListener (this);
    sendCurrentValue();
}

void DraggableAttachment::detach()
{
    drawable.removeListener (this);
    stopListening();
}

juce::Value::ValueSource* DraggableAttachment::getControlValueSource()
{
    return &(horizontal ? drawable.getXValueObject() : drawable.getYValueObject()).getValueSource();
}

void DraggableAttachment::draggableDragStarted (DraggableDrawable*)
{
    if (parameter != nullptr)
        parameter->beginChangeGesture();
}

void DraggableAttachment::draggableValueChanged (DraggableDrawable*)
{
    // The callback does not say which axis moved. When only the other one did, this axis still
    // holds the parameter's value and setParameterValue sends nothing.
    if (! rightButtonHeld())
        setParameterValue (horizontal ? drawable.getXValue() : drawable.getYValue());
}

void DraggableAttachment::draggableDragEnded (DraggableDrawable*)
{
    if (parameter != nullptr)
        parameter->endChangeGesture();
}

} // namespace Zo::Pim
