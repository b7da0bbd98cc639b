/*
 * Runs an audio processor straight from an audio device. The device manager calls the player, the
 * player pulls the remapper, and the remapper pulls getNextAudioBlock, so the processor sees its
 * own channel order while the mapping source decides which device channels lie behind it. MIDI
 * takes a second path: enabled inputs feed the collector, and each audio block drains it and
 * filters by channel before the processor runs. The mapping setters only store numbers;
 * inputMappingChanged and outputMappingChanged carry them to the remapper. A timer rescans the
 * MIDI inputs, which keeps "any input" mode up to date and tells listeners about changes.
 */
#include "toolkit/core/StandaloneEngine.h"

namespace Zo::Pim
{

namespace
{
    // One pair of keys serves both the XML and the ValueTree form, so the two stay in step;
    // renaming a key orphans settings already saved under it.
    const juce::Identifier midiIsAnyKey ("midiIsAny");
    const juce::Identifier midiChannelKey ("midiChannel");

    // The device manager works with identifiers, the public methods with names. If two devices
    // share a name the first one listed is taken; an unknown name gives an empty string, on which
    // the callers return without doing anything.
    juce::String findMidiInput (const juce::String& deviceName)
    {
        for (const auto& device : juce::MidiInput::getAvailableDevices())
            if (device.name == deviceName)
                return device.identifier;
        return {};
    }
} // namespace

//==============================================================================
StandaloneChannelsMappingSource::StandaloneChannelsMappingSource (int numInputs, int numOutputs)
{
    for (int i = 0; i < numInputs; ++i)
        inputChannels.add (i);
    for (int i = 0; i < numOutputs; ++i)
        outputChannels.add (i);
}

void StandaloneChannelsMappingSource::setInputChannel (int index, int deviceChannel)
{
    if (index < 0)
        return;
    // Slots between the old end and index are filled with device channel 0. With two entries,
    // setting index 3 to 7 gives slot 2 the value 0 and slot 3 the value 7. The remapper is not
    // told here: the caller has to follow up with inputMappingChanged.
    while (inputChannels.size() <= index)
        inputChannels.add (0);
    inputChannels.set (index, deviceChannel);
}

void StandaloneChannelsMappingSource::setOutputChannel (int index, int deviceChannel)
{
    if (index < 0)
        return;
    while (outputChannels.size() <= index)
        outputChannels.add (0);
    outputChannels.set (index, deviceChannel);
}

int StandaloneChannelsMappingSource::getInputChannel (int index) const
{
    // The array's checked access returns 0 outside its range, which is why no bounds test is
    // needed here.
    return inputChannels[index];
}

int StandaloneChannelsMappingSource::getOutputChannel (int index) const
{
    return outputChannels[index];
}

void StandaloneChannelsMappingSource::saveChannelMapping (juce::XmlElement& element) const
{
    // The element's existing attributes choose the form, so a fresh element gets the indexed one.
    // To obtain the stereo form, a caller must put one of the two left attributes there first.
    if (element.hasAttribute ("leftInputChannel") || element.hasAttribute ("leftOutputChannel"))
    {
        element.setAttribute ("leftInputChannel", getLeftInputChannel());
        element.setAttribute ("rightInputChannel", getRightInputChannel());
        element.setAttribute ("leftOutputChannel", getLeftOutputChannel());
        element.setAttribute ("rightOutputChannel", getRightOutputChannel());
        return;
    }

    for (int i = 0; i < inputChannels.size(); ++i)
        element.setAttribute ("inputChannel" + juce::String (i), inputChannels[i]);
    for (int i = 0; i < outputChannels.size(); ++i)
        element.setAttribute ("outputChannel" + juce::String (i), outputChannels[i]);
}

void StandaloneChannelsMappingSource::loadChannelMapping (const juce::XmlElement& element)
{
    if (element.hasAttribute ("leftInputChannel") || element.hasAttribute ("leftOutputChannel"))
    {
        // One left attribute is enough to select this form, and whatever is absent falls back to
        // left 0, right 1. The setters extend a mapping that has fewer than two entries.
        setLeftInputChannel (element.getIntAttribute ("leftInputChannel", 0));
        setRightInputChannel (element.getIntAttribute ("rightInputChannel", 1));
        setLeftOutputChannel (element.getIntAttribute ("leftOutputChannel", 0));
        setRightOutputChannel (element.getIntAttribute ("rightOutputChannel", 1));
    }
    else
    {
        // Only the slots that exist now are read, so the element cannot lengthen the mapping. A
        // slot without an attribute falls back to its own index.
        for (int i = 0; i < inputChannels.size(); ++i)
            inputChannels.set (i, element.getIntAttribute ("inputChannel" + juce::String (i), i));
        for (int i = 0; i < outputChannels.size(); ++i)
            outputChannels.set (i, element.getIntAttribute ("outputChannel" + juce::String (i), i));
    }

    inputMappingChanged();
    outputMappingChanged();
}

//==============================================================================
StandaloneEngine::StandaloneEngine (juce::AudioProcessor& p, int ins, int outs, const juce::XmlElement* savedDeviceState)
    : StandaloneChannelsMappingSource (ins, outs),
      remapper (this, false),
      processor (p),
      numInputs (ins),
      numOutputs (outs)
{
    // Input and output share one buffer, so it needs the larger of the two counts: 1 input and 2
    // outputs make 2 channels. The identity routing must be in place before the player is attached
    // below, because audio may start at that moment.
    remapper.setNumberOfChannelsToProduce (juce::jmax (numInputs, numOutputs));
    for (int i = 0; i < juce::jmax (numInputs, numOutputs); ++i)
    {
        remapper.setInputChannelMapping (i, i);
        remapper.setOutputChannelMapping (i, i);
    }

    deviceManager.initialise (numInputs, numOutputs, savedDeviceState, true);
    player.setSource (&remapper);
    deviceManager.addAudioCallback (&player);
    // The saved device state may have switched MIDI inputs on, but that does not register the
    // collector with them; this call does so for the first enabled one.
    connectCollectorToFirstEnabledInput();
    startTimer (2000);
}

StandaloneEngine::~StandaloneEngine()
{
    // The timer goes first, so that no scan can register the collector again. The audio callback
    // is removed before the source is cleared, and both happen while the remapper, the collector
    // and the processor still exist.
    stopTimer();
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        deviceManager.removeMidiInputDeviceCallback (device.identifier, &collector);
    deviceManager.removeAudioCallback (&player);
    player.setSource (nullptr);
    deviceManager.closeAudioDevice();
}

void StandaloneEngine::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Room for the MIDI of a busy block, so the audio thread need not grow it.
    incomingMidi.ensureSize (4096);
    channelMidi.ensureSize (4096);
    // The collector needs the sample rate to turn arrival times into sample positions, so this has
    // to happen before the first block drains it.
    collector.reset (sampleRate);
    // Set before prepareToPlay, so a processor that asks for its own sample rate or block size in
    // there already gets the new values.
    processor.setRateAndBufferSizeDetails (sampleRate, samplesPerBlockExpected);
    processor.prepareToPlay (sampleRate, samplesPerBlockExpected);
}

