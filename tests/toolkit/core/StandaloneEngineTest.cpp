/*
 * Runs a stub processor inside a StandaloneEngine, once on a real JACK server and otherwise with
 * the device closed, so that the test thread makes the calls itself. The processor records what it
 * was prepared with and given, and fills its output with 0.125 so that a block can be recognised
 * on its way out. The remaining tests cover how chosen device channels map to buffer channels, how
 * mappings and MIDI settings are saved and loaded, and how MIDI is filtered by channel.
 */
#include "toolkit/core/StandaloneEngine.h"
#include "tests/support/JackServer.h"
#include "tests/support/MessageThread.h"
#include "tests/support/StubAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using Zo::Pim::StandaloneEngine;

namespace
{
// Kept for the effect of the call during static initialisation; the flag itself is not read.
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

// Writes a constant into every output channel and notes what it is given.
struct Processor : Zo::Testing::StubAudioProcessor
{
    Processor()
        : StubAudioProcessor (BusesProperties()
                                  .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    void prepareToPlay (double rate, int block) override
    {
        preparedRate = rate;
        preparedBlock = block;
    }
    void releaseResources() override { ++releases; }
    // With a running device this is called on the audio thread, so channel numbers are stored only
    // while the vector has spare capacity and it never reallocates here. A test that wants to see
    // them must reserve space first; without that, none are recorded.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        channels = buffer.getNumChannels();
        for (const auto event : midi)
            if (midiChannels.size() < midiChannels.capacity())
                midiChannels.push_back (event.getMessage().getChannel());
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.125f, buffer.getNumSamples());
        samples += buffer.getNumSamples();
        ++blocks;
    }

    bool acceptsMidi() const override { return true; }

    // Atomic because the device's thread writes these while the test thread polls them.
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<int> preparedBlock { 0 }, releases { 0 }, channels { 0 }, blocks { 0 };
    std::atomic<long> samples { 0 };
    std::vector<int> midiChannels;
};

// An engine whose device is closed, so the test alone calls into it.
struct EngineWithoutDevice : StandaloneEngine
{
    // The base constructor runs first and may open a device, so it is closed here before the test
    // makes its first call.
    EngineWithoutDevice (juce::AudioProcessor& p, int ins, int outs) : StandaloneEngine (p, ins, outs, nullptr)
    {
        getDeviceManager().closeAudioDevice();
    }
};

// Uses the element and attribute names in which JUCE's AudioDeviceManager stores its state, so the
// engine opens JACK instead of choosing a device itself. The caller owns the element.
std::unique_ptr<juce::XmlElement> jackSetup()
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", "JACK");
    xml->setAttribute ("audioOutputDeviceName", "system");
    xml->setAttribute ("audioInputDeviceName", "system");
    return xml;
}
} // namespace

TEST (StandaloneEngine, RunsAProcessorOnAJackServer)
{
    // Started before the engine and, being declared first, stopped after it.
    Zo::Testing::JackServer server ({ 48000, 256 });
    ASSERT_TRUE (server.isRunning());

    Processor processor;
    processor.midiChannels.reserve (64);
    {
        const auto setup = jackSetup();
        StandaloneEngine engine (processor, 2, 2, setup.get());

        auto* device = engine.getDeviceManager().getCurrentAudioDevice();
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getTypeName(), "JACK");

        // Callbacks arrive on another thread, so the test waits for 20 blocks while handling
        // messages, before it reads any of the recorded values.
        ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return processor.blocks.load() >= 20; }));
        EXPECT_EQ (processor.preparedRate.load(), 48000.0);
        EXPECT_EQ (processor.preparedBlock.load(), 256);
        EXPECT_EQ (processor.channels.load(), 2);
        EXPECT_EQ (processor.samples.load() % 256, 0);
    }
    // Checked outside the inner scope, since destroying the engine is what ends playback for
    // certain.
    EXPECT_GE (processor.releases.load(), 1);
}

