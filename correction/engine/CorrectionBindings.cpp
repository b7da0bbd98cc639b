/*
 * Turns changes of the correction node's keys into work for the processing module and the filter
 * calculator. Module bindings capture one value each in a closure; immediate bindings load files
 * or derive data and write the results back into the node, which sets off further bindings. A new
 * measurement thus becomes spectra, then a queued filter request, and its result comes back
 * through applyFilterResult as one staged filter. The flags holdFilter, filterChangedWhileHeld and
 * measurementFilterPending carry the state between these callbacks.
 */
#include "correction/engine/CorrectionBindings.h"

#include "common/state/CorrectionIds.h"
#include "correction/engine/CustomTargets.h"
#include "correction/engine/FilterCalcBinding.h"
#include "correction/engine/SessionState.h"
#include "correction/virtual_monitoring/VirtualMonitoringCatalogue.h"

#include <memory>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace CorrectionIds = Common::State::CorrectionIds;
using Common::State::RefCountedAudioBuffer;
using Module = ModuleUpdateController::Module;

CorrectionBindings::CorrectionBindings (const Common::State::Node& correctionNode,
                                        Common::State::ValueTreeController& immediate,
                                        Common::State::ValueTreeController& queued,
                                        ModuleUpdateController& moduleUpdates,
                                        FilterCalc& filterCalc,
                                        MeasurementLoader measurementLoader)
    : node (correctionNode), moduleController (moduleUpdates), queuedController (queued),
      loadMeasurement (std::move (measurementLoader))
{
    // The default loader passes loadProblem along, so that onMeasurementChanged can log the
    // reason. A loader handed in by the caller has no access to that text, and a failure then gets
    // the general wording.
    if (loadMeasurement == nullptr)
        loadMeasurement = [this] (Common::State::Node& n) { return loadSelectedMeasurement (n, &loadProblem); };

    // Each function is stored with the controller that created it, because the destructor has to
    // remove it from that same controller.
    const auto remember = [this] (Common::State::ValueTreeController& controller, Common::State::UpdateFunction* f) {
        installed.emplace_back (&controller, f);
    };

    // 1 to 3: each key has its own slot, so a burst of changes costs the
    // audio thread one closure, with the newest value.
    remember (moduleController, moduleController.addModuleBinding ({ CorrectionIds::CorrectionEnabled }, [this] {
        // The value is read here and captured by copy, so the closure never touches the node when
        // it runs on the audio thread.
        const bool enabled = static_cast<bool> (node.getProperty (CorrectionIds::CorrectionEnabled));
        return ModuleUpdateController::Closure ([enabled] (Module& m) { m.enabled = enabled; });
    }));
    remember (moduleController, moduleController.addModuleBinding ({ CorrectionIds::Trim }, [this] {
        const auto trim = static_cast<float> (node.getProperty (CorrectionIds::Trim));
        return ModuleUpdateController::Closure ([trim] (Module& m) { m.setTrimDecibels (trim); });
    }));
    remember (moduleController, moduleController.addModuleBinding ({ CorrectionIds::IRWidth }, [this] {
        const auto width = static_cast<float> (node.getProperty (CorrectionIds::IRWidth));
        return ModuleUpdateController::Closure ([width] (Module& m) { m.width = width; });
    }));

    // 4.
    remember (immediate, immediate.addUpdateFunction (
                             { CorrectionIds::FilterIR, CorrectionIds::FilterIRLatency, CorrectionIds::FilterIRPhase },
                             [this] { onFilterImpulseResponseChanged(); }, true, true));

    // 5 to 8.
    remember (immediate, immediate.addUpdateFunction (
                             { CorrectionIds::Target }, [this] {
                                 // -1 means no point; 0 to 5 select one of the six target points.
                                 // A selection made under the previous target is dropped.
                                 node.setProperty (CorrectionIds::SelectedCustomPoint, -1);
                             },
                             true, true));
    // loadedMeasurement is still empty when this first runs, so a name already in the node is
    // loaded at installation, while an empty name returns at once.
    remember (immediate, immediate.addUpdateFunction (
                             { CorrectionIds::Measurement }, [this] { onMeasurementChanged(); }, true, true));
    remember (immediate, immediate.addUpdateFunction (
                             { CorrectionIds::Target }, [this] { onTargetChanged(); }, true, true));
    remember (immediate, immediate.addUpdateFunction (
                             { CorrectionIds::VirtualMonitoring }, [this] {
                                 // The var takes its own reference to the response before the
                                 // temporary pointer is released at the end of the statement.
                                 node.setProperty (CorrectionIds::VirtualMonitoringResponse,
                                                   juce::var (makeVirtualMonitoringResponse (node.getProperty (CorrectionIds::VirtualMonitoring).toString()).get()));
                             },
                             true, true));

    // Not a binding of the engine's own: notes that new spectra are waiting
    // for their filter, which decides whether a restored session's trim is
    // kept (see restoreSession).
    remember (immediate, immediate.addUpdateFunction (
                             { CorrectionIds::MeasurementFFT }, [this] {
                                 // Missing or empty spectra clear the flag, since no filter will
                                 // follow from them.
                                 const auto spectra = RefCountedAudioBuffer::fromVar (node.getProperty (CorrectionIds::MeasurementFFT));
                                 measurementFilterPending = spectra != nullptr && spectra->buffer.getNumChannels() > 0;
                             },
                             true, true));

    // 9 and 10, with the target points followed as children.
    const auto filterBindings = bindFilterCalculation (filterCalc, queued, node);
    remember (queued, filterBindings.design);
    remember (queued, filterBindings.measurement);
}

