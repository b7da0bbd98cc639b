/*
 * Sets up the measurement program's shared state and keeps the audio engine and the root node's
 * audio keys in step. A backend is chosen at construction and either opened there or parked in
 * backendToOpen until getEngine or openDevice asks for it. Set-up reads the settings file, makes
 * the engine, writes the set-up it reports into the node, and then attaches the function that
 * carries later key changes to the engine. Saving a measurement works on the root node alone and
 * needs no open device.
 */
#include "analysis/app/AnalysisContext.h"

#include "analysis/app/widgets/RoomCanvas.h"

#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/MeasurementTree.h"
#include "common/state/AnalysisIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/ProductFolders.h"

namespace Zo::Products::Qel3::Analysis
{
namespace Keys = Common::State::AnalysisIds;

Common::ProductContext::Descriptor makeAnalysisDescriptor()
{
    Common::ProductContext::Descriptor descriptor;
    descriptor.title = "Qel3 Analysis";
    descriptor.width = 1140;
    descriptor.height = 700;
    descriptor.minScale = 0.8f;
    descriptor.maxScale = 3.0f;
    descriptor.resourcePath = Common::getResourcePackFile();
    descriptor.rootNodeType = Keys::Qel3AnalysisNode;

    // The constructor calls this function for its base class argument, so the node types are
    // registered before the base class constructor runs with rootNodeType.
    Engine::registerAnalysisNodeType();
    Engine::registerMeasureStepNodeType();
    Engine::registerSingleSweepDataNodeType();
    return descriptor;
}

namespace
{
    Engine::DeviceBackend backendFromSettings (juce::PropertiesFile* settings)
    {
        Engine::DeviceBackend backend;
        // The backend's own type name serves as the fallback, so a settings file without the key
        // changes nothing.
        if (settings != nullptr)
            backend.typeName = settings->getValue (AnalysisContext::deviceTypeSettingsKey, backend.typeName);
        return backend;
    }
} // namespace

// An empty backend makes the other constructor look up the device type in the settings file.
AnalysisContext::AnalysisContext() : AnalysisContext (Engine::DeviceBackend { {}, nullptr })
{
}

AnalysisContext::AnalysisContext (Engine::DeviceBackend backend, DeviceOpening opening)
    : Common::ProductContext (makeAnalysisDescriptor())
{
    // The settings count only when the caller named neither a type nor a custom one; a backend
    // handed in with either is used untouched.
    if (backend.typeName.isEmpty() && backend.customType == nullptr)
        backend = backendFromSettings (getUserSettings());

    if (opening == DeviceOpening::atOnce)
        setUpAudioEngine (std::move (backend));
    else
        backendToOpen = std::move (backend);

    timer.setCallback ([this] { updateQueue.processAll(); });
    timer.setInterval (33);
    timer.start();
}

// Defined here, where RoomCanvas is a complete type: the unique_ptr that owns it could not delete
// it from the header's forward declaration.
AnalysisContext::~AnalysisContext() = default;

Engine::Engine& AnalysisContext::getEngine()
{
    // Returns at once when the engine exists. The constructor leaves either an engine or a parked
    // backend, so the first call has something to open.
    openDevice();
    return *engine;
}

void AnalysisContext::openDevice()
{
    if (engine != nullptr || ! backendToOpen.has_value())
        return;
    // The parked backend is taken out and cleared before the set-up starts, so a further call of
    // openDevice during it returns early instead of opening a second engine.
    auto backend = std::move (*backendToOpen);
    backendToOpen.reset();
    setUpAudioEngine (std::move (backend));
}

Widgets::RoomCanvas& AnalysisContext::getRoomCanvas()
{
    if (roomCanvas == nullptr)
        roomCanvas = std::make_unique<Widgets::RoomCanvas> (*this);
    return *roomCanvas;
}

juce::File AnalysisContext::saveMeasurement (juce::String* errorMessage)
{
    auto& root = getRootNode();
    // Null means the recordings do not make a measurement; the root node's stored spectra then
    // stay as they were.
    const auto record = Common::State::MeasurementRecord::fromAnalysisNode (root);
    if (record == nullptr)
    {
        if (errorMessage != nullptr)
            *errorMessage = "The recordings of the microphone positions are incomplete; nothing was saved.";
        return {};
    }

    const auto file = record->saveToFile (errorMessage);

    // The spectra are the measurement's result whether or not it could be
    // kept in a file.
    record->storeSpectrum (root, Keys::MeasurementFFT_L, 0);
    record->storeSpectrum (root, Keys::MeasurementFFT_R, 1);
    return file;
}

Engine::DeviceSettings AnalysisContext::readAudioKeys()
{
    auto& root = getRootNode();
    Engine::DeviceSettings settings;
    settings.outputDevice = root.getProperty (Keys::OutputDevice).toString();
    settings.inputDevice = root.getProperty (Keys::InputDevice).toString();
    settings.sampleRate = static_cast<double> (root.getProperty (Keys::SampleRate));
    // The node holds one microphone channel and two output channels, so the lists built here have
    // one and two entries, left before right.
    settings.bufferSize = static_cast<int> (root.getProperty (Keys::BufferSize));
    settings.inputChannels = { static_cast<int> (root.getProperty (Keys::MicChannel)) };
    settings.outputChannels = { static_cast<int> (root.getProperty (Keys::OutputLeft)),
                                static_cast<int> (root.getProperty (Keys::OutputRight)) };
    return settings;
}

std::optional<Engine::DeviceSettings> AnalysisContext::readStoredSetup()
{
    auto* file = getUserSettings();
    if (file == nullptr)
        return {};
    // All seven keys must be present: a file with six of them counts as no stored set-up.
    for (const auto& key : { Keys::OutputDevice, Keys::InputDevice, Keys::SampleRate, Keys::MicChannel,
                             Keys::OutputLeft, Keys::OutputRight, Keys::BufferSize })
        if (! file->containsKey (key.toString()))
            return {};

    Engine::DeviceSettings settings;
    settings.outputDevice = file->getValue (Keys::OutputDevice.toString());
    settings.inputDevice = file->getValue (Keys::InputDevice.toString());
    settings.sampleRate = file->getDoubleValue (Keys::SampleRate.toString());
    settings.bufferSize = file->getIntValue (Keys::BufferSize.toString());
    settings.inputChannels = { file->getIntValue (Keys::MicChannel.toString()) };
    settings.outputChannels = { file->getIntValue (Keys::OutputLeft.toString()),
                                file->getIntValue (Keys::OutputRight.toString()) };
    // Present but unusable values are turned down too: an empty device name, or a rate or buffer
    // size of 0, which is also what text without a number reads as. Channel numbers pass
    // unchecked, 0 included.
    if (settings.outputDevice.isEmpty() || settings.inputDevice.isEmpty() || settings.sampleRate == 0.0
        || settings.bufferSize == 0)
        return {};
    return settings;
}

void AnalysisContext::setUpAudioEngine (Engine::DeviceBackend backend)
{
    // A complete set-up in the settings file is opened as it is; anything
    // less lets the engine choose. The file is read rather than the node,
    // whose constraints would turn a missing or zero value into a default.
    if (auto stored = readStoredSetup())
        engine = std::make_unique<Engine::Engine> (getRootNode(), *stored, std::move (backend));
    else
        engine = std::make_unique<Engine::Engine> (getRootNode(), 1, 2, std::vector<double> { 48000.0, 44100.0 },
                                                   std::move (backend));

    // Comes before the function is attached, so the node already holds the engine's set-up when
    // its keys start being followed.
    storeDeviceSettings();

    audioKeysFunction.setCallback ([this] { applyAudioKeys(); });
    audioKeysFunction.setKeys ({ Keys::InputDevice, Keys::OutputDevice, Keys::SampleRate, Keys::MicChannel,
                                 Keys::OutputLeft, Keys::OutputRight, Keys::BufferSize });
    audioKeysFunction.setImmediate (false);
    audioKeysFunction.attachTo (&widgetController, true);
}

void AnalysisContext::applyAudioKeys()
{
    // The engine may settle on something other than what was asked, so its settings are read back
    // into the node afterwards. If the node asked for 96000 and the engine reports 48000, the node
    // ends at 48000.
    engine->applyDeviceSetup (readAudioKeys());
    storeDeviceSettings();
}

void AnalysisContext::storeDeviceSettings()
{
    const auto settings = engine->getSettings();
    auto& root = getRootNode();
    root.setProperty (Keys::InputDevice, settings.inputDevice);
    root.setProperty (Keys::OutputDevice, settings.outputDevice);
    root.setProperty (Keys::SampleRate, settings.sampleRate);
    root.setProperty (Keys::BufferSize, settings.bufferSize);
    // Channel keys are written only when the engine reports as many channels as there are keys.
    // With a single output channel, for example, OutputLeft and OutputRight both keep their
    // earlier values.
    if (settings.inputChannels.size() == 1)
        root.setProperty (Keys::MicChannel, settings.inputChannels[0]);
    if (settings.outputChannels.size() == 2)
    {
        root.setProperty (Keys::OutputLeft, settings.outputChannels[0]);
        root.setProperty (Keys::OutputRight, settings.outputChannels[1]);
    }
}
} // namespace Zo::Products::Qel3::Analysis
