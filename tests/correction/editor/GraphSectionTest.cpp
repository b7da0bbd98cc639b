/*
 * Checks the layout, views, curves and handles of `GraphSection` by reading its components,
 * without rendering pictures. The fixture supplies a processor, an update queue and a timer; tests
 * write to the state node or call mouse handlers directly, then read bounds, visibility, curve
 * functions and stored properties. The timer gets no callback here, so a test calls `drain()`
 * itself where the editor's clock would empty the queue. That makes timing part of what is tested:
 * an expectation placed before `drain()` demands that the change happens inside the call that
 * caused it. Fades and button clicks need the message loop and are awaited by pumping messages.
 */
#include "correction/editor/GraphSection.h"

#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "correction/engine/AudioProcessor.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Zo::Products::Qel3;
using Common::Components::Graph;
using Correction::Components::GraphSection;
namespace Keys = Common::State::CorrectionIds;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The built resource pack, where the plug-in looks for it.
struct PackInstalled : Zo::Testing::ResourcePackInstalled
{
    PackInstalled() : ResourcePackInstalled (QEL_TEST_RESOURCE_PACK) {}
};

// GoogleTest builds a new fixture for each test, so state written by one test does not reach the
// next.
struct Section : ::testing::Test
{
    Section() { editorTimer.setFrequency (60); }

    Common::State::Node& root() { return processor.getCorrectionNode(); }

    // What the editor does: the section in its place, the clock running.
    std::unique_ptr<GraphSection> make()
    {
        // State written before this call is there when the section is constructed; what is written
        // later has to reach it as a change.
        auto section = std::make_unique<GraphSection> (*processor.getCorrectionContext(), queue, editorTimer);
        section->setBounds (0, 45, 1140, 474);
        editorTimer.start();
        return section;
    }

    // What the editor's clock does first on every tick.
    void drain() { queue.processAll(); }

    // A mouse event on `component` at a position in the graph's coordinates.
    static juce::MouseEvent mouseAt (juce::Component& component, Graph& graph, juce::Point<float> inGraph,
                                     juce::ModifierKeys mods = {})
    {
        // A MouseEvent carries positions local to its component, so the graph position is
        // converted, including transforms on the way.
        const auto local = component.getLocalPoint (&graph, inGraph);
        const auto now = juce::Time::getCurrentTime();
        // Press position and press time are those of the event itself, so a drag distance taken
        // from the event would be 0. A handler has to remember the position from its own
        // `mouseDown`.
        return { juce::Desktop::getInstance().getMainMouseSource(), local, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, local, now, 1, false };
    }

    static juce::Rectangle<float> boundsInGraph (juce::Component& c)
    {
        // `getBounds` leaves out the component's transform; applying it gives the place where the
        // component shows in its parent, whose space the tests take as the graph's.
        return c.getBounds().toFloat().transformedBy (c.getTransform());
    }

    static float valueAt (Graph::GraphElement& curve, float frequency)
    {
        // The cast is unchecked: the caller must pass an element that really is a
        // `GraphOpenGLCurve`.
        const auto& function = static_cast<GraphSection::GraphOpenGLCurve&> (curve).getDataFunction();
        // A curve without a function reads as NaN, the same as a function that itself yields NaN,
        // so `isnan` in a test covers both.
        if (! function)
            return std::nanf ("");
        std::vector<float> values;
        function ({ frequency }, values);
        return values.at (0);
    }

    // The highest value of a curve over the plot's pixel columns, and where.
    static std::pair<float, float> peakOf (GraphSection::GraphOpenGLCurve& curve)
    {
        // One frequency per pixel column of the 964 wide plot, evenly spaced on the logarithmic
        // axis: column 0 is 20 Hz, column 963 is 20 kHz, and each step is a factor of about 1.007.
        // The curve must have a function, as it is called unchecked. Of equal peaks the lowest
        // frequency is returned.
        std::vector<float> frequencies, values;
        for (int i = 0; i < 964; ++i)
            frequencies.push_back (20.0f * std::pow (1000.0f, (float) i / 963.0f));
        curve.getDataFunction() (frequencies, values);
        const auto top = std::max_element (values.begin(), values.end());
        return { *top, frequencies[(size_t) (top - values.begin())] };
    }

