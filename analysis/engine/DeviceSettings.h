#pragma once

// The audio interface set-up of the measurement program in the state tree's
// terms, and its conversions to and from JUCE's device set-up. Message thread.
#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace Zo::Products::Qel3::Analysis::Engine
{
struct DeviceSettings
{
    juce::String outputDevice;
    juce::String inputDevice;
    double sampleRate = 0.0;
    int bufferSize = 0;
    // Zero-based device channels; a negative entry means no channel.
    std::vector<int> inputChannels;  // one element: the microphone
    std::vector<int> outputChannels; // two elements: left and right monitor

    bool operator== (const DeviceSettings&) const = default;
};

juce::AudioDeviceManager::AudioDeviceSetup toSetup (const DeviceSettings&);

// Channel lists come back in ascending device order; a channel shared by left
// and right comes back once.
DeviceSettings fromSetup (const juce::AudioDeviceManager::AudioDeviceSetup&);

// For each processor output (0 left, 1 right, in the order of
// outputChannels), the index among the opened device outputs that carries it.
// The device opens only the selected outputs and hands them to the callback
// packed in ascending channel order, so the index is the rank of the device
// channel among the distinct selected ones. Negative channels map to -1.
std::vector<int> mapOutputsByRank (const std::vector<int>& outputChannels);
} // namespace Zo::Products::Qel3::Analysis::Engine
