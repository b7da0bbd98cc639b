/*
 * Keeps the drag state shared by the handles and converts mouse events into offsets within the
 * plot. A derived mouseDown calls startDrag, its mouseDrag asks draggedOffsetInPlot, and mouseUp
 * ends the drag.
 */
#include "correction/editor/graph/GraphDraggerBase.h"

namespace Zo::Products::Qel3::Correction::Components
{

void GraphDraggerBase::graphRangesChanged (Graph* g, const Graph::Ranges&, const Graph::Ranges&)
{
    graphChanged (g);
    repaint();
}

void GraphDraggerBase::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void GraphDraggerBase::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    repaint();
}

void GraphDraggerBase::placeAndRepaint()
{
    if (graph != nullptr)
        graphChanged (graph);
    repaint();
}

void GraphDraggerBase::startDrag (juce::Point<float> position) noexcept
{
    dragging = true;
    grabPosition = position;
}

std::optional<juce::Point<float>> GraphDraggerBase::draggedOffsetInPlot (const juce::MouseEvent& e, juce::Point<float> anchor) const
{
    if (graph == nullptr || ! dragging)
        return std::nullopt;
    // Measured against the graph, since the handle itself moves during the drag. With the press at
    // x = 15, anchor 13, mouse at 115 and plot corner at 10, the offset is 13 + 100 - 10 = 103.
    const auto mouse = e.getEventRelativeTo (graph).position;
    return anchor + (mouse - grabPosition) - graph->getPlotBounds().getPosition().toFloat();
}

} // namespace Zo::Products::Qel3::Correction::Components