    // Members are constructed in this order and destroyed in reverse, so the pack is in place
    // before the processor starts and stays until it is gone. Sections are locals of the tests and
    // go before them all.
    PackInstalled pack;
    Correction::AudioProcessor processor { juce::PluginHostType::UnknownHost };
    Common::State::UpdateQueue queue;
    Zo::Pim::Timer editorTimer;
};

TEST_F (Section, LayoutOfGraphsLabelsAndPanel)
{
    auto section = make();
    EXPECT_EQ (section->getBounds(), juce::Rectangle<int> (0, 45, 1140, 474));
    for (auto* g : { &section->getRtaGraph(), &section->getResponseGraph() })
    {
        // The graphs fill the section below y 141: 474 - 141 = 333. The plot leaves 92 pixels on
        // the left and 84 on the right for the labels.
        EXPECT_EQ (g->getBounds(), juce::Rectangle<int> (0, 141, 1140, 333));
        EXPECT_EQ (g->getPlotBounds(), juce::Rectangle<int> (92, 24, 964, 264));
    }
    // The response graph lies above the analyser's, both above the panel.
    EXPECT_GT (section->getIndexOfChildComponent (&section->getResponseGraph()),
               section->getIndexOfChildComponent (&section->getRtaGraph()));

    // Labels: frequencies below the plot, responses on the left, analyser levels on the right.
    juce::Array<juce::Rectangle<int>> frequency, left, right;
    // Labels are told apart by position: those of the response graph at y 304 are frequencies, the
    // others levels.
    for (auto* element : section->getResponseGraph().getElements())
        if (dynamic_cast<GraphSection::GraphLambdaElement*> (element) != nullptr)
            (element->getY() == 304 ? frequency : left).add (element->getBounds());
    // The analyser's graph holds further elements; the width of 60 picks out the labels.
    for (auto* element : section->getRtaGraph().getElements())
        if (dynamic_cast<GraphSection::GraphLambdaElement*> (element) != nullptr && element->getWidth() == 60)
            right.add (element->getBounds());
    ASSERT_EQ (frequency.size(), 10);
    ASSERT_EQ (left.size(), 5);
    ASSERT_EQ (right.size(), 5);
    const auto& response = section->getResponseGraph();
    // A label is 60 wide and centred on its frequency: 1 kHz is near x 638, so the box starts at
    // 608. The first one is centred on the plot's left edge, 92 - 30 = 62.
    EXPECT_EQ (frequency[5], juce::Rectangle<int> ((int) std::nearbyint (92 + response.valueToX (1000.0)) - 30, 304, 60, 18));
    EXPECT_EQ (frequency[0].getX(), 62);
    // +12 dB of the responses and 0 dB of the analyser share a grid line.
    EXPECT_EQ (left[0], juce::Rectangle<int> (17, 24 + 19 - 9, 60, 18));
    EXPECT_EQ (right[0], juce::Rectangle<int> (1070, 24 + 19 - 9, 60, 18));
    EXPECT_EQ (right[4].getY(), left[4].getY());

    // The panel's analyser switch writes the key.
    auto* button = section->getRtaButton();
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (button->isAlwaysOnTop());
    const bool before = root().getProperty (Keys::RTAEnabled);
    button->triggerClick();
    // `triggerClick` only posts a message, so the key changes once the message loop has run. The
    // drain afterwards brings the stored value back to the button.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return (bool) root().getProperty (Keys::RTAEnabled) != before; }, 5000));
    drain();
    EXPECT_EQ ((bool) root().getProperty (Keys::RTAEnabled), ! before);
    EXPECT_EQ (button->getToggleState(), ! before);
}

TEST_F (Section, ViewsCrossFadeToTheStoredViewAndBack)
{
    root().setProperty (Keys::ViewedMainPanelId, "PanelEdit");
    auto section = make();
    auto& play = section->getPlayLayer();
    auto& edit = section->getEditLayer();
    // The stored view is set before the section is made, yet the play layer may take some time to
    // hide, so this is waited for.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! play.isVisible(); }, 5000));
    EXPECT_TRUE (edit.isVisible());
    EXPECT_EQ (edit.getAlpha(), 1.0f);

    // A switch starts from the view at rest: both show, the old one fully.
    root().setProperty (Keys::ViewedMainPanelId, "PanelPlay");
    // Draining by hand starts the fade without running the message loop, so the alphas are seen at
    // its very beginning.
    queue.processAll();
    EXPECT_TRUE (edit.isVisible() && play.isVisible());
    EXPECT_EQ (play.getAlpha(), 0.0f);
    EXPECT_EQ (edit.getAlpha(), 1.0f);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! edit.isVisible(); }, 5000)); // the handles take the mouse no more
    EXPECT_TRUE (play.isVisible());
    EXPECT_EQ (play.getAlpha(), 1.0f);

    // The measured and predicted curves lie outside the layers: both views show them.
    EXPECT_EQ (section->getBeforeCurve (0).getParentComponent(), &section->getResponseGraph());
    EXPECT_EQ (section->getAfterCurve (1).getParentComponent(), &section->getResponseGraph());
}