void StandaloneEngine::releaseResources()
{
    processor.releaseResources();
}

void StandaloneEngine::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // The view refers to the caller's samples from startSample on and copies nothing, so the
    // processor's output replaces its input in place.
    juce::AudioBuffer<float> view (info.buffer->getArrayOfWritePointers(), info.buffer->getNumChannels(),
                                   info.startSample, info.numSamples);

    incomingMidi.clear();
    collector.removeNextBlockOfMessages (incomingMidi, info.numSamples);

    auto* midi = &incomingMidi;
    // Read once per block, so a change from the message thread takes effect at a block boundary
    // and never halfway through the events.
    if (const int channel = midiChannel.load(); channel > 0)
    {
        channelMidi.clear();
        for (const auto event : incomingMidi)
        {
            const auto status = event.numBytes > 0 ? event.data[0] : 0;
            // Status bytes 0x80 to 0xef carry the channel, counted from 0, in their low four bits:
            // 0x93 is a note-on for channel 4. System messages, 0xf0 and up, have no channel and
            // are dropped while a channel is selected.
            if (status >= 0x80 && status < 0xf0 && (status & 0x0f) + 1 == channel)
                channelMidi.addEvent (event.data, event.numBytes, event.samplePosition);
        }
        midi = &channelMidi;
    }

    processor.processBlock (view, *midi);
}

void StandaloneEngine::inputMappingChanged()
{
    if (numInputs == 2)
    {
        // The device delivers its active inputs in ascending channel order.
        const int left = getLeftInputChannel(), right = getRightInputChannel();
        // What counts is a channel's position among the active ones, not its device number. Left 5
        // and right 2 arrive as 2, 5, so left reads position 1 and right position 0. When both
        // name the same channel only one arrives, and both read position 0.
        remapper.setInputChannelMapping (0, left <= right ? 0 : 1);
        remapper.setInputChannelMapping (1, left < right ? 1 : 0);
        return;
    }
    // For other channel counts the stored numbers go to the remapper unchanged, as positions in
    // the buffer it receives.
    for (int i = 0; i < numInputs; ++i)
        remapper.setInputChannelMapping (i, getInputChannel (i));
}

void StandaloneEngine::outputMappingChanged()
{
    if (numOutputs == 2)
    {
        const int left = getLeftOutputChannel(), right = getRightOutputChannel();
        remapper.setOutputChannelMapping (0, left <= right ? 0 : 1);
        remapper.setOutputChannelMapping (1, left < right ? 1 : 0);
        return;
    }
    for (int i = 0; i < numOutputs; ++i)
        remapper.setOutputChannelMapping (i, getOutputChannel (i));
}

