/*
 * Picks the head drawing and the one visible placement label from the selected microphone type.
 * The constructor ties updateDrawing to SelectedMicType, and the destructor cuts that tie. The
 * room canvas is claimed at construction and again on each showing.
 */
#include "analysis/app/steps/MicPositioningComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/app/widgets/ListeningAreaScenario.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;

MicPositioningComponent::MicPositioningComponent (AnalysisContext& c) : Qel3WizardStepComponent (c, findWizardStep ("MicPositioning"))
{
    placeRoomCanvas (*this);

    // The leading space in " vertically Label" belongs to the widget's name; without it the lookup
    // would not match.
    if (findWidget<Pim::LambdaComponent> ("SVG") != nullptr && findWidget<juce::Label> (" vertically Label") != nullptr
        && findWidget<juce::Label> ("horizontally Label") != nullptr)
    {
        drawingFunction.setCallback ([this] { updateDrawing(); });
        drawingFunction.setKeys ({ Keys::SelectedMicType });
        drawingFunction.attachTo (&getWidgetController(), true);
    }
}

// The callback captures this, so it must be cut off before the page goes.
MicPositioningComponent::~MicPositioningComponent() { drawingFunction.detach(); }

// A type that neither test matches gets the plain horizontal drawing.
juce::String MicPositioningComponent::drawingFor (const juce::String& micType)
{
    if (Widgets::isVerticalMic (micType))
        return "SVG/HeadWithVerGenericMic.svg";
    if (micType == "Generic")
        return "SVG/HeadWithHorGenericMic.svg";
    return "SVG/HeadWithHorMic.svg";
}

void MicPositioningComponent::updateDrawing()
{
    const auto micType = getContext().getRootNode().getProperty (Keys::SelectedMicType).toString();
    const bool vertical = Widgets::isVerticalMic (micType);
    auto* svg = findWidget<Pim::LambdaComponent> ("SVG");
    auto* verticalLabel = findWidget<juce::Label> (" vertically Label");
    auto* horizontalLabel = findWidget<juce::Label> ("horizontally Label");
    if (svg == nullptr || verticalLabel == nullptr || horizontalLabel == nullptr)
        return;

    verticalLabel->setVisible (vertical);
    horizontalLabel->setVisible (! vertical);

    auto loaded = getContext().loadDrawable (drawingFor (micType));
    if (loaded == nullptr)
        return;
    // The paint function holds only a bare pointer, so the widget is given the drawing to own. The
    // new function goes in before the old drawings are cleared, so the installed one does not
    // refer to a drawing just dropped.
    auto* drawing = loaded.release();
    svg->setPaintFunction ([drawing] (Pim::LambdaComponent* c, juce::Graphics& g) {
        drawing->drawWithin (g, c->getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    });
    svg->clearOwnedDrawables();
    svg->addOwnedDrawable (drawing);
    svg->repaint();
}

void MicPositioningComponent::visibilityChanged()
{
    if (isVisible())
        placeRoomCanvas (*this);
}
} // namespace Zo::Products::Qel3::Analysis::Steps