// Four switches are turned off one at a time, and each round checks all four curves, so a switch
// that hides a neighbour's curve is caught too.
TEST_F (Section, CurveSwitchesHideTheirCurveOnly)
{
    auto section = make();
    struct Case
    {
        const juce::Identifier& key;
        GraphSection::GraphOpenGLCurve* hidden;
    };
    const Case cases[] = {
        { Keys::CurveEnabledTarget, &section->getPlayTargetCurve() },
        { Keys::RTAEnabled, &section->getRtaCurve() },
        { Keys::CurveEnabledBeforeL, &section->getBeforeCurve (0) },
        { Keys::CurveEnabledAfterR, &section->getAfterCurve (1) },
    };
    auto& grid = *section->getRtaGraph().getElements().front();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.toString());
        // All switches go back on and are drained first, so that a curve hidden in the previous
        // round does not spoil this one.
        for (auto& other : cases)
            root().setProperty (other.key, true);
        drain();
        root().setProperty (c.key, false);
        drain();
        for (auto& other : cases)
            EXPECT_EQ (other.hidden->isVisible(), other.hidden != c.hidden) << other.key.toString();
        // The target switch hides the target in the play view alone; the one in the edit view and
        // the first element of the analyser's graph stay visible in each case.
        EXPECT_TRUE (section->getEditTargetCurve().isVisible());
        EXPECT_TRUE (grid.isVisible());
    }
}

TEST_F (Section, CurvesFollowTheState)
{
    // A flat measurement at the reference level, one channel only.
    juce::AudioBuffer<float> flat (1, 4096);
    // The packed layout holds pairs: 4096 samples make 2048 bins, each 0.01 followed by 0. That
    // level reads as 0 dB in the check below.
    for (int i = 0; i < flat.getNumSamples(); ++i)
        flat.setSample (0, i, i % 2 == 0 ? 0.01f : 0.0f);
    // Smoothing is off, so the values read back are those of the bins.
    root().setProperty (Keys::CurveSmoothing, 0.0f);
    root().setProperty (Keys::MeasurementFFT, juce::var (new Common::State::RefCountedAudioBuffer (std::move (flat), 48000.0)));
    auto section = make();
    EXPECT_NEAR (valueAt (section->getBeforeCurve (0), 1000.0f), 0.0f, 1.0e-3f);
    EXPECT_TRUE (std::isnan (valueAt (section->getBeforeCurve (1), 1000.0f))); // no right channel
    EXPECT_NEAR (valueAt (section->getPlayTargetCurve(), 1000.0f), 0.0f, 0.05f);

    // A point change reshapes both targets inside the call that makes it.
    root().getChild (2).setProperty (Keys::PointGain, 6.0f);
    const auto f = (float) root().getChild (2).getProperty (Keys::PointFreq);
    for (auto* curve : { &section->getEditTargetCurve(), &section->getPlayTargetCurve() })
    {
        const auto [peak, at] = peakOf (*curve);
        // The target need not pass through the point: a peak above 3.5 dB within an octave of its
        // frequency, from half to twice `f`, is enough.
        EXPECT_GT (peak, 3.5f);
        EXPECT_NEAR (std::log2 (at / f), 0.0f, 1.0f);
    }

    // The analyser reports once at registration.
    EXPECT_TRUE ((bool) section->getRtaCurve().getDataFunction());
}

