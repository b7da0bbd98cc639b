#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Zo::Pim
{

/** Which device channels feed and receive a processor's channels, saved as
    XML attributes: "leftInputChannel", "rightInputChannel",
    "leftOutputChannel", "rightOutputChannel" (stereo form) or
    "inputChannel<i>" and "outputChannel<i>" (indexed form). Message thread. */
class StandaloneChannelsMappingSource
{
public:
    StandaloneChannelsMappingSource (int numInputs, int numOutputs);
    virtual ~StandaloneChannelsMappingSource() = default;

    virtual void inputMappingChanged() = 0;
    virtual void outputMappingChanged() = 0;

    /** Setting an index past the end extends the mapping; a negative index is ignored. */
    void setInputChannel (int index, int deviceChannel);
    void setOutputChannel (int index, int deviceChannel);
    /** 0 for an index outside the mapping. */
    int getInputChannel (int index) const;
    int getOutputChannel (int index) const;

    void setLeftInputChannel (int deviceChannel) { setInputChannel (0, deviceChannel); }
    void setRightInputChannel (int deviceChannel) { setInputChannel (1, deviceChannel); }
    void setLeftOutputChannel (int deviceChannel) { setOutputChannel (0, deviceChannel); }
    void setRightOutputChannel (int deviceChannel) { setOutputChannel (1, deviceChannel); }
    int getLeftInputChannel() const { return getInputChannel (0); }
    int getRightInputChannel() const { return getInputChannel (1); }
    int getLeftOutputChannel() const { return getOutputChannel (0); }
    int getRightOutputChannel() const { return getOutputChannel (1); }

    int getNumInputMappings() const { return inputChannels.size(); }
    int getNumOutputMappings() const { return outputChannels.size(); }

    /** The stereo form when the element already holds it, else the indexed form. */
    void saveChannelMapping (juce::XmlElement& element) const;
    /** Reads whichever form the element holds, then tells both notifications. */
    void loadChannelMapping (const juce::XmlElement& element);

protected:
    juce::Array<int> inputChannels, outputChannels;
};

/** Which MIDI inputs and which MIDI channel a standalone processor hears. */
class StandaloneMidiMappingSource
{
public:
    virtual ~StandaloneMidiMappingSource() = default;

    virtual void disableMidiInput (const juce::String& deviceName) = 0;
    virtual void enableMidiInput (const juce::String& deviceName) = 0;
    virtual void saveMidiSettings (juce::XmlElement&) const {}
    virtual void saveMidiSettings (juce::ValueTree&) const {}
    virtual void loadMidiSettings (const juce::XmlElement&, bool /*anyByDefault*/) {}
    virtual void loadMidiSettings (const juce::ValueTree&, bool /*anyByDefault*/) {}
};

/** The toolkit's standalone engine, the one of the four engines that is
    product-neutral (the measurement program's Engine and AnalysisEngine and
    the plug-in's RtaEngine are product code).

    Runs an AudioProcessor on an audio device without a plug-in host: a
    device manager (ALSA and JACK on Linux) drives a channel remapper that
    feeds the processor, with MIDI collected from the machine's MIDI inputs
    and filtered by channel.

    getNextAudioBlock runs on the device's audio thread; the collector hands
    MIDI from the MIDI threads to it; everything else is message thread. */
class StandaloneEngine : public juce::AudioSource,
                         public StandaloneChannelsMappingSource,
                         public StandaloneMidiMappingSource,
                         private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void midiDevicesChanged() = 0;
    };

    /** savedDeviceState: a device manager state (or null for the default device). */
    StandaloneEngine (juce::AudioProcessor& processor, int numInputs, int numOutputs, const juce::XmlElement* savedDeviceState);
    ~StandaloneEngine() override;

    // juce::AudioSource
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // StandaloneChannelsMappingSource
    void inputMappingChanged() override;
    void outputMappingChanged() override;
    void resetChannelMapping();

    // StandaloneMidiMappingSource
    void disableMidiInput (const juce::String& deviceName) override;
    void enableMidiInput (const juce::String& deviceName) override;
    void saveMidiSettings (juce::XmlElement& element) const override;
    void saveMidiSettings (juce::ValueTree& tree) const override;
    void loadMidiSettings (const juce::XmlElement& element, bool anyByDefault) override;
    void loadMidiSettings (const juce::ValueTree& tree, bool anyByDefault) override;

    void enableAllMidiInputs();
    void disableAllMidiInputs();
    void setMidiIsAny (bool shouldUseAny);
    bool getMidiIsAny() const noexcept { return midiIsAny; }
    /** 0 passes every channel, 1..16 only that one. */
    void setMidiChannel (int channel) noexcept { midiChannel = juce::jlimit (0, 16, channel); }
    int getMidiChannel() const noexcept { return midiChannel; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::MidiMessageCollector& getMidiCollector() noexcept { return collector; }
    juce::AudioProcessor& getProcessor() noexcept { return processor; }

    /** The device channel a remapper input takes, and the device channel a
        processor output goes to (-1 when none). */
    int getRemappedInputChannel (int index) const { return remapper.getRemappedInputChannel (index); }
    int getRemappedOutputChannel (int index) const { return remapper.getRemappedOutputChannel (index); }

    /** One scan of the MIDI inputs, as the engine's timer runs every 2 s. */
    void refreshMidiInputs();

private:
    void timerCallback() override { refreshMidiInputs(); }
    void connectCollectorToFirstEnabledInput();
    void applyMidiIsAny (bool isAny);

    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer player;
    juce::MidiMessageCollector collector;
    juce::ChannelRemappingAudioSource remapper;
    juce::AudioProcessor& processor;
    int numInputs, numOutputs;
    std::atomic<int> midiChannel { 0 };
    bool midiIsAny = false;
    juce::StringArray knownMidiInputs;
    juce::Array<Listener*> listeners;

    juce::MidiBuffer incomingMidi, channelMidi;

    JUCE_DECLARE_NON_COPYABLE (StandaloneEngine)
};

} // namespace Zo::Pim
