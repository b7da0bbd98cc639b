#pragma once

#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/ValueTreeController.h"
#include "correction/engine/audio/ModuleUpdateController.h"
#include "correction/engine/design/FilterCalc.h"
#include "correction/engine/MeasurementSelection.h"

namespace Zo::Products::Qel3::Correction::Engine
{

/** The key bindings that make the correction node drive the processing
    module and the filter calculator. Constructing it installs them, in this
    order:

    1-3. module:    `CorrectionEnabled`, `Trim`, `IRWidth` -> closures for the module
    4.   immediate: `FilterIR`, `FilterIRLatency`, `FilterIRPhase` -> a filter closure
    5.   immediate: `Target` -> no target point selected
    6.   immediate: `Measurement` -> load the measurement file
    7.   immediate: `Target` -> load the target curve, or the preset defaults
    8.   immediate: `VirtualMonitoring` -> `VirtualMonitoringResponse`
    9.   queued:    the design keys -> filter request
    10.  queued:    `MeasurementFFT` -> filter request for a new measurement

    Every binding but 9 runs once while it is installed. A filter result
    writes its three filter keys one after the other; a binding that ran on
    each of them would hand the module the old filter with the new latency or
    phase before the new filter arrived. Results are therefore written through
    applyFilterResult, which holds the filter binding back until all three
    are in place and then stages the filter, its latency and its phase once,
    together.

    Message thread only. The bindings live as long as the controllers; the
    owner destroys this object before them.
*/
class CorrectionBindings
{
public:
    /** Loads the measurement the node's `Measurement` names into the node
        (its spectra and speaker id); false, with nothing changed, when it
        cannot. Empty: the measurement files (`loadSelectedMeasurement`). */
    using MeasurementLoader = std::function<bool (Common::State::Node&)>;

    CorrectionBindings (const Common::State::Node& correctionNode,
                        Common::State::ValueTreeController& immediateController,
                        Common::State::ValueTreeController& queuedController,
                        ModuleUpdateController& moduleController,
                        FilterCalc& filterCalc,
                        MeasurementLoader measurementLoader = {});
    ~CorrectionBindings();
    CorrectionBindings (const CorrectionBindings&) = delete;
    CorrectionBindings& operator= (const CorrectionBindings&) = delete;

    /** Hands the node's filter to the module, or the module's pass-through
        (the unit impulse at the host rate) when the node holds no one- or
        two-channel filter; a filter the
        module cannot hold is refused and the module keeps its filter. */
    void onFilterImpulseResponseChanged();
    /** Loads the selected measurement. When it cannot be loaded, the log
        says why and `Measurement` returns to the last measurement that did
        load (none: empty), so the node, and the settings file written from
        it, never name a measurement other than the one whose spectra the
        node holds. */
    void onMeasurementChanged();
    void onTargetChanged();

    /** Writes a filter-calculator result into the node (see
        `Engine::applyFilterResult`), staging at most one filter for it. */
    void applyFilterResult (const FilterCalc::Result& result, bool& restoredFromSession);

    /** Restores the session-scope keys from a saved tree and returns the new
        value of the processor's restored-session flag: true when a filter
        for a new measurement is still to come (the session brought another
        measurement, or one chosen just before is still being designed), so
        that filter keeps the session's trim. Otherwise no such filter comes,
        and a flag left standing would keep the session's trim in force over
        the next measurement the user chooses. */
    bool restoreSession (const juce::ValueTree& savedTree);

    /** Whether a new measurement's filter has not been written yet. */
    bool isMeasurementFilterPending() const noexcept { return measurementFilterPending; }

private:
    Common::State::Node node;
    ModuleUpdateController& moduleController;
    Common::State::ValueTreeController& queuedController;
    MeasurementLoader loadMeasurement;
    juce::String loadedMeasurement;
    juce::String loadProblem;
    bool holdFilter = false, filterChangedWhileHeld = false;
    bool measurementFilterPending = false;
    std::vector<std::pair<Common::State::ValueTreeController*, Common::State::UpdateFunction*>> installed;
};

} // namespace Zo::Products::Qel3::Correction::Engine
