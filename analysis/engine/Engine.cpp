#include "analysis/engine/Engine.h"

#include "analysis/engine/AnalysisErrors.h"
#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/MeasurementTree.h"
#include "common/state/AnalysisIds.h"
#include "common/state/RefCountedAudioBuffer.h"

#include <algorithm>

namespace Zo::Products::Qel3::Analysis::Engine
{
namespace Keys = Common::State::AnalysisIds;
using Common::State::Node;
using Common::State::RefCountedAudioBuffer;

namespace
{
    const juce::String stateDisabled { "Disabled" };
    const juce::String stateReady { "Ready" };
    const juce::String stateInProgress { "InProgress" };
    const juce::String stateOk { "Ok" };
    const juce::String stateError { "Error" };

    constexpr auto flagInterrupted = AnalysisError::deviceInterrupted;
    constexpr auto flagNoSweepForRate = AnalysisError::noSweepForRate;
    constexpr auto flagLeftTooWeak = AnalysisError::leftTooWeak;
    constexpr auto flagRightTooWeak = AnalysisError::rightTooWeak;
    // Added to a weak channel's bit when the other channel passed.
    constexpr auto flagOtherChannelPassed = AnalysisError::unknown;
    constexpr auto flagClipped = AnalysisError::microphoneClipped;

    juce::var makeBuffer (const float* samples, int numSamples, double rate)
    {
        juce::AudioBuffer<float> audio (1, std::max (numSamples, 0));
        if (numSamples > 0)
            audio.copyFrom (0, 0, samples, numSamples);
        return juce::var (new RefCountedAudioBuffer (std::move (audio), rate));
    }

    // Statuses other than accepted and too weak do not arise with the settings
    // the engine gives its analysers; should one appear, it still fails the
    // channel the way a weak one does rather than passing a bad capture.
    int flagsForStatuses (Lor::TK::CaptureStatus left, Lor::TK::CaptureStatus right)
    {
        const bool leftFailed = left != Lor::TK::CaptureStatus::Ok;
        const bool rightFailed = right != Lor::TK::CaptureStatus::Ok;
        int flags = (leftFailed ? flagLeftTooWeak : 0) | (rightFailed ? flagRightTooWeak : 0);
        if (leftFailed != rightFailed)
            flags |= flagOtherChannelPassed;
        return flags;
    }
} // namespace

//==============================================================================
/** Offers only the engine's one device type, so a missing server or driver
    leaves the device lists empty instead of silently opening another type. */
class Engine::DeviceManager final : public juce::AudioDeviceManager
{
public:
    explicit DeviceManager (DeviceBackend b)
        : backend (std::move (b)), typeName (backend.customType != nullptr ? backend.customType->getTypeName() : backend.typeName)
    {
    }

    // Kept from construction: a custom type moves into the manager.
    const juce::String& getTypeName() const noexcept { return typeName; }

private:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override
    {
        if (backend.customType != nullptr)
        {
            types.add (backend.customType.release());
            return;
        }

        juce::OwnedArray<juce::AudioIODeviceType> all;
        juce::AudioDeviceManager::createAudioDeviceTypes (all);
        for (int i = all.size(); --i >= 0;)
            if (all.getUnchecked (i)->getTypeName() == backend.typeName)
                types.add (all.removeAndReturn (i));
    }

