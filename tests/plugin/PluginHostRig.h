#pragma once

// A small host for the built VST3 binary, as a DAW drives it: loads the
// plug-in, reads and writes its session through the host's state blob, plays
// noise through it while the message loop runs, and measures its response.
// Shared by the plug-in's own end-to-end test and the measurement road,
// which hands the plug-in the correction it has just saved.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace Zo::Testing::PluginHost
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
// A VST2 bank chunk record up to its chunk: magic, size, "FBCh", version,
// id, version, program count, 128 reserved bytes, chunk size.
constexpr std::size_t bankHeaderSize = 160;

// The instance as a host first has it, before it prepares it to play.
inline std::unique_ptr<juce::AudioPluginInstance> createPlugin (const juce::String& vst3Path)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, vst3Path);
    if (found.isEmpty())
        return {};
    juce::String error;
    return formats.createPluginInstance (*found[0], rate, blockSize, error);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& vst3Path)
{
    auto plugin = createPlugin (vst3Path);
    if (plugin != nullptr)
        plugin->prepareToPlay (rate, blockSize);
    return plugin;
}

// The host's blob of a VST3 plug-in is JUCE's XML of the component and
// controller states; the component state of this plug-in is written in
// the VST2-compatible form (a "VstW" block around an "FBCh" bank chunk),
// whose chunk is the processor's own blob: the correction node's session
// keys as a binary value tree. The host's blob of the VST2 build is that
// bank chunk itself.
inline juce::ValueTree readState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    juce::MemoryBlock component;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize())))
    {
        if (xml->getChildByName ("IComponent") == nullptr)
            return {};
        component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    }
    else
    {
        component = blob;
    }
    const auto* bytes = static_cast<const char*> (component.getData());
    std::size_t offset = 0;
    if (component.getSize() > 16 && std::memcmp (bytes, "VstW", 4) == 0)
        offset += 16;
    if (component.getSize() > offset + bankHeaderSize && std::memcmp (bytes + offset, "CcnK", 4) == 0)
        offset += bankHeaderSize;
    return juce::ValueTree::readFromData (bytes + offset, component.getSize() - offset);
}

// Hands the processor a blob of its own through the host: a VST3 component
// state that is not in the VST2-compatible form goes to the processor
// unchanged; the VST2 build takes it in a bank chunk (the one it gave last,
// with the new chunk and its big-endian size).
inline void writeState (juce::AudioPluginInstance& plugin, const juce::ValueTree& state)
{
    juce::MemoryOutputStream raw;
    state.writeToStream (raw);
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    if (blob.getSize() >= bankHeaderSize && std::memcmp (blob.getData(), "CcnK", 4) == 0)
    {
        blob.setSize (bankHeaderSize - 4);
        const auto size = juce::ByteOrder::swapIfLittleEndian (static_cast<juce::uint32> (raw.getDataSize()));
        blob.append (&size, 4);
        blob.append (raw.getData(), raw.getDataSize());
    }
    else
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (raw.getMemoryBlock().toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
    }
    plugin.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
}

// Changes one key through the state blob, as a host's automation of the
// session would.
inline void setKey (juce::AudioPluginInstance& plugin, const juce::Identifier& key, const juce::var& value)
{
    auto state = readState (plugin);
    state.setProperty (key, value, nullptr);
    writeState (plugin, state);
}

// Output over input of one channel: cross spectrum over input power,
// averaged over frames; `at` averages over a sixth of an octave.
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

// Plays the same noise into both channels while the message loop runs, so
// that the plug-in's timer picks up changes, designs run and filters switch
// in; keeps the input and one channel's output when asked.
inline void play (juce::AudioPluginInstance& plugin, int blocks, std::vector<float>* in = nullptr, std::vector<float>* out = nullptr,
                  int outputChannel = 0)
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
            out->insert (out->end(), buffer.getReadPointer (outputChannel), buffer.getReadPointer (outputChannel) + blockSize);
        if (b % 4 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

inline Response measure (juce::AudioPluginInstance& plugin, int outputChannel = 0)
{
    std::vector<float> in, out;
    constexpr int frames = 40;
    play (plugin, (frames + 2) * Response::frame / blockSize, &in, &out, outputChannel);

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
inline bool settle (juce::AudioPluginInstance& plugin)
{
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (juce::Time::getMillisecondCounter() < end)
    {
        play (plugin, 4);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Third-octave steps over the range the correction works in.
inline std::vector<double> checkFrequencies()
{
    std::vector<double> f;
    for (double x = 40.0; x <= 16000.0; x *= std::pow (2.0, 1.0 / 3.0))
        f.push_back (x);
    return f;
}
} // namespace Zo::Testing::PluginHost
