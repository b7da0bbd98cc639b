#pragma once

#include "common/state/Node.h"
#include "correction/engine/FilterCalc.h"

#include <juce_data_structures/juce_data_structures.h>

namespace Zo::Products::Qel3::Correction::Engine
{

/** The processor's side of the host session and of the filter results, as
    they touch `Trim`.

    A new measurement normally sets `Trim` to the largest trim that cannot
    clip. A restored session brings its own `Trim`, which must survive the
    filter that the restored measurement brings: the processor keeps a flag,
    set by the restore and cleared by that filter. The flag is set only when
    the restore did bring another measurement; otherwise no such filter ever
    comes, and a flag left standing would keep the old session's trim in
    force over the next measurement the user chooses.

    Message thread only.
*/

/** Restores the session-scope properties from a saved tree and returns the
    new value of the flag: true when the restore replaced the measured
    spectra (a filter for the new measurement will follow). */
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