    DeviceBackend backend;
    juce::String typeName;
};

//==============================================================================
Engine::Engine (Node rootNode, DeviceBackend backend)
    : root (std::move (rootNode)),
      controller (nullptr, root),
      deviceManager (std::make_unique<DeviceManager> (std::move (backend)))
{
}

Engine::Engine (Node rootNode, const DeviceSettings& stored, DeviceBackend backend)
    : Engine (std::move (rootNode), std::move (backend))
{
    settings = stored;
    const auto setup = toSetup (settings);
    lastError = deviceManager->initialise (static_cast<int> (settings.inputChannels.size()),
                                           static_cast<int> (settings.outputChannels.size()),
                                           nullptr, false, {}, &setup);
    if (lastError.isNotEmpty())
        settings = currentDeviceSettings();

    finishConstruction();
}

Engine::Engine (Node rootNode, int inputChannelsNeeded, int outputChannelsNeeded,
                const std::vector<double>& candidateRates, DeviceBackend backend)
    : Engine (std::move (rootNode), std::move (backend))
{
    lastError = deviceManager->initialise (inputChannelsNeeded, outputChannelsNeeded, nullptr, false);
    settings = currentDeviceSettings();

    for (auto rate : candidateRates)
    {
        settings.sampleRate = rate;
        lastError = applyToDevice (settings, false);
        if (lastError.isEmpty())
            break;
    }
    settings = currentDeviceSettings();

    if (auto* device = deviceManager->getCurrentAudioDevice())
    {
        for (auto size : device->getAvailableBufferSizes())
        {
            if (! isValidBufferSize (size))
                continue;
            settings.bufferSize = size;
            lastError = applyToDevice (settings, false);
            if (lastError.isEmpty())
            {
                settings = currentDeviceSettings();
                break;
            }
        }
    }

    finishConstruction();
}

void Engine::finishConstruction()
{
    refreshFromDevice();
    isSetupValid();
    updateChannelMapping();
    deviceManager->addAudioCallback (&player);
    player.setSource (&remapper);
    bindToState();
}

Engine::~Engine()
{
    timer.stop();
    player.setSource (nullptr);
    deviceManager->removeAudioCallback (&player);
    deviceManager->closeAudioDevice();
    if (analyserLeft != nullptr)
    {
        analyserLeft->release();
        analyserRight->release();
    }
}

//==============================================================================
void Engine::bindToState()
{
    // The program talks to one interface for both directions.
    controller.addUpdateFunction (
        { Keys::OutputDevice },
        [this] { root.setProperty (Keys::InputDevice, root.getProperty (Keys::OutputDevice)); },
        true, false);
    controller.addUpdateFunction (
        { Keys::InputDevice },
        [this] { root.setProperty (Keys::OutputDevice, root.getProperty (Keys::InputDevice)); },
        true, false);

    // Any change of microphone, device, channels, rate or listening area
    // makes every capture so far meaningless. The buffer size does not.
    const juce::Array<juce::Identifier> measurementKeys { Keys::SelectedMicType, Keys::OutputDevice,
                                                          Keys::InputDevice, Keys::OutputLeft,
                                                          Keys::OutputRight, Keys::MicChannel,
                                                          Keys::SampleRate, Keys::ListeningArea };
    controller.addUpdateFunction (measurementKeys, [this] { clearMeasurements(); });

    auto levelTestKeys = measurementKeys;
    levelTestKeys.add (Keys::ViewedStepId);
    controller.addUpdateFunction (levelTestKeys, [this] { root.setProperty (Keys::LevelTestIsOK, false); });

    // Leaving or entering any wizard page stops a running level test.
    controller.addUpdateFunction ({ Keys::ViewedStepId }, [this] { processor.stopLevelTest(); });

    publishDeviceState();

    timer.setCallback ([this] {
        drainEngineMessages();
        watchDevice();
    });
    timer.setInterval (16);
    timer.start();
}

void Engine::clearMeasurements()
{
    root.setProperty (Keys::SelectedMeasureStepIndex, 0);
    root.setProperty (Keys::AnalysisResultErrorFlags, 0);
    root.setProperty (Keys::AnalysisResultState, stateReady);
    root.setProperty (Keys::StepsAreLocked, false);
    for (auto& layer : root.getChildren())
        layer.resetChildren();
}

void Engine::publishDeviceState()
{
    // Pages show why the interface did not open; the key is only there when
    // the schema declares it.
    if (root.hasDefinition (Keys::DeviceError))
        root.setProperty (Keys::DeviceError, lastError);
}

//==============================================================================
bool Engine::isValidBufferSize (int bufferSize) noexcept
{
    return Analysis::Engine::isValidBufferSize (bufferSize);
}

juce::String Engine::applyToDevice (const DeviceSettings& wanted, bool treatAsChosen)
{
    auto setup = toSetup (wanted);
    // Empty names stand for the type's default devices, as at start-up.
    if (setup.outputDeviceName.isEmpty() || setup.inputDeviceName.isEmpty())
        if (auto* type = deviceManager->getCurrentDeviceTypeObject())
        {
            if (setup.outputDeviceName.isEmpty())
                setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
            if (setup.inputDeviceName.isEmpty())
                setup.inputDeviceName = type->getDeviceNames (true)[type->getDefaultDeviceIndex (true)];
        }
    return deviceManager->setAudioDeviceSetup (setup, treatAsChosen);
}

DeviceSettings Engine::currentDeviceSettings() const
{
    // After a refused open the device manager still holds the refused set-up
    // while nothing runs; the settings must not name a device that is not open.
    auto current = fromSetup (deviceManager->getAudioDeviceSetup());
    if (deviceManager->getCurrentAudioDevice() == nullptr)
        current.outputDevice = current.inputDevice = {};
    return current;
}

void Engine::applyDeviceSetup (const DeviceSettings& newSettings)
{
    deviceManager->removeAudioCallback (&player);

    lastError = applyToDevice (newSettings, true);
    if (lastError.isNotEmpty())
    {
        // Put the previous set-up back. When even that fails, the tree must
        // not go on claiming a set-up that does not run: take what the device
        // manager has open (possibly nothing).
        if (applyToDevice (settings, true).isNotEmpty())
            settings = currentDeviceSettings();
    }
    else
    {
        settings = newSettings;
    }

    refreshFromDevice();
    isSetupValid();
    updateChannelMapping();
    deviceManager->addAudioCallback (&player);
    publishDeviceState();

    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
            continue; // a listener removed others while being called
        listeners.getUnchecked (i)->audioSetupChanged (*this);
    }
}