//==============================================================================
TEST_F (Section, RangeHandleWritesAndItsShadeFollowsInTheSameCallback)
{
    auto section = make();
    auto& graph = section->getResponseGraph();
    auto& handle = section->getLowRangeDragger();
    auto& shade = section->getLowRangeShade();
    const auto plot = graph.getPlotBounds().toFloat();

    // Right and bottom edges lie just outside a rectangle, so the grip is moved one pixel in to be
    // on the handle.
    const auto grip = boundsInGraph (handle).getBottomRight().translated (-1.0f, -1.0f);
    handle.mouseDown (mouseAt (handle, graph, grip));
    ASSERT_TRUE (handle.isDragging());
    // The handle's line is its right edge: moving the grip to the 200 Hz position drags the line there.
    const auto target = plot.getX() + (float) graph.valueToX (200.0);
    // The grip keeps its distance of one pixel from the line. 200 Hz is a third of the way along
    // the axis, 92 + 964 / 3 = 413.3, so the pointer goes to 412.3.
    handle.mouseDrag (mouseAt (handle, graph, grip.withX (grip.x + target - boundsInGraph (handle).getRight())));
    EXPECT_NEAR ((float) root().getProperty (Keys::LowRange), 200.0f, 0.5f);
    // Positions are compared with the value actually stored, which may differ from 200 by up to
    // half a hertz.
    const auto stored = (double) root().getProperty (Keys::LowRange);
    // The shade stops half a pixel short of the handle's line. Nothing has been drained yet, so it
    // must have moved within the drag callback.
    EXPECT_NEAR (boundsInGraph (shade).getRight(), plot.getX() + graph.valueToX (stored) - 0.5, 1.0e-3);
    EXPECT_EQ (boundsInGraph (shade).getX(), plot.getX());
    EXPECT_NEAR (boundsInGraph (handle).getRight(), plot.getX() + graph.valueToX (stored), 1.0e-3);
    handle.mouseUp (mouseAt (handle, graph, grip));

    // At the axis' end nothing is shaded; a high limit shades from its position to the right edge.
    struct Case
    {
        const juce::Identifier& key;
        float value;
        GraphSection::GraphLambdaElement* shade;
        float left, right;
    };
    const auto x = [&] (double f) { return plot.getX() + (float) graph.valueToX (f); };
    // At 20 Hz the shade keeps a sliver 0.01 pixels wide rather than an empty rectangle. At 10 kHz
    // the high shade runs from about 959.8, half a pixel past the line, to the plot's right edge
    // at 1056.
    const Case cases[] = {
        { Keys::LowRange, 20.0f, &section->getLowRangeShade(), plot.getX(), plot.getX() + 0.01f },
        { Keys::HighRange, 10000.0f, &section->getHighRangeShade(), x (10000.0) + 0.5f, plot.getRight() },
    };
    for (const auto& c : cases)
    {
        root().setProperty (c.key, c.value);
        // Here the limits are written to the state and not dragged, so the queue is drained before
        // the shades are read.
        drain();
        EXPECT_NEAR (boundsInGraph (*c.shade).getX(), c.left, 1.0e-3f) << c.key.toString();
        EXPECT_NEAR (boundsInGraph (*c.shade).getRight(), c.right, 1.0e-3f) << c.key.toString();
        EXPECT_EQ (boundsInGraph (*c.shade).getY(), plot.getY());
        EXPECT_EQ (boundsInGraph (*c.shade).getHeight(), plot.getHeight());
    }
}

TEST_F (Section, HandlesFollowTheirPointsWhenOneIsRemoved)
{
    auto section = make();
    ASSERT_EQ (section->getPointDraggers().size(), 6u);
    // The gains run from -3 to 2, a different one for each point, so a handle bound to the wrong
    // point would show a wrong value.
    for (int i = 0; i < 6; ++i)
        root().getChild (i).setProperty (Keys::PointGain, (float) i - 3.0f);
    drain();
    // Plain pointers are kept to compare identity later; the section still owns the handles.
    std::vector<Correction::Components::GraphDragger*> kept;
    for (int i : { 3, 4, 5 })
        kept.push_back (section->getPointDraggers()[(size_t) i].get());

    // The handle goes within this call, and the remaining ones move up by one place without being
    // created anew.
    root().removeChild (2);
    ASSERT_EQ (section->getPointDraggers().size(), 5u);
    EXPECT_EQ (section->getEditLayer().getChildren().size(), 5u + 5u); // target, two shades, two range handles; points
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (section->getPointDraggers()[(size_t) (i + 2)].get(), kept[(size_t) i]);

    // Still bound to their own points, now children 2 to 4.
    root().getChild (3).setProperty (Keys::PointGain, 5.0f);
    drain();
    EXPECT_EQ (kept[1]->getGain(), 5.0f);
    EXPECT_EQ (kept[0]->getGain(), 0.0f);
    // Five points make no target.
    EXPECT_FALSE ((bool) section->getEditTargetCurve().getDataFunction());
    EXPECT_FALSE ((bool) section->getPlayTargetCurve().getDataFunction());

    // A sixth point again: a handle, and targets.
    root().addChild (Common::State::Node (Keys::CustomPointNode));
    EXPECT_EQ (section->getPointDraggers().size(), 6u);
    EXPECT_TRUE ((bool) section->getEditTargetCurve().getDataFunction());
}

