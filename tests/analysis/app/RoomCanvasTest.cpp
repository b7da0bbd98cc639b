// The room drawing: scenarios, what each page shows, the zoom of the capture
// page and the measuring points.
#include "analysis/app/widgets/RoomCanvas.h"
#include "tests/analysis/app/ProgramTestSupport.h"

#include <vector>

using namespace Zo::Products::Qel3::Analysis;
using Widgets::RoomCanvas;
namespace Keys = Zo::Products::Qel3::Common::State::AnalysisIds;

namespace
{
// The pack has to be in place before a test loads a drawing by its path, so it is set up during
// static initialisation.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool pack = Zo::Testing::useBuiltResourcePack();

struct RoomCanvasRig : ::testing::Test
{
    std::unique_ptr<AnalysisContext> context = std::make_unique<AnalysisContext> (Zo::Testing::makeFakeBackend());
    // The reference is taken from the context, so context has to be declared first. Asking for the
    // canvas here also makes the drawing at the very start, before a test sets a property.
    RoomCanvas& room = context->getRoomCanvas();

    void SetUp() override
    {
        room.setBounds (Widgets::scenarioReferenceArea);
        drain();
    }

    void set (const juce::Identifier& key, const juce::var& value)
    {
        // Property changes reach the drawing through the update queue, so each set is drained at
        // once and the next one meets a drawing that is up to date. Code that writes to a step
        // directly has to drain for itself.
        context->getRootNode().setProperty (key, value);
        drain();
    }
    void drain() { context->getUpdateQueue().processAll(); }
    juce::var get (const juce::Identifier& key) { return context->getRootNode().getProperty (key); }
    Zo::Products::Qel3::Common::State::Node step (int index) { return context->getRootNode().getChild (0).getChild (index); }

    static juce::Point<float> centreOf (const juce::Component& c)
    {
        // A point's bounds stay 30 by 30 at the origin and its place is in its transform, so the
        // untransformed centre (15, 15) has to go through the transform to give the position on
        // the drawing.
        return c.getLocalBounds().toFloat().getCentre().transformedBy (c.getTransform());
    }
};
} // namespace

TEST (ListeningAreaScenario, TableInContentCoordinates)
{
    const auto& two = Widgets::getListeningAreaScenario ("Studio2Chairs");
    const std::vector<juce::Point<float>> expected { { 244, 221 }, { 218, 194 }, { 270, 194 }, { 170, 221 }, { 318, 221 }, { 201, 261 }, { 287, 261 } };
    EXPECT_EQ (two.points, expected);
    // The key ends in "Chairs" and the file name in "Chair", so the path cannot be formed from the
    // key.
    EXPECT_EQ (two.scenarioDrawing, "SVG/Scenarios/Studio2Chair.svg");
    EXPECT_EQ (two.horizontalMicDrawing, "SVG/MicHorizontal/Studio2Chair.svg");

    const auto& couch = Widgets::getListeningAreaScenario ("Studio1ChairAndCouch");
    EXPECT_EQ (couch.zones, (std::vector<juce::Rectangle<int>> { { 153, 160, 183, 128 }, { 108, 296, 272, 148 } }));

    // Every scenario has seven points, all on the reference area.
    for (const auto& [name, scenario] : Widgets::getListeningAreaScenarios())
    {
        EXPECT_EQ (scenario.points.size(), 7u) << name;
        for (auto p : scenario.points)
            EXPECT_TRUE (Widgets::scenarioReferenceArea.toFloat().contains (p)) << name;
    }
    // An unknown name gives the first entry of the table. Comparing addresses shows that it is the
    // entry itself, not a copy.
    EXPECT_EQ (&Widgets::getListeningAreaScenario ("Attic"), &Widgets::getListeningAreaScenarios().begin()->second);

    EXPECT_TRUE (Widgets::isVerticalMic ("Condenser"));
    EXPECT_TRUE (Widgets::isVerticalMic ("CondenserOrange"));
    EXPECT_FALSE (Widgets::isVerticalMic ("MEMS"));
    EXPECT_FALSE (Widgets::isVerticalMic ("Generic"));
}

