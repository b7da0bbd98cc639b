#pragma once

#include "analysis/app/AnalysisContext.h"
#include "analysis/app/WidgetController.h"
#include "analysis/app/widgets/WizardProgressBar.h"
#include "analysis/app/WizardComponent.h"
#include "common/gui/TopBar.h"
#include "common/state/UpdateFunction.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <memory>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Products::Qel3::Analysis
{
/** The content of the program's window: the context, the top bar, the
    wizard with its twelve pages and the progress bar, all inside one modal
    holder drawn at 1140 x 700 and scaled to the window. Every change of
    "ViewedStepId" shows that page and stops the test signal's button. */
class MainComponent : public juce::Component
{
public:
    MainComponent();
    /** The context opens the given audio backend (tests hand in their own).
        The device opens right after the window's first paint, or before it
        when a page asks for the engine first. */
    explicit MainComponent (Engine::DeviceBackend backend);
    ~MainComponent() override;

    /** The window's first scale: 1.0 when the display's work area holds the
        base size with the window's frame, else the largest that fits, never
        below the descriptor's minimum. */
    static float chooseFirstScale (juce::Rectangle<int> workArea, int baseWidth, int baseHeight, float minScale);

    AnalysisContext& getContext() noexcept { return *context; }
    WizardComponent& getWizard() noexcept { return *wizard; }
    WizardProgressBar& getProgressBar() noexcept { return *progressBar; }
    juce::Component& getTopBar() noexcept { return *topBar; }
    Pim::ModalHolder& getModalHolder() noexcept { return *modalHolder; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    void showViewedStep();

    // Set at the first paint, which has the device opened this long after it.
    bool deviceOpeningAsked = false;
    static constexpr int deviceOpeningDelayMs = 100;

    std::unique_ptr<AnalysisContext> context;
    std::unique_ptr<WidgetController> widgetController;
    std::unique_ptr<Pim::ModalHolder> modalHolder;
    std::unique_ptr<Common::Components::TopBar> topBar;
    std::unique_ptr<WizardComponent> wizard;
    std::unique_ptr<WizardProgressBar> progressBar;
    Common::State::UpdateFunction viewedStepFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace Zo::Products::Qel3::Analysis
