// The plug-in corrects from end to end, as a host sees it: a measurement
// file of a known synthetic room is written where the plug-in looks for
// measurements, the built VST3 binary is loaded, the measurement is chosen
// through the host's state blob, and noise played through the plug-in comes
// out with the room's inverse as its response. The virtual device and the
// target change the response; the session survives a save and restore.

#include "tests/plugin/SyntheticRoom.h"
#include "tests/support/TestHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// The process's private home (tests/support): the plug-in finds its
// measurements and presets there.
juce::File home() { return Zo::Testing::getTestHome(); }

struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());

juce::File resultsFolder()
{
    return home().getChildFile ("Documents/Zovia Audio/Qel System 3/AnalysisResults");
}

bool writeMeasurement (const juce::String& name)
{
    juce::ChildProcess writer;
    juce::StringArray args { QEL_WRITE_MEASUREMENT, resultsFolder().getFullPathName(), name, juce::String (rate) };
    return writer.start (args) && writer.waitForProcessToFinish (20000) && writer.getExitCode() == 0
           && resultsFolder().getChildFile (name + ".qel3a").existsAsFile();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, QEL_PLUGIN_VST3);
    if (found.isEmpty())
        return {};
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], rate, blockSize, error);
    if (plugin != nullptr)
        plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

// The host's blob of a VST3 plug-in is JUCE's XML of the component and
// controller states; the component state of this plug-in is written in
// the VST2-compatible form (a "VstW" block around an "FBCh" bank chunk),
// whose chunk is the processor's own blob: the correction node's session
// keys as a binary value tree.
juce::ValueTree readState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto* bytes = static_cast<const char*> (component.getData());
    std::size_t offset = 0;
    if (component.getSize() > 16 && std::memcmp (bytes, "VstW", 4) == 0)
        offset += 16;
    if (component.getSize() > offset + 160 && std::memcmp (bytes + offset, "CcnK", 4) == 0)
        offset += 160;
    return juce::ValueTree::readFromData (bytes + offset, component.getSize() - offset);
}