TEST (StandaloneEngine, OffersAlsaAndJackDevices)
{
    juce::AudioDeviceManager manager;
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);
    juce::StringArray names;
    for (auto* t : types)
        names.add (t->getTypeName());
    EXPECT_TRUE (names.contains ("ALSA"));
    EXPECT_TRUE (names.contains ("JACK"));
}

// JUCE passes a callback just the active channels, packed in ascending order, so for a stereo pair
// the rank counts and not the device number. Channels 4 and 7 become buffers 0 and 1, 5 and 2
// become 1 and 0, and 3 and 3 share buffer 0.
TEST (StandaloneEngine, StereoMappingFollowsTheDevicesChannelOrder)
{
    Processor processor;
    EngineWithoutDevice engine (processor, 2, 2);

    struct Case
    {
        int left, right;
        int in0, in1;
        int out0, out1;
    };
    for (const auto c : { Case { 0, 1, 0, 1, 0, 1 }, Case { 4, 7, 0, 1, 0, 1 }, Case { 3, 3, 0, 0, 0, 0 }, Case { 5, 2, 1, 0, 1, 0 } })
    {
        engine.setLeftInputChannel (c.left);
        engine.setRightInputChannel (c.right);
        engine.setLeftOutputChannel (c.left);
        engine.setRightOutputChannel (c.right);
        // Both sides of a pair are set before this call, because the place of one depends on the
        // other.
        engine.inputMappingChanged();
        engine.outputMappingChanged();
        EXPECT_EQ (engine.getRemappedInputChannel (0), c.in0) << c.left << "," << c.right;
        EXPECT_EQ (engine.getRemappedInputChannel (1), c.in1) << c.left << "," << c.right;
        EXPECT_EQ (engine.getRemappedOutputChannel (0), c.out0) << c.left << "," << c.right;
        EXPECT_EQ (engine.getRemappedOutputChannel (1), c.out1) << c.left << "," << c.right;
    }

    engine.resetChannelMapping();
    EXPECT_EQ (engine.getLeftInputChannel(), 0);
    EXPECT_EQ (engine.getRightOutputChannel(), 1);
}

// With counts other than two there is no ranking: input 0 set to device channel 4 stays 4. Entries
// missing from the element fall back to their own index.
TEST (StandaloneEngine, OtherChannelCountsMapByIndex)
{
    Processor processor;
    EngineWithoutDevice engine (processor, 3, 1);
    juce::XmlElement saved ("MAPPING");
    saved.setAttribute ("inputChannel0", 4);
    saved.setAttribute ("inputChannel2", 6);
    saved.setAttribute ("outputChannel0", 9);
    engine.loadChannelMapping (saved);

    EXPECT_EQ (engine.getRemappedInputChannel (0), 4);
    EXPECT_EQ (engine.getRemappedInputChannel (1), 1); // absent: the index itself
    EXPECT_EQ (engine.getRemappedInputChannel (2), 6);
    EXPECT_EQ (engine.getRemappedOutputChannel (0), 9);
}

