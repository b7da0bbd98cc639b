// Loads the built VST3 and VST2 binaries through JUCE's plug-in hosting, the
// way a DAW does, and checks what a host sees: identity, buses, audio at
// several rates and block sizes, latency and the state blob.

#include "tests/plugin/PluginHostRig.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace
{
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

enum class Format
{
    vst3,
    vst2
};

std::string formatName (Format f) { return f == Format::vst3 ? "VST3" : "VST2"; }

struct Host
{
    juce::AudioPluginFormatManager formats;
    juce::OwnedArray<juce::PluginDescription> descriptions;

    explicit Host (Format f)
    {
        if (f == Format::vst3)
            formats.addFormat (new juce::VST3PluginFormat());
        else
            formats.addFormat (new juce::VSTPluginFormat());
        formats.getFormat (0)->findAllTypesForFile (descriptions, f == Format::vst3 ? QEL_PLUGIN_VST3 : QEL_PLUGIN_VST2);
    }

    std::unique_ptr<juce::AudioPluginInstance> create (double rate, int block)
    {
        if (descriptions.isEmpty())
            return {};
        juce::String error;
        auto instance = formats.createPluginInstance (*descriptions[0], rate, block, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }
};

bool isBadSample (float s)
{
    return ! std::isfinite (s) || (s != 0.0f && std::abs (s) < FLT_MIN);
}

struct NoiseSource
{
    std::mt19937 rng { 7 };
    std::uniform_real_distribution<float> noise { -0.5f, 0.5f };

    juce::AudioBuffer<float> block (int n)
    {
        juce::AudioBuffer<float> buffer (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, noise (rng));
        return buffer;
    }
};

// Runs `total` samples of stereo noise through the instance in blocks whose
// sizes come from `sizes` in turn; fails on a bad output sample.
// A block larger than the size the plug-in was prepared for is preceded by
// a new prepare, as a DAW does when its buffer grows: the VST3 and VST2
// contracts forbid larger blocks, and JUCE's adapters size their scratch
// buffers by the prepared size.
::testing::AssertionResult runAudio (juce::AudioPluginInstance& plugin, const std::vector<int>& sizes, int total)
{
    int prepared = plugin.getBlockSize();
    NoiseSource source;
    juce::MidiBuffer midi;
    int done = 0;
    for (std::size_t k = 0; done < total; ++k)
    {
        const int n = std::min (sizes[k % sizes.size()], total - done);
        if (n > prepared)
        {
            plugin.releaseResources();
            plugin.prepareToPlay (plugin.getSampleRate(), n);
            prepared = n;
        }
        auto buffer = source.block (n);
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (const float s = buffer.getSample (ch, i); isBadSample (s))
                    return ::testing::AssertionFailure() << "bad sample " << s << " at block size " << n;
        done += n;
    }
    return ::testing::AssertionSuccess();
}

// Until the background thread has staged the pass-through filter, however
// long the machine makes that take, the output is not yet the filter's.
// The pass-through is the unit impulse at the host rate, at every rate, so
// white noise keeps its whole power (rms 0.29). Feeds blocks of the prepared
// size, as a host in real time would, until a tenth of a second of output
// has that level.
::testing::AssertionResult settlesToPassThrough (juce::AudioPluginInstance& plugin)
{
    const int n = plugin.getBlockSize();
    const int window = std::max (1, (int) plugin.getSampleRate() / 10 / n);
    NoiseSource source;
    juce::MidiBuffer midi;
    std::vector<double> energies;
    const double expected = std::sqrt (1.0 / 12.0);
    double rms = 0.0;
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        auto buffer = source.block (n);
        plugin.processBlock (buffer, midi);
        double energy = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                energy += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        energies.push_back (energy);
        if ((int) energies.size() >= window)
        {
            double sum = 0.0;
            for (auto it = energies.end() - window; it != energies.end(); ++it)
                sum += *it;
            rms = std::sqrt (sum / (2.0 * n * window));
            if (rms > 0.9 * expected && rms < 1.08 * expected)
                return ::testing::AssertionSuccess();
        }
        juce::Thread::sleep (1);
    }
    return ::testing::AssertionFailure() << "output rms " << rms << " after 20 s, expected " << expected;
}
} // namespace

class PluginHost : public ::testing::TestWithParam<Format>
{
};

