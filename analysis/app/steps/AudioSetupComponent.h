#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"
#include "analysis/engine/Engine.h"
#include "toolkit/core/Timer.h"
#include "toolkit/widgets/meters/LambdaMeter.h"

#include <functional>

namespace Zo::Products::Qel3::Analysis::Steps
{
/** The page "AudioSetup": the interface's devices, the monitors' output
    channels, the microphone's input channel and the buffer size, each
    written to its key and applied by the context; the lists follow the
    device that really opened (the engine calls back after every set-up), the
    sample rate is shown, the microphone signal moves a meter, and "Next"
    is enabled only while the set-up is usable. Message thread only. */
class AudioSetupComponent : public Qel3WizardStepComponent,
                            public Engine::Engine::Listener
{
public:
    explicit AudioSetupComponent (AnalysisContext& context);
    ~AudioSetupComponent() override;

    void refreshDeviceLists();
    /** The rates as whole hertz ("48000 Hz", id 48000); 0 Hz is left out. */
    static void fillRates (juce::ComboBox& combo, const juce::Array<double>& rates);
    /** The powers of two from 128 to 4096 among the sizes, id the size. */
    static void fillBufferSizes (juce::ComboBox& combo, const juce::Array<int>& sizes);

    /** The text of an empty device list: "No <type> devices available". */
    juce::String noDevicesText() const;

    // Engine::Listener
    void audioSetupChanged (Engine::Engine& engine) override;

    /** One tick of the meter: the microphone's level in dB. */
    void updateMeter();

    void resized() override {}

private:
    void bindChannelCombo (const juce::String& id, const juce::Identifier& key, const juce::String& placeholder);
    void bindDeviceCombo (const juce::String& id, const juce::Identifier& key, bool inputs, const juce::String& placeholder);
    void updateNextButton();

    // Opening a device list asks the system for its devices anew.
    struct RescanOnOpen : juce::MouseListener
    {
        std::function<void()> rescan;
        void mouseDown (const juce::MouseEvent&) override
        {
            if (rescan)
                rescan();
        }
    };

    Pim::Timer meterTimer;
    RescanOnOpen rescanOnOpen;
};
} // namespace Zo::Products::Qel3::Analysis::Steps
