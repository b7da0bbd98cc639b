#pragma once

#include "analysis/app/Tween.h"
#include "analysis/app/widgets/ListeningAreaScenario.h"
#include "analysis/app/widgets/MeasureStepPoint.h"
#include "analysis/records/Canvas.h"
#include "common/state/UpdateFunction.h"
#include "common/state/ValueTreeController.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <array>
#include <map>
#include <memory>

namespace Zo::Products::Qel3::Analysis
{
class AnalysisContext;
}

namespace Zo::Products::Qel3::Analysis::Widgets
{
/** The program's one room drawing, lent to whichever page shows it: the
    drawing of the listening area with its zones, the drawing of where to hold
    the microphone, the drawing of the layers measured so far, and one
    measuring point per step of the current layer, over a zoomable canvas.
    It follows the root node by itself (page, listening area, microphone,
    layer, selected point, view transform). Message thread only; the zoom
    eases with the context's timer. */
class RoomCanvas : public juce::Component
{
public:
    explicit RoomCanvas (AnalysisContext& context);
    ~RoomCanvas() override;

    /** The layer drawing of a page for a microphone; empty on pages without one. */
    static juce::String layerDrawingPath (const juce::String& viewedStep, const juce::String& micType);

    void placePoint (int index);
    void showForStep();
    void setZoomProgress (double progress, float zoom, float offsetY);
    void applyZoom();
    void updateScenario();
    void updateMicDrawing();
    void updateLayerDrawing();
    void rebuildPoints();
    void updateSelection();
    void selectPoint (const Common::State::Node& step);

    Common::Components::Canvas& getCanvas() noexcept { return canvas; }
    Pim::LambdaComponent& getMicLayer() noexcept { return micLayer; }
    Pim::LambdaComponent& getScenarioLayer() noexcept { return scenarioLayer; }
    Pim::LambdaComponent& getLayerDrawingLayer() noexcept { return layerDrawingLayer; }
    const juce::OwnedArray<Pim::LambdaComponent>& getZoneOverlays() const noexcept { return zoneOverlays; }
    const juce::OwnedArray<MeasureStepPoint>& getPoints() const noexcept { return points; }
    Tween& getZoomAnimator() noexcept { return zoomAnimator; }
    /** The layer drawing shown now; empty when the layer is filled white. */
    const juce::String& getShownLayerDrawing() const noexcept { return shownLayerDrawing; }

    /** Draws a drawing fitted into the area, centred across and touching its top. */
    static void drawTopAligned (juce::Graphics& g, const juce::Drawable& drawing, float width, float height);
    static void paintZone (Pim::LambdaComponent* zone, juce::Graphics& g);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void insertPoint (Common::State::Node& layer, int index);
    void removePoint (int index);
    Common::State::Node& root();

    Common::State::ValueTreeController controller;
    AnalysisContext& context;
    Common::Components::Canvas canvas;
    Pim::LambdaComponent micLayer;
    std::map<juce::String, std::unique_ptr<juce::Drawable>> scenarioDrawings;
    Pim::LambdaComponent scenarioLayer;
    std::map<juce::String, std::unique_ptr<juce::Drawable>> layerDrawings;
    Pim::LambdaComponent layerDrawingLayer;
    juce::OwnedArray<Pim::LambdaComponent> zoneOverlays;
    juce::OwnedArray<MeasureStepPoint> points;
    Common::State::UpdateFunction micDrawingFunction, scenarioFunction, layerDrawingFunction, stepFunction, zoomFunction,
        selectionFunction;
    std::unique_ptr<Common::State::ValueTreeController> layerWatcher;
    Tween zoomAnimator;
    juce::String shownLayerDrawing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomCanvas)
};

/** Moves the context's room canvas onto the page, over the page's
    "Component" placeholder inset by 1 px; nothing without the placeholder. */
void placeRoomCanvas (juce::Component& page, juce::Component* placeholder, RoomCanvas& roomCanvas);
} // namespace Zo::Products::Qel3::Analysis::Widgets