void Engine::refreshFromDevice()
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
    {
        settings.sampleRate = device->getCurrentSampleRate();
        settings.bufferSize = device->getCurrentBufferSizeSamples();
    }
}

void Engine::restartIfRateChanged()
{
    if (deviceManager->getCurrentAudioDevice() == nullptr)
        return;
    if (getDeviceRate() == settings.sampleRate)
        return;

    deviceManager->closeAudioDevice();
    deviceManager->restartLastAudioDevice();
    refreshFromDevice();
}

bool Engine::isSetupValid() const
{
    auto* device = deviceManager->getCurrentAudioDevice();
    const int numInputs = device != nullptr ? device->getInputChannelNames().size() : 0;
    const int numOutputs = device != nullptr ? device->getOutputChannelNames().size() : 0;

    const auto within = [] (const std::vector<int>& channels, int count) {
        return std::all_of (channels.begin(), channels.end(), [count] (int c) { return c >= 0 && c < count; });
    };
    if (! within (settings.inputChannels, numInputs) || ! within (settings.outputChannels, numOutputs))
        return false;

    if (! settings.inputChannels.empty()
        && (settings.inputDevice.isEmpty() || ! getDeviceNames (true).contains (settings.inputDevice)))
        return false;
    if (! settings.outputChannels.empty()
        && (settings.outputDevice.isEmpty() || ! getDeviceNames (false).contains (settings.outputDevice)))
        return false;
    return true;
}

void Engine::updateChannelMapping()
{
    const auto numChannels = static_cast<int> (std::max (settings.outputChannels.size(), settings.inputChannels.size()));
    remapper.clearAllMappings();
    remapper.setNumberOfChannelsToProduce (numChannels);

    // The device packs the opened inputs in ascending order; the microphone
    // is the only one.
    remapper.setInputChannelMapping (0, 0);

    const auto ranks = mapOutputsByRank (settings.outputChannels);
    for (std::size_t p = 0; p < ranks.size(); ++p)
        if (ranks[p] >= 0)
            remapper.setOutputChannelMapping (static_cast<int> (p), ranks[p]);
}

