/*
 * Brings a saved session into the correction node and later writes filter results to it, one per
 * call. The two steps meet in a flag the caller owns: restoreSession only reports whether the
 * spectra changed, while applyFilterResult reads the flag and clears it.
 */
#include "correction/engine/SessionState.h"

#include "common/state/CorrectionIds.h"
#include "common/state/StateIds.h"
#include "correction/engine/CorrectionSchema.h"

namespace Zo::Products::Qel3::Correction::Engine
{

namespace CorrectionIds = Common::State::CorrectionIds;

bool restoreSession (Common::State::Node& node, const juce::ValueTree& savedTree)
{
    // Read before either restore below, since the return value compares it with what the node
    // holds afterwards.
    const auto spectraBefore = node.getProperty (CorrectionIds::MeasurementFFT);
    if (hasTargetPointsOfSchemaShape (savedTree))
    {
        node.restoreFromTree (savedTree, Common::State::Ids::SavedToSession);
    }
    else
    {
        // A session with more, fewer or damaged target points would leave the
        // node with a list no filter can be designed from, and "Flat" cannot
        // rebuild it: the node keeps its own points and takes the rest.
        auto keepingPoints = savedTree.createCopy();
        keepingPoints.removeAllChildren (nullptr);
        // A ValueTree can have only one parent, so each point is copied; appending the original
        // would take it out of the live node during this loop.
        for (const auto& point : node.getValueTree())
            keepingPoints.appendChild (point.createCopy(), nullptr);
        node.restoreFromTree (keepingPoints, Common::State::Ids::SavedToSession);
    }
    return node.getProperty (CorrectionIds::MeasurementFFT) != spectraBefore;
}

void applyFilterResult (Common::State::Node& node, const FilterCalc::Result& result, bool& restoredFromSession)
{
    switch (result.kind)
    {
        case FilterCalc::Started:
            node.setProperty (CorrectionIds::IsCalculatingFilter, true);
            break;

        case FilterCalc::FilterReady:
            node.setProperty (CorrectionIds::FilterIRLatency, result.latency);
            node.setProperty (CorrectionIds::FilterIRPhase, static_cast<int> (result.phase));
            node.setProperty (CorrectionIds::FilterIR, juce::var (result.filter.get()));
            node.setProperty (CorrectionIds::MaxAllowableTrim, static_cast<double> (result.maxAllowableTrim));
            node.setProperty (CorrectionIds::IRWidth, static_cast<double> (result.width));
            if (result.measurementChanged)
            {
                // With the flag set, a restored Trim of -3 stays even if the new maximum is -5;
                // the next measurement's filter then sets Trim to its own maximum. Results with
                // measurementChanged false leave both Trim and the flag alone.
                if (! restoredFromSession)
                    node.setProperty (CorrectionIds::Trim, static_cast<double> (result.maxAllowableTrim));
                restoredFromSession = false;
            }
            break;

        case FilterCalc::Finished:
            // Without a valid target and a curve, AfterFFT keeps its previous value, but the
            // calculating state still ends.
            if (result.target == FilterCalc::Validity::Valid && result.afterCorrection != nullptr)
                node.setProperty (CorrectionIds::AfterFFT, juce::var (result.afterCorrection.get()));
            node.setProperty (CorrectionIds::IsCalculatingFilter, false);
            break;

        default:
            break;
    }
}

} // namespace Zo::Products::Qel3::Correction::Engine
