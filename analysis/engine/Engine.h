#pragma once

#include "analysis/engine/AnalysisEngine.h"
#include "analysis/engine/DeviceSettings.h"
#include "common/state/Node.h"
#include "common/state/ValueTreeController.h"
#include "dsp/analysis/MeasurementAnalyser.h"
#include "toolkit/core/Timer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Analysis::Engine
{
/** Which device type the engine opens. The program opens JACK unless its
    settings name another type; tests hand in a device type of their own. */
struct DeviceBackend
{
    juce::String typeName { "JACK" };
    std::unique_ptr<juce::AudioIODeviceType> customType; // when set, the only type offered
};

/** The audio-device engine of the measurement program, the one of the four
    engines that owns the audio interface (AnalysisEngine is the processor it
    runs, Pim::StandaloneEngine the toolkit's device runner for processors
    without a host, RtaEngine the plug-in's analyser feed).

    The measurement program's connection to its audio interface: opens the
    device of one device type through JUCE's device manager, runs the analysis
    processor in the device callback with the microphone on processor input 0
    and the monitors on processor outputs 0 and 1, keeps the device set-up in
    step with the state tree, and drains the processor's messages into the
    tree every 16 ms.
    Threads: everything but the AudioSource callbacks runs on the message
    thread. getNextAudioBlock runs on the audio thread, takes no lock of ours
    and allocates nothing; prepareToPlay and releaseResources run while the
    device makes no callbacks. deviceRate is the only value of the engine's
    own shared with the audio thread. */
class Engine : public juce::AudioSource
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** After every applyDeviceSetup, successful or not. */
        virtual void audioSetupChanged (Engine& engine) = 0;
    };

    /** Opens the stored set-up; falls back to whatever the device manager
        opens instead when it no longer works. */
    Engine (Common::State::Node root, const DeviceSettings& stored, DeviceBackend backend = {});

    /** No complete set-up stored: opens the default device at the first
        candidate rate and the first power-of-two buffer size it accepts. */
    Engine (Common::State::Node root, int inputChannelsNeeded, int outputChannelsNeeded,
            const std::vector<double>& candidateRates, DeviceBackend backend = {});

    ~Engine() override;

    /** Applies the set-up; when the device refuses it, the previous one is put
        back. Either way `getSettings` tells what runs, and every listener hears
        of it. */
    void applyDeviceSetup (const DeviceSettings& newSettings);

    /** Reopens the device when it does not run at the rate of the settings
        (a stopped device counts as rate 0). */
    void restartIfRateChanged();

    bool isSetupValid() const;
    static bool isValidBufferSize (int bufferSize) noexcept;

    const DeviceSettings& getSettings() const noexcept { return settings; }
    AnalysisEngine& getProcessor() noexcept { return processor; }
    /** The device manager's error text of the last attempt; empty after a success. */
    const juce::String& getLastError() const noexcept { return lastError; }

    /** The name of the one device type the engine opens ("JACK" unless told otherwise). */
    juce::String getDeviceTypeName() const;
    juce::StringArray getDeviceNames (bool wantInputs) const;
    /** True from the moment the running interface went away (its JACK
        client or server gone, its ports gone, or no callback for a second)
        until it is open and running again. While lost the engine tries to
        reopen it once a second, and the device error says it stopped. */
    bool isDeviceLost() const noexcept { return deviceLost; }

    /** The timer's device check, public for tests: notices a lost interface
        and, while lost, tries to get it back. */
    void watchDevice();

    /** Tries now to reopen a lost interface with the set-up it had; true
        when it runs again (or was never lost). */
    bool recoverDevice();

    /** Ends a capture the lost interface will not finish and shows on the
        selected point that the interface stopped: always when asked for a
        capture, otherwise only when a capture ran or was cut short. */
    void markDeviceStopped (bool captureAskedFor = false);

    /** Asks the device type for its devices again: a JACK server started
        after the program, or an interface plugged in since, is then offered. */
    void rescanDevices();
    juce::StringArray getChannelNames (bool wantInputs) const;
    juce::Array<double> getAvailableSampleRates() const;
    juce::Array<int> getAvailableBufferSizes() const;
    /** The rate of the running device; 0 while it is stopped. */
    double getDeviceRate() const noexcept { return deviceRate.load (std::memory_order_relaxed); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The timer's callback: turns the processor's messages into state. Public
        so that tests can drain without waiting for the timer. */
    void drainEngineMessages();

    // juce::AudioSource
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

private:
    class DeviceManager;

    Engine (Common::State::Node root, DeviceBackend backend);
    void finishConstruction();
    void bindToState();
    juce::String applyToDevice (const DeviceSettings& wanted, bool treatAsChosen);
    DeviceSettings currentDeviceSettings() const;
    void refreshFromDevice();
    void updateChannelMapping();
    void publishDeviceState();
    void clearMeasurements();

    void handleDeviceLost (const juce::String& deviceName);

    void handleCaptureEnded (EngineMessage& message, Common::State::Node& layer, int index);
    void storeRecordings (const SweepSequence& plan, Common::State::Node& point);
    int analyseRecordings (const SweepSequence& plan);
    void makeAnalysers();
    void advance (Common::State::Node& layer, int index, const juce::String& state, int flags);

    Common::State::Node root;
    Pim::Timer timer;
    Common::State::ValueTreeController controller;
    std::unique_ptr<DeviceManager> deviceManager;
    juce::AudioSourcePlayer player;
    juce::ChannelRemappingAudioSource remapper { this, false };
    DeviceSettings settings;
    juce::String lastError;
    juce::Array<Listener*> listeners;
    bool prepared = false;
    std::atomic<double> deviceRate { 0.0 };

    // The device watch: the audio thread counts its callbacks, the message
    // thread notices when they stop.
    std::atomic<juce::uint32> callbackCount { 0 };
    juce::uint32 watchedCount = 0, lastCallbackMs = 0, lastRecoveryMs = 0;
    bool callbacksSeen = false, deviceLost = false;
    DeviceSettings lostSettings;
    juce::String lostDeviceName;
    AnalysisEngine processor;
    // Made for the first capture judged; until then analyserRate is the last
    // rate of theirs (44100 or 48000) the device was prepared at, 0 for none.
    std::unique_ptr<Lor::TK::MeasurementAnalyser> analyserLeft, analyserRight;
    float analyserRate = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (Engine)
};
} // namespace Zo::Products::Qel3::Analysis::Engine