TEST_F (Section, SelectionShowsTheTooltipAboveEverythingAndAPressOnThePlotClearsIt)
{
    auto section = make();
    auto& edit = section->getEditLayer();
    root().setProperty (Keys::SelectedCustomPoint, 3);
    drain();
    for (size_t i = 0; i < section->getPointDraggers().size(); ++i)
        EXPECT_EQ (section->getPointDraggers()[i]->isSelected(), i == 3);
    auto* tooltip = section->getTooltip();
    ASSERT_NE (tooltip, nullptr);
    // The last child of a JUCE component is drawn in front of its siblings.
    EXPECT_EQ (edit.getChildComponent (edit.getNumChildComponents() - 1), tooltip);
    EXPECT_EQ (tooltip->getUpperLabel().getText(), root().getChild (3).getPropertyDefinition (Keys::PointFreq).toDisplayText (root().getChild (3).getProperty (Keys::PointFreq)));

    // A point added later still lies below the tooltip.
    root().addChild (Common::State::Node (Keys::CustomPointNode));
    EXPECT_EQ (edit.getChildComponent (edit.getNumChildComponents() - 1), tooltip);

    // A press on empty graph area.
    auto& graph = section->getResponseGraph();
    // The handler is called directly, with a position inside the plot. It clears the stored
    // selection at once, while tooltip and handles follow with the queue.
    section->mouseDown (mouseAt (edit, graph, { 500.0f, 100.0f }));
    EXPECT_EQ ((int) root().getProperty (Keys::SelectedCustomPoint), -1);
    drain();
    EXPECT_EQ (section->getTooltip(), nullptr);
    for (auto& handle : section->getPointDraggers())
        EXPECT_FALSE (handle->isSelected());

    // An index past the points selects nothing.
    for (int i : { 6, 5, 4 })
        root().removeChild (i);
    root().setProperty (Keys::SelectedCustomPoint, 5);
    drain();
    EXPECT_EQ (section->getTooltip(), nullptr);
}

TEST_F (Section, DraggingAPointWritesItSelectsItAndMovesTheTargetAtOnce)
{
    auto section = make();
    auto& graph = section->getResponseGraph();
    auto& handle = *section->getPointDraggers()[4];
    // Pressing at the centre means that the drag target is also where the centre of the handle
    // should end up.
    const auto centre = boundsInGraph (handle).getCentre();
    handle.mouseDown (mouseAt (handle, graph, centre));
    // `valueToX` and `valueToY` count from the plot's corner, so its offset of 92 and 24 is added
    // to get graph coordinates.
    const auto to = juce::Point<float> (92.0f + (float) graph.valueToX (3000.0), 24.0f + (float) graph.valueToY (6.0));
    handle.mouseDrag (mouseAt (handle, graph, to));

    const auto point = root().getChild (4);
    // One pixel is about 0.7 percent of the frequency, some 21 Hz at 3 kHz, so 30 Hz allows for
    // little more than a pixel.
    EXPECT_NEAR ((float) point.getProperty (Keys::PointFreq), 3000.0f, 30.0f);
    EXPECT_NEAR ((float) point.getProperty (Keys::PointGain), 6.0f, 0.2f);
    // Value, selection and target curve are checked before the queue is drained: the drag callback
    // itself must have changed them.
    EXPECT_EQ ((int) root().getProperty (Keys::SelectedCustomPoint), 4);
    const auto [peak, at] = peakOf (section->getEditTargetCurve());
    EXPECT_GT (peak, 3.5f);
    EXPECT_NEAR (std::log2 (at / 3000.0f), 0.0f, 1.0f);
    handle.mouseUp (mouseAt (handle, graph, to));

    // The handle moves when the queue brings the stored values back.
    drain();
    EXPECT_NEAR (boundsInGraph (handle).getCentreX(), 92.0f + (float) graph.valueToX ((double) point.getProperty (Keys::PointFreq)), 1.0e-2f);
}

} // namespace