TEST_F (RoomCanvasRig, PointsAndZonesSitWhereTheScenarioSays)
{
    set (Keys::ListeningArea, "Studio2Chairs");
    set (Keys::ViewedStepId, "RoomAnalysis");
    ASSERT_EQ (room.getPoints().size(), 7);
    const auto& scenario = Widgets::getListeningAreaScenario ("Studio2Chairs");
    for (int i = 0; i < 7; ++i)
    {
        const auto* point = room.getPoints()[i];
        EXPECT_EQ (point->getBounds(), juce::Rectangle<int> (0, 0, 30, 30));
        EXPECT_EQ (centreOf (*point), scenario.points[(size_t) i]) << i;
        EXPECT_TRUE (point->isVisible());
    }

    set (Keys::ListeningArea, "Studio1ChairAndCouch");
    ASSERT_EQ (room.getZoneOverlays().size(), 2);
    EXPECT_EQ (room.getZoneOverlays()[0]->getBounds(), juce::Rectangle<int> (153, 160, 183, 128));
    EXPECT_EQ (room.getZoneOverlays()[1]->getBounds(), juce::Rectangle<int> (108, 296, 272, 148));

    // Seven steps in a layer, and they follow the layer's children.
    context->getRootNode().getChild (0).removeChild (6);
    // No drain comes before this check: a removed child has to take its point away at once. The
    // layer index then goes to 2, where all seven children are still there.
    EXPECT_EQ (room.getPoints().size(), 6);
    set (Keys::CurrentLayerIndex, 2);
    EXPECT_EQ (room.getPoints().size(), 7);
    EXPECT_EQ (room.getPoints()[3]->getStep(), context->getRootNode().getChild (2).getChild (3));
}

TEST_F (RoomCanvasRig, WhatEachPageShows)
{
    set (Keys::ListeningArea, "Studio2Chairs");
    // The rows run on one drawing, so each page also has to hide what the page before it showed:
    // the zones go from shown to hidden and back between the first row and RoomAnalysis.
    const struct
    {
        const char* step;
        bool zones, scenario, layers, mic, points;
    } cases[] = {
        { "ListeningAreaSelection", true, true, false, false, false },
        { "MicPositioning", false, false, false, true, false },
        { "LevelTesting", false, true, false, false, false },
        { "RoomAnalysisLayer1", false, false, true, false, false },
        { "RoomAnalysisLayer3", false, false, true, false, false },
        { "RoomAnalysis", true, true, false, false, true },
        { "Save", false, false, false, false, false },
    };
    for (const auto& c : cases)
    {
        set (Keys::ViewedStepId, c.step);
        EXPECT_EQ (room.getZoneOverlays()[0]->isVisible(), c.zones) << c.step;
        EXPECT_EQ (room.getScenarioLayer().isVisible(), c.scenario) << c.step;
        EXPECT_EQ (room.getLayerDrawingLayer().isVisible(), c.layers) << c.step;
        EXPECT_EQ (room.getMicLayer().isVisible(), c.mic) << c.step;
        EXPECT_EQ (room.getPoints()[0]->isVisible(), c.points) << c.step;
    }
}

TEST_F (RoomCanvasRig, LayerDrawingByPageAndMicrophone)
{
    // The drawing shows the layers already done, so page 2 takes Layer1 and page 3 Layer2; the
    // microphone picks Vertical for the two condenser names and Horizontal for the others. On page
    // 1 nothing is done yet, and both microphones tried there give the same file.
    const struct
    {
        const char* step;
        const char* mic;
        const char* drawing;
    } cases[] = {
        { "RoomAnalysisLayer1", "MEMS", "SVG/Layers/RoomAnalysis.svg" },
        { "RoomAnalysisLayer1", "Condenser", "SVG/Layers/RoomAnalysis.svg" },
        { "RoomAnalysisLayer2", "CondenserOrange", "SVG/Layers/Layer1_Vertical_Done.svg" },
        { "RoomAnalysisLayer2", "Generic", "SVG/Layers/Layer1_Horizontal_Done.svg" },
        { "RoomAnalysisLayer3", "MEMS", "SVG/Layers/Layer2_Horizontal_Done.svg" },
        { "RoomAnalysisLayer3", "Condenser", "SVG/Layers/Layer2_Vertical_Done.svg" },
        { "LevelTesting", "Condenser", "" },
    };
    for (const auto& c : cases)
    {
        set (Keys::SelectedMicType, c.mic);
        set (Keys::ViewedStepId, c.step);
        EXPECT_EQ (RoomCanvas::layerDrawingPath (c.step, c.mic), c.drawing);
        EXPECT_EQ (room.getShownLayerDrawing(), c.drawing) << c.step << " " << c.mic; // and the pack has it
    }

    // Every drawing fills the reference area, so content coordinates are its own.
    for (const auto& [name, scenario] : Widgets::getListeningAreaScenarios())
        for (const auto& path : { scenario.scenarioDrawing, scenario.verticalMicDrawing, scenario.horizontalMicDrawing })
        {
            const auto drawing = context->loadDrawable (path);
            ASSERT_NE (drawing, nullptr) << path;
            EXPECT_EQ (drawing->getDrawableBounds(), Widgets::scenarioReferenceArea.toFloat()) << path;
        }
}

