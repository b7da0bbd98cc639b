/*
 * Shows the room drawing and keeps it in step with properties of the root node. Update functions
 * watch the properties and call the matching method, which refreshes a layer, the zones, the
 * points or the view. Clicks and zoom go the same way round: selectPoint and setZoomProgress write
 * properties, and the update functions bring the change back to the screen. Points mirror the
 * children of the current layer by index, through a watcher that is replaced when the layer index
 * changes. Drawings held by raw pointer in paint functions must outlive those functions.
 */
#include "analysis/app/widgets/RoomCanvas.h"

#include "analysis/app/AnalysisContext.h"
#include "analysis/engine/WizardSteps.h"
#include "common/state/AnalysisIds.h"

namespace Zo::Products::Qel3::Analysis::Widgets
{
namespace Keys = Common::State::AnalysisIds;
using Common::State::Node;

namespace
{
    // layerDrawingPath picks from this list by position, so the order matters; the constructor
    // loads the whole list.
    const char* const layerDrawingFiles[] = { "SVG/Layers/RoomAnalysis.svg", "SVG/Layers/Layer1_Vertical_Done.svg",
                                              "SVG/Layers/Layer1_Horizontal_Done.svg", "SVG/Layers/Layer2_Vertical_Done.svg",
                                              "SVG/Layers/Layer2_Horizontal_Done.svg" };

    bool isOneOf (const juce::String& step, std::initializer_list<const char*> steps)
    {
        for (auto* s : steps)
            if (step == s)
                return true;
        return false;
    }
} // namespace

// Drawings are loaded and the animator is set up before the update function that uses them is
// attached, so that a callback finds them ready however early it comes.
RoomCanvas::RoomCanvas (AnalysisContext& c) : controller (&c.getUpdateQueue(), c.getRootNode()), context (c)
{
    addAndMakeVisible (canvas);
    canvas.addItem (&micLayer);
    canvas.addItem (&scenarioLayer);
    canvas.addItem (&layerDrawingLayer);

    micDrawingFunction.setCallback ([this] { updateMicDrawing(); });
    micDrawingFunction.setKeys ({ Keys::SelectedMicType, Keys::ListeningArea });
    micDrawingFunction.attachTo (&controller, true);

    for (const auto& [name, scenario] : getListeningAreaScenarios())
        scenarioDrawings[name] = context.loadDrawable (scenario.scenarioDrawing);

    scenarioFunction.setCallback ([this] { updateScenario(); });
    scenarioFunction.setKeys ({ Keys::ListeningArea });
    scenarioFunction.attachTo (&controller, true);

    for (auto* file : layerDrawingFiles)
        layerDrawings[file] = context.loadDrawable (file);

    layerDrawingFunction.setCallback ([this] { updateLayerDrawing(); });
    layerDrawingFunction.setKeys ({ Keys::SelectedMicType, Keys::ViewedStepId });
    layerDrawingFunction.attachTo (&controller, true);

    zoomAnimator.setEasing (easeInOutQuad);
    zoomAnimator.getTimer().attachTo (context.getTimer());
    zoomAnimator.setDuration (1.0);

    stepFunction.setCallback ([this] { showForStep(); });
    stepFunction.setKeys ({ Keys::ViewedStepId });
    stepFunction.attachTo (&controller, true);

    controller.addUpdateFunction ({ Keys::CurrentLayerIndex }, [this] { rebuildPoints(); });

    zoomFunction.setCallback ([this] { applyZoom(); });
    zoomFunction.setKeys ({ Keys::DisplayZoom, Keys::DisplayOffsetX, Keys::DisplayOffsetY });
    zoomFunction.attachTo (&controller, true);

    selectionFunction.setCallback ([this] { updateSelection(); });
    selectionFunction.setKeys ({ Keys::SelectedMeasureStepIndex });
    selectionFunction.attachTo (&controller, true);
}

// Order matters: the timer stops and the six update functions are detached first, then the watcher
// goes, since its callbacks change points, and after that the points and zones are deleted.
// Removing the content's children only unlinks them; the three layers are members and die with
// this object.
RoomCanvas::~RoomCanvas()
{
    zoomAnimator.getTimer().stop();
    for (auto* f : { &micDrawingFunction, &scenarioFunction, &layerDrawingFunction, &stepFunction, &zoomFunction, &selectionFunction })
        f->detach();
    layerWatcher.reset();
    points.clear();
    zoneOverlays.clear();
    canvas.getContent().removeAllChildren();
}

Node& RoomCanvas::root() { return context.getRootNode(); }

// A page shows the layers finished before it, so layer 1 has a drawing common to both microphone
// kinds, and the later ones depend on how the microphone is held. "RoomAnalysisLayer3" with
// "Condenser" gives Layer2_Vertical_Done.svg.
juce::String RoomCanvas::layerDrawingPath (const juce::String& s, const juce::String& micType)
{
    const bool vertical = isVerticalMic (micType);
    if (s == "RoomAnalysisLayer1")
        return layerDrawingFiles[0];
    if (s == "RoomAnalysisLayer2")
        return vertical ? layerDrawingFiles[1] : layerDrawingFiles[2];
    if (s == "RoomAnalysisLayer3")
        return vertical ? layerDrawingFiles[3] : layerDrawingFiles[4];
    return {};
}

void RoomCanvas::drawTopAligned (juce::Graphics& g, const juce::Drawable& drawing, float width, float height)
{
    const auto bounds = drawing.getDrawableBounds();
    // Empty bounds would make the scale divide by zero, so such a drawing is drawn unscaled.
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
    {
        drawing.draw (g, 1.0f);
        return;
    }
    // The smaller ratio makes both sides fit. Bounds of 200 by 200 at 10, 20 in an area of 500 by
    // 300 give a scale of 1.5 and a shift of 85, -30, so the left edge lands at 15 + 85 = 100 and
    // the top at 30 - 30 = 0.
    const auto s = juce::jmin (height / bounds.getHeight(), width / bounds.getWidth());
    drawing.draw (g, 1.0f,
                  juce::AffineTransform::scale (s).translated ((width - bounds.getWidth() * s) / 2.0f - s * bounds.getX(),
                                                               -s * bounds.getY()));
}

void RoomCanvas::paintZone (Pim::LambdaComponent* zone, juce::Graphics& g)
{
    const auto w = (float) zone->getWidth(), h = (float) zone->getHeight();
    juce::Path ellipse;
    ellipse.addEllipse (0.833f, 0.833f, juce::jmax (w - 1.666f, 0.0f), juce::jmax (h - 1.666f, 0.0f));
    g.setColour (juce::Colour (0x4c000000));
    g.fillPath (ellipse);

    juce::Path dashed;
    const float dashes[] = { 6.666f, 3.333f };
    juce::PathStrokeType (1.666f).createDashedStroke (dashed, ellipse, dashes, 2);
    g.setColour (juce::Colour (0xfff26522));
    g.fillPath (dashed);
}

void RoomCanvas::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff323232));
    g.drawRoundedRectangle (0.75f, 0.75f, (float) getWidth() - 1.5f, (float) getHeight() - 1.5f, 1.0f, 1.5f);
}