TEST_P (PluginHost, AnnouncesTheIdentity)
{
    Host host (GetParam());
    ASSERT_EQ (host.descriptions.size(), 1);
    const auto& d = *host.descriptions[0];
    EXPECT_EQ (d.name, "Qel 3");
    EXPECT_EQ (d.manufacturerName, "Zovia Audio");
    // JUCE's VST2 host spells the version code 0x30100 with a build number.
    EXPECT_EQ (d.version, GetParam() == Format::vst3 ? "3.1.0" : "3.1.0.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    if (GetParam() == Format::vst2)
        EXPECT_EQ (d.uniqueId, 0x51656c33); // 'Qel3'
    else
        EXPECT_EQ (d.category, "Fx");

    auto plugin = host.create (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Qel 3");
    EXPECT_TRUE (plugin->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
    }
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
}

TEST_P (PluginHost, ProcessesAtEveryRateAndBlockSize)
{
    Host host (GetParam());
    // Until a measurement is designed the plug-in convolves with the unit
    // impulse at the host rate: only the 3 samples of the processor's block
    // FIFO, at every rate.
    const std::pair<double, int> rates[] = { { 44100.0, 3 }, { 48000.0, 3 }, { 88200.0, 3 }, { 96000.0, 3 }, { 176400.0, 3 }, { 192000.0, 3 } };
    for (const auto& [rate, latency] : rates)
    {
        auto plugin = host.create (rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 512);
        // A VST3 plug-in announces a new latency through a restart request
        // that the host serves on its message thread.
        for (int i = 0; i < 200 && plugin->getLatencySamples() != latency; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (plugin->getLatencySamples(), latency) << rate;
        // Varying sizes from 1 to 4096, several above the prepared 512.
        EXPECT_TRUE (runAudio (*plugin, { 1, 512, 7, 4096, 64, 333, 2, 1024, 128, 3, 2048, 511 }, (int) rate / 2)) << rate;
        EXPECT_TRUE (settlesToPassThrough (*plugin)) << rate;
        plugin->releaseResources();
    }
}

TEST_P (PluginHost, StateBlobSurvivesASaveAndRestore)
{
    Host host (GetParam());
    auto first = host.create (48000.0, 256);
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 256);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = host.create (48000.0, 256);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (saved, again);
    second->prepareToPlay (48000.0, 256);
    EXPECT_TRUE (runAudio (*second, { 256 }, 48000));
    EXPECT_TRUE (settlesToPassThrough (*second));
}

// Hosts and validators list a plug-in's programs by name. JUCE's VST3 host
// shows no program list for a single program, so the VST3 build's list is
// read through its unit info, as the SDK's validator reads it.
TEST_P (PluginHost, NamesItsOneProgram)
{
    Host host (GetParam());
    auto plugin = host.create (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    if (GetParam() == Format::vst2)
    {
        EXPECT_EQ (plugin->getNumPrograms(), 1);
        EXPECT_EQ (plugin->getCurrentProgram(), 0);
        EXPECT_EQ (plugin->getProgramName (0), "Default");
        return;
    }

    struct ComponentVisitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");
    units->release();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return formatName (info.param); });

//==============================================================================
// The VST3 factory read directly: the class ids must be the VST2-compatible
// ones so that a host can replace the VST2 build with the VST3 build.
TEST (Vst3Factory, ClassIdsCarryTheVst2UniqueId)
{
    const auto library = juce::File (QEL_PLUGIN_VST3).getChildFile ("Contents/x86_64-linux/Qel 3.so");
    void* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    using GetFactory = Steinberg::IPluginFactory* (*) ();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Zovia Audio");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    // "%06X" of VST or VSE, "%08X" of 'Qel3', then the first nine bytes of
    // the name with letters lower-cased, missing bytes 0.
    auto expectedId = [] (char last) {
        char text[33] {};
        std::snprintf (text, sizeof (text), "%06X%08X", ('V' << 16) | ('S' << 8) | last, 0x51656c33);
        const char name[] = "qel 3";
        for (int i = 0; i < 9; ++i)
            std::snprintf (text + 14 + 2 * i, 3, "%02X", i < 5 ? (unsigned char) name[i] : 0);
        return std::string (text, 32);
    };
    auto hex = [] (const Steinberg::TUID id) {
        std::string s;
        char byte[3];
        for (int i = 0; i < 16; ++i)
        {
            std::snprintf (byte, sizeof (byte), "%02X", (unsigned char) id[i]);
            s += byte;
        }
        return s;
    };

    ASSERT_EQ (factory->countClasses(), 2);
    bool sawProcessor = false, sawController = false;
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo c;
        ASSERT_EQ (factory->getClassInfo (i, &c), Steinberg::kResultOk);
        EXPECT_STREQ (c.name, "Qel 3");
        if (std::string (c.category) == "Audio Module Class")
        {
            sawProcessor = true;
            EXPECT_EQ (hex (c.cid), expectedId ('T'));
        }
        else if (std::string (c.category) == "Component Controller Class")
        {
            sawController = true;
            EXPECT_EQ (hex (c.cid), expectedId ('E'));
        }
    }
    EXPECT_TRUE (sawProcessor);
    EXPECT_TRUE (sawController);
    // Not released: JUCE's adapter keeps one factory for the life of the module
    // and hands the same object to the host's later loads.
}

//==============================================================================
// The VST2 entry point read directly.
TEST (Vst2Entry, AnnouncesIdVersionAndFlags)
{
    void* handle = dlopen (QEL_PLUGIN_VST2, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    using Entry = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<Entry> (dlsym (handle, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);

    auto* effect = entry ([] (AEffect*, int opcode, int, t_fstPtrInt, void*, float) -> t_fstPtrInt {
        return opcode == audioMasterVersion ? 2400 : 0;
    });
    ASSERT_NE (effect, nullptr);
    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->uniqueID, 0x51656c33); // 'Qel3'
    EXPECT_EQ (effect->version, 0x30100);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_NE (effect->flags & effFlagsHasEditor, 0);
    EXPECT_NE (effect->flags & effFlagsCanReplacing, 0);
    EXPECT_NE (effect->flags & effFlagsProgramChunks, 0);
    EXPECT_EQ (effect->flags & effFlagsIsSynth, 0);

    char text[65] {};
    effect->dispatcher (effect, effGetEffectName, 0, 0, text, 0.0f);
    EXPECT_STREQ (text, "Qel 3");
    effect->dispatcher (effect, effGetVendorString, 0, 0, text, 0.0f);
    EXPECT_STREQ (text, "Zovia Audio");
    EXPECT_EQ (effect->dispatcher (effect, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0x30100);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}

//==============================================================================
// A host process holds plug-ins it does not own, other builds of this one
// among them. Each binary shows the host its format's entry points and
// nothing else: on Linux every exported symbol binds process-wide, and a
// second build would use the first one's objects.
TEST (PluginBinaries, ExportOnlyTheFormatEntryPoints)
{
    const auto vst3 = juce::File (QEL_PLUGIN_VST3).getChildFile ("Contents/x86_64-linux/Qel 3.so");
    const std::pair<juce::File, std::set<std::string>> binaries[] = {
        { vst3, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { juce::File (QEL_PLUGIN_VST2), { "VSTPluginMain", "main" } },
    };
    for (const auto& [binary, entryPoints] : binaries)
    {
        ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
        juce::ChildProcess nm;
        ASSERT_TRUE (nm.start (juce::StringArray { "nm", "-D", "--defined-only", binary.getFullPathName() }));
        const auto listing = nm.readAllProcessOutput();
        ASSERT_EQ (nm.getExitCode(), 0u) << listing;
        std::set<std::string> exported;
        for (const auto& line : juce::StringArray::fromLines (listing))
            if (const auto fields = juce::StringArray::fromTokens (line, " ", ""); fields.size() == 3)
                exported.insert (fields[2].toStdString());
        EXPECT_EQ (exported, entryPoints) << binary.getFullPathName();
    }
}

// The VST3 build on one track and the VST2 build on another, in one host
// process: each takes the session the host restores into it and gives that
// same session back.
TEST (TwoBuildsInOneProcess, EachKeepsTheSessionRestoredIntoIt)
{
    using Zo::Testing::PluginHost::readState;
    using Zo::Testing::PluginHost::writeState;
    Host vst3Host (Format::vst3), vst2Host (Format::vst2);
    std::unique_ptr<juce::AudioPluginInstance> plugins[] = { vst3Host.create (48000.0, 512), vst2Host.create (48000.0, 512) };
    // Every value differs from the defaults and from the other build's; the
    // choices are stored by the names the editor shows.
    const std::vector<std::pair<juce::Identifier, juce::var>> sessions[] = {
        { { "Trim", -2.5 }, { "SmoothingType", "Broad" }, { "VirtualMonitoring", "80s Nearfield K22" }, { "LowRange", 60.0 }, { "CorrectionEnabled", false } },
        { { "Trim", -7.0 }, { "SmoothingType", "Sharp" }, { "VirtualMonitoring", "Small Nearfield M48C" }, { "LowRange", 100.0 }, { "PhaseType", "Linear" } },
    };
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_NE (plugins[i], nullptr) << i;
        plugins[i]->prepareToPlay (48000.0, 512);
        auto state = readState (*plugins[i]);
        ASSERT_TRUE (state.isValid()) << i;
        for (const auto& [key, value] : sessions[i])
        {
            ASSERT_TRUE (state.hasProperty (key)) << key.toString();
            ASSERT_NE (state[key], value) << key.toString() << " is already the default";
            state.setProperty (key, value, nullptr);
        }
        writeState (*plugins[i], state);
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (runAudio (*plugins[i], { 512 }, 24000)) << i;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    for (int i = 0; i < 2; ++i)
    {
        const auto state = readState (*plugins[i]);
        for (const auto& [key, value] : sessions[i])
            EXPECT_EQ (state[key].toString(), value.toString()) << (i == 0 ? "VST3: " : "VST2: ") << key.toString();
    }
}
