/*
 * Ties the device, channel, buffer size and rate widgets to properties of the root node and keeps
 * their lists in step with the engine. The constructor fills the lists, binds the widgets, starts
 * the meter and then registers for engine callbacks and for presses on the two device lists.
 * audioSetupChanged and such a press both lead to refreshDeviceLists, which refills each list and
 * has the controller refresh it. The destructor undoes the registrations and stops the timer.
 */
#include "analysis/app/steps/AudioSetupComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/engine/DeviceSettings.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <cmath>

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;

namespace
{
    // Item ids start at 1 because a JUCE combo box keeps id 0 for no selection: the name at index
    // 0 gets id 1.
    void fill (juce::ComboBox& combo, const juce::StringArray& names)
    {
        combo.clear (juce::dontSendNotification);
        for (int i = 0; i < names.size(); ++i)
            combo.addItem (names[i], i + 1);
    }
} // namespace

AudioSetupComponent::AudioSetupComponent (AnalysisContext& c) : Qel3WizardStepComponent (c, findWizardStep ("AudioSetup"))
{
    meterTimer.setInterval (33);

    // Filled before the bindings below, since bindDeviceCombo picks its placeholder by the number
    // of items already there.
    refreshDeviceLists();
    updateNextButton();

    bindChannelCombo ("OutputLeft", Keys::OutputLeft, "Select an output channel");
    bindChannelCombo ("OutputRight", Keys::OutputRight, "Select an output channel");
    bindChannelCombo ("MicrophoneChannel", Keys::MicChannel, "Select an input channel");
    bindDeviceCombo ("OutputDevice", Keys::OutputDevice, false, "Select an output device");
    bindDeviceCombo ("InputDevice", Keys::InputDevice, true, "Select an input device");

    // The label has nothing to write back, so the second function returns the stored value as it
    // is.
    if (auto* rate = findWidget<juce::Label> ("SampleRate"))
        getWidgetController().bindLabelWith (
            rate, Keys::SampleRate,
            [] (juce::Label* l, const juce::var& v) { l->setText (juce::String ((int) static_cast<double> (v)) + " Hz", juce::dontSendNotification); },
            [] (juce::Label*, const juce::var& v) { return v; });

    if (auto* sizes = findWidget<juce::ComboBox> ("Buffersize"))
    {
        sizes->setTextWhenNothingSelected ("Select a buffer size");
        // fillBufferSizes uses the size itself as the item id, so the stored number selects its
        // item directly; a size that is not in the list selects nothing.
        getWidgetController().bindComboBoxWith (
            sizes, Keys::BufferSize,
            [] (juce::ComboBox* combo, const juce::var& v) { combo->setSelectedId ((int) v, juce::dontSendNotification); },
            [] (juce::ComboBox* combo, const juce::var&) { return juce::var (combo->getSelectedId()); });
    }

    // Why the interface did not open, as the engine says it; empty while it runs.
    if (auto* error = findWidget<juce::Label> ("DeviceErrorLabel"))
        getWidgetController().addUpdateFunction ({ Keys::DeviceError }, [this, error] {
            error->setText (getContext().getRootNode().getProperty (Keys::DeviceError).toString(), juce::dontSendNotification);
        });

    if (auto* meter = findWidget<Pim::LambdaMeter> ("MicrophoneSignalMeter"))
    {
        meter->setValueMapping (juce::NormalisableRange<float> (-70.0f, 0.0f));
        meterTimer.setCallback ([this] { updateMeter(); });
        meterTimer.attachTo (getContext().getTimer());
        meterTimer.start();
        updateMeter(); // from the first paint on, not from a full meter
    }

    getContext().getEngine().addListener (this);

    // The press comes before the list opens (JUCE opens it a message later),
    // so the list the user sees is the fresh one.
    rescanOnOpen.rescan = [this] {
        getContext().getEngine().rescanDevices();
        refreshDeviceLists();
    };
    // The true includes the combo's child components, so a press on its text label rescans too.
    for (const auto* id : { "OutputDevice", "InputDevice" })
        if (auto* combo = findWidget<juce::ComboBox> (id))
            combo->addMouseListener (&rescanOnOpen, true);
}

// rescanOnOpen is a member of this class and dies before the base class with its panel, so the
// combos must let go of it here. The engine and the timer must not call into a half destroyed page
// either.
AudioSetupComponent::~AudioSetupComponent()
{
    for (const auto* id : { "OutputDevice", "InputDevice" })
        if (auto* combo = findWidget<juce::ComboBox> (id))
            combo->removeMouseListener (&rescanOnOpen);
    getContext().getEngine().removeListener (this);
    meterTimer.stop();
}

juce::String AudioSetupComponent::noDevicesText() const
{
    return "No " + const_cast<AudioSetupComponent*> (this)->getContext().getEngine().getDeviceTypeName() + " devices available";
}

