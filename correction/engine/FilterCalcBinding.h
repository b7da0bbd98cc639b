#pragma once

#include "common/state/Node.h"
#include "common/state/ValueTreeController.h"
#include "correction/engine/design/FilterCalc.h"

namespace Zo::Products::Qel3::Correction::Engine
{

/** The two bindings that turn changes of the correction node into filter
    requests, installed on the processor's queued controller (one request
    per timer tick however many keys changed):

    - the design keys (`FilterCalc::makeWatchedKeys (false)`, the target
      points' keys among them) request with measurementChanged false;
    - `MeasurementFFT` requests with measurementChanged true, once at
      installation too.

    The controller follows the target points: it watches every child present
    at installation and every child added later, and stops watching removed
    ones. Adding or removing a child itself asks for a new design, since a
    restored session or a loaded target curve replaces the points with new
    ones whose values arrive with them, without a change of `PointFreq` or
    `PointGain` to report. Message thread only; this takes over the
    controller's child callbacks. */
struct FilterCalcBindings
{
    Common::State::UpdateFunction* design = nullptr;
    Common::State::UpdateFunction* measurement = nullptr;
};

FilterCalcBindings bindFilterCalculation (FilterCalc& calculator, Common::State::ValueTreeController& queuedController,
                                          const Common::State::Node& correctionNode);

} // namespace Zo::Products::Qel3::Correction::Engine
