/*
 * Drives an AnalysisContext on a fake audio device and checks how its root node, its engine and
 * the files on disk follow one another. A test that opens a context first puts the settings file
 * into a known state, because that file outlives the contexts and carries over between tests. Rig
 * then builds the context; property changes on the root node wait in the update queue until drain
 * runs it, and only then reach the engine. The saving tests fill the node with synthetic
 * recordings instead of measuring, then look at the results folder and the spectra left in the
 * node.
 */
#include "analysis/app/AnalysisContext.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/ProductFolders.h"
#include "dsp/analysis/TestSweep.h"
#include "tests/support/FakeAudioDeviceType.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3::Analysis;
using Zo::Testing::FakeAudioDeviceType;
using Zo::Testing::FakeDeviceProfile;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
// Initialising this at namespace scope sets up the environment before a test body runs; the value
// itself is not read.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Counts the set-ups the engine announces. It is registered by address, so it must be removed
// before it dies or outlive the engine.
struct CountingListener : Engine::Engine::Listener
{
    int calls = 0;
    void audioSetupChanged (Engine::Engine&) override { ++calls; }
};

// The path comes from the same options that writeSettings saves with, so the file deleted there is
// the one written.
juce::File settingsFile()
{
    return Zo::Products::Qel3::Common::ProductContext::makeSettingsOptions ("Qel3 Analysis").getDefaultFile();
}

// Settings as a previous run left them (numbers in the form the settings
// file stores them); an empty map leaves no file.
void writeSettings (const std::map<juce::String, juce::String>& values)
{
    // PropertiesFile loads what is already on disk, so without the deletion keys from an earlier
    // case would survive into this one.
    settingsFile().deleteFile();
    if (values.empty())
        return;
    juce::PropertiesFile file (Zo::Products::Qel3::Common::ProductContext::makeSettingsOptions ("Qel3 Analysis"));
    for (const auto& [key, value] : values)
        file.setValue (key, value);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE (file.save());
}

// One context on one fake device. Call open before root or drain, since both dereference the
// context.
struct Rig
{
    // Shared with the device type, so a test can change how the device behaves after the context
    // has opened it.
    std::shared_ptr<FakeDeviceProfile> profile = std::make_shared<FakeDeviceProfile>();
    std::unique_ptr<AnalysisContext> context;

    AnalysisContext& open()
    {
        Engine::DeviceBackend backend;
        backend.customType = std::make_unique<FakeAudioDeviceType> (profile);
        context = std::make_unique<AnalysisContext> (std::move (backend));
        return *context;
    }

    Zo::Products::Qel3::Common::State::Node& root() { return context->getRootNode(); }

    // One turn of the update queue, as the 33 ms timer would run it.
    void drain() { context->getUpdateQueue().processAll(); }
};

// The root holds one layer of one microphone position, recorded through a
// plain delay: four one-second sweep periods and a silent tail per side.
void recordOnePosition (Zo::Products::Qel3::Common::State::Node& root)
{
    using namespace Zo::Products::Qel3::Common::State;
    // The rate is read from the node, so the context must have its device open before recordings
    // are made.
    const auto rate = static_cast<double> (root.getProperty (Keys::SampleRate));
    const auto sweep = Zo::Lor::TK::TestSweep::getSweep (rate);
    auto makeBuffer = [rate] (const float* samples, int length) {
        juce::AudioBuffer<float> audio (1, static_cast<int> (rate));
        audio.clear();
        // The sweep lands 100 samples late at half level. Those 100 samples plus the length must
        // fit the buffer, which holds one second (48000 samples at 48 kHz).
        if (samples != nullptr)
            audio.addFrom (0, 100, samples, length, 0.5f);
        // The var shares ownership by reference count, so the buffer lives as long as a property
        // holds it.
        return juce::var (new RefCountedAudioBuffer (std::move (audio), rate));
    };

    root.removeAllChildren();
    Node layer (Keys::Layer);
    layer.removeAllChildren(); // a new layer comes with seven empty positions
    root.addChild (layer);
    Node position (Keys::MeasureStep);
    for (int period = 0; period < 4; ++period)
    {
        Node data (Keys::SingleSweepData);
        data.setProperty (Keys::DataL, makeBuffer (sweep.data(), static_cast<int> (sweep.size())));
        data.setProperty (Keys::DataR, makeBuffer (sweep.data(), static_cast<int> (sweep.size())));
        position.addChild (data);
    }
    // A null source leaves the whole second silent.
    position.setProperty (Keys::RecordedTailL, makeBuffer (nullptr, 0));
    position.setProperty (Keys::RecordedTailR, makeBuffer (nullptr, 0));
    layer.addChild (position);
}

