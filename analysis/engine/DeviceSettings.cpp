/*
 * Converts device settings between channel lists and JUCE's bit masks, and works out at which
 * position each chosen output reaches the callback. A mask holds neither order nor repeats, so
 * which output is left or right is lost in it; mapOutputsByRank recovers that from the original
 * list.
 */
#include "analysis/engine/DeviceSettings.h"

#include <algorithm>

namespace Zo::Products::Qel3::Analysis::Engine
{
namespace
{
    // Negative entries are skipped because they have no bit. { 3, 1, 3, -1 } sets bits 1 and 3,
    // which fromBits returns as { 1, 3 }.
    juce::BigInteger toBits (const std::vector<int>& channels)
    {
        juce::BigInteger bits;
        for (auto channel : channels)
            if (channel >= 0)
                bits.setBit (channel);
        return bits;
    }

    std::vector<int> fromBits (const juce::BigInteger& bits)
    {
        std::vector<int> channels;
        for (int bit = bits.findNextSetBit (0); bit >= 0; bit = bits.findNextSetBit (bit + 1))
            channels.push_back (bit);
        return channels;
    }
} // namespace

juce::AudioDeviceManager::AudioDeviceSetup toSetup (const DeviceSettings& settings)
{
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = settings.outputDevice;
    setup.inputDeviceName = settings.inputDevice;
    setup.sampleRate = settings.sampleRate;
    setup.bufferSize = settings.bufferSize;
    setup.inputChannels = toBits (settings.inputChannels);
    // Depends on the list, not on the bits: a list holding just -1 selects no channel, while an
    // empty one asks for the device's defaults.
    setup.useDefaultInputChannels = settings.inputChannels.empty();
    setup.outputChannels = toBits (settings.outputChannels);
    setup.useDefaultOutputChannels = settings.outputChannels.empty();
    return setup;
}

DeviceSettings fromSetup (const juce::AudioDeviceManager::AudioDeviceSetup& setup)
{
    DeviceSettings settings;
    settings.outputDevice = setup.outputDeviceName;
    settings.inputDevice = setup.inputDeviceName;
    settings.sampleRate = setup.sampleRate;
    settings.bufferSize = setup.bufferSize;
    settings.inputChannels = fromBits (setup.inputChannels);
    settings.outputChannels = fromBits (setup.outputChannels);
    return settings;
}

std::vector<int> mapOutputsByRank (const std::vector<int>& outputChannels)
{
    std::vector<int> distinct;
    for (auto channel : outputChannels)
        if (channel >= 0)
            distinct.push_back (channel);
    // std::unique removes neighbouring repeats, so the list must be sorted first; the binary
    // search below needs the order too.
    std::sort (distinct.begin(), distinct.end());
    distinct.erase (std::unique (distinct.begin(), distinct.end()), distinct.end());

    std::vector<int> ranks;
    for (auto channel : outputChannels)
    {
        const auto found = std::lower_bound (distinct.begin(), distinct.end(), channel);
        // { 5, 2 } gives { 1, 0 }, { 4, 4 } gives { 0, 0 } and { -1, 3 } gives { -1, 0 }. Negative
        // entries keep their place, so the result lines up with the processor outputs.
        ranks.push_back (channel >= 0 ? static_cast<int> (found - distinct.begin()) : -1);
    }
    return ranks;
}
} // namespace Zo::Products::Qel3::Analysis::Engine
