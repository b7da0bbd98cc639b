#include "analysis/app/MainComponent.h"

#include "analysis/app/steps/AudioSetupComponent.h"
#include "analysis/app/steps/DoneComponent.h"
#include "analysis/app/steps/IntroComponent.h"
#include "analysis/app/steps/LevelTestingComponent.h"
#include "analysis/app/steps/ListeningAreaSelectionComponent.h"
#include "analysis/app/steps/MicPositioningComponent.h"
#include "analysis/app/steps/MicSelectionComponent.h"
#include "analysis/app/steps/RoomAnalysisComponent.h"
#include "analysis/app/steps/RoomAnalysisLayerComponent.h"
#include "analysis/app/steps/SaveComponent.h"
#include "common/gui/windows/ResourcePackNotice.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/layout/Builder.h"

namespace Zo::Products::Qel3::Analysis
{
namespace Keys = Common::State::AnalysisIds;

namespace
{
    // The window's own frame: a title bar and borders around the content.
    constexpr int frameAllowance = 40;

    std::unique_ptr<WizardComponent::StepComponent> makePage (AnalysisContext& context, const WizardStep& step)
    {
        if (step.id == juce::Identifier ("Intro"))
            return std::make_unique<IntroComponent> (context);
        if (step.id == juce::Identifier ("Done"))
            return std::make_unique<DoneComponent> (context);
        if (step.id == juce::Identifier ("MicSelection"))
            return std::make_unique<Steps::MicSelectionComponent> (context);
        if (step.id == juce::Identifier ("AudioSetup"))
            return std::make_unique<Steps::AudioSetupComponent> (context);
        if (step.id == juce::Identifier ("ListeningAreaSelection"))
            return std::make_unique<Steps::ListeningAreaSelectionComponent> (context);
        if (step.id == juce::Identifier ("MicPositioning"))
            return std::make_unique<Steps::MicPositioningComponent> (context);
        if (step.id == juce::Identifier ("LevelTesting"))
            return std::make_unique<Steps::LevelTestingComponent> (context);
        for (int layer = 0; layer < 3; ++layer)
            if (step.id.toString() == Steps::RoomAnalysisLayerComponent::stepIdFor (layer))
                return std::make_unique<Steps::RoomAnalysisLayerComponent> (context, layer);
        if (step.id == juce::Identifier ("RoomAnalysis"))
            return std::make_unique<Steps::RoomAnalysisComponent> (context);
        if (step.id == juce::Identifier ("Save"))
            return std::make_unique<Steps::SaveComponent> (context);
        // The other pages bring their own rules with them; until then each is
        // its panel with the wizard's navigation.
        return std::make_unique<Qel3WizardStepComponent> (context, step);
    }
} // namespace

float MainComponent::chooseFirstScale (juce::Rectangle<int> workArea, int baseWidth, int baseHeight, float minScale)
{
    const float fitX = (float) workArea.getWidth() / (float) baseWidth;
    const float fitY = (float) (workArea.getHeight() - frameAllowance) / (float) baseHeight;
    return juce::jlimit (minScale, 1.0f, juce::jmin (fitX, fitY));
}

MainComponent::MainComponent() : MainComponent (Engine::DeviceBackend { {}, nullptr })
{
}

MainComponent::MainComponent (Engine::DeviceBackend backend)
{
    context = std::make_unique<AnalysisContext> (std::move (backend), AnalysisContext::DeviceOpening::whenFirstNeeded);
    widgetController = std::make_unique<WidgetController> (&context->getUpdateQueue(), context->getRootNode());
    modalHolder = std::make_unique<Pim::ModalHolder>();
    topBar = std::make_unique<Common::Components::TopBar> (*context, widgetController.get());
    wizard = std::make_unique<WizardComponent> (*context);
    progressBar = std::make_unique<WizardProgressBar> (*context);

    const auto& descriptor = context->getDescriptor();
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto first = display != nullptr ? chooseFirstScale (display->userArea, descriptor.width, descriptor.height, descriptor.minScale)
                                          : 1.0f;
    setSize (juce::roundToInt ((float) descriptor.width * first), juce::roundToInt ((float) descriptor.height * first));

    auto& scale = context->getScaleManager();
    modalHolder->setBounds (0, 0, descriptor.width, descriptor.height);
    wizard->setBounds (modalHolder->getLocalBounds());
    scale.attachTo (this);
    scale.setContentComponent (modalHolder.get());

    // Each page is built when first shown: the first paint waits for the
    // Intro page alone.
    for (const auto& step : getWizardSteps())
        wizard->addStepLater (step.id, [this, step] { return makePage (*context, step); });

    wizard->setListener (progressBar.get());
    wizard->showStep ("Intro");

    wizard->setVisible (true);
    modalHolder->addAndMakeVisible (*wizard);
    modalHolder->addAndMakeVisible (*topBar);

    progressBar->setTrackWidth (668);
    progressBar->addMilestone (0.0f, "Welcome");
    progressBar->addMilestone (0.2f, "Hardware\nSetup");
    progressBar->addMilestone (0.4f, "Mic\nSetup");
    progressBar->addMilestone (0.6f, "Room\nAnalysis");
    progressBar->addMilestone (0.8f, "Save");
    progressBar->addMilestone (1.0f, "Done");

    modalHolder->addAndMakeVisible (*progressBar);
    addAndMakeVisible (*modalHolder);

    viewedStepFunction.setCallback ([this] { showViewedStep(); });
    viewedStepFunction.setKeys ({ Keys::ViewedStepId });
    viewedStepFunction.setImmediate (true);
    viewedStepFunction.attachTo (widgetController.get(), true);
    resized();
    // Without its pack every page would be empty: say why instead.
    Common::Components::ResourcePackNotice::showIfNeeded (*context, *modalHolder);
}

MainComponent::~MainComponent()
{
    // Pages, bars and bindings go before the context, whose engine closes the
    // device before its settings are written.
    viewedStepFunction.detach();
    context->getScaleManager().setContentComponent (nullptr);
    context->getScaleManager().attachTo (nullptr);
    progressBar.reset();
    wizard.reset();
    topBar.reset();
    modalHolder.reset();
    widgetController.reset();
    context.reset();
}

void MainComponent::showViewedStep()
{
    auto& root = context->getRootNode();
    const auto id = root.getProperty (Keys::ViewedStepId).toString();
    if (id.isNotEmpty())
        wizard->showStep (id);
    root.setProperty (Keys::IsPlayingTest, false);
}

void MainComponent::paint (juce::Graphics& g) { g.fillAll (juce::Colour (27, 27, 27)); }

void MainComponent::paintOverChildren (juce::Graphics&)
{
    if (deviceOpeningAsked)
        return;
    deviceOpeningAsked = true;
    // Opening the device (a JACK client above all) takes up to a third of a
    // second in which the message thread answers nothing. It used to hold
    // back the first frame; now it follows it by a moment, so the window is
    // on screen and has answered the window manager's first events (mapping,
    // placing, a repaint) before it blocks. A page that needs the engine
    // sooner opens the device itself.
    juce::Timer::callAfterDelay (deviceOpeningDelayMs, [safe = juce::Component::SafePointer<MainComponent> (this)] {
        if (safe != nullptr)
            safe->context->openDevice();
    });
}

void MainComponent::resized()
{
    if (modalHolder == nullptr)
        return;
    const int w = modalHolder->getWidth(), h = modalHolder->getHeight();
    wizard->setBounds (0, 0, w, h);
    topBar->setBounds (0, 0, w, 45);
    progressBar->setBounds (0, 45, w, 77);
}
} // namespace Zo::Products::Qel3::Analysis