void RoomCanvas::resized()
{
    canvas.setBounds (getLocalBounds());
    updateScenario();
    updateMicDrawing();
    updateLayerDrawing();
    for (int i = 0; i < points.size(); ++i)
        placePoint (i);
}

void RoomCanvas::placePoint (int i)
{
    // An index outside the array gives nullptr here, so a call for a missing point does nothing.
    auto* point = points[i];
    if (point == nullptr)
        return;
    const int selectedIndex = (int) root().getProperty (Keys::SelectedMeasureStepIndex);
    const auto step = root().getProperty (Keys::ViewedStepId).toString();
    const auto& scenario = getListeningAreaScenario (root().getProperty (Keys::ListeningArea).toString());

    // Steps beyond the scenario's points do not occur with the schema; they
    // sit on the last point rather than nowhere.
    if (! scenario.points.empty())
    {
        const auto p = scenario.points[(size_t) juce::jmin (i, (int) scenario.points.size() - 1)];
        Common::Components::Canvas::placeAt (*point, p.x, p.y);
    }
    point->setVisible (step == "RoomAnalysis");
    point->selected = i == selectedIndex;
    point->repaint();
}

void RoomCanvas::showForStep()
{
    const auto s = root().getProperty (Keys::ViewedStepId).toString();

    const bool zonesShown = isOneOf (s, { "ListeningAreaSelection", "RoomAnalysis" });
    for (auto* zone : zoneOverlays)
        zone->setVisible (zonesShown);
    scenarioLayer.setVisible (isOneOf (s, { "ListeningAreaSelection", "LevelTesting", "RoomAnalysis" }));
    layerDrawingLayer.setVisible (isOneOf (s, { "RoomAnalysisLayer1", "RoomAnalysisLayer2", "RoomAnalysisLayer3" }));
    micLayer.setVisible (s == "MicPositioning");
    for (int i = 0; i < points.size(); ++i)
        placePoint (i);

    root().setProperty (Keys::DisplayZoom, 1.0f);
    root().setProperty (Keys::DisplayOffsetX, 0.0f);
    root().setProperty (Keys::DisplayOffsetY, 0.0f);

    if (s == "RoomAnalysis")
    {
        const auto& scenario = getListeningAreaScenario (root().getProperty (Keys::ListeningArea).toString());
        const auto zoom = scenario.zoom, offsetY = scenario.offsetY;
        zoomAnimator.setValueFunction ([this, zoom, offsetY] (double x) { setZoomProgress (x, zoom, offsetY); });
        zoomAnimator.start (0.0, 1.0);
    }
    else
    {
        zoomAnimator.jumpTo (0.0);
    }
}

