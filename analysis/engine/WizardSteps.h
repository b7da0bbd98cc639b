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

} // namespace Zo::Products::Qel3::Analysis
