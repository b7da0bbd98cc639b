/*
 * Shows the correction name on the last page and wires its two buttons, one to start over and one
 * to quit. Starting over works purely on the root node: resetMeasurement clears the results there
 * and asks for the first page through ViewedStepId.
 */
#include "analysis/app/steps/DoneComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

namespace Zo::Products::Qel3::Analysis
{
namespace Keys = Common::State::AnalysisIds;

void resetMeasurement (Common::State::Node& root)
{
    root.setProperty (Keys::SelectedMeasureStepIndex, 0);
    root.setProperty (Keys::AnalysisResultErrorFlags, 0);
    root.setProperty (Keys::AnalysisResultState, "Ready");
    root.setProperty (Keys::StepsAreLocked, false);
    for (int i = 0; i < root.getNumChildren(); ++i)
    {
        auto layer = root.getChild (i);
        layer.resetChildren();
    }
    // Set last, so whatever reacts to the page change finds the results already cleared.
    root.setProperty (Keys::ViewedStepId, "Intro");
}

DoneComponent::DoneComponent (AnalysisContext& context) : Qel3WizardStepComponent (context, findWizardStep ("Done"))
{
    if (findWidget<juce::Label> ("NameAnalisyslabel") != nullptr)
        getWidgetController().addUpdateFunction (
            { Keys::CorrectionName }, [this] { showCorrectionName(); }, false, true);

    if (auto* button = findWidget<Pim::LambdaButton> ("NewButton"))
        button->setClickFunction ([this] (Pim::LambdaButton*) { resetMeasurement (getContext().getRootNode()); });

    if (auto* button = findWidget<Pim::LambdaButton> ("QuiitButton"))
        button->setClickFunction ([] (Pim::LambdaButton*) {
            // Asks the application to quit, which leaves the decision to it; without an
            // application instance the click does nothing.
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
}

void DoneComponent::showCorrectionName()
{
    const auto name = getContext().getRootNode().getProperty (Keys::CorrectionName).toString();
    // The name goes into the panel's layout node, not into the label itself. This runs only when
    // the constructor found the label.
    if (auto node = getBuilder()->getNode ("NameAnalisyslabel"); node.isValid())
        node.setProperty ("LabelText", name, nullptr);
    repaint();
}
} // namespace Zo::Products::Qel3::Analysis