TEST_F (RoomCanvasRig, TheCapturePageZoomsIntoTheScenarioAndLeavingResetsIt)
{
    set (Keys::ListeningArea, "MovieTheater");
    set (Keys::ViewedStepId, "RoomAnalysis");
    auto& animator = room.getZoomAnimator();
    EXPECT_TRUE (animator.isRunning());
    // The animator is moved by hand here, without waiting for a clock: two steps of 0.5 end the
    // run. Half-way from 1.0 to 1.1 the zoom is 1.05.
    animator.advance (0.5);
    drain();
    EXPECT_NEAR ((double) get (Keys::DisplayZoom), 1.05, 1e-6);
    animator.advance (0.5);
    drain();
    EXPECT_FALSE (animator.isRunning());
    EXPECT_NEAR ((double) get (Keys::DisplayZoom), 1.1, 1e-6);
    EXPECT_EQ ((double) get (Keys::DisplayOffsetX), 0.0);
    EXPECT_EQ ((double) get (Keys::DisplayOffsetY), 0.0);
    EXPECT_NEAR (room.getCanvas().getZoom(), 1.1f, 1e-6f);

    // Leaving in the middle of the zoom of another scenario.
    set (Keys::ViewedStepId, "Save");
    set (Keys::ListeningArea, "ProjectStudio");
    set (Keys::ViewedStepId, "RoomAnalysis");
    // After 0.3 the run is still under way and the drawing has already shifted up. Leaving now
    // must stop the animator and write exactly 1.0 and 0.0; a half-way value would otherwise stay
    // in the root and distort the next page.
    animator.advance (0.3);
    drain();
    EXPECT_LT ((double) get (Keys::DisplayOffsetY), 0.0);
    set (Keys::ViewedStepId, "RoomAnalysisLayer3");
    EXPECT_FALSE (animator.isRunning());
    EXPECT_EQ ((double) get (Keys::DisplayZoom), 1.0);
    EXPECT_EQ ((double) get (Keys::DisplayOffsetY), 0.0);
    EXPECT_EQ (room.getCanvas().getZoom(), 1.0f);
    EXPECT_EQ (room.getCanvas().getOffsetY(), 0.0f);
}

TEST_F (RoomCanvasRig, APointIsSelectedOnlyWhenNothingForbidsIt)
{
    set (Keys::ViewedStepId, "RoomAnalysis");
    step (2).setProperty (Keys::MeasureStepState, "Ready");
    step (3).setProperty (Keys::MeasureStepState, "Ok");
    step (4).setProperty (Keys::MeasureStepState, "Error");
    const struct
    {
        int point;
        bool capturing, locked;
        int selected;
    } cases[] = {
        { 2, true, false, 0 },  // a capture runs
        { 5, false, false, 0 }, // disabled
        { 3, false, true, 0 },  // locked
        { 3, false, false, 3 },
        { 4, false, false, 4 },
        { 2, false, false, 2 },
    };
    for (const auto& c : cases)
    {
        // The selection goes back to 0 before each case, so a refused click shows as 0 and the
        // result of the case before cannot pass for its own.
        set (Keys::SelectedMeasureStepIndex, 0);
        set (Keys::CaptureInProgress, c.capturing);
        set (Keys::StepsAreLocked, c.locked);
        room.getPoints()[c.point]->mouseDownFunction (juce::MouseEvent (
            juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, room.getPoints()[c.point],
            room.getPoints()[c.point], juce::Time(), {}, juce::Time(), 1, false));
        drain();
        EXPECT_EQ ((int) get (Keys::SelectedMeasureStepIndex), c.selected) << c.point;
        EXPECT_TRUE (room.getPoints()[c.selected]->selected);
    }

    // An index outside the layer shows the first point selected until the
    // next placement compares exactly.
    for (int outside : { -1, 7 })
    {
        // The flag is cleared first so that updateSelection has to set it. No drain follows the
        // write, so each of the two calls is seen alone: updateSelection falls back to point 0 for
        // -1 and 7, while placePoint compares 0 with the stored index and clears the flag.
        room.getPoints()[0]->selected = false;
        context->getRootNode().getValueTree().setProperty (Keys::SelectedMeasureStepIndex, outside, nullptr);
        room.updateSelection();
        EXPECT_TRUE (room.getPoints()[0]->selected) << outside;
        room.placePoint (0);
        EXPECT_FALSE (room.getPoints()[0]->selected) << outside;
    }
}