CorrectionBindings::~CorrectionBindings()
{
    // The child callbacks of the filter bindings name the design binding.
    queuedController.setChildAddedCallback (nullptr);
    queuedController.setChildRemovedCallback (nullptr);
    // The installed functions capture this object, and the controllers outlive it; one left behind
    // would run on a destroyed object.
    for (auto& [controller, function] : installed)
        controller->removeUpdateFunction (function);
}

void CorrectionBindings::applyFilterResult (const FilterCalc::Result& result, bool& restoredFromSession)
{
    // While this is set, a write to any of the three filter keys is only noted in
    // filterChangedWhileHeld. A result that changes none of them stages nothing.
    holdFilter = true;
    filterChangedWhileHeld = false;
    Engine::applyFilterResult (node, result, restoredFromSession);
    // A filter for changed design settings leaves the flag standing, because the filter for the
    // new spectra is still on its way.
    if (result.kind == FilterCalc::FilterReady && result.measurementChanged)
        measurementFilterPending = false;
    // The hold must end before the call below, which would otherwise just note the change again
    // and return.
    holdFilter = false;
    if (filterChangedWhileHeld)
        onFilterImpulseResponseChanged();
}

bool CorrectionBindings::restoreSession (const juce::ValueTree& savedTree)
{
    if (! savedTree.isValid())
        return false;
    // The MeasurementFFT binding updates measurementFilterPending while the keys are being
    // written, so the flag returned below already describes the restored session.
    Engine::restoreSession (node, savedTree);
    return measurementFilterPending;
}

void CorrectionBindings::onFilterImpulseResponseChanged()
{
    if (holdFilter)
    {
        filterChangedWhileHeld = true;
        return;
    }

    // All three keys are read together, whichever of them changed, so the module never receives a
    // part of the set.
    const int latency = static_cast<int> (node.getProperty (CorrectionIds::FilterIRLatency));
    const int phase = static_cast<int> (node.getProperty (CorrectionIds::FilterIRPhase));
    auto filter = RefCountedAudioBuffer::fromVar (node.getProperty (CorrectionIds::FilterIR));

    // No buffer counts as zero channels and leads to the pass-through below, as do three or more
    // channels.
    const int channels = filter != nullptr ? filter->buffer.getNumChannels() : 0;
    if (channels != 1 && channels != 2)
    {
        // No filter of its own: the identity at the host rate, not resampled.
        moduleController.queueOneShotUpdate ([] (Module& m) { m.setPassThrough(); });
        return;
    }

    // A filter the module cannot hold (too long, or without a rate) never
    // travels to the audio thread; the module keeps the filter it has.
    const int length = filter->buffer.getNumSamples();
    const auto rate = static_cast<float> (filter->sampleRate);
    if (! Module::isAcceptableFilter (channels, length, rate))
        return;

    // Copied here, on the message thread: the audio thread only exchanges
    // buffers with the module, and the storage it gives back is freed here
    // when the closure's node is reused.
    const float* left = filter->buffer.getReadPointer (0);
    // A one-channel filter serves both sides: right then points at the same samples as left.
    const float* right = filter->buffer.getReadPointer (channels == 2 ? 1 : 0);
    std::shared_ptr<Module::Filter> prepared = Module::prepareFilter (left, right, rate, length, phase, latency);
    if (prepared == nullptr)
        return;
    // Copies of the closure share the one prepared filter through the pointer, and takeFilter can
    // exchange buffers with it although the lambda's captures are const.
    moduleController.queueOneShotUpdate ([prepared] (Module& m) { m.takeFilter (*prepared); });
}

void CorrectionBindings::onTargetChanged()
{
    applyTarget (node, node.getProperty (CorrectionIds::Target).toString());
}

void CorrectionBindings::onMeasurementChanged()
{
    const auto name = node.getProperty (CorrectionIds::Measurement).toString();
    // An empty name leaves the loaded spectra and loadedMeasurement as they are, so choosing the
    // same measurement again afterwards needs no second load.
    if (name.isEmpty() || name == loadedMeasurement)
        return;

    // Cleared so that the log cannot show the reason of an earlier failure.
    loadProblem = {};
    if (loadMeasurement (node))
    {
        // Set only after a successful load, because the failure path below falls back to this
        // name.
        loadedMeasurement = name;
        return;
    }

    juce::Logger::writeToLog ("Qel 3: the measurement \"" + name + "\" cannot be used ("
                              + (loadProblem.isNotEmpty() ? loadProblem : juce::String ("it could not be loaded")) + "); "
                              + (loadedMeasurement.isNotEmpty() ? "keeping \"" + loadedMeasurement + "\""
                                                                : juce::String ("no measurement is selected")));
    // With "A" loaded and "B" failing, the key returns to "A", which equals loadedMeasurement;
    // with nothing loaded it becomes empty. Either way the repeated call ends at the first check.
    node.setProperty (CorrectionIds::Measurement, loadedMeasurement); // runs this binding again, which stops at once
}

} // namespace Zo::Products::Qel3::Correction::Engine