// The element passed in decides the form. An empty one gets numbered attributes such as
// inputChannel0, while one that already has a left or right attribute gets the stereo names, so a
// saved element keeps its form when it is written again.
TEST (StandaloneEngine, ChannelMappingSavesInTheFormTheElementHolds)
{
    Processor processor;
    EngineWithoutDevice engine (processor, 2, 2);
    engine.setLeftInputChannel (3);
    engine.setRightInputChannel (5);

    juce::XmlElement indexed ("A");
    engine.saveChannelMapping (indexed);
    EXPECT_EQ (indexed.getIntAttribute ("inputChannel0"), 3);
    EXPECT_EQ (indexed.getIntAttribute ("inputChannel1"), 5);
    EXPECT_EQ (indexed.getIntAttribute ("outputChannel1"), 1);
    EXPECT_FALSE (indexed.hasAttribute ("leftInputChannel"));

    juce::XmlElement stereo ("B");
    // One output attribute is enough to switch the inputs to the stereo names as well.
    stereo.setAttribute ("leftOutputChannel", 0);
    engine.saveChannelMapping (stereo);
    EXPECT_EQ (stereo.getIntAttribute ("leftInputChannel"), 3);
    EXPECT_EQ (stereo.getIntAttribute ("rightInputChannel"), 5);
    EXPECT_FALSE (stereo.hasAttribute ("inputChannel0"));

    // Loading the stereo form with only a left input: right defaults to 1.
    juce::XmlElement partial ("C");
    partial.setAttribute ("leftInputChannel", 2);
    // Loading replaces the whole mapping: the right input becomes 1 and does not keep the 5 set
    // earlier. With left on 2 and right on 1, left ranks second and so reads buffer 1.
    engine.loadChannelMapping (partial);
    EXPECT_EQ (engine.getLeftInputChannel(), 2);
    EXPECT_EQ (engine.getRightInputChannel(), 1);
    EXPECT_EQ (engine.getLeftOutputChannel(), 0);
    EXPECT_EQ (engine.getRightOutputChannel(), 1);
    EXPECT_EQ (engine.getRemappedInputChannel (0), 1) << "left above right: crossed";

    // An index past the end reads as 0, and setting a negative index is ignored without adding a
    // mapping.
    EXPECT_EQ (engine.getInputChannel (12), 0);
    engine.setOutputChannel (-1, 7);
    EXPECT_EQ (engine.getNumOutputMappings(), 2);
}

TEST (StandaloneEngine, MidiChannelFilterAndSettings)
{
    Processor processor;
    processor.midiChannels.reserve (64);
    EngineWithoutDevice engine (processor, 2, 2);
    // No device is open to do this, so the test prepares the engine itself before asking for
    // blocks.
    engine.prepareToPlay (256, 48000.0);

    const auto feed = [&] {
        // The MIDI collector works in seconds of JUCE's high resolution counter. One millisecond
        // in the past makes the notes due in the very next block, and the shared time stamp keeps
        // them in the order they were added.
        const double now = juce::Time::getMillisecondCounterHiRes() * 0.001 - 0.001;
        for (const int channel : { 1, 2, 3, 2 })
        {
            auto m = juce::MidiMessage::noteOn (channel, 60, 0.5f);
            m.setTimeStamp (now);
            engine.getMidiCollector().addMessageToQueue (m);
        }
        juce::AudioBuffer<float> buffer (2, 256);
        engine.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
        EXPECT_EQ (buffer.getSample (1, 100), 0.125f);
    };

    feed();
    EXPECT_EQ (processor.midiChannels, (std::vector<int> { 1, 2, 3, 2 }));

    // Clearing keeps the reserved capacity, so the second round is recorded too.
    processor.midiChannels.clear();
    engine.setMidiChannel (2);
    feed();
    EXPECT_EQ (processor.midiChannels, (std::vector<int> { 2, 2 }));

    juce::XmlElement xml ("S");
    engine.saveMidiSettings (xml);
    EXPECT_EQ (xml.getIntAttribute ("midiChannel"), 2);
    // Choosing a channel also turned off the setting that accepts any. The default of true makes
    // this fail if the attribute was not written at all.
    EXPECT_FALSE (xml.getBoolAttribute ("midiIsAny", true));

    juce::ValueTree tree ("S");
    tree.setProperty ("midiChannel", 5, nullptr);
    engine.loadMidiSettings (tree, true);
    EXPECT_EQ (engine.getMidiChannel(), 5);
    EXPECT_TRUE (engine.getMidiIsAny()) << "absent: the caller's default";

    // An element without either attribute resets the channel to 0 instead of keeping 5, and the
    // second setting again takes the caller's default.
    engine.loadMidiSettings (juce::XmlElement ("EMPTY"), false);
    EXPECT_EQ (engine.getMidiChannel(), 0);
    EXPECT_FALSE (engine.getMidiIsAny());

    // The tree still held 5 from above, so reading 0 shows that saving overwrites the old
    // property.
    engine.saveMidiSettings (tree);
    EXPECT_EQ ((int) tree["midiChannel"], 0);
}
