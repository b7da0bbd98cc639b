/*
 * Draws a two-axis handle and turns mouse presses and drags into frequency and gain values for the
 * callback. A press either sends the reset gain at once or records a drag in the base class, which
 * mouseDrag then turns into values by way of the plot offset. The stored frequency and gain change
 * in setPosition, which also places the handle again.
 */
#include "correction/editor/graph/GraphDragger.h"

namespace Zo::Products::Qel3::Correction::Components
{
namespace
{
    const juce::Colour handleColour (179, 179, 179);
} // namespace

GraphDragger::GraphDragger()
{
    setSize (26, 26);
}

void GraphDragger::setPosition (float newFrequency, float newGain)
{
    frequency = newFrequency;
    gain = newGain;
    placeAndRepaint();
}

void GraphDragger::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    repaint();
}

void GraphDragger::graphChanged (Graph* g)
{
    if (g == nullptr)
        return;
    const auto plot = g->getPlotBounds();
    const auto cx = (float) (plot.getX() + g->valueToX (frequency));
    const auto cy = (float) (plot.getY() + g->valueToY (gain));
    // The point lies under the centre: for a width of 26, a point at x = 100 gives a shift of 87.
    const auto half = (float) getWidth() / 2.0f;
    setTransform (juce::AffineTransform::translation (cx - half, cy - half));
}

void GraphDragger::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // For 26 x 26 the ring has radius 12, so its 2-pixel stroke spans 11 to 13 and just reaches
    // the edge.
    const auto ring = bounds.reduced (juce::jmin (1.0f, bounds.getWidth() / 2.0f), juce::jmin (1.0f, bounds.getHeight() / 2.0f));
    constexpr auto pi = juce::MathConstants<float>::pi;

    // Angles run clockwise from the top, so the two arcs cover the left and right sides and leave
    // 60-degree gaps above and below.
    juce::Path arcs;
    arcs.addCentredArc (ring.getCentreX(), ring.getCentreY(), ring.getWidth() / 2.0f, ring.getHeight() / 2.0f, 0.0f,
                        -5.0f * pi / 6.0f, -pi / 6.0f, true);
    arcs.addCentredArc (ring.getCentreX(), ring.getCentreY(), ring.getWidth() / 2.0f, ring.getHeight() / 2.0f, 0.0f,
                        pi / 6.0f, 5.0f * pi / 6.0f, true);
    g.setColour (handleColour);
    g.strokePath (arcs, juce::PathStrokeType (2.0f));

    constexpr float disc = 15.333f;
    g.fillEllipse (juce::Rectangle<float> (disc, disc).withCentre (bounds.getCentre()));
}

void GraphDragger::mouseMove (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void GraphDragger::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isCommandDown())
    {
        if (callback)
            callback (frequency, resetGain);
        // No drag is started, so moving the mouse after this press reports nothing.
        return;
    }
    startDrag (e.position);
}

void GraphDragger::mouseDrag (const juce::MouseEvent& e)
{
    const auto offset = draggedOffsetInPlot (e, getLocalBounds().toFloat().getCentre());
    if (offset && callback)
        callback ((float) graph->xToValue (offset->x), (float) graph->yToValue (offset->y));
}

} // namespace Zo::Products::Qel3::Correction::Components
