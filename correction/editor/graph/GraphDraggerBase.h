#pragma once

#include "common/gui/graph/Graph.h"

#include <optional>

namespace Zo::Products::Qel3::Correction::Components
{

/** What the graph's handles share: they never move themselves while dragged
    but report the value under the mouse, and move when their owner sets the
    value the state kept; they are placed by a transform relative to the graph
    (bounds at the origin) and follow the graph's ranges.

    Message thread only. */
class GraphDraggerBase : public Common::Components::Graph::GraphElement
{
public:
    using Graph = Common::Components::Graph;

    bool isDragging() const noexcept { return dragging; }

    void graphRangesChanged (Graph* graph, const Graph::Ranges&, const Graph::Ranges&) override;
    void graphBoundsChanged (Graph*) override {}

    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    /** After a setter: placed again when attached, then repainted. */
    void placeAndRepaint();

    /** A drag starts at this press position. */
    void startDrag (juce::Point<float> position) noexcept;

    /** During a drag, the position of the handle's anchor (element
        coordinates) moved by the mouse since the press, as an offset from the
        plot's corner; nothing while detached or not dragging. */
    std::optional<juce::Point<float>> draggedOffsetInPlot (const juce::MouseEvent& e, juce::Point<float> anchor) const;

private:
    bool dragging = false;
    juce::Point<float> grabPosition;
};

} // namespace Zo::Products::Qel3::Correction::Components