// Hands the processor a blob of its own through the host: a component
// state that is not in the VST2-compatible form goes to the processor
// unchanged.
void writeState (juce::AudioPluginInstance& plugin, const juce::ValueTree& state)
{
    juce::MemoryOutputStream raw;
    state.writeToStream (raw);
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (raw.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    plugin.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

// Changes one key through the state blob, as a host's automation of the
// session would.
void setKey (juce::AudioPluginInstance& plugin, const juce::Identifier& key, const juce::var& value)
{
    auto state = readState (plugin);
    state.setProperty (key, value, nullptr);
    writeState (plugin, state);
}

void setPointGain (juce::AudioPluginInstance& plugin, int point, float gain)
{
    auto state = readState (plugin);
    state.getChild (point).setProperty ("PointGain", gain, nullptr);
    writeState (plugin, state);
}

// Plays noise through the plug-in while the message loop runs, so that
// its timer picks up changes, designs run and filters switch in; then
// measures output over input (cross spectrum over input power, averaged
// over frames and over a sixth of an octave).
struct Response
{
    std::vector<double> crossRe, crossIm, power;
    static constexpr int order = 13, frame = 1 << order;

    double at (double f) const
    {
        const double binHz = rate / frame;
        const auto lo = std::max (1, static_cast<int> (std::floor (f * std::pow (2.0, -1.0 / 12) / binHz)));
        const auto hi = static_cast<int> (std::ceil (f * std::pow (2.0, 1.0 / 12) / binHz));
        double gain = 0.0;
        for (int k = lo; k <= hi; ++k)
            gain += std::hypot (crossRe[(size_t) k], crossIm[(size_t) k]) / power[(size_t) k];
        return 20.0 * std::log10 (gain / (hi - lo + 1));
    }
};

void play (juce::AudioPluginInstance& plugin, int blocks, std::vector<float>* in = nullptr, std::vector<float>* out = nullptr)
{
    static std::mt19937 random (11);
    std::normal_distribution<float> gauss (0.0f, 0.05f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = gauss (random);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
            if (in != nullptr)
                in->push_back (x);
        }
        plugin.processBlock (buffer, midi);
        if (out != nullptr)
            out->insert (out->end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        if (b % 4 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

Response measure (juce::AudioPluginInstance& plugin)
{
    std::vector<float> in, out;
    constexpr int frames = 40;
    play (plugin, (frames + 2) * Response::frame / blockSize, &in, &out);

    const int latency = plugin.getLatencySamples();
    Response r;
    r.crossRe.assign (Response::frame / 2, 0.0);
    r.crossIm.assign (Response::frame / 2, 0.0);
    r.power.assign (Response::frame / 2, 0.0);
    juce::dsp::FFT fft (Response::order);
    std::vector<float> x (2 * Response::frame), y (2 * Response::frame);
    for (int f = 1; f < frames; ++f)
    {
        for (int i = 0; i < Response::frame; ++i)
        {
            const auto w = static_cast<float> (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / Response::frame));
            x[(size_t) i] = in[(size_t) (f * Response::frame + i)] * w;
            y[(size_t) i] = out[(size_t) (f * Response::frame + i + latency)] * w;
        }
        fft.performRealOnlyForwardTransform (x.data());
        fft.performRealOnlyForwardTransform (y.data());
        for (int k = 1; k < Response::frame / 2; ++k)
        {
            const double xr = x[2u * k], xi = x[2u * k + 1], yr = y[2u * k], yi = y[2u * k + 1];
            r.crossRe[(size_t) k] += yr * xr + yi * xi;
            r.crossIm[(size_t) k] += yi * xr - yr * xi;
            r.power[(size_t) k] += xr * xr + xi * xi;
        }
    }
    return r;
}

// Plays and pumps the message loop for two seconds: the plug-in's timer
// picks the change up, the design runs on its thread, and the module
// crossfades to the new filter.
bool settle (juce::AudioPluginInstance& plugin)
{
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        play (plugin, 4);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

std::vector<double> checkFrequencies()
{
    std::vector<double> f;
    for (double x = 40.0; x <= 16000.0; x *= std::pow (2.0, 1.0 / 3.0))
        f.push_back (x);
    return f;
}
} // namespace

TEST (CorrectionHost, TheVst3BuildCorrectsTheRoomAndFollowsDeviceTargetAndSession)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (readState (*plugin).isValid());
    EXPECT_EQ (readState (*plugin).getProperty ("Measurement").toString(), ""); // nothing measured yet

    ASSERT_TRUE (writeMeasurement ("Synthetic room"));
    setKey (*plugin, "Measurement", "Synthetic room");
    ASSERT_TRUE (settle (*plugin));
    auto state = readState (*plugin);
    EXPECT_EQ (state.getProperty ("Measurement").toString(), "Synthetic room");
    EXPECT_NEAR (static_cast<double> (state.getProperty ("MaxAllowableTrim")), -4.0, 0.3); // the boost at the dip
    // The measurement arrived with a restored session: the session's trim
    // stays in force for its filter.
    const double trim = state.getProperty ("Trim");

    const auto corrected = measure (*plugin);
    for (double f : checkFrequencies())
        EXPECT_NEAR (corrected.at (f) - trim, -Zo::Testing::syntheticRoomDb (f), 1.0) << f << " Hz";

    // A small virtual monitor takes the bass away; "Off" brings it back.
    setKey (*plugin, "VirtualMonitoring", "M48C");
    ASSERT_TRUE (settle (*plugin));
    const auto small = measure (*plugin);
    EXPECT_LT (small.at (50.0) - corrected.at (50.0), -6.0);
    EXPECT_NEAR (small.at (1000.0), corrected.at (1000.0), 3.0);

    setKey (*plugin, "VirtualMonitoring", "Off");
    setPointGain (*plugin, 3, 4.0f); // the fourth target point, 1.6 kHz
    ASSERT_TRUE (settle (*plugin));
    const auto raised = measure (*plugin);
    EXPECT_NEAR (raised.at (50.0), corrected.at (50.0), 0.5);
    EXPECT_GT (raised.at (1600.0) - corrected.at (1600.0), 2.0);

    // The host saves the session and opens it in a new instance.
    juce::MemoryBlock session;
    plugin->getStateInformation (session);
    plugin->releaseResources();
    plugin.reset();

    auto reopened = loadPlugin();
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (session.getData(), static_cast<int> (session.getSize()));
    ASSERT_TRUE (settle (*reopened));
    const auto restored = measure (*reopened);
    for (double f : checkFrequencies())
        EXPECT_NEAR (restored.at (f), raised.at (f), 0.5) << f << " Hz after reopening";
    reopened->releaseResources();
}