// Rate, buffer size and channels all differ from what the engine picks by itself (48000, 128,
// microphone 0, outputs 0 and 1), so a restored setup cannot be mistaken for a default one.
const std::map<juce::String, juce::String> completeSetup {
    { "OutputDevice", "Fake Interface" },
    { "InputDevice", "Fake Interface" },
    { "SampleRate", "44100.0" },
    { "BufferSize", "256" },
    { "MicChannel", "2" },
    { "OutputLeft", "3" },
    { "OutputRight", "2" },
};
} // namespace

TEST (AnalysisContext, DescriptorOfTheMeasurementProgram)
{
    const auto d = makeAnalysisDescriptor();
    EXPECT_EQ (d.title, "Qel3 Analysis");
    EXPECT_EQ (d.width, 1140);
    EXPECT_EQ (d.height, 700);
    EXPECT_EQ (d.minScale, 0.8f);
    EXPECT_EQ (d.maxScale, 3.0f);
    EXPECT_EQ (d.rootNodeType, Keys::Qel3AnalysisNode);
}

TEST (AnalysisContext, AStoredSetupOpensAsStoredAnythingLessLetsTheEngineChoose)
{
    auto withoutBuffer = completeSetup;
    // A buffer size of 0 makes the whole setup incomplete: the valid rate, microphone and outputs
    // beside it are dropped too, as the third case expects.
    withoutBuffer["BufferSize"] = "0";
    auto withoutDevice = completeSetup;
    withoutDevice["InputDevice"] = "";

    const struct
    {
        std::map<juce::String, juce::String> settings;
        double rate;
        int bufferSize, mic, left, right;
    } cases[] = {
        { completeSetup, 44100.0, 256, 2, 3, 2 },
        { {}, 48000.0, 128, 0, 0, 1 },
        { withoutBuffer, 48000.0, 128, 0, 0, 1 },
    };
    for (const auto& c : cases)
    {
        writeSettings (c.settings);
        Rig rig;
        rig.open();
        EXPECT_EQ (rig.root().getProperty (Keys::OutputDevice).toString(), "Fake Interface");
        EXPECT_EQ (rig.root().getProperty (Keys::InputDevice).toString(), "Fake Interface");
        EXPECT_EQ (static_cast<double> (rig.root().getProperty (Keys::SampleRate)), c.rate);
        EXPECT_EQ (static_cast<int> (rig.root().getProperty (Keys::BufferSize)), c.bufferSize);
        EXPECT_EQ (static_cast<int> (rig.root().getProperty (Keys::MicChannel)), c.mic);
        EXPECT_EQ (static_cast<int> (rig.root().getProperty (Keys::OutputLeft)), c.left);
        EXPECT_EQ (static_cast<int> (rig.root().getProperty (Keys::OutputRight)), c.right);
        // Asks the engine as well, since the node could show a rate the device does not run at.
        EXPECT_EQ (rig.context->getEngine().getDeviceRate(), c.rate);
    }
    // With a device name missing, the engine chooses the default device.
    writeSettings (withoutDevice);
    Rig rig;
    rig.open();
    EXPECT_EQ (static_cast<double> (rig.root().getProperty (Keys::SampleRate)), 48000.0);
}

TEST (AnalysisContext, SeveralChangesApplyTheSetupOnceAtTheNextTick)
{
    writeSettings ({});
    Rig rig;
    rig.open();
    // Runs anything that opening left in the queue, so that the listener counts only the changes
    // made below.
    rig.drain();
    CountingListener listener;
    rig.context->getEngine().addListener (&listener);

    rig.root().setProperty (Keys::SampleRate, 44100.0);
    rig.root().setProperty (Keys::BufferSize, 512);
    // Setting a property only queues work; the engine has not been touched yet.
    EXPECT_EQ (listener.calls, 0);
    rig.drain();
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (rig.context->getEngine().getDeviceRate(), 44100.0);
    EXPECT_EQ (rig.context->getEngine().getSettings().bufferSize, 512);
    rig.drain(); // what the context wrote back settles without another set-up
    EXPECT_EQ (listener.calls, 1);
    // The listener is declared after the rig and so destroyed before it; the engine must not keep
    // its address.
    rig.context->getEngine().removeListener (&listener);
}

