#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "toolkit/widgets/buttons/MultipleStatesButton.h"
#include "toolkit/widgets/drag/DraggableDrawable.h"
#include "toolkit/widgets/sliders/CtrlClickReset.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace Zo::Pim
{

/** Keeps one widget and one parameter of a juce::AudioProcessorValueTreeState
    in step, both ways. The user's changes set the parameter (and tell the
    host); parameter changes show in the widget without firing its change
    callbacks.

    parameterChanged may come on any thread, the audio thread included: there
    it only stores the value (atomically) and triggers an asynchronous update,
    so several changes before the message thread runs collapse into one
    showing the newest. Widgets are touched on the message thread only. An
    attachment is created after its widget and destroyed before it. */
class AttachedControlBase : public juce::AudioProcessorValueTreeState::Listener,
                            public juce::AsyncUpdater
{
public:
    AttachedControlBase (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~AttachedControlBase() override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** Resume a parked binding: both directions again, the widget brought up
        to date. Only the slider, button and drawable attachments park. */
    virtual void attach() {}
    virtual void detach() {}
    virtual juce::Value::ValueSource* getControlValueSource() { return nullptr; }
    virtual void setControlValue (float denormalisedValue) = 0;

    void handleAsyncUpdate() override;

    const juce::String& getParameterID() const noexcept { return parameterID; }

protected:
    void startListening();
    void stopListening();
    /** The widget-to-parameter direction; an equal value sends nothing. */
    void setParameterValue (float denormalisedValue);
    void sendCurrentValue();

    juce::AudioProcessorValueTreeState& state;
    juce::String parameterID;
    std::atomic<float> lastValue { 0.0f };
};

/** Items with ids 1..n in order: item k (id k + 1) is parameter value k. */
class ComboBoxAttachment : public AttachedControlBase,
                           private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::ComboBox& comboBox);
    ~ComboBoxAttachment() override;

    void setControlValue (float denormalisedValue) override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::RangedAudioParameter* parameter;
    juce::ComboBox& comboBox;
};

/** Buttons of one radio group: parameter value i switches on button i. */
class RadioGroupAttachement : public AttachedControlBase,
                              private juce::Button::Listener
{
public:
    RadioGroupAttachement (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                           const juce::Array<juce::Button*>& buttons);
    ~RadioGroupAttachement() override;

    void setControlValue (float denormalisedValue) override;

private:
    void buttonClicked (juce::Button*) override;

    juce::Array<juce::Button*> buttons;
    bool ignoreCallbacks = false;
};

/** Shows the parameter's text; an editable label's input is read through
    the parameter. Inert (and asserting) without its parameter. */
class LabelAttachement : public AttachedControlBase,
                         private juce::Label::Listener
{
public:
    LabelAttachement (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Label& label);
    ~LabelAttachement() override;

    void setControlValue (float denormalisedValue) override;

private:
    void labelTextChanged (juce::Label*) override;

    juce::RangedAudioParameter* parameter;
    juce::Label& label;
    bool listening = false;
};

/** Takes the parameter's range (not its skew); a Ctrl-click returns it to
    the parameter's default; drags are change gestures; moves with the right
    button held are not passed on. Inert (and asserting) without its
    parameter. */
class SliderAttachment : public AttachedControlBase,
                         private juce::Slider::Listener
{
public:
    SliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider);
    ~SliderAttachment() override;

    void setControlValue (float denormalisedValue) override;
    void attach() override;
    void detach() override;
    juce::Value::ValueSource* getControlValueSource() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::RangedAudioParameter* parameter;
    juce::Slider& slider;
    // For sliders without a reset gesture of their own.
    std::unique_ptr<CtrlClickReset> ctrlClickReset;
};

/** The toggle state: on is 1, off 0; values from 0.5 show as on. */
class ButtonAttachment : public AttachedControlBase,
                         private juce::Button::Listener
{
public:
    ButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& button);
    ~ButtonAttachment() override;

    void setControlValue (float denormalisedValue) override;
    void attach() override;
    void detach() override;
    juce::Value::ValueSource* getControlValueSource() override;

private:
    void buttonClicked (juce::Button*) override;

    juce::RangedAudioParameter* parameter;
    juce::Button& button;
};

/** The selected state of a MultipleStatesButton: parameter value i is the
    state whose value is i; a value no state has leaves the button alone. */
class MultipleStatesButtonAttachement : public AttachedControlBase,
                                        private juce::Value::Listener
{
public:
    MultipleStatesButtonAttachement (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                     MultipleStatesButton& button);
    ~MultipleStatesButtonAttachement() override;

    void setControlValue (float denormalisedValue) override;

private:
    void valueChanged (juce::Value&) override;

    MultipleStatesButton& button;
};

/** One axis of a DraggableDrawable; drags are change gestures. */
class DraggableAttachment : public AttachedControlBase,
                            private DraggableDrawable::Listener
{
public:
    DraggableAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                         DraggableDrawable& drawable, bool horizontal);
    ~DraggableAttachment() override;

    void setControlValue (float denormalisedValue) override;
    void attach() override;
    void detach() override;
    juce::Value::ValueSource* getControlValueSource() override;

private:
    void draggableDragStarted (DraggableDrawable*) override;
    void draggableValueChanged (DraggableDrawable*) override;
    void draggableDragEnded (DraggableDrawable*) override;

    juce::RangedAudioParameter* parameter;
    DraggableDrawable& drawable;
    bool horizontal;
};

} // namespace Zo::Pim
