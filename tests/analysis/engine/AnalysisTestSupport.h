#pragma once

// Shared by the measurement engine's tests.
#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/MeasurementTree.h"
#include "common/state/Node.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Zo::Testing
{
/** A root node of the measurement program, its types registered as at
    start-up; without the sweep type when asked, as a process that never
    captured before. */
inline Products::Qel3::Common::State::Node makeAnalysisRoot (bool withSweepType = true)
{
    using namespace Products::Qel3::Analysis::Engine;
    registerAnalysisNodeType();
    registerMeasureStepNodeType();
    if (withSweepType)
        registerSingleSweepDataNodeType();
    return Products::Qel3::Common::State::Node (getAnalysisNodeType());
}

/** The largest distance of a dB difference from their median: the analyser
    normalises the level of its spectra, so only their shape can be compared. */
inline double worstDeviationFromMedian (const std::vector<double>& deviations)
{
    if (deviations.empty())
        return 0.0;
    auto sorted = deviations;
    std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (sorted.size() / 2), sorted.end());
    const double median = sorted[sorted.size() / 2];
    double worst = 0.0;
    for (double d : deviations)
        worst = std::max (worst, std::abs (d - median));
    return worst;
}
} // namespace Zo::Testing
