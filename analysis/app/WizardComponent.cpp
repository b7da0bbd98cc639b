/*
 * Keeps one page per step id, shows one at a time and fades a picture of the old page away over
 * the new one. Pages come ready made through addStep or as a function through addStepLater, which
 * getStep turns into a page on first use. showStep takes the picture, hides the old page, records
 * the new id, tells the listener, shows the new page and starts the fade, in that order.
 */
#include "analysis/app/WizardComponent.h"

#include "analysis/app/AnalysisContext.h"

namespace Zo::Products::Qel3::Analysis
{
WizardComponent::WizardComponent (AnalysisContext& context)
{
    fadeAnimator.getTimer().attachTo (context.getTimer());
    fadeAnimator.setDuration (0.25);
    fadeAnimator.setEasing ([] (double t) { return easeInOutQuad (t); });
    fadeAnimator.setValueFunction ([this] (double alpha) { fadeLayer.setAlpha ((float) alpha); });
    fadeAnimator.setFinishedFunction ([this] { fadeLayer.setVisible (false); });

    fadeLayer.setInterceptsMouseClicks (false, false);
    fadeLayer.setAlwaysOnTop (true);
    addChildComponent (fadeLayer);
}

WizardComponent::~WizardComponent()
{
    // The pages go before the layer and the animator that sit above them.
    steps.clear();
    laterSteps.clear();
}

void WizardComponent::addStep (std::unique_ptr<StepComponent> page)
{
    jassert (page != nullptr);
    page->wizard = this;
    addChildComponent (*page);
    page->setBounds (getLocalBounds());
    page->setVisible (page->getStep().id == currentStep);
    // The id leaves the later list, so it is in one map at a time; addStepLater does the reverse.
    laterSteps.erase (page->getStep().id.toString());
    steps[page->getStep().id.toString()] = std::move (page);
}

void WizardComponent::addStepLater (const juce::Identifier& id, std::function<std::unique_ptr<StepComponent>()> make)
{
    jassert (make != nullptr);
    steps.erase (id.toString());
    laterSteps[id.toString()] = std::move (make);
}

WizardComponent::StepComponent* WizardComponent::getStep (const juce::Identifier& id)
{
    if (const auto found = steps.find (id.toString()); found != steps.end())
        return found->second.get();
    const auto later = laterSteps.find (id.toString());
    if (later == laterSteps.end())
        return nullptr;
    // Taken out of the map before it runs; if it returns null, the id is forgotten and later calls
    // return null too.
    const auto make = std::move (later->second);
    laterSteps.erase (later);
    auto page = make();
    if (page == nullptr)
        return nullptr;
    auto* built = page.get();
    addStep (std::move (page));
    return built;
}

void WizardComponent::showStep (const juce::Identifier& id)
{
    if (id == currentStep)
        return;
    // Built before anything changes, hidden, so that it is told it will show
    // before it does, like every page.
    getStep (id);

    // A fade still running ends here, so the picture below is the page as it
    // stands, not a blend of two.
    fadeAnimator.jumpTo (1.0);
    fadeLayer.setVisible (false);

    float scale = 1.0f;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        scale = juce::jmax (scale, (float) display.scale);
    // The sharpest display sets the resolution: a display scale of 2 and a component scale of 1.5
    // give a picture at 3 times the size.
    scale *= juce::Component::getApproximateScaleFactorForComponent (this);
    auto picture = getWidth() > 0 && getHeight() > 0 ? createComponentSnapshot (getLocalBounds(), true, scale) : juce::Image();

    // The picture is captured by value, so the layer can still draw it after this method returns.
    fadeLayer.setPaintFunction ([picture] (Pim::LambdaComponent* layer, juce::Graphics& g) {
        if (picture.isValid())
            g.drawImage (picture, layer->getLocalBounds().toFloat());
    });
    fadeLayer.repaint();
    fadeLayer.setAlpha (1.0f);
    fadeLayer.setVisible (true);

    if (auto* previous = getStep (currentStep))
    {
        previous->setVisible (false);
        previous->stepDidHide();
    }

    // Set before the listener is called, so a showStep for the same id from inside it returns at
    // once.
    currentStep = id;
    if (listener != nullptr)
        listener->stepChanged (*this, id);

    if (auto* next = getStep (id))
    {
        next->stepWillShow();
        next->setVisible (true);
    }

    fadeAnimator.start (1.0, 0.0);
}

void WizardComponent::resized()
{
    for (auto& [id, page] : steps)
        page->setBounds (getLocalBounds());
    fadeLayer.setBounds (getLocalBounds());
}
} // namespace Zo::Products::Qel3::Analysis