// Interpolates from the neutral view to the target: zoom 2.5 and offset -0.03 at progress 0.5 give
// 1.75 and -0.015. The values go to the root node, and applyZoom carries them to the canvas when
// they change.
void RoomCanvas::setZoomProgress (double x, float zoom, float offsetY)
{
    root().setProperty (Keys::DisplayZoom, (float) (1.0 + (zoom - 1.0) * x));
    root().setProperty (Keys::DisplayOffsetY, (float) (offsetY * x));
}

void RoomCanvas::applyZoom()
{
    canvas.zoom = (float) static_cast<double> (root().getProperty (Keys::DisplayZoom));
    canvas.offsetX = (float) static_cast<double> (root().getProperty (Keys::DisplayOffsetX));
    canvas.offsetY = (float) static_cast<double> (root().getProperty (Keys::DisplayOffsetY));
    canvas.updateTransform();
}

void RoomCanvas::updateScenario()
{
    scenarioLayer.setBounds (getLocalBounds());
    const auto name = root().getProperty (Keys::ListeningArea).toString();
    const auto& scenario = getListeningAreaScenario (name);

    zoneOverlays.clear();
    for (const auto& zone : scenario.zones)
    {
        auto* overlay = zoneOverlays.add (new Pim::LambdaComponent());
        overlay->setPaintFunction ([] (Pim::LambdaComponent* c, juce::Graphics& g) { paintZone (c, g); });
        canvas.addItem (overlay);
        overlay->setBounds (zone);
    }

    // The drawing of a name outside the table is that of the table's first
    // row, as its zones and points are.
    const juce::Drawable* drawing = nullptr;
    // Both references come from the same static map, so comparing addresses finds the key of the
    // row in use even when the name was unknown and the fallback was returned.
    for (const auto& [key, row] : getListeningAreaScenarios())
        if (&row == &scenario)
            if (auto found = scenarioDrawings.find (key); found != scenarioDrawings.end())
                drawing = found->second.get();

    // The raw pointer stays valid because scenarioDrawings is filled in the constructor and not
    // changed afterwards; with a drawing that failed to load, the function paints nothing.
    scenarioLayer.setPaintFunction ([drawing] (Pim::LambdaComponent* c, juce::Graphics& g) {
        if (drawing != nullptr)
            drawTopAligned (g, *drawing, (float) c->getWidth(), (float) c->getHeight());
    });
    scenarioLayer.repaint();
}

void RoomCanvas::updateMicDrawing()
{
    micLayer.setBounds (getLocalBounds());
    const auto& scenario = getListeningAreaScenario (root().getProperty (Keys::ListeningArea).toString());
    const auto path = isVerticalMic (root().getProperty (Keys::SelectedMicType).toString()) ? scenario.verticalMicDrawing
                                                                                            : scenario.horizontalMicDrawing;
    auto loaded = context.loadDrawable (path);
    if (loaded == nullptr)
        return;

    // The paint function needs a plain pointer, so ownership moves to the layer. The function is
    // replaced before the former drawing is cleared, so that it does not outlast what it points
    // to.
    auto* drawing = loaded.release();
    micLayer.setPaintFunction ([drawing] (Pim::LambdaComponent* c, juce::Graphics& g) {
        drawTopAligned (g, *drawing, (float) c->getWidth(), (float) c->getHeight());
    });
    micLayer.clearOwnedDrawables();
    micLayer.addOwnedDrawable (drawing);
    micLayer.repaint();
}