TEST_F (RoomCanvasRig, AQuarterOfTheRingShowsAQuarterOfTheCapture)
{
    set (Keys::ViewedStepId, "RoomAnalysis");
    step (0).setProperty (Keys::MeasureStepState, "InProgress");
    step (0).setProperty (Keys::AnalysisProgress, 0.25);
    auto* point = room.getPoints()[0];
    point->selected = true;
    const auto image = point->createComponentSnapshot (point->getLocalBounds(), false, 4.0f);

    // The ring (1.6 px of a 23 px disc) at 45 degrees in each quadrant, in
    // 4x pixels: orange from twelve to three o'clock only.
    const auto orangeness = [&image] (float degrees) {
        const auto a = juce::degreesToRadians (degrees);
        // The ring is sampled on its middle line: 11.5 - 0.8 = 10.7 px from the centre at 15, or
        // 42.8 and 60 in the enlarged picture. At 45 degrees both offsets are about 30.3, which
        // gives pixel (90, 29). Angles run clockwise from twelve, hence sine for x and minus
        // cosine for y.
        const float r = (23.0f / 2.0f - 0.8f) * 4.0f, c = 15.0f * 4.0f;
        const auto colour = image.getPixelAt ((int) (c + r * std::sin (a)), (int) (c - r * std::cos (a)));
        // Red minus blue is large for orange and zero for any pure grey, so the brightness of the
        // unfilled ring does not matter.
        return (int) colour.getRed() - (int) colour.getBlue();
    };
    EXPECT_GT (orangeness (45.0f), 150);
    for (float degrees : { 135.0f, 225.0f, 315.0f })
        EXPECT_LT (orangeness (degrees), 30) << degrees;
}

// The drawing is made when a page first asks for it, after the choices of the
// pages before it: made then, it shows them as one made at the start would.
TEST (RoomCanvasMadeLate, CatchesUpWithTheRoot)
{
    auto context = std::make_unique<AnalysisContext> (Zo::Testing::makeFakeBackend());
    auto root = context->getRootNode();
    root.setProperty (Keys::ListeningArea, "Studio1ChairAndCouch");
    root.setProperty (Keys::SelectedMicType, "Condenser");
    root.setProperty (Keys::CurrentLayerIndex, 2);
    // With six points in layer 2 instead of seven, the count below shows that the drawing was
    // built from this layer's own children.
    root.getChild (2).removeChild (6);
    root.setProperty (Keys::SelectedMeasureStepIndex, 3);
    root.setProperty (Keys::ViewedStepId, "RoomAnalysis");
    // The queue is emptied before the drawing exists, so it cannot catch up through waiting
    // changes; it has to read the root when it is made.
    context->getUpdateQueue().processAll();

    auto& room = context->getRoomCanvas();
    room.setBounds (Widgets::scenarioReferenceArea);
    EXPECT_EQ (&context->getRoomCanvas(), &room);

    ASSERT_EQ (room.getPoints().size(), 6);
    EXPECT_EQ (room.getPoints()[3]->getStep(), root.getChild (2).getChild (3));
    EXPECT_TRUE (room.getPoints()[3]->selected);
    EXPECT_FALSE (room.getPoints()[0]->selected);
    EXPECT_TRUE (room.getPoints()[0]->isVisible());
    ASSERT_EQ (room.getZoneOverlays().size(), 2);
    EXPECT_TRUE (room.getZoneOverlays()[0]->isVisible());
    EXPECT_TRUE (room.getScenarioLayer().isVisible());
    EXPECT_FALSE (room.getMicLayer().isVisible());
    // The zoom runs although no change of page has reached the drawing since it was made, so it
    // has to start from the page found in the root.
    EXPECT_TRUE (room.getZoomAnimator().isRunning());

    // And follows it from then on.
    root.setProperty (Keys::ViewedStepId, "RoomAnalysisLayer3");
    context->getUpdateQueue().processAll();
    EXPECT_EQ (room.getShownLayerDrawing(), "SVG/Layers/Layer2_Vertical_Done.svg");
    EXPECT_FALSE (room.getZoomAnimator().isRunning());
}
