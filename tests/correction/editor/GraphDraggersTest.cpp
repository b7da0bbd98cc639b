/*
 * Checks the parts a user grabs or reads on the response graph: a vertical range marker, a round
 * point handle and the value bubble of a point. Each test attaches an element to a real graph with
 * fixed axes and plot, feeds it hand-made mouse events or property changes, and compares pixel
 * positions and reported values with the graph's own conversions. The marker and the handle report
 * a dragged value through a callback and stay where they are until setValue() or setPosition() is
 * called. The bubble instead follows a state node through an update queue, and writes typed gains
 * back to that node.
 */
#include "common/gui/graph/Graph.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductContext.h"
#include "correction/editor/graph/GraphDragger.h"
#include "correction/editor/graph/GraphHorizontalDragger.h"
#include "correction/editor/graph/GraphTooltip.h"
#include "correction/engine/CorrectionContext.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3;
using Common::Components::Graph;
using Correction::Components::GraphDragger;
using Correction::Components::GraphHorizontalDragger;
using Correction::Components::GraphTooltip;
namespace Keys = Common::State::CorrectionIds;

namespace
{
// Initialised with the other namespace-scope objects, before the first test builds a component.
// The value itself is not read; the call is what counts.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The response graph's axes and plot.
struct ResponseGraph : ::testing::Test
{
    ResponseGraph()
    {
        graph.setSize (1140, 333);
        graph.setRanges ({ 1, 0, 20.0, 20000.0, 14.0, -14.0 });
        graph.setPlotBounds ({ 92, 24, 964, 264 });
    }

    // A mouse event on `component` at a position in the graph's coordinates.
    juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> inGraph, juce::ModifierKeys mods = {})
    {
        // The conversion goes through the element's transform, so an element has to be attached
        // and placed before an event is built for it.
        const auto local = component.getLocalPoint (&graph, inGraph);
        const auto now = juce::Time::getCurrentTime();
        // The mouse-down position is given as the current position, so a drag event made here
        // claims no travel. A dragger has to remember the grab point from its own mouseDown() for
        // the expected offsets to come out.
        return { juce::Desktop::getInstance().getMainMouseSource(), local, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, local, now, 1, false };
    }

    // Takes a position inside the component, such as the centre (13, 13) of a 26 px handle. It
    // goes out to graph coordinates and back in mouseAt(), so both helpers build events the same
    // way.
    juce::MouseEvent mouseAtLocal (juce::Component& component, juce::Point<float> local, juce::ModifierKeys mods = {})
    {
        return mouseAt (component, graph.getLocalPoint (&component, local), mods);
    }

    Graph graph;
};

juce::File makeFontFolder()
{
    // The product fonts, where the context looks for them.
    const auto folder = Zo::Testing::getTestHome().getChildFile ("pack");
    const auto fonts = folder.getChildFile ("Fonts/Roboto");
    fonts.createDirectory();
    for (auto face : { "Regular", "Bold", "Light", "Italic" })
    {
        const juce::File source ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-" + juce::String (face) + ".ttf");
        source.copyFileTo (fonts.getChildFile (source.getFileName()));
    }
    // This is the root of the resources, two levels above the font files, because the context is
    // given a resource path and not a font path.
    return folder;
}

// Reads the place from the transform alone and ignores the component's own x and y. That works for
// these elements because they keep their bounds at (0, 0), which the tests check separately.
juce::Rectangle<float> boundsInGraph (juce::Component& c)
{
    return c.getLocalBounds().toFloat().transformedBy (c.getTransform());
}
} // namespace

