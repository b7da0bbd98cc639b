/*
 * Draws a vertical marker with a flag and turns sideways drags into a value on the X axis. A press
 * in the grip zone starts a drag in the base class, and mouseDrag converts the marker edge's plot
 * offset for the callback. The side flag mirrors placement, grip, drawing and drag anchor alike,
 * so these must stay in step.
 */
#include "correction/editor/graph/GraphHorizontalDragger.h"

namespace Zo::Products::Qel3::Correction::Components
{
namespace
{
    constexpr int width = 20;
    const juce::Colour idleColour (179, 179, 179);
    const juce::Colour dragColour (242, 101, 34);
} // namespace

GraphHorizontalDragger::GraphHorizontalDragger()
{
    setBufferedToImage (false);
}

void GraphHorizontalDragger::setRightSide (bool isRightSide)
{
    rightSide = isRightSide;
    placeAndRepaint();
}

void GraphHorizontalDragger::setValue (float newValue)
{
    value = newValue;
    placeAndRepaint();
}

void GraphHorizontalDragger::graphChanged (Graph* g)
{
    if (g == nullptr)
        return;
    const auto plot = g->getPlotBounds();
    const auto px = (float) (plot.getX() + g->valueToX (value));
    // The marker starts 2 pixels above the plot and ends 13 below it, which leaves room for the
    // flag: a plot height of 200 gives an element height of 215.
    setBounds (0, 0, width, plot.getHeight() + 15);
    setTransform (juce::AffineTransform::translation (rightSide ? px : px - (float) width, (float) plot.getY() - 2.0f));
}

bool GraphHorizontalDragger::isInGripZone (juce::Point<float> p) const noexcept
{
    // The grip is a 2-pixel strip along the marker, widened to 10 pixels over the lowest 14 to
    // take in the flag. On the left side, with width 20, that means x from 18, or from 10 near the
    // bottom.
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (rightSide)
        return p.x <= 2.0f || (p.y >= h - 14.0f && p.x <= 10.0f);
    return p.x >= w - 2.0f || (p.y >= h - 14.0f && p.x >= w - 10.0f);
}

void GraphHorizontalDragger::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (isDragging() ? dragColour : idleColour);

    juce::Path path;
    const auto dotX = rightSide ? 0.0f : w - 1.5f;
    // Dots repeat every 3 pixels, and the last one is drawn while more than half of it fits.
    for (float y = 0.0f; y + 0.75f < h; y += 3.0f)
        path.addRectangle (dotX, y, 1.5f, 1.5f);

    // Measures from the marker edge, so one outline serves both sides: with width 20, offset 8 is
    // x = 8 or x = 12.
    const auto x = [&] (float offset) { return rightSide ? offset : w - offset; };
    path.startNewSubPath (x (2.0f), h);
    path.lineTo (x (8.0f), h);
    path.lineTo (x (8.0f), h - 4.0f);
    path.lineTo (x (4.0f), h - 10.0f);
    path.lineTo (x (2.0f), h - 10.0f);
    path.closeSubPath();

    g.fillPath (path);
}

void GraphHorizontalDragger::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isInGripZone (e.position) ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void GraphHorizontalDragger::mouseDown (const juce::MouseEvent& e)
{
    if (! isInGripZone (e.position))
        return;
    startDrag (e.position);
}

void GraphHorizontalDragger::mouseDrag (const juce::MouseEvent& e)
{
    // The value line is the left edge on the right side, else the right edge.
    const auto offset = draggedOffsetInPlot (e, { rightSide ? 0.0f : (float) getWidth(), 0.0f });
    if (offset && callback)
        callback ((float) graph->xToValue (offset->x));
}

} // namespace Zo::Products::Qel3::Correction::Components
