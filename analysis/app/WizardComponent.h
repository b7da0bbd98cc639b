#pragma once

#include "analysis/app/Tween.h"
#include "analysis/engine/WizardSteps.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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
    /** Names a page that is built only when first shown or asked for
        (getStep): a page holds its panel and decoded pictures, which a user
        who never reaches it should not wait for or keep in memory. */
    void addStepLater (const juce::Identifier& id, std::function<std::unique_ptr<StepComponent>()> make);
    void setListener (Listener* newListener) noexcept { listener = newListener; }

    /** Hides the current page and shows that id's page, telling the listener
        in between; nothing when it is shown already. */
    void showStep (const juce::Identifier& id);

    const juce::Identifier& getCurrentStep() const noexcept { return currentStep; }
    /** The page of that id, built now when it was added for later; null for
        an id never added. */
    StepComponent* getStep (const juce::Identifier& id);
    /** Whether the page of that id exists yet. */
    bool isStepBuilt (const juce::Identifier& id) const { return steps.count (id.toString()) > 0; }
    Pim::LambdaComponent& getFadeLayer() noexcept { return fadeLayer; }
    Tween& getFadeAnimator() noexcept { return fadeAnimator; }

    void resized() override;

private:
    Tween fadeAnimator;
    Pim::LambdaComponent fadeLayer;
    Listener* listener = nullptr;
    std::map<juce::String, std::unique_ptr<StepComponent>> steps;
    std::map<juce::String, std::function<std::unique_ptr<StepComponent>()>> laterSteps;
    juce::Identifier currentStep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WizardComponent)
};
} // namespace Zo::Products::Qel3::Analysis