TEST_F (ResponseGraph, RangeMarkerSitsOnItsValueOutsideTheRange)
{
    for (const bool rightSide : { true, false })
    {
        SCOPED_TRACE (rightSide ? "right side" : "left side");
        GraphHorizontalDragger dragger;
        dragger.setRightSide (rightSide);
        dragger.setValue (200.0f);
        graph.addElement (&dragger);

        // valueToX() counts from the left edge of the plot, so the plot's x of 92 is added to get
        // graph coordinates.
        const auto x = 92.0f + (float) graph.valueToX (200.0);
        EXPECT_EQ (dragger.getBounds(), juce::Rectangle<int> (0, 0, 20, 279));
        // A right-side marker starts at its value and extends 20 px to the right; a left-side one
        // ends at its value. Vertically it runs from 22 to 301, which is 2 px above the plot and
        // 13 px below its bottom edge at 288.
        EXPECT_EQ (boundsInGraph (dragger), juce::Rectangle<float> (rightSide ? x : x - 20.0f, 22.0f, 20.0f, 279.0f));

        dragger.setValue (2000.0f);
        EXPECT_NEAR (rightSide ? boundsInGraph (dragger).getX() : boundsInGraph (dragger).getRight(),
                     92.0f + (float) graph.valueToX (2000.0), 1.0e-3f);
        graph.setRanges ({ 1, 0, 20.0, 2000.0, 14.0, -14.0 }); // the marker follows the axis
        // With the axis now ending at 2000, the marker's value is the right edge of the plot, 92 +
        // 964 = 1056.
        EXPECT_NEAR (rightSide ? boundsInGraph (dragger).getX() : boundsInGraph (dragger).getRight(), 92.0f + 964.0f, 1.0e-3f);
        // Both passes share the fixture's graph. Without this the second pass would start on the
        // short axis, and the range change above would no longer move anything.
        graph.setRanges ({ 1, 0, 20.0, 20000.0, 14.0, -14.0 });
        graph.removeElement (&dragger);
    }
}

TEST_F (ResponseGraph, RangeMarkerGripZone)
{
    // (x, y from the bottom, starts a drag) for the right-side marker; the
    // left-side one is its mirror image.
    struct Case
    {
        float x, fromBottom;
        bool grips;
    };
    // The cases outline two zones: a narrow strip along the line over the height of the marker,
    // and a wider flag at the bottom. The flag still grips at 10 px across and 14 px up, but not
    // at 11 px across or 14.5 px up.
    const Case cases[] = {
        { 5.0f, 100.0f, false },
        { 5.0f, 10.0f, true },
        { 2.0f, 100.0f, true },
        { 0.0f, 270.0f, true },
        { 10.0f, 14.0f, true },
        { 11.0f, 5.0f, false },
        { 5.0f, 14.5f, false },
    };
    for (const bool rightSide : { true, false })
    {
        GraphHorizontalDragger dragger;
        dragger.setRightSide (rightSide);
        dragger.setValue (1000.0f);
        graph.addElement (&dragger);
        for (const auto& c : cases)
        {
            // The table is turned into local coordinates, where y grows downwards. The case (2,
            // 100) becomes (2, 179) on the right-side marker and (18, 179) on the left-side one.
            const juce::Point<float> at (rightSide ? c.x : 20.0f - c.x, 279.0f - c.fromBottom);
            SCOPED_TRACE ((rightSide ? "right side at " : "left side at ") + at.toString());
            EXPECT_EQ (dragger.isInGripZone (at), c.grips);
            dragger.mouseDown (mouseAtLocal (dragger, at));
            EXPECT_EQ (dragger.isDragging(), c.grips);
            // Ends a drag that a gripping case started, so that the next case begins from the idle
            // state.
            dragger.mouseUp (mouseAtLocal (dragger, at));
        }
        graph.removeElement (&dragger);
    }
}

TEST_F (ResponseGraph, RangeMarkerReportsTheValueUnderItWithoutMoving)
{
    for (const bool rightSide : { true, false })
    {
        SCOPED_TRACE (rightSide ? "right side" : "left side");
        GraphHorizontalDragger dragger;
        dragger.setRightSide (rightSide);
        dragger.setValue (100.0f);
        std::vector<float> reported;
        dragger.setCallback ([&] (float v) { reported.push_back (v); });
        graph.addElement (&dragger);
        const auto before = boundsInGraph (dragger);

        // Grabbed 1 px from the marker's line, on the flag's side: the line
        // is 1 px from the mouse.
        const juce::Point<float> grab (rightSide ? 1.0f : 19.0f, 100.0f);
        dragger.mouseDown (mouseAtLocal (dragger, grab));
        dragger.mouseDrag (mouseAt (dragger, { 92.0f + (rightSide ? 101.0f : 99.0f), 120.0f }));
        ASSERT_EQ (reported.size(), 1u);
        EXPECT_NEAR (reported[0], graph.xToValue (100.0), 1.0e-3);
        // The marker reports but does not follow the mouse; its owner decides whether to call
        // setValue() with the reported value.
        EXPECT_EQ (boundsInGraph (dragger), before);

        dragger.mouseUp (mouseAt (dragger, {}));
        dragger.mouseDrag (mouseAt (dragger, { 500.0f, 120.0f })); // not dragging any more
        EXPECT_EQ (reported.size(), 1u);

        // Once detached, the marker has no graph to convert a position with, so a press in the
        // grip zone followed by a drag must stay silent.
        graph.removeElement (&dragger);
        dragger.mouseDown (mouseAtLocal (dragger, grab));
        dragger.mouseDrag (mouseAtLocal (dragger, { 50.0f, 100.0f })); // detached
        EXPECT_EQ (reported.size(), 1u);
    }
}

