/*
 * Gives a wizard step its page, built from the panel file named after the step, and wires its
 * navigation. The buttons do not switch pages themselves: they write the target's id into the root
 * node's ViewedStepId, and MainComponent shows the page from there. The building flag keeps
 * resizing from starting a build inside another one or during teardown.
 */
#include "analysis/app/Qel3WizardStepComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

namespace Zo::Products::Qel3::Analysis
{
namespace Keys = Common::State::AnalysisIds;

Qel3WizardStepComponent::Qel3WizardStepComponent (AnalysisContext& c, const WizardStep& s)
    : StepComponent (s), context (c), widgetController (&c.getUpdateQueue(), c.getRootNode())
{
    // The step "Save" loads "Save.xml". Without a builder the page stays bare, and the lookups
    // below return null.
    builder = context.createPanelBuilder (this, getStep().id.toString() + ".xml");
    if (builder != nullptr)
        builder->build();

    // A panel may lack either button, so each is wired only when found.
    if (auto* prev = getPrevButton())
        prev->setClickFunction ([this] (Pim::LambdaButton*) { goToPreviousStep(); });
    if (auto* next = getNextButton())
        next->setClickFunction ([this] (Pim::LambdaButton*) { goToNextStep(); });

    building = false;
}

Qel3WizardStepComponent::~Qel3WizardStepComponent()
{
    // The widgets belong to the builder's wrappers: they leave the page first.
    building = true;
    // With the flag set above, a resize caused by the departing widgets does not build again.
    builder.reset();
}

juce::Component* Qel3WizardStepComponent::findComponent (const juce::String& id) const
{
    return builder != nullptr ? builder->getComponent (id) : nullptr;
}

Pim::LambdaButton* Qel3WizardStepComponent::getPrevButton() const { return findWidget<Pim::LambdaButton> ("Prev"); }
Pim::LambdaButton* Qel3WizardStepComponent::getNextButton() const { return findWidget<Pim::LambdaButton> ("Next"); }

void Qel3WizardStepComponent::showAlert (Common::Components::GenericAlertWindow* window)
{
    // Takes ownership at once, so a window that cannot be shown, because no ModalWindowCollector
    // lies above the page, is deleted on return.
    std::unique_ptr<Common::Components::GenericAlertWindow> owned (window);
    if (findParentComponentOfClass<Pim::ModalWindowCollector>() == nullptr)
        return;
    owned.release()->showModalWindow (this, true);
}

void Qel3WizardStepComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (179, 179, 179));
    // The 400 x 100 box is centred: on a page of 1140 x 700 it starts at (370, 300).
    g.drawText (getStep().id.toString(), juce::Rectangle<int> ((getWidth() - 400) / 2, (getHeight() - 100) / 2, 400, 100),
                juce::Justification::centred, true);
}

void Qel3WizardStepComponent::resized()
{
    // Building sizes the page, which lands here again: one pass at a time.
    if (building || builder == nullptr)
        return;
    // The guard puts the flag back to false when the build ends, even by an exception.
    const juce::ScopedValueSetter<bool> guard (building, true);
    builder->build();
}

void Qel3WizardStepComponent::goToNextStep() { writeViewedStep (getNextWizardStep (getStep().id)); }
void Qel3WizardStepComponent::goToPreviousStep() { writeViewedStep (getPreviousWizardStep (getStep().id)); }

void Qel3WizardStepComponent::writeViewedStep (const WizardStep& target)
{
    context.getRootNode().setProperty (Keys::ViewedStepId, target.id.toString());
}
} // namespace Zo::Products::Qel3::Analysis