juce::String Engine::getDeviceTypeName() const { return deviceManager->getTypeName(); }

juce::StringArray Engine::getDeviceNames (bool wantInputs) const
{
    if (auto* type = deviceManager->getCurrentDeviceTypeObject())
        return type->getDeviceNames (wantInputs);
    return {};
}

void Engine::rescanDevices()
{
    if (auto* type = deviceManager->getCurrentDeviceTypeObject())
        type->scanForDevices();
}

juce::StringArray Engine::getChannelNames (bool wantInputs) const
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
        return wantInputs ? device->getInputChannelNames() : device->getOutputChannelNames();
    return {};
}

juce::Array<double> Engine::getAvailableSampleRates() const
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
        return device->getAvailableSampleRates();
    return {};
}

juce::Array<int> Engine::getAvailableBufferSizes() const
{
    if (auto* device = deviceManager->getCurrentAudioDevice())
        return device->getAvailableBufferSizes();
    return {};
}

void Engine::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Engine::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
void Engine::prepareToPlay (int samplesPerBlockExpected, double rate)
{
    releaseResources();
    deviceRate.store (rate, std::memory_order_relaxed);

    if (rate > 0.0 && samplesPerBlockExpected > 0)
        processor.prepareToPlay (rate, samplesPerBlockExpected);

    // Another rate leaves the analysers with the tables of the last one they had.
    const bool analysable = rate == 44100.0 || rate == 48000.0;
    if (analysable)
        analyserRate = static_cast<float> (rate);
    if (analyserLeft != nullptr)
    {
        analyserLeft->reset();
        analyserRight->reset();
        if (analysable)
        {
            analyserLeft->setSampleRate (analyserRate);
            analyserRight->setSampleRate (analyserRate);
        }
    }
    prepared = true;
}

void Engine::releaseResources()
{
    if (! prepared)
        return;
    prepared = false;
    deviceRate.store (0.0, std::memory_order_relaxed);
    processor.releaseResources();
}

void Engine::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    callbackCount.fetch_add (1, std::memory_order_relaxed);
    auto& buffer = *info.buffer;
    if (buffer.getNumChannels() < 2 || info.numSamples <= 0)
    {
        info.clearActiveBufferRegion();
        return;
    }

    float* channels[2] = { buffer.getWritePointer (0, info.startSample), buffer.getWritePointer (1, info.startSample) };
    juce::AudioBuffer<float> view (channels, 2, info.numSamples);
    juce::MidiBuffer noMidi;
    processor.processBlock (view, noMidi);
}

//==============================================================================
namespace
{
    // A running device calls back every few milliseconds; a second without
    // one is a device that stopped. Recovery is tried at the same pace.
    constexpr juce::uint32 stallLimitMs = 1000;
    constexpr juce::uint32 recoveryIntervalMs = 1000;
} // namespace

void Engine::watchDevice()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (const auto count = callbackCount.load (std::memory_order_relaxed); count != watchedCount)
    {
        watchedCount = count;
        lastCallbackMs = now;
        callbacksSeen = true;
    }

    if (deviceLost)
    {
        if (now - lastRecoveryMs >= recoveryIntervalMs)
        {
            lastRecoveryMs = now;
            recoverDevice();
        }
        return;
    }

    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    // JACK closes a device whose server went away but leaves it current;
    // when the client at the other end goes, its ports disconnect and JUCE
    // stops calling back without a word. A device that never called back
    // (one driven by hand) is not judged by its silence.
    const bool wantsChannels = ! settings.inputChannels.empty() || ! settings.outputChannels.empty();
    const bool closed = ! device->isOpen();
    const bool portsGone = ! closed && wantsChannels && device->getActiveInputChannels().isZero()
                           && device->getActiveOutputChannels().isZero();
    const bool silent = callbacksSeen && device->isPlaying() && now - lastCallbackMs > stallLimitMs;
    if (closed || portsGone || silent)
        handleDeviceLost (device->getName());
}