TEST_F (ResponseGraph, PointHandleCentresOnItsPointAndReportsUnderItsCentre)
{
    GraphDragger handle;
    handle.setPosition (1000.0f, 0.0f);
    graph.addElement (&handle);
    // 0 dB is the middle of the axis from 14 to -14, hence half of the plot height of 264, which
    // is 132.
    const juce::Point<float> point (92.0f + (float) graph.valueToX (1000.0), 24.0f + 132.0f);
    EXPECT_EQ (handle.getBounds(), juce::Rectangle<int> (0, 0, 26, 26));
    EXPECT_EQ (boundsInGraph (handle).getCentre(), point);

    std::vector<std::pair<float, float>> reported;
    handle.setCallback ([&] (float f, float g) { reported.emplace_back (f, g); });

    // Grabbed 3 px right of its centre and 2 px below, moved to (gx, gy).
    handle.mouseDown (mouseAt (handle, point + juce::Point<float> (3.0f, 2.0f)));
    EXPECT_TRUE (handle.isDragging());
    const juce::Point<float> to (400.0f, 100.0f);
    handle.mouseDrag (mouseAt (handle, to));
    ASSERT_EQ (reported.size(), 1u);
    // The grab offset is taken off first: the mouse at (400, 100) puts the centre at (397, 98),
    // and without the plot origin (92, 24) that is (305, 74) in plot coordinates.
    EXPECT_NEAR (reported[0].first, graph.xToValue (to.x - 3.0f - 92.0f), 1.0e-2);
    EXPECT_NEAR (reported[0].second, graph.yToValue (to.y - 2.0f - 24.0f), 1.0e-4);
    EXPECT_EQ (boundsInGraph (handle).getCentre(), point); // moved only by its owner
    handle.mouseUp (mouseAt (handle, to));

    handle.setPosition (200.0f, 6.0f);
    EXPECT_EQ (boundsInGraph (handle).getCentre(),
               juce::Point<float> (92.0f + (float) graph.valueToX (200.0), 24.0f + (float) graph.valueToY (6.0)));
}

TEST_F (ResponseGraph, CommandClickOnAPointResetsItsGain)
{
    GraphDragger handle;
    handle.setPosition (500.0f, 4.0f);
    graph.addElement (&handle);
    std::vector<std::pair<float, float>> reported;
    // A command press is handled completely in mouseDown(): it reports the handle's frequency with
    // the reset gain and starts no drag. The reset gain is 0 until setResetGain() changes it, so
    // the two presses with a callback give 0 and then -2.
    handle.mouseDown (mouseAtLocal (handle, { 13.0f, 13.0f }, juce::ModifierKeys::commandModifier)); // no callback: nothing
    handle.setCallback ([&] (float f, float g) { reported.emplace_back (f, g); });
    handle.mouseDown (mouseAtLocal (handle, { 13.0f, 13.0f }, juce::ModifierKeys::commandModifier));
    handle.setResetGain (-2.0f);
    handle.mouseDown (mouseAtLocal (handle, { 13.0f, 13.0f }, juce::ModifierKeys::commandModifier));
    EXPECT_EQ (reported, (std::vector<std::pair<float, float>> { { 500.0f, 0.0f }, { 500.0f, -2.0f } }));
    EXPECT_FALSE (handle.isDragging());
}

// Adds what a bubble needs besides the graph: a context with the state nodes and fonts, and the
// queue that delivers node changes. Both are fixture members, so they outlive a bubble created
// inside a test.
struct TooltipOnAPoint : ResponseGraph
{
    TooltipOnAPoint()
        : context ([] {
              auto descriptor = Correction::Engine::makeCorrectionContextDescriptor();
              descriptor.resourcePath = makeFontFolder();
              return descriptor;
          }())
    {
    }

    Common::ProductContext context;
    Common::State::UpdateQueue queue;
};

