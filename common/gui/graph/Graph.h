#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Common::Components
{

/** A plotting surface: a plot rectangle, two axes (linear or base-10
    logarithmic) and the elements that place and paint themselves from them.
    It draws nothing itself and never derives the plot rectangle from its own
    size; the owner sets it.

    Message thread only. The graph validates nothing: a logarithmic axis needs
    positive limits, and an axis with equal limits or an empty plot gives
    non-finite conversions.
*/
class Graph : public juce::Component
{
public:
    /** The two axes. minY lies at the top of the plot: a plot whose values grow
        upwards gives the larger value as minY. */
    struct Ranges
    {
        int32_t logX = 0; // 0 linear, else base-10 logarithmic
        int32_t logY = 0;
        double minX = 0.0, maxX = 1.0;
        double minY = 0.0, maxY = 1.0;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void graphRangesChanged (Graph* graph, const Ranges& previous, const Ranges& current) = 0;
        virtual void graphBoundsChanged (Graph* graph) = 0;
    };

    /** A child component that places and paints itself from its graph. An
        element does not detach itself when destroyed: its owner removes it
        first, or destroys it together with the graph. */
    class GraphElement : public juce::Component,
                         public Listener
    {
    public:
        GraphElement() = default;
        ~GraphElement() override = default;

        /** Recompute position, size and look from that graph's plot and ranges. */
        virtual void graphChanged (Graph* graph) = 0;
        /** Moving from one graph (or none) to another (or none). */
        virtual void graphAttached (Graph* previous, Graph* next) { juce::ignoreUnused (previous, next); }

        Graph* getGraph() const noexcept { return graph; }
        void setGraph (Graph* newGraph) noexcept { graph = newGraph; }

    protected:
        Graph* graph = nullptr;
    };

    Graph() = default;
    /** Deletes the owned elements; elements owned elsewhere keep their graph
        pointer, so their owner destroys them with the graph. */
    ~Graph() override;

    void setPlotBounds (juce::Rectangle<int> bounds);
    juce::Rectangle<int> getPlotBounds() const noexcept { return plotBounds; }

    void setRanges (const Ranges& newRanges);
    const Ranges& getRanges() const noexcept { return ranges; }

    /** Attaches an element without changing its visibility (a layer, shown by
        its owner). */
    void addLayer (GraphElement* element);
    void addLayer (std::unique_ptr<GraphElement> element);

    /** Attaches an element and makes it visible; it is placed only once the
        graph has a size. */
    void addElement (GraphElement* element);
    void addElement (std::unique_ptr<GraphElement> element);

    /** Detaches an element; an owned one stays alive until the graph goes. */
    void removeElement (GraphElement* element);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** Pixel offsets from the plot's left or top edge. */
    double valueToX (double value) const noexcept;
    double valueToY (double value) const noexcept;
    double xToValue (double offset) const noexcept;
    double yToValue (double offset) const noexcept;
    double valueToNormalisedX (double value) const noexcept;
    double valueToNormalisedY (double value) const noexcept;
    double normalisedToValueX (double proportion) const noexcept;
    double normalisedToValueY (double proportion) const noexcept;

    /** The standard grid of 28 frequency and 11 level lines, each running
        past the plot by the fade (a proportion of the plot's size) and fading
        from the line colour to the edge colour there. */
    void addGridLines (float thickness, juce::Colour lineColour, juce::Colour edgeColour,
                       float horizontalFade, float verticalFade);

    const std::vector<GraphElement*>& getElements() const noexcept { return elements; }

private:
    void attach (GraphElement* element, bool placeOnlyWithSize, bool makeVisible);
    template <typename Call>
    void callListeners (Call&& call);

    double logMinX = 0.0, logMaxX = 0.0, logMinY = 0.0, logMaxY = 0.0;
    juce::Rectangle<int> plotBounds;
    Ranges ranges;
    std::vector<GraphElement*> elements;
    std::vector<std::unique_ptr<GraphElement>> ownedElements;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Graph)
};

} // namespace Zo::Products::Qel3::Common::Components