void Engine::handleDeviceLost (const juce::String& deviceName)
{
    deviceLost = true;
    lostSettings = settings;
    lostDeviceName = deviceName;
    lastRecoveryMs = juce::Time::getMillisecondCounter();
    lastError = "The audio interface \"" + deviceName
                + "\" stopped: it was disconnected, or its JACK client or server went away. It is used again as soon as it is back.";
    publishDeviceState();

    // A start still waiting in the queue must not begin a capture when the
    // device returns: the stop behind it ends it at once.
    processor.stopCapture();
    processor.stopLevelTest();
    root.setProperty (Keys::IsPlayingTest, false);
    markDeviceStopped();

    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->audioSetupChanged (*this);
}

// The point being captured (or whose capture the lost device cut short)
// says that the interface stopped, and the page is unlocked.
void Engine::markDeviceStopped (bool captureAskedFor)
{
    const bool capturing = static_cast<bool> (root.getProperty (Keys::CaptureInProgress));
    root.setProperty (Keys::CaptureInProgress, false);

    auto layer = root.getChild (static_cast<int> (root.getProperty (Keys::CurrentLayerIndex)));
    const int index = static_cast<int> (root.getProperty (Keys::SelectedMeasureStepIndex));
    if (! layer.isValid() || index < 0 || index >= layer.getNumChildren())
        return;
    auto point = layer.getChild (index);
    const auto state = point.getProperty (Keys::MeasureStepState).toString();
    const bool cutShort = state == stateError && static_cast<int> (point.getProperty (Keys::MeasureStepErrorFlags)) == flagInterrupted;
    if (! captureAskedFor && ! capturing && state != stateInProgress && ! cutShort)
        return;
    point.removeAllChildren();
    point.setProperty (Keys::AnalysisProgress, 0.0f);
    advance (layer, index, stateError, AnalysisError::deviceStopped);
}

bool Engine::recoverDevice()
{
    if (! deviceLost)
        return true;

    // Reopened only once the interface is offered again: opening a name the
    // type does not list would fall back to some other device.
    rescanDevices();
    const auto& wanted = lostSettings;
    if ((wanted.outputDevice.isNotEmpty() && ! getDeviceNames (false).contains (wanted.outputDevice))
        || (wanted.inputDevice.isNotEmpty() && ! getDeviceNames (true).contains (wanted.inputDevice)))
        return false;

    deviceManager->closeAudioDevice();
    applyDeviceSetup (wanted);
    auto* device = deviceManager->getCurrentAudioDevice();
    const bool running = lastError.isEmpty() && device != nullptr && device->isOpen() && device->isPlaying()
                         && ! (device->getActiveInputChannels().isZero() && device->getActiveOutputChannels().isZero());
    if (! running)
    {
        // Still away: the set-up to come back to stays the lost one.
        settings = wanted;
        lastError = "The audio interface \"" + lostDeviceName
                    + "\" stopped: it was disconnected, or its JACK client or server went away. It is used again as soon as it is back.";
        publishDeviceState();
        return false;
    }

    deviceLost = false;
    callbacksSeen = false;
    lastCallbackMs = juce::Time::getMillisecondCounter();
    publishDeviceState();
    return true;
}

