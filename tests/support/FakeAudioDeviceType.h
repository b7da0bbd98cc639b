/*
 * Offers a pretend audio interface whose abilities come from one shared profile. The device type
 * names the device and creates it on request; type and device hold the same profile object and
 * read it again on later calls, so an edit shows up at the next query or open. Opening checks the
 * rate, settles the buffer size and trims the channel masks, and only an opened device accepts a
 * callback. Starting and stopping merely notify that callback, and closing stops first.
 */
#pragma once

// A device type whose single device offers chosen rates, buffer sizes and
// channels, and refuses chosen rates when opened: the set-up validation and
// the restore-on-refusal paths need a device that says no, which a JACK
// server (one rate, one period) never does. The device never calls back; the
// tests that need audio run on a JACK server.
#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace Zo::Testing
{
struct FakeDeviceProfile
{
    juce::String name = "Fake Interface";
    juce::Array<double> rates { 44100.0, 48000.0 };
    juce::Array<int> bufferSizes { 128, 256, 512 };
    // Takes precedence over rates: a rate listed in both is advertised by the device and still
    // fails to open.
    juce::Array<double> refusedRates;
    int numInputs = 4;
    int numOutputs = 6;
};

class FakeAudioDevice final : public juce::AudioIODevice
{
public:
    // The base class reads s->name before s is moved from, and profile binds to what
    // profilePointer already holds, which relies on profilePointer being declared first.
    FakeAudioDevice (std::shared_ptr<const FakeDeviceProfile> s, const juce::String& typeName)
        : juce::AudioIODevice (s->name, typeName), profilePointer (std::move (s)), profile (*profilePointer) {}

    juce::StringArray getOutputChannelNames() override { return names ("Out", profile.numOutputs); }
    juce::StringArray getInputChannelNames() override { return names ("In", profile.numInputs); }
    juce::Array<double> getAvailableSampleRates() override { return profile.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return profile.bufferSizes; }
    int getDefaultBufferSize() override { return profile.bufferSizes.isEmpty() ? 512 : profile.bufferSizes.getFirst(); }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs,
                       double rate, int bufferSize) override
    {
        // Closing first means a running callback hears audioDeviceStopped, and a refused reopen
        // leaves the device closed.
        close();
        // A rate of zero or less selects the first offered one. With no rates at all getFirst()
        // gives 0.0, which the next check refuses.
        if (rate <= 0.0)
            rate = profile.rates.getFirst();
        if (profile.refusedRates.contains (rate) || ! profile.rates.contains (rate))
        {
            lastError = "Rate refused: " + juce::String (rate);
            return lastError;
        }
        currentRate = rate;
        // An unlisted size is replaced, not refused: 1024 with the default profile opens at 128.
        currentBufferSize = profile.bufferSizes.contains (bufferSize) ? bufferSize : getDefaultBufferSize();
        activeInputs = inputs;
        // Drops requested channels the device lacks. With 4 inputs and bits 0 to 5 set, 5 + 1 - 4
        // = 2 bits are cleared from bit 4 on; an empty mask has highest bit -1, and jmax turns the
        // negative count into 0.
        activeInputs.setRange (profile.numInputs, juce::jmax (0, inputs.getHighestBit() + 1 - profile.numInputs), false);
        activeOutputs = outputs;
        activeOutputs.setRange (profile.numOutputs, juce::jmax (0, outputs.getHighestBit() + 1 - profile.numOutputs), false);
        opened = true;
        lastError = {};
        return {};
    }

    void close() override
    {
        stop();
        opened = false;
    }

    bool isOpen() override { return opened; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        // A second callback is ignored until stop() has released the first.
        if (opened && cb != nullptr && callback == nullptr)
        {
            callback = cb;
            callback->audioDeviceAboutToStart (this);
        }
    }

    void stop() override
    {
        // The pointer is cleared before the call, so isPlaying() is already false inside
        // audioDeviceStopped and a nested stop() does not notify twice.
        if (auto* cb = std::exchange (callback, nullptr))
            cb->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getCurrentBufferSizeSamples() override { return currentBufferSize; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    ~FakeAudioDevice() override { close(); }

private:
    static juce::StringArray names (const juce::String& prefix, int count)
    {
        juce::StringArray result;
        for (int i = 0; i < count; ++i)
            result.add (prefix + " " + juce::String (i + 1));
        return result;
    }

    // Keeps the profile alive for a device that outlasts its type.
    std::shared_ptr<const FakeDeviceProfile> profilePointer;
    const FakeDeviceProfile& profile;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    juce::String lastError;
    double currentRate = 0.0;
    int currentBufferSize = 0;
    bool opened = false;
};

class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    static constexpr const char* typeName = "Fake";

    // The profile is shared so that a test can change what the device refuses
    // while it runs.
    explicit FakeAudioDeviceType (std::shared_ptr<FakeDeviceProfile> s) : juce::AudioIODeviceType (typeName), profile (std::move (s)) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { profile->name }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        // Matches by name, not identity, and null gives -1.
        return device != nullptr && device->getName() == profile->name ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // An empty name leaves that direction unspecified and is accepted; a non-empty one must
        // match the profile. The caller owns the returned device.
        if ((outputName.isNotEmpty() && outputName != profile->name) || (inputName.isNotEmpty() && inputName != profile->name))
            return nullptr;
        return new FakeAudioDevice (profile, typeName);
    }

private:
    std::shared_ptr<FakeDeviceProfile> profile;
};
} // namespace Zo::Testing
