/*
 * Drives a Graph without showing it and checks its coordinate conversions, the notifications it
 * sends and the placing of its elements, layers and grid lines. Most of the tests hang Probe
 * elements on the graph; these append a short text per callback to a shared vector, so comparing
 * that vector checks the order as well as the number of calls. The vector is declared ahead of the
 * graph and the probes, so it is destroyed after them. Tests clear it between steps to look at one
 * step's calls. The last two tests also paint into an image and read back pixels.
 */
#include "common/gui/graph/Graph.h"
#include "common/gui/graph/GraphLambdaElement.h"
#include "common/gui/graph/GraphLayer.h"
#include "tests/support/GuiTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3::Common::Components;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// X is logarithmic and Y linear. The first Y bound lies at offset 0, the top of the plot, so
// logFrequency (6, -78) puts +6 at the top and -78 at the bottom.
Graph::Ranges logFrequency (double minY, double maxY) { return { 1, 0, 20.0, 20000.0, minY, maxY }; }

// Records what the graph and layers tell it.
struct Probe : Graph::GraphElement
{
    // The vector is kept by reference: probes given the same one write a single interleaved
    // sequence, and it has to outlive them.
    explicit Probe (std::vector<juce::String>& log, juce::String name = "probe") : calls (log), id (std::move (name)) {}
    ~Probe() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }
    void graphChanged (Graph* g) override { calls.push_back (id + ".changed" + (g != nullptr ? "" : "(null)")); }
    void graphAttached (Graph* previous, Graph* next) override
    {
        // "g" and "0" show only whether a graph was given: attaching reads (0,g), detaching (g,0).
        calls.push_back (id + ".attached(" + (previous != nullptr ? "g" : "0") + "," + (next != nullptr ? "g" : "0") + ")");
    }
    void graphRangesChanged (Graph*, const Graph::Ranges& previous, const Graph::Ranges& current) override
    {
        calls.push_back (id + ".ranges " + juce::String (previous.maxX) + "->" + juce::String (current.maxX));
    }
    void graphBoundsChanged (Graph*) override { calls.push_back (id + ".bounds"); }

    std::vector<juce::String>& calls;
    juce::String id;
    // Optional, null when nobody asks. The bool must outlive the probe, since the destructor
    // writes through this pointer.
    bool* destroyed = nullptr;
};
} // namespace