void Engine::drainEngineMessages()
{
    EngineMessage message;
    while (processor.popMessage (message))
    {
        auto layer = root.getChild (static_cast<int> (root.getProperty (Keys::CurrentLayerIndex)));
        const int index = static_cast<int> (root.getProperty (Keys::SelectedMeasureStepIndex));
        const int count = layer.isValid() ? layer.getNumChildren() : 0;

        switch (message.type)
        {
            case EngineMessageType::LevelTestStarted:
                root.setProperty (Keys::IsPlayingTest, true);
                root.setProperty (Keys::LevelTestIsOK, false);
                break;

            case EngineMessageType::LevelTestEnded:
                root.setProperty (Keys::IsPlayingTest, false);
                root.setProperty (Keys::LevelTestIsOK, message.levelTestResult == LevelTestResult::Passed);
                break;

            case EngineMessageType::CaptureStarted:
                if (index >= 0 && index < count)
                {
                    root.setProperty (Keys::CaptureInProgress, true);
                    root.setProperty (Keys::AnalysisResultState, stateInProgress);
                    auto point = layer.getChild (index);
                    point.removeAllChildren();
                    point.setProperty (Keys::MeasureStepState, stateInProgress);
                    point.setProperty (Keys::AnalysisProgress, 0.0f);
                }
                break;

            case EngineMessageType::CaptureProgress:
                if (index >= 0 && index < count)
                    layer.getChild (index).setProperty (Keys::AnalysisProgress, message.progress);
                break;

            case EngineMessageType::CaptureEnded:
                // Whatever point the message concerns, no capture runs any more.
                root.setProperty (Keys::CaptureInProgress, false);
                if (index >= 0 && index < count)
                    handleCaptureEnded (message, layer, index);
                break;

            default:
                break;
        }

        message.sequence.reset();
    }
}

// A capture ends in three steps: its recordings go into the tree, the two
// analysers judge them, and the measurement moves on from the point.
void Engine::handleCaptureEnded (EngineMessage& message, Node& layer, int index)
{
    auto point = layer.getChild (index);

    if (message.captureResult != CaptureResult::Complete || message.sequence == nullptr)
    {
        // Nothing to store or judge: the point keeps no recording of this try.
        point.removeAllChildren();
        if (analyserLeft != nullptr)
        {
            analyserLeft->reset();
            analyserRight->reset();
        }
        point.setProperty (Keys::AnalysisProgress, 0.0f);

        switch (message.captureResult)
        {
            case CaptureResult::Stopped:
                advance (layer, index, stateReady, 0);
                break;
            case CaptureResult::NoSweepForRate:
                advance (layer, index, stateError, flagNoSweepForRate);
                break;
            case CaptureResult::Clipped:
                advance (layer, index, stateError, flagClipped);
                break;
            case CaptureResult::Interrupted:
                advance (layer, index, stateError, deviceLost ? AnalysisError::deviceStopped : flagInterrupted);
                break;
            case CaptureResult::RateMismatch:
            default:
                advance (layer, index, stateError, flagInterrupted);
                break;
        }
        return;
    }

    storeRecordings (*message.sequence, point);
    const auto flags = analyseRecordings (*message.sequence);
    advance (layer, index, flags == 0 ? stateOk : stateError, flags);
}

void Engine::storeRecordings (const SweepSequence& plan, Node& point)
{
    const auto rate = plan.sampleRate;
    if (! plan.noise.empty())
        root.setProperty (Keys::RecordedNoise, makeBuffer (plan.noise.data(), static_cast<int> (plan.noise.size()), rate));

    // The engine may run in a process that never registered the sweep type
    // (the program registers it at start, a test or another host need not).
    if (! plan.sweeps.empty())
        registerSingleSweepDataNodeType();
    for (const auto& recording : plan.sweeps)
    {
        Node sweep (Keys::SingleSweepData);
        sweep.setProperty (Keys::DataL, makeBuffer (recording[0].data(), static_cast<int> (recording[0].size()), rate));
        sweep.setProperty (Keys::DataR, makeBuffer (recording[1].data(), static_cast<int> (recording[1].size()), rate));
        point.addChild (sweep);
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* tail = static_cast<std::size_t> (channel) < plan.tails.size() ? &plan.tails[static_cast<std::size_t> (channel)] : nullptr;
        const int length = tail != nullptr ? static_cast<int> (tail->size()) : 0;
        point.setProperty (channel == 0 ? Keys::RecordedTailL : Keys::RecordedTailR,
                           makeBuffer (length > 0 ? tail->data() : nullptr, length, rate));
    }
}

