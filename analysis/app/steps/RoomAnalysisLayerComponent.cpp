/*
 * Wires the buttons of a page shown before a layer is measured and moves the wizard on by writing
 * properties of the root node rather than by calling other pages. Both handlers write the layer
 * and point indices before "ViewedStepId", so that whatever reacts to the page change finds the
 * selection already in place. The canvas is put back in place whenever the page becomes visible.
 */
#include "analysis/app/steps/RoomAnalysisLayerComponent.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/app/steps/ListeningAreaSelectionComponent.h"
#include "analysis/app/widgets/RoomCanvas.h"
#include "common/state/AnalysisIds.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
namespace Keys = Common::State::AnalysisIds;

juce::String RoomAnalysisLayerComponent::stepIdFor (int layerIndex)
{
    return "RoomAnalysisLayer" + juce::String (layerIndex == 0 ? 1 : layerIndex == 1 ? 2
                                                                                     : 3);
}

// The stored index is limited the same way as in stepIdFor, so page and layer agree: index 7 gives
// the page "RoomAnalysisLayer3", layer 2 and the button "MEASURELAYER3Button".
RoomAnalysisLayerComponent::RoomAnalysisLayerComponent (AnalysisContext& c, int layerIndex)
    : Qel3WizardStepComponent (c, findWizardStep (stepIdFor (layerIndex))), layer (layerIndex == 0 || layerIndex == 1 ? layerIndex : 2)
{
    if (auto* next = getNextButton())
        next->setEnabled (false);
    if (auto* measure = findWidget<Pim::LambdaButton> ("MEASURELAYER" + juce::String (layer + 1) + "Button"))
        measure->setClickFunction ([this] (Pim::LambdaButton*) { startLayer(); });
    if (auto* prev = getPrevButton())
        prev->setClickFunction ([this] (Pim::LambdaButton*) { goBack(); });
}

void RoomAnalysisLayerComponent::startLayer()
{
    auto& root = getContext().getRootNode();
    root.setProperty (Keys::CurrentLayerIndex, layer);
    root.setProperty (Keys::SelectedMeasureStepIndex, 0);
    root.setProperty (Keys::ViewedStepId, "RoomAnalysis");
}

void RoomAnalysisLayerComponent::goBack()
{
    auto& root = getContext().getRootNode();
    if (layer == 0)
    {
        root.setProperty (Keys::ViewedStepId, "LevelTesting");
        return;
    }
    // The layer is 1 or 2 here, so the index cannot fall below 0.
    root.setProperty (Keys::CurrentLayerIndex, layer - 1);
    root.setProperty (Keys::SelectedMeasureStepIndex, 0);
    root.setProperty (Keys::ViewedStepId, "RoomAnalysis");
}

void RoomAnalysisLayerComponent::placeCanvasInFront()
{
    // The drawing of the layers done covers the panel's own placeholder art.
    placeRoomCanvas (*this);
    if (findWidget<Pim::LambdaComponent> ("Component") != nullptr)
        getContext().getRoomCanvas().toFront (false);
}

void RoomAnalysisLayerComponent::visibilityChanged()
{
    if (isVisible())
        placeCanvasInFront();
}
} // namespace Zo::Products::Qel3::Analysis::Steps
