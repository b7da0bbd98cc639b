#pragma once

#include "analysis/engine/Engine.h"
#include "common/state/ProductContext.h"
#include "common/state/UpdateFunction.h"
#include "common/state/UpdateQueue.h"
#include "analysis/app/WidgetController.h"
#include "toolkit/core/Timer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace Zo::Products::Qel3::Analysis::Widgets
{
class RoomCanvas;
}

namespace Zo::Products::Qel3::Analysis
{
/** The measurement program's product-context descriptor: "Qel3 Analysis",
    1140 x 700, scale 0.8 to 3.0, the product's resource pack, root node
    "Qel3AnalysisNode". Registers the program's node types first (once per
    process). */
Common::ProductContext::Descriptor makeAnalysisDescriptor();

/** The measurement program's root object: its product context, the update
    queue drained every 33 ms, and the audio-device engine bound to the
    seven audio keys of the root node, so that once the device is open the
    node always shows the set-up that really runs (until then it holds the
    stored one). Message thread only. */
class AnalysisContext : public Common::ProductContext
{
public:
    /** The settings key naming the audio device type ("JACK" or "ALSA"). */
    static inline const juce::String deviceTypeSettingsKey { "AudioDeviceType" };

    /** When the audio device opens: at construction, or when the engine is
        first asked for (or openDevice is called), whichever comes first. */
    enum class DeviceOpening
    {
        atOnce,
        whenFirstNeeded
    };

    AnalysisContext();
    /** The engine opens the given backend instead of the one of the settings
        file (tests hand in their own). */
    explicit AnalysisContext (Engine::DeviceBackend backend, DeviceOpening opening = DeviceOpening::atOnce);
    ~AnalysisContext() override;

    /** Writes the measurement file of the root node ("<CorrectionName>.qel3a"
        in the results folder) and stores its averaged left and right spectra
        into "MeasurementFFT_L" and "MeasurementFFT_R". The spectra are stored
        even when the file cannot be written (an empty name among other
        reasons); nothing is stored when the recordings do not make a
        measurement. Returns the file written, or an empty file with the
        reason in errorMessage (when given). */
    juce::File saveMeasurement (juce::String* errorMessage = nullptr);

    /** The engine, its device opened first when that was left for later. */
    Engine::Engine& getEngine();
    /** Opens the audio device now when that was left for later; nothing
        otherwise. The program's window calls it once its first frame is
        painted: with a JACK server the opening takes a third of a second. */
    void openDevice();
    bool isDeviceOpen() const noexcept { return engine != nullptr; }
    Pim::Timer& getTimer() noexcept { return timer; }
    Common::State::UpdateQueue& getUpdateQueue() noexcept { return updateQueue; }
    /** The context's binding of the root node: the audio keys live here. */
    WidgetController& getWidgetController() noexcept { return widgetController; }
    /** The one room drawing, lent to the page that shows it. Made when first
        asked for: it catches up with the root node then, and none of the
        pages before the room drawing's first one has to wait for it. */
    Widgets::RoomCanvas& getRoomCanvas();

private:
    void setUpAudioEngine (Engine::DeviceBackend backend);
    void applyAudioKeys();
    void storeDeviceSettings();
    Engine::DeviceSettings readAudioKeys();
    std::optional<Engine::DeviceSettings> readStoredSetup();

    // Torn down in reverse: the audio keys' function leaves the controller,
    // then the controller, the queue and the timer go, and only then does the
    // engine close the device; the base class saves the settings last.
    std::unique_ptr<Engine::Engine> engine;
    // The backend the engine opens, kept until then when that is left for later.
    std::optional<Engine::DeviceBackend> backendToOpen;
    Pim::Timer timer;
    Common::State::UpdateQueue updateQueue;
    WidgetController widgetController { &updateQueue, getRootNode() };
    Common::State::UpdateFunction audioKeysFunction;
    // Follows the root node through the queue: goes before it.
    std::unique_ptr<Widgets::RoomCanvas> roomCanvas;

    JUCE_DECLARE_NON_COPYABLE (AnalysisContext)
};
} // namespace Zo::Products::Qel3::Analysis