TEST (AnalysisContext, ARefusedSetupDisappearsFromTheNode)
{
    writeSettings (completeSetup);
    Rig rig;
    rig.open();
    // Set only after opening, so 44100 is running when 48000 is refused and there is a working
    // setup to return to.
    rig.profile->refusedRates = { 48000.0 };
    rig.root().setProperty (Keys::SampleRate, 48000.0);
    rig.drain();
    EXPECT_EQ (static_cast<double> (rig.root().getProperty (Keys::SampleRate)), 44100.0);
    EXPECT_EQ (rig.context->getEngine().getDeviceRate(), 44100.0);
    EXPECT_TRUE (rig.root().getProperty (Keys::DeviceError).toString().contains ("48000"));
}

TEST (AnalysisContext, TheRunningSetupIsWhatTheNextStartOpens)
{
    writeSettings ({});
    {
        // The inner scope destroys the first context before the second opens, and the second rig
        // has its own device profile, so outputs 4 and 5 can arrive only through the settings
        // file.
        Rig rig;
        rig.open();
        rig.root().setProperty (Keys::OutputLeft, 4);
        rig.root().setProperty (Keys::OutputRight, 5);
        rig.drain();
    }
    Rig rig;
    rig.open();
    EXPECT_EQ (rig.context->getEngine().getSettings().outputChannels, (std::vector<int> { 4, 5 }));
}

TEST (AnalysisContext, SavingWritesTheFileAndStoresTheSpectraEvenWithoutAName)
{
    using Zo::Products::Qel3::Common::State::readNodeBuffer;
    const auto results = Zo::Products::Qel3::Common::getAnalysisResultsFolder();
    writeSettings ({});

    const struct
    {
        juce::String name;
        bool written;
    } cases[] = { { "", false }, { "Studio", true } };
    for (const auto& c : cases)
    {
        // A new context for each case, so spectra stored by one save cannot satisfy the checks of
        // the other.
        Rig rig;
        rig.open();
        recordOnePosition (rig.root());
        rig.root().setProperty (Keys::CorrectionName, c.name);

        juce::String error;
        const auto file = rig.context->saveMeasurement (&error);
        EXPECT_EQ (file.existsAsFile(), c.written) << c.name;
        EXPECT_EQ (error.isEmpty(), c.written) << error;
        if (c.written)
        {
            EXPECT_EQ (file, results.getChildFile ("Studio.qel3a"));
        }

        for (const auto& key : { Keys::MeasurementFFT_L, Keys::MeasurementFFT_R })
        {
            const auto spectrum = readNodeBuffer (rig.root(), key);
            // ASSERT rather than EXPECT, because the lines below dereference the pointer.
            ASSERT_NE (spectrum, nullptr) << c.name;
            EXPECT_EQ (spectrum->buffer.getNumChannels(), 1);
            EXPECT_EQ (spectrum->buffer.getNumSamples(), 32768);
            EXPECT_EQ (spectrum->sampleRate, static_cast<double> (rig.root().getProperty (Keys::SampleRate)));
        }
    }
    // The unnamed case must have added no file, so only Studio.qel3a counts. This holds only if no
    // other test leaves a .qel3a file in the folder.
    EXPECT_EQ (results.getNumberOfChildFiles (juce::File::findFiles, "*.qel3a"), 1);
}

TEST (AnalysisContext, SavingUnrecordedPositionsWritesAndStoresNothing)
{
    using Zo::Products::Qel3::Common::State::readNodeBuffer;
    writeSettings ({});
    Rig rig;
    rig.open();
    // With a name set, the refusal can only come from the missing recordings, not from the empty
    // name tested above.
    rig.root().setProperty (Keys::CorrectionName, "Unrecorded");

    juce::String error;
    EXPECT_EQ (rig.context->saveMeasurement (&error), juce::File());
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_EQ (rig.context->saveMeasurement(), juce::File()); // the text is optional
    EXPECT_EQ (readNodeBuffer (rig.root(), Keys::MeasurementFFT_L), nullptr);
    EXPECT_EQ (readNodeBuffer (rig.root(), Keys::MeasurementFFT_R), nullptr);
    EXPECT_FALSE (Zo::Products::Qel3::Common::getAnalysisResultsFolder().getChildFile ("Unrecorded.qel3a").exists());
}

TEST (AnalysisContext, AChangeStillQueuedAtTeardownIsNotApplied)
{
    writeSettings ({});
    CountingListener listener; // outlives the engine
    Rig rig;
    rig.open();
    rig.drain();
    rig.context->getEngine().addListener (&listener);
    // Differs from the 128 chosen when no settings are stored, so it is a real change that would
    // otherwise cause a set-up.
    rig.root().setProperty (Keys::BufferSize, 256);
    // Destroys the context without a drain while the change is pending. From here on root and
    // drain must not be called.
    rig.context.reset();
    EXPECT_EQ (listener.calls, 0);
}