TEST_F (TooltipOnAPoint, BubbleAboveThePointWithBothValues)
{
    auto point = context.getRootNode().getChild (3);
    // Set before the bubble exists, so the first texts and position come from its construction and
    // need no queue run.
    point.setProperty (Keys::PointFreq, 1000.0f);
    point.setProperty (Keys::PointGain, 0.0f);
    GraphTooltip tooltip (context, &queue, point, Keys::PointFreq, Keys::PointGain);
    graph.addElement (&tooltip);

    EXPECT_EQ (tooltip.getBounds(), juce::Rectangle<int> (0, 0, 86, 48));
    // The two 18 px rows cover y from 2 to 38 and leave the lowest 10 px of the 48 px bubble free
    // of text.
    EXPECT_EQ (tooltip.getUpperLabel().getBounds(), juce::Rectangle<int> (0, 2, 86, 18));
    EXPECT_EQ (tooltip.getLowerLabel().getBounds(), juce::Rectangle<int> (0, 20, 86, 18));
    EXPECT_EQ (tooltip.getUpperLabel().getText(), "1.0 kHz");
    EXPECT_EQ (tooltip.getLowerLabel().getText(), "0.0 dB");
    EXPECT_EQ (tooltip.getLowerLabel().getFont().getTypefaceName(), "Roboto");

    const auto tipOf = [&] {
        const auto b = boundsInGraph (tooltip);
        return juce::Point<float> (b.getCentreX(), b.getBottom());
    };
    const juce::Point<float> at1000 (92.0f + (float) graph.valueToX (1000.0), 24.0f + 132.0f);
    // The tip is the middle of the bottom edge and stays 11 px above the point, at y 156 - 11 =
    // 145 for 0 dB.
    EXPECT_EQ (tipOf(), at1000.translated (0.0f, -11.0f));

    // Changes of the node arrive through the queue.
    point.setProperty (Keys::PointGain, 3.0f);
    // The property already holds 3 dB here, but the bubble stays put until processAll() runs.
    EXPECT_EQ (tipOf(), at1000.translated (0.0f, -11.0f));
    queue.processAll();
    EXPECT_EQ (tooltip.getLowerLabel().getText(), "3.0 dB");
    EXPECT_NEAR (tipOf().y, 24.0f + (float) graph.valueToY (3.0) - 11.0f, 1.0e-3f);

    // And graph changes at once.
    graph.setPlotBounds ({ 92, 34, 964, 264 });
    // Moving the plot down by 10 px moves the tip by the same amount without a queue run, since
    // the graph tells its elements directly.
    EXPECT_NEAR (tipOf().y, 34.0f + (float) graph.valueToY (3.0) - 11.0f, 1.0e-3f);
    graph.removeElement (&tooltip);
}

TEST_F (TooltipOnAPoint, TypingIntoTheLowerLabelWritesTheGain)
{
    auto point = context.getRootNode().getChild (2);
    GraphTooltip tooltip (context, &queue, point, Keys::PointFreq, Keys::PointGain);
    graph.addElement (&tooltip);
    auto& label = tooltip.getLowerLabel();
    EXPECT_TRUE (label.isEditableOnSingleClick());
    // Clicking elsewhere while typing therefore commits the text.
    EXPECT_FALSE (label.doesLossOfFocusDiscardChanges());

    struct Case
    {
        const char* typed;
        float stored;
        const char* shown;
    };
    // The order matters for the last case: it follows a stored 6, so the 0 shows that text without
    // a number is written as 0 and does not leave the old gain in place.
    const Case cases[] = {
        { "2.5", 2.5f, "2.5 dB" },
        { "-4 dB", -4.0f, "-4.0 dB" },
        { "+12", 6.0f, "6.0 dB" }, // kept within the key's limits
        { "rubbish", 0.0f, "0.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getJustificationType(), juce::Justification::centred);
        editor->setText (c.typed, false);
        EXPECT_EQ (editor->getText(), c.typed); // any characters, any length
        // False means that the editor's text is kept, which sends it through parsing and limiting
        // to the node. The label then shows the stored value in its own format, without a run of
        // the queue.
        label.hideEditor (false);
        EXPECT_FLOAT_EQ ((float) point.getProperty (Keys::PointGain), c.stored);
        EXPECT_EQ (label.getText(), c.shown);
    }
    graph.removeElement (&tooltip);
}
