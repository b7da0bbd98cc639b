#pragma once

#include "analysis/app/Tween.h"
#include "analysis/engine/WizardSteps.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace Zo::Products::Qel3::Analysis
{
class AnalysisContext;

/** The pages of the wizard, one shown at a time, each change cross-faded
    over a quarter of a second from a picture of the page left behind. The
    picture lies on top and lets every click through, so the new page is
    usable at once. Message thread only; the fade ticks with the context's
    timer. */
class WizardComponent : public juce::Component
{
public:
    /** What the wizard knows of a page. */
    class StepComponent : public juce::Component
    {
    public:
        explicit StepComponent (const WizardStep& step) : step (step) {}

        const WizardStep& getStep() const noexcept { return step; }
        WizardComponent* getWizard() const noexcept { return wizard; }

        /** Just before the page becomes visible. */
        virtual void stepWillShow() {}
        /** Just after the page was hidden. */
        virtual void stepDidHide() {}

    private:
        friend class WizardComponent;
        WizardStep step;
        WizardComponent* wizard = nullptr;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stepChanged (WizardComponent& wizard, const juce::Identifier& step) = 0;
    };

    explicit WizardComponent (AnalysisContext& context);
    ~WizardComponent() override;

    /** Takes the page; a page stored before under the same id is deleted. */
    void addStep (std::unique_ptr<StepComponent> page);
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    /** Hides the current page and shows that id's page, telling the listener
        in between; nothing when it is shown already. */
    void showStep (const juce::Identifier& id);

    const juce::Identifier& getCurrentStep() const noexcept { return currentStep; }
    StepComponent* getStep (const juce::Identifier& id) const;
    Pim::LambdaComponent& getFadeLayer() noexcept { return fadeLayer; }
    Tween& getFadeAnimator() noexcept { return fadeAnimator; }

    void resized() override;

private:
    Tween fadeAnimator;
    Pim::LambdaComponent fadeLayer;
    Listener* listener = nullptr;
    std::map<juce::String, std::unique_ptr<StepComponent>> steps;
    juce::Identifier currentStep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WizardComponent)
};
} // namespace Zo::Products::Qel3::Analysis