// Each channel is judged on its sweeps one after another, every one cut or
// padded to the recording length, followed by its tail; the analysers are
// reset after, so that each judgement concerns this point alone.
int Engine::analyseRecordings (const SweepSequence& plan)
{
    makeAnalysers();
    const int n = plan.getRecordingLength();
    const int numSweeps = static_cast<int> (plan.sweeps.size());
    Lor::TK::CaptureStatus statuses[2];

    for (std::size_t channel = 0; channel < 2; ++channel)
    {
        const auto* tail = channel < plan.tails.size() ? &plan.tails[channel] : nullptr;
        const int tailLength = tail != nullptr ? static_cast<int> (tail->size()) : 0;
        std::vector<float> joined (static_cast<std::size_t> (numSweeps * n + tailLength), 0.0f);

        for (int s = 0; s < numSweeps; ++s)
        {
            const auto& recording = plan.sweeps[static_cast<std::size_t> (s)][channel];
            std::copy_n (recording.begin(), std::min<std::size_t> (recording.size(), static_cast<std::size_t> (n)), joined.begin() + s * n);
        }
        if (tailLength > 0)
            std::copy (tail->begin(), tail->end(), joined.begin() + numSweeps * n);

        auto& analyser = channel == 0 ? *analyserLeft : *analyserRight;
        statuses[channel] = analyser.addCapture (joined.data(), static_cast<int32_t> (joined.size()));
    }

    analyserLeft->reset();
    analyserRight->reset();
    return flagsForStatuses (statuses[0], statuses[1]);
}

// Two analysers hold some 16 MB and plan their transforms when prepared: they
// are made for the first capture that needs judging, not at start-up, where
// they held up the window's first paint. They keep nothing from one capture
// to the next but the rate, which prepareToPlay keeps for them until then.
void Engine::makeAnalysers()
{
    if (analyserLeft != nullptr)
        return;
    analyserLeft = std::make_unique<Lor::TK::MeasurementAnalyser>();
    analyserRight = std::make_unique<Lor::TK::MeasurementAnalyser>();
    for (auto* analyser : { analyserLeft.get(), analyserRight.get() })
    {
        analyser->prepare();
        if (analyserRate > 0.0f)
            analyser->setSampleRate (analyserRate);
    }
}

// The point takes its outcome and the root follows it. Only a point that
// came out Ok moves the measurement on: the first point of the layer that is
// not Ok yet becomes the selected one (a Disabled one is made Ready); any
// other outcome keeps the point selected, and an error locks the steps until
// it is measured again.
void Engine::advance (Node& layer, int index, const juce::String& state, int flags)
{
    auto point = layer.getChild (index);

    if (state != stateOk)
    {
        point.setProperty (Keys::MeasureStepState, state);
        point.setProperty (Keys::MeasureStepErrorFlags, flags);
        root.setProperty (Keys::AnalysisResultState, state);
        root.setProperty (Keys::AnalysisResultErrorFlags, flags);
        root.setProperty (Keys::StepsAreLocked, state == stateError);
        return;
    }

    point.setProperty (Keys::MeasureStepErrorFlags, 0);
    point.setProperty (Keys::MeasureStepState, stateOk);

    for (int i = 0; i < layer.getNumChildren(); ++i)
    {
        auto candidate = layer.getChild (i);
        const auto candidateState = candidate.getProperty (Keys::MeasureStepState).toString();
        if (candidateState == stateOk)
            continue;
        if (candidateState == stateDisabled)
            candidate.setProperty (Keys::MeasureStepState, stateReady);
        root.setProperty (Keys::SelectedMeasureStepIndex, i);
        break;
    }

    root.setProperty (Keys::AnalysisResultState, stateOk);
    root.setProperty (Keys::AnalysisResultErrorFlags, 0);
    root.setProperty (Keys::AnalysisResultLastOkStepInd, index);
    root.setProperty (Keys::StepsAreLocked, false);
}
} // namespace Zo::Products::Qel3::Analysis::Engine
