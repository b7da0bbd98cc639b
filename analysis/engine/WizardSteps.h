#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Zo::Products::Qel3::Analysis
{

/** One page of the measurement wizard: its id (also its panel's name and a
    value of "ViewedStepId") and the fraction the progress bar shows on it. */
struct WizardStep
{
    juce::Identifier id;
    float progress = 0.0f;
};

/** The twelve pages in order, from "Intro" to "Done". Built once on first use
    (thread-safe) and kept until the process ends. */
const std::vector<WizardStep>& getWizardSteps();

/** The row of that id; the first row ("Intro") for an id not in the table. */
const WizardStep& findWizardStep (const juce::Identifier& id);

/** The ids of all rows in order, as texts: the allowed values of
    "ViewedStepId". */
juce::Array<juce::var> getWizardStepIds();

/** The row after that id's row; the last row stays where it is, and an id not
    in the table gives the first row. */
const WizardStep& getNextWizardStep (const juce::Identifier& id);

/** The row before that id's row; the first row stays where it is, and an id
    not in the table gives the first row. */
const WizardStep& getPreviousWizardStep (const juce::Identifier& id);

/** The easing of the wizard's fades and of its animations: 2t² below 0.5,
    1 - 2(1 - t)² from there; 0, 0.5 and 1 map to themselves. */
double easeInOutQuad (double t);

} // namespace Zo::Products::Qel3::Analysis