TEST (Graph, ConvertsBetweenValuesAndPlotOffsets)
{
    struct Case
    {
        const char* name;
        Graph::Ranges ranges;
        juce::Rectangle<int> plot;
        bool xAxis;
        // The offset is in pixels from the plot's own left or top edge, not the graph's: with a
        // plot starting at x = 10 and 200 wide, the value 0.5 gives 100, not 110.
        double value, offset;
    };
    // On a log axis equal ratios take equal lengths: 200 is one of the three decades from 20 to
    // 20000, so it lies at 900 / 3 = 300. On the linear dB axis 0 is 6 of 84 dB below the top: 420
    // * 6 / 84 = 30.
    const Case cases[] = {
        { "linear default, width 200", {}, { 10, 0, 200, 100 }, true, 0.5, 100.0 },
        { "linear default, width 200, back", {}, { 10, 0, 200, 100 }, true, 0.25, 50.0 },
        { "log 20..20000 over 900", logFrequency (0, 1), { 0, 0, 900, 10 }, true, 200.0, 300.0 },
        { "log 20..20000 over 900, back", logFrequency (0, 1), { 0, 0, 900, 10 }, true, 2000.0, 600.0 },
        { "+6..-78 over 420, 0 dB", logFrequency (6, -78), { 0, 7, 900, 420 }, false, 0.0, 30.0 },
        { "+6..-78 over 420, floor", logFrequency (6, -78), { 0, 7, 900, 420 }, false, -78.0, 420.0 },
        { "+6..-78 over 420, top", logFrequency (6, -78), { 0, 7, 900, 420 }, false, 6.0, 0.0 },
        { "log Y 1..1000 over 300", { 0, 1, 0.0, 1.0, 1.0, 1000.0 }, { 0, 0, 10, 300 }, false, 10.0, 100.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Graph graph;
        graph.setRanges (c.ranges);
        graph.setPlotBounds (c.plot);
        EXPECT_NEAR (c.xAxis ? graph.valueToX (c.value) : graph.valueToY (c.value), c.offset, 1.0e-9);
        // The tolerance grows with the value, as the rounding error does: 2000 allows 2e-6, while
        // values up to 1 allow 1e-9.
        EXPECT_NEAR (c.xAxis ? graph.xToValue (c.offset) : graph.yToValue (c.offset), c.value, 1.0e-9 * std::max (1.0, std::abs (c.value)));
        const auto extent = c.xAxis ? c.plot.getWidth() : c.plot.getHeight();
        EXPECT_NEAR (c.xAxis ? graph.valueToNormalisedX (c.value) : graph.valueToNormalisedY (c.value), c.offset / extent, 1.0e-12);
        EXPECT_NEAR (c.xAxis ? graph.normalisedToValueX (c.offset / extent) : graph.normalisedToValueY (c.offset / extent),
                     c.value, 1.0e-9 * std::max (1.0, std::abs (c.value)));
    }
}

TEST (Graph, TellsElementsThenListenersLastFirst)
{
    std::vector<juce::String> calls;
    Graph graph;
    graph.setSize (300, 200);
    Probe a (calls, "a"), b (calls, "b");
    graph.addElement (&a);
    graph.addElement (&b);
    // Drops the calls made while attaching, so that what follows comes from the setter alone.
    calls.clear();

    graph.setPlotBounds ({ 10, 10, 100, 100 });
    // Two passes: graphChanged goes to the elements in the order they were added, then
    // graphBoundsChanged goes to the listeners in reverse. Adding an element has also made it a
    // listener.
    EXPECT_EQ (calls, (std::vector<juce::String> { "a.changed", "b.changed", "b.bounds", "a.bounds" }));

    calls.clear();
    graph.setRanges (logFrequency (1, 0));
    // A range change reaches the listeners only, with no graphChanged. The 1 is the maximum X of
    // the default ranges.
    EXPECT_EQ (calls, (std::vector<juce::String> { "b.ranges 1->20000", "a.ranges 1->20000" }));
}

TEST (Graph, ListenerRemovedDuringANotificationIsSkipped)
{
    std::vector<juce::String> calls;
    Graph graph;
    Probe a (calls, "a"), c (calls, "c");
    struct Remover : Probe
    {
        using Probe::Probe;
        // Changes the listener list from inside a callback: it takes out a listener whose turn is
        // still to come, then itself.
        void graphBoundsChanged (Graph* g) override
        {
            Probe::graphBoundsChanged (g);
            g->removeListener (victim);
            g->removeListener (this);
        }
        Graph::Listener* victim = nullptr;
    } b (calls, "b");
    b.victim = &a;
    graph.addListener (&a);
    graph.addListener (&b);
    graph.addListener (&c);
    graph.addListener (&c); // no duplicates
    graph.addListener (nullptr);
    graph.setPlotBounds ({ 0, 0, 10, 10 });
    // Running backwards, c is called first, then b, which removes a before its turn. A second c
    // would show here as a repeated entry, and the null listener must not be called.
    EXPECT_EQ (calls, (std::vector<juce::String> { "c.bounds", "b.bounds" }));
}

TEST (Graph, AddingLayersAndElements)
{
    std::vector<juce::String> calls;
    Graph graph; // 0 x 0
    Probe element (calls, "e"), layer (calls, "l");
    graph.addElement (&element);
    graph.addLayer (&layer);
    // At a size of 0 x 0 the element is attached but gets no graphChanged, while the layer gets
    // one regardless of size.
    EXPECT_EQ (calls, (std::vector<juce::String> { "e.attached(0,g)", "l.attached(0,g)", "l.changed" }));
    EXPECT_TRUE (element.isVisible());
    // Unlike addElement, addLayer leaves the visibility alone, so the caller has to show the
    // layer.
    EXPECT_FALSE (layer.isVisible());
    EXPECT_EQ (element.getGraph(), &graph);
    EXPECT_EQ (graph.getIndexOfChildComponent (&layer), 1);

    calls.clear();
    graph.setSize (100, 100);
    Probe sized (calls, "s");
    graph.addElement (&sized);
    // Now that the graph has a size, a new element gets its graphChanged right after being
    // attached.
    EXPECT_EQ (calls, (std::vector<juce::String> { "s.attached(0,g)", "s.changed" }));

    graph.removeElement (&element);
    graph.removeElement (&element); // not there any more: nothing
    EXPECT_EQ (element.getGraph(), nullptr);
    EXPECT_EQ (element.getParentComponent(), nullptr);
    calls.clear();
    graph.setPlotBounds ({});
    // An empty plot is announced like any other. The missing "e" entries show that removal also
    // ended that element's listening.
    EXPECT_EQ (calls, (std::vector<juce::String> { "l.changed", "s.changed", "s.bounds", "l.bounds" }));
}

TEST (Graph, RemovedOwnedElementsLiveUntilTheGraphGoes)
{
    std::vector<juce::String> calls;
    // Outside the inner scope because the probe writes it while the graph is being destroyed.
    bool destroyed = false;
    {
        Graph graph;
        auto owned = std::make_unique<Probe> (calls);
        auto* element = owned.get();
        element->destroyed = &destroyed;
        graph.addElement (std::move (owned));
        // Removal detaches the element but leaves ownership with the graph, which is why the raw
        // pointer can still be used on the next lines. The object goes when the graph's scope
        // ends.
        graph.removeElement (element);
        EXPECT_FALSE (destroyed);
        EXPECT_EQ (element->getGraph(), nullptr);
        EXPECT_TRUE (graph.getElements().empty());
    }
    EXPECT_TRUE (destroyed);
}

TEST (GraphLayer, AttachesItsChildrenWithItself)
{
    std::vector<juce::String> calls;
    Graph graph;
    graph.setSize (400, 300);
    GraphLayer layer;
    Probe early (calls, "early");
    layer.addElement (&early); // before the layer has a graph
    // Without a graph the child is still told of being attached, with null on both sides, and gets
    // no graphChanged.
    EXPECT_EQ (calls, (std::vector<juce::String> { "early.attached(0,0)" }));
    EXPECT_TRUE (early.isVisible());

    calls.clear();
    graph.addLayer (&layer);
    // The layer passes its new graph on to the child it already holds: first the attachment, then
    // the change.
    EXPECT_EQ (calls, (std::vector<juce::String> { "early.attached(0,g)", "early.changed" }));
    EXPECT_EQ (layer.getBounds(), graph.getLocalBounds());
    EXPECT_EQ (early.getGraph(), &graph);

    calls.clear();
    Probe late (calls, "late"), hidden (calls, "hidden");
    layer.addElement (&late);
    layer.addHiddenElement (&hidden);
    // A hidden element is attached and notified just like a shown one; the two ways of adding
    // differ in visibility.
    EXPECT_EQ (calls, (std::vector<juce::String> { "late.attached(0,g)", "late.changed", "hidden.attached(0,g)", "hidden.changed" }));
    EXPECT_FALSE (hidden.isVisible());

    // The children listen to the graph themselves.
    calls.clear();
    graph.setRanges (logFrequency (1, 0));
    EXPECT_EQ (calls, (std::vector<juce::String> { "hidden.ranges 1->20000", "late.ranges 1->20000", "early.ranges 1->20000" }));

    calls.clear();
    layer.removeElement (&late);
    Probe stranger (calls, "stranger");
    layer.removeElement (&stranger);
    // The stranger was never in the layer, so removing it leaves no entry.
    EXPECT_EQ (calls, (std::vector<juce::String> { "late.attached(g,0)" }));
    EXPECT_EQ (late.getGraph(), nullptr);

    calls.clear();
    graph.removeElement (&layer);
    EXPECT_EQ (early.getGraph(), nullptr);
    graph.setRanges ({});
    // The children are detached in the order they were added. Exactly two entries, counted after
    // the setRanges call above, prove that neither still listens to the graph.
    EXPECT_TRUE (calls.size() == 2 && calls[0] == "early.attached(g,0)" && calls[1] == "hidden.attached(g,0)");
}

TEST (GraphLambdaElement, PlacesAndPaintsThroughItsFunctions)
{
    Graph graph;
    graph.setSize (300, 200);
    graph.setPlotBounds ({ 20, 10, 200, 100 });
    int paints = 0;
    GraphLambdaElement element ([&] (juce::Graphics& g, GraphLambdaElement*) { ++paints; g.fillAll (juce::Colours::red); });
    bool self = true, children = true;
    element.getInterceptsMouseClicks (self, children);
    // Neither the element nor its children take clicks, so the mouse reaches whatever lies
    // beneath.
    EXPECT_FALSE (self || children);

    juce::Image image (juce::Image::ARGB, 300, 200, true);
    {
        juce::Graphics g (image);
        element.setBounds (0, 0, 10, 10);
        element.paintEntireComponent (g, false); // detached: nothing
    }
    EXPECT_EQ (paints, 0);

    graph.addElement (&element);
    EXPECT_EQ (element.getBounds(), juce::Rectangle<int> (20, 10, 200, 100)); // the plot, without a layout
    graph.setPlotBounds ({ 30, 40, 50, 60 });
    EXPECT_EQ (element.getBounds(), juce::Rectangle<int> (30, 40, 50, 60));

    // Setting the layout function runs it immediately, with no need for another change of the
    // graph.
    element.setLayoutFunction ([] (Graph* g, GraphLambdaElement* e) { e->setBounds (g->getPlotBounds().withWidth (7)); });
    EXPECT_EQ (element.getBounds(), juce::Rectangle<int> (30, 40, 7, 60)); // at once when attached

    {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
    }
    EXPECT_EQ (paints, 1);
    // The element covers columns 30 to 36, so 33 is painted and 38 stays transparent.
    EXPECT_EQ (image.getPixelAt (33, 50), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (38, 50).getAlpha(), 0);

    graph.removeElement (&element);
    element.setLayoutFunction ([] (Graph*, GraphLambdaElement* e) { e->setBounds (1, 2, 3, 4); });
    EXPECT_EQ (element.getBounds(), juce::Rectangle<int> (30, 40, 7, 60)); // detached: only stored
}

TEST (GraphGrid, ThirtyNineFadingLines)
{
    Graph graph;
    graph.setSize (1000, 500);
    graph.setRanges (logFrequency (6, -78));
    graph.setPlotBounds ({ 100, 50, 800, 400 });
    const juce::Colour line (68, 68, 68);
    graph.addGridLines (0.8f, line, line.withAlpha (0.0f), 0.02f, 0.04f);

    const auto& elements = graph.getElements();
    // 28 vertical lines come first, at indices 0 to 27, followed by 11 horizontal ones.
    ASSERT_EQ (elements.size(), 39u);

    // The 1000 Hz line is the 18th vertical one.
    auto* thousand = elements[17];
    // The line reaches 16 px past the plot at both ends, 0.04 of its height of 400: it starts at
    // 50 - 16 = 34 and is 400 + 32 = 432 long. Its bounds are a whole pixel wide at x = 0; the
    // transform supplies the real position and thickness.
    EXPECT_EQ (thousand->getBounds(), juce::Rectangle<int> (0, 34, 1, 432));
    // 1000 Hz lies (3 - 1.301) / 3 = 0.566 of the way along the three decades, near x = 553.06.
    const auto centre = 100.0f + 800.0f * (3.0f - std::log10 (20.0f)) / 3.0f;
    const auto transform = thousand->getTransform();
    // The left and right edges of the untransformed one-pixel line, which must land 0.8 px apart
    // around the centre.
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 0.0f;
    transform.transformPoints (left, top, right, bottom);
    EXPECT_NEAR (left, centre - 0.4f, 1.0e-3);
    EXPECT_NEAR (right, centre + 0.4f, 1.0e-3);

    // The 0 dB line is the second horizontal one: 16 px past the plot each side.
    auto* zero = elements[29];
    EXPECT_EQ (zero->getBounds(), juce::Rectangle<int> (84, 0, 832, 1));
    float x = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 1.0f;
    zero->getTransform().transformPoints (x, y0, x1, y1);
    // 0 dB is 6 of 84 dB below the top: 50 + 28.57 = 78.57.
    EXPECT_NEAR ((y0 + y1) / 2.0f, 50.0f + 400.0f * 6.0f / 84.0f, 1.0e-3);
    EXPECT_NEAR (y1 - y0, 0.8f, 1.0e-4);

    // Drawn: full colour inside the plot, faded out at its ends; horizontal lines on top.
    juce::Image image (juce::Image::ARGB, 1000, 500, true);
    {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
    }
    const int column = (int) std::floor (centre);
    // The line runs from about 552.66 to 553.46, so it covers a little under half of this column.
    // The limit is therefore well below 255.
    EXPECT_GT (image.getPixelAt (column, 200).getAlpha(), 0x60);
    EXPECT_EQ (image.getPixelAt (column, 34).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (column, 40).getAlpha(), image.getPixelAt (column, 200).getAlpha());
    EXPECT_EQ (image.getPixelAt (column + 3, 200).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (500, 270).getAlpha(), 0);
    // -36 lies 42 of 84 dB down, half of 400, hence row 50 + 200 = 250.
    EXPECT_GT (image.getPixelAt (500, 250).getAlpha(), 0x60); // the -36 dB line

    // A new range moves every line at once.
    graph.setRanges (logFrequency (6, -78 - 84));
    // transformPoints overwrites its arguments, so the points are set back to the untransformed
    // line within the call.
    zero->getTransform().transformPoints (x = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 1.0f);
    EXPECT_NEAR ((y0 + y1) / 2.0f, 50.0f + 400.0f * 6.0f / 168.0f, 1.0e-3);
}