// The property holds the zero-based position, not the item id: a stored 2 selects the third item,
// id 3. A position beyond the list gives item id 0, which clears the selection; with nothing
// selected, -1 goes back.
void AudioSetupComponent::bindChannelCombo (const juce::String& id, const juce::Identifier& key, const juce::String& placeholder)
{
    auto* combo = findWidget<juce::ComboBox> (id);
    if (combo == nullptr)
        return;
    getWidgetController().bindComboBoxWith (
        combo, key,
        [] (juce::ComboBox* c, const juce::var& v) { c->setSelectedId (c->getItemId ((int) v), juce::dontSendNotification); },
        [] (juce::ComboBox* c, const juce::var&) { return juce::var (c->getSelectedItemIndex()); });
    combo->setTextWhenNothingSelected (placeholder);
}

// The property holds the device's name, so the choice survives a change in the order of the list.
// Both functions ask the engine for the names each time they run. A stored name no longer listed
// selects nothing, and an index outside the current names returns the old value, so the stored
// name is not lost.
void AudioSetupComponent::bindDeviceCombo (const juce::String& id, const juce::Identifier& key, bool inputs, const juce::String& placeholder)
{
    auto* combo = findWidget<juce::ComboBox> (id);
    if (combo == nullptr)
        return;
    auto names = [this, inputs] { return getContext().getEngine().getDeviceNames (inputs); };
    getWidgetController().bindComboBoxWith (
        combo, key,
        [names] (juce::ComboBox* c, const juce::var& v) {
            const auto index = names().indexOf (v.toString());
            c->setSelectedId (index >= 0 ? c->getItemId (index) : 0, juce::dontSendNotification);
        },
        [names] (juce::ComboBox* c, const juce::var& v) {
            const auto list = names();
            const auto index = c->getSelectedItemIndex();
            return index >= 0 && index < list.size() ? juce::var (list[index]) : v;
        });
    combo->setTextWhenNothingSelected (combo->getNumItems() == 0 ? noDevicesText() : placeholder);
    combo->setTextWhenNoChoicesAvailable (noDevicesText());
}

void AudioSetupComponent::refreshDeviceLists()
{
    auto& engine = getContext().getEngine();
    auto& controller = getWidgetController();

    // Filling clears the selection silently, so each refill has refreshComboBox after it; an id
    // the panel lacks is skipped.
    const auto refill = [&] (const juce::String& id, const juce::StringArray& names) {
        if (auto* combo = findWidget<juce::ComboBox> (id))
        {
            fill (*combo, names);
            controller.refreshComboBox (combo);
        }
    };
    refill ("OutputDevice", engine.getDeviceNames (false));
    refill ("OutputLeft", engine.getChannelNames (false));
    refill ("OutputRight", engine.getChannelNames (false));
    refill ("InputDevice", engine.getDeviceNames (true));
    refill ("MicrophoneChannel", engine.getChannelNames (true));

    // A combo box shows its no-choice text only in its pop-up: an empty
    // device list says so in the box itself.
    for (const auto& [id, placeholder] : { std::pair<const char*, const char*> { "OutputDevice", "Select an output device" },
                                           std::pair<const char*, const char*> { "InputDevice", "Select an input device" } })
        if (auto* combo = findWidget<juce::ComboBox> (id))
            combo->setTextWhenNothingSelected (combo->getNumItems() == 0 ? noDevicesText() : juce::String (placeholder));

    // findWidget returns only a widget of the type asked for, so this runs when the panel makes
    // the rate a combo box; a label is bound in the constructor instead.
    if (auto* rates = findWidget<juce::ComboBox> ("SampleRate"))
    {
        fillRates (*rates, engine.getAvailableSampleRates());
        controller.refreshComboBox (rates);
    }

    if (auto* sizes = findWidget<juce::ComboBox> ("Buffersize"))
    {
        fillBufferSizes (*sizes, engine.getAvailableBufferSizes());
        controller.refreshComboBox (sizes);
    }
}

void AudioSetupComponent::fillRates (juce::ComboBox& combo, const juce::Array<double>& rates)
{
    combo.clear (juce::dontSendNotification);
    // The cast cuts off fractions, so a rate below 1 becomes 0, which cannot serve as an item id.
    for (auto rate : rates)
        if (const auto hz = (int) rate; hz != 0)
            combo.addItem (juce::String (hz) + " Hz", hz);
}

void AudioSetupComponent::fillBufferSizes (juce::ComboBox& combo, const juce::Array<int>& sizes)
{
    combo.clear (juce::dontSendNotification);
    // Each size is its own id: 256 becomes the item "256" with id 256, and the binding stores that
    // id as the size.
    for (auto size : sizes)
        if (size != 0 && Engine::Engine::isValidBufferSize (size))
            combo.addItem (juce::String (size), size);
}

void AudioSetupComponent::updateNextButton()
{
    if (auto* next = getNextButton())
        next->setEnabled (getContext().getEngine().isSetupValid());
}

void AudioSetupComponent::audioSetupChanged (Engine::Engine&)
{
    refreshDeviceLists();
    updateNextButton();
}

void AudioSetupComponent::updateMeter()
{
    auto* meter = findWidget<Pim::LambdaMeter> ("MicrophoneSignalMeter");
    if (meter == nullptr)
        return;
    const auto level = getContext().getEngine().getProcessor().getInputLevel();
    // 8.685889 is 20 / ln 10, which turns the natural logarithm into dB: a level of 1 gives 0 dB,
    // 0.1 gives -20 dB.
    meter->setValue (std::log (level) * 8.685889f);
}
} // namespace Zo::Products::Qel3::Analysis::Steps
