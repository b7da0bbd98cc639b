#pragma once

#include "common/state/Node.h"
#include "correction/engine/design/FilterCalc.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Zo::Products::Qel3::Correction::Engine
{

/** The processor's side of the host session and of the filter results, as
    they touch `Trim`: a new measurement normally sets `Trim` to the largest
    trim that cannot clip, but a restored session brings its own `Trim`,
    which must survive the filter of the measurement it brings. The
    processor keeps a flag for that, set by the restore (see
    `CorrectionBindings::restoreSession`) and cleared by that filter.

    Message thread only.
*/

/** Restores the session-scope properties from a saved tree, and its target
    points when they have the schema's shape (the node keeps its own
    otherwise); true when the restore replaced the measured spectra. */
bool restoreSession (Common::State::Node& correctionNode, const juce::ValueTree& savedTree);

/** Writes one filter-calculator result into the node the way the processor's
    timer does: Started sets `IsCalculatingFilter`; FilterReady writes
    `FilterIRLatency`, `FilterIRPhase`, `FilterIR`, `MaxAllowableTrim` and
    `IRWidth`, then for a new measurement sets `Trim` to the maximum allowable
    trim unless the flag keeps the restored one, and clears the flag;
    Finished writes `AfterFFT` (unless the target was invalid) and clears
    `IsCalculatingFilter`. */
void applyFilterResult (Common::State::Node& correctionNode, const FilterCalc::Result& result, bool& restoredFromSession);

} // namespace Zo::Products::Qel3::Correction::Engine
