#pragma once

#include "analysis/app/Qel3WizardStepComponent.h"

namespace Zo::Products::Qel3::Analysis::Steps
{
/** One of the pages "RoomAnalysisLayer1" to "RoomAnalysisLayer3" (layer
    index 0, 1, any other): tells where to hold the microphone for the layer
    and shows the layers already measured on the room canvas, in front of the
    panel. It is never left through Next: its measure button starts the layer
    on the room-analysis page, Prev returns to the page before. Keeps no state
    of its own. Message thread only. */
class RoomAnalysisLayerComponent : public Qel3WizardStepComponent
{
public:
    RoomAnalysisLayerComponent (AnalysisContext& context, int layerIndex);

    /** The step id of a layer index: "RoomAnalysisLayer1", "2", "3" (any other). */
    static juce::String stepIdFor (int layerIndex);

    /** Selects the layer's first point on the room-analysis page; the states
        of its points are kept, so a layer measured before keeps its results. */
    void startLayer();
    /** Layer 1 back to the level test; a later layer back to the room-analysis
        page of the layer before it, with its first point selected. */
    void goBack();

    int getLayerIndex() const noexcept { return layer; }

    void visibilityChanged() override;

private:
    void placeCanvasInFront();

    const int layer;
};
} // namespace Zo::Products::Qel3::Analysis::Steps
