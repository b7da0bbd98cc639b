/*
 * Wires the welcome page's tutorial button, when the panel has one, to a static function that
 * opens a fixed web address in the default browser.
 */
#include "analysis/app/steps/IntroComponent.h"

#include "toolkit/widgets/buttons/LambdaButton.h"

namespace Zo::Products::Qel3::Analysis
{
IntroComponent::IntroComponent (AnalysisContext& context) : Qel3WizardStepComponent (context, findWizardStep ("Intro"))
{
    if (auto* tutorial = findWidget<Pim::LambdaButton> ("TutorialButton"))
        tutorial->setClickFunction ([] (Pim::LambdaButton*) { openTutorial(); });
}

void IntroComponent::openTutorial()
{
    juce::URL (tutorialAddress).launchInDefaultBrowser();
}
} // namespace Zo::Products::Qel3::Analysis