void StandaloneEngine::resetChannelMapping()
{
    // Emptied first, because setters and loading may have extended the mappings past the engine's
    // own channel counts.
    inputChannels.clearQuick();
    outputChannels.clearQuick();
    for (int i = 0; i < numInputs; ++i)
        inputChannels.add (i);
    for (int i = 0; i < numOutputs; ++i)
        outputChannels.add (i);
    inputMappingChanged();
    outputMappingChanged();
}

//==============================================================================
void StandaloneEngine::enableMidiInput (const juce::String& deviceName)
{
    const auto identifier = findMidiInput (deviceName);
    if (identifier.isEmpty())
        return;
    // The input has to be enabled before the callback is added. Removing the collector first keeps
    // it registered once however often this is called; a second registration would deliver each
    // message twice.
    deviceManager.setMidiInputDeviceEnabled (identifier, true);
    deviceManager.removeMidiInputDeviceCallback (identifier, &collector);
    deviceManager.addMidiInputDeviceCallback (identifier, &collector);
}

void StandaloneEngine::disableMidiInput (const juce::String& deviceName)
{
    const auto identifier = findMidiInput (deviceName);
    if (identifier.isEmpty())
        return;
    // In "any input" mode this lasts only until the next scan, which enables the input again.
    deviceManager.removeMidiInputDeviceCallback (identifier, &collector);
    deviceManager.setMidiInputDeviceEnabled (identifier, false);
}

void StandaloneEngine::enableAllMidiInputs()
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        enableMidiInput (device.name);
}

void StandaloneEngine::disableAllMidiInputs()
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        disableMidiInput (device.name);
}

void StandaloneEngine::setMidiIsAny (bool shouldUseAny)
{
    // Switching this off only ends the automatic enabling: inputs that are already on stay on and
    // connected.
    midiIsAny = shouldUseAny;
    if (midiIsAny)
        enableAllMidiInputs();
}

void StandaloneEngine::connectCollectorToFirstEnabledInput()
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (deviceManager.isMidiInputDeviceEnabled (device.identifier))
        {
            deviceManager.removeMidiInputDeviceCallback (device.identifier, &collector);
            deviceManager.addMidiInputDeviceCallback (device.identifier, &collector);
            return;
        }
}

void StandaloneEngine::saveMidiSettings (juce::XmlElement& element) const
{
    element.setAttribute (midiIsAnyKey, midiIsAny);
    element.setAttribute (midiChannelKey, midiChannel.load());
}

void StandaloneEngine::saveMidiSettings (juce::ValueTree& tree) const
{
    tree.setProperty (midiIsAnyKey, midiIsAny, nullptr);
    tree.setProperty (midiChannelKey, midiChannel.load(), nullptr);
}

// Unlike setMidiIsAny, the false case also connects the collector to the first enabled input, so
// restored settings leave one input heard if the device manager has one on.
void StandaloneEngine::applyMidiIsAny (bool isAny)
{
    midiIsAny = isAny;
    if (midiIsAny)
        enableAllMidiInputs();
    else
        connectCollectorToFirstEnabledInput();
}

void StandaloneEngine::loadMidiSettings (const juce::XmlElement& element, bool anyByDefault)
{
    applyMidiIsAny (element.getBoolAttribute (midiIsAnyKey, anyByDefault));
    // A missing channel attribute reads as 0, which passes every channel.
    setMidiChannel (element.getIntAttribute (midiChannelKey, 0));
}

void StandaloneEngine::loadMidiSettings (const juce::ValueTree& tree, bool anyByDefault)
{
    applyMidiIsAny ((bool) tree.getProperty (midiIsAnyKey, anyByDefault));
    setMidiChannel ((int) tree.getProperty (midiChannelKey, 0));
}

void StandaloneEngine::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void StandaloneEngine::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void StandaloneEngine::refreshMidiInputs()
{
    const auto devices = juce::MidiInput::getAvailableDevices();
    juce::StringArray names;
    for (const auto& device : devices)
        names.add (device.name);

    // Runs before the listeners are told, so they find newly plugged inputs already enabled.
    if (midiIsAny)
        for (const auto& device : devices)
            if (! deviceManager.isMidiInputDeviceEnabled (device.identifier))
                enableMidiInput (device.name);

    // Names are compared in order, so a reordering counts as a change too. The known list starts
    // empty, hence the first scan that finds an input notifies.
    if (names != knownMidiInputs)
    {
        // Stored before the calls, so a listener that triggers another scan does not set off the
        // same notification again. Walking backwards lets a listener remove itself during its
        // call.
        knownMidiInputs = names;
        for (int i = listeners.size(); --i >= 0;)
            listeners.getUnchecked (i)->midiDevicesChanged();
    }
}

} // namespace Zo::Pim
