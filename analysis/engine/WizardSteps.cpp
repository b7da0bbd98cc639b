/*
 * Keeps the wizard's pages in one ordered table and answers lookups and steps to a neighbour by
 * position in it. The lookups share one linear search by id, so the order of the rows is the order
 * of navigation. The easing function is independent of the table.
 */
#include "analysis/engine/WizardSteps.h"

#include <algorithm>
#include <optional>

namespace Zo::Products::Qel3::Analysis
{

const std::vector<WizardStep>& getWizardSteps()
{
    // Four rows in succession share 0.7, so the bar stands still between them.
    static const std::vector<WizardStep> steps {
        { "Intro", 0.1f },
        { "MicSelection", 0.2666f },
        { "AudioSetup", 0.3333f },
        { "ListeningAreaSelection", 0.45f },
        { "MicPositioning", 0.5f },
        { "LevelTesting", 0.55f },
        { "RoomAnalysisLayer1", 0.7f },
        { "RoomAnalysisLayer2", 0.7f },
        { "RoomAnalysisLayer3", 0.7f },
        { "RoomAnalysis", 0.7f },
        { "Save", 0.9f },
        { "Done", 1.0f },
    };
    return steps;
}

namespace
{
    // The index of that id's row, or none.
    std::optional<size_t> indexOfWizardStep (const juce::Identifier& id)
    {
        const auto& steps = getWizardSteps();
        const auto found = std::find_if (steps.begin(), steps.end(), [&id] (const WizardStep& step) { return step.id == id; });
        if (found == steps.end())
            return std::nullopt;
        return static_cast<size_t> (found - steps.begin());
    }
} // namespace

const WizardStep& findWizardStep (const juce::Identifier& id)
{
    return getWizardSteps()[indexOfWizardStep (id).value_or (0)];
}

juce::Array<juce::var> getWizardStepIds()
{
    juce::Array<juce::var> ids;
    for (const auto& step : getWizardSteps())
        ids.add (step.id.toString());
    return ids;
}

const WizardStep& getNextWizardStep (const juce::Identifier& id)
{
    const auto& steps = getWizardSteps();
    const auto index = indexOfWizardStep (id);
    if (! index)
        return steps.front();
    // On the last row, 11, the sum 12 is held to 11.
    return steps[std::min (*index + 1, steps.size() - 1)];
}

const WizardStep& getPreviousWizardStep (const juce::Identifier& id)
{
    const auto& steps = getWizardSteps();
    const auto index = indexOfWizardStep (id);
    if (! index)
        return steps.front();
    // The index is unsigned: 0 - 1 would wrap to a huge value, hence the test first.
    return steps[*index > 0 ? *index - 1 : 0];
}

// 0.25 gives 0.125 and 0.75 gives 0.875. The input is not clamped: 2 would give -1.
double easeInOutQuad (double t)
{
    return t < 0.5 ? 2.0 * t * t : 1.0 - 2.0 * (1.0 - t) * (1.0 - t);
}

} // namespace Zo::Products::Qel3::Analysis
