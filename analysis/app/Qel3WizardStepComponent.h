#pragma once

#include "analysis/app/WidgetController.h"
#include "analysis/app/WizardComponent.h"

#include <memory>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Pim
{
class LambdaButton;
}

namespace Zo::Products::Qel3::Common::Components
{
class GenericAlertWindow;
}

namespace Zo::Products::Qel3::Analysis
{
class AnalysisContext;

/** The base of every page of the program: builds the panel named after its
    step ("<id>.xml") into itself, has its own widget controller on the root
    node, and wires the panel's "Prev" and "Next" buttons to the neighbouring
    steps of the table. A page whose panel is missing stays bare and shows its
    step id. Message thread only. */
class Qel3WizardStepComponent : public WizardComponent::StepComponent
{
public:
    Qel3WizardStepComponent (AnalysisContext& context, const WizardStep& step);
    ~Qel3WizardStepComponent() override;

    /** The panel's "Prev" / "Next" if they are toolkit lambda buttons, else null. */
    Pim::LambdaButton* getPrevButton() const;
    Pim::LambdaButton* getNextButton() const;

    /** The page's panel builder; null when the panel is missing. */
    PimLayout::Interface::Builder* getBuilder() const noexcept { return builder.get(); }
    WidgetController& getWidgetController() noexcept { return widgetController; }
    AnalysisContext& getContext() noexcept { return context; }

    /** The panel's widget of that id when it is of type T, else null. */
    template <typename T>
    T* findWidget (const juce::String& id) const
    {
        return dynamic_cast<T*> (findComponent (id));
    }

    /** Takes the window and shows it centred through the modal holder above
        the page; without one (a page on its own) nobody could close it, so it
        is deleted unseen. */
    void showAlert (Common::Components::GenericAlertWindow* window);

    void paint (juce::Graphics& g) override;
    /** Builds the panel once more, as the layout runtime does on every layout
        pass; lookups keep finding the first set. Not while the page is being
        constructed or already rebuilding. */
    void resized() override;

protected:
    void goToNextStep();
    void goToPreviousStep();

private:
    juce::Component* findComponent (const juce::String& id) const;
    void writeViewedStep (const WizardStep& target);

    AnalysisContext& context;
    std::unique_ptr<PimLayout::Interface::Builder> builder;
    WidgetController widgetController;
    bool building = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Qel3WizardStepComponent)
};
} // namespace Zo::Products::Qel3::Analysis