void RoomCanvas::updateLayerDrawing()
{
    shownLayerDrawing = layerDrawingPath (root().getProperty (Keys::ViewedStepId).toString(),
                                          root().getProperty (Keys::SelectedMicType).toString());
    const juce::Drawable* drawing = nullptr;
    if (auto found = layerDrawings.find (shownLayerDrawing); found != layerDrawings.end())
        drawing = found->second.get();
    if (drawing == nullptr)
        shownLayerDrawing = {};

    layerDrawingLayer.setBounds (getLocalBounds());
    layerDrawingLayer.setPaintFunction ([drawing] (Pim::LambdaComponent* c, juce::Graphics& g) {
        if (drawing != nullptr)
            drawTopAligned (g, *drawing, (float) c->getWidth(), (float) c->getHeight());
        else
            g.fillAll (juce::Colours::white);
    });
    layerDrawingLayer.repaint();
}

// Old points go first, then a watcher on the new layer replaces the former one. Its callbacks must
// be set before the replay, which passes existing steps through insertPoint just like steps added
// later.
void RoomCanvas::rebuildPoints()
{
    points.clear();
    auto layer = root().getChild ((int) root().getProperty (Keys::CurrentLayerIndex));
    layerWatcher = std::make_unique<Common::State::ValueTreeController> (nullptr, layer);
    layerWatcher->setChildAddedCallback ([this] (Node& parent, int index) { insertPoint (parent, index); });
    layerWatcher->setChildRemovedCallback ([this] (Node&, Node&, int index) { removePoint (index); });
    layerWatcher->replayChildrenAdded();
}

// Keeps point i matched to child i of the layer. The point must be in the array before placePoint,
// which looks it up by index. The click handler holds the step itself, not the index, so it stays
// right when siblings are added or removed.
void RoomCanvas::insertPoint (Node& layer, int index)
{
    auto step = layer.getChild (index);
    auto* point = new MeasureStepPoint (context, step);
    point->mouseDownFunction = [this, step] (const juce::MouseEvent&) { selectPoint (step); };
    canvas.addItem (point);
    point->setAlwaysOnTop (true);
    point->setSize (30, 30);
    points.insert (index, point);
    placePoint (index);
}

void RoomCanvas::removePoint (int index) { points.remove (index); }

void RoomCanvas::updateSelection()
{
    const int s = (int) root().getProperty (Keys::SelectedMeasureStepIndex);
    // An index out of range falls back to the first point: with seven points, -1 and 7 both select
    // 0.
    const int selectedIndex = s >= 0 && s < points.size() ? s : 0;
    for (int i = 0; i < points.size(); ++i)
    {
        points.getUnchecked (i)->selected = i == selectedIndex;
        points.getUnchecked (i)->repaint();
    }
}

// A click is ignored while steps are locked, a capture runs or the step is disabled. Otherwise it
// only writes the step's present index; updateSelection does the redrawing once the property
// changes.
void RoomCanvas::selectPoint (const Node& step)
{
    if ((bool) root().getProperty (Keys::StepsAreLocked))
        return;
    if (step.getProperty (Keys::MeasureStepState).toString() == "Disabled")
        return;
    if ((bool) root().getProperty (Keys::CaptureInProgress))
        return;
    root().setProperty (Keys::SelectedMeasureStepIndex, step.getIndexInParent());
}

void placeRoomCanvas (juce::Component& page, juce::Component* placeholder, RoomCanvas& roomCanvas)
{
    if (placeholder == nullptr)
        return;
    roomCanvas.setVisible (true);
    // Adding the canvas here takes it from the page that held it before, as a component has one
    // parent.
    page.addAndMakeVisible (roomCanvas);
    roomCanvas.toFront (false);
    // These bounds are relative to the placeholder's parent, so it must be a direct child of the
    // page. A placeholder of 491 by 451 yields 489 by 449, the reference area of the scenarios.
    const auto b = placeholder->getBounds();
    roomCanvas.setBounds (b.getX() + 1, b.getY() + 1, juce::jmax (b.getWidth() - 2, 0), juce::jmax (b.getHeight() - 2, 0));
}
} // namespace Zo::Products::Qel3::Analysis::Widgets
