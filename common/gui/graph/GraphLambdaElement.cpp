/*
 * Supplies an element whose painting and placement come from two functions, and builds the graph's
 * grid from such elements. A change of plot or ranges arrives at graphChanged, which runs the
 * layout function or falls back to the plot rectangle; painting then runs the paint function. The
 * grid lines capture their value, thickness and fade by copy, since their functions are called
 * long after addGridLines has returned.
 */
#include "common/gui/graph/GraphLambdaElement.h"

namespace Zo::Products::Qel3::Common::Components
{

GraphLambdaElement::GraphLambdaElement (PaintFunction paint, LayoutFunction layout)
    : paintFunction (std::move (paint)), layoutFunction (std::move (layout))
{
    setInterceptsMouseClicks (false, false);
}

void GraphLambdaElement::setPaintFunction (PaintFunction function)
{
    paintFunction = std::move (function);
    repaint();
}

void GraphLambdaElement::setLayoutFunction (LayoutFunction function)
{
    layoutFunction = std::move (function);
    if (graph != nullptr)
        graphChanged (graph);
}

void GraphLambdaElement::paint (juce::Graphics& g)
{
    // Nothing is painted while detached, so a paint function may use getGraph() without testing it
    // for null.
    if (graph != nullptr && paintFunction)
        paintFunction (g, this);
}

void GraphLambdaElement::resized()
{
    repaint();
}

void GraphLambdaElement::graphChanged (Graph* g)
{
    // A layout function replaces the default placement altogether, so it has to set the bounds
    // itself.
    if (layoutFunction)
        layoutFunction (g, this);
    else if (g != nullptr)
        setBounds (g->getPlotBounds());
}

void GraphLambdaElement::graphRangesChanged (Graph* g, const Graph::Ranges&, const Graph::Ranges&)
{
    graphChanged (g);
    // New ranges may leave the bounds as they were, and setBounds then repaints nothing, so the
    // repaint is requested here.
    repaint();
}

// The grid is made of lambda elements, so it lives with them.
void Graph::addGridLines (float thickness, juce::Colour lineColour, juce::Colour edgeColour,
                          float horizontalFade, float verticalFade)
{
    static constexpr double frequencies[] = { 20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600,
                                              700, 800, 900, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000,
                                              9000, 10000, 20000 };
    static constexpr double levels[] = { 6, 0, -9, -18, -27, -36, -45, -54, -63, -72, -78 };

    // The stops are proportions of the extended line, not of the plot. With a fade of 0.1 and a
    // plot 100 high, the line is 120 long and has the full line colour from 12 to 108.
    const auto makeGradient = [&] (float fade) {
        juce::ColourGradient gradient (edgeColour, 0.0f, 0.0f, edgeColour, 0.0f, 1.0f, false);
        gradient.addColour (fade, lineColour);
        gradient.addColour (1.0 - fade, lineColour);
        return gradient;
    };

    const auto vertical = makeGradient (verticalFade);
    for (const auto value : frequencies)
    {
        auto line = std::make_unique<GraphLambdaElement> (
            [vertical] (juce::Graphics& g, GraphLambdaElement* e) {
                // The captured gradient is const inside the lambda, and its end points depend on
                // the present height, so a copy is adjusted.
                auto gradient = vertical;
                gradient.point1 = { 0.0f, 0.0f };
                gradient.point2 = { 0.0f, (float) e->getHeight() };
                g.setGradientFill (gradient);
                g.fillAll();
            },
            [verticalFade, value, thickness] (Graph* g, GraphLambdaElement* e) {
                const auto plot = g->getPlotBounds().toFloat();
                const auto ext = verticalFade * plot.getHeight();
                e->setBounds (0, (int) (plot.getY() - ext), 1, (int) (plot.getHeight() + 2.0f * ext));
                // Bounds are whole pixels, so the one pixel wide element gets its exact thickness
                // and position from the transform: it is centred on 0, scaled, then moved. With
                // thickness 2 and a line position of 110, 0 to 1 becomes -0.5 to 0.5, then -1 to
                // 1, then 109 to 111.
                e->setTransform (juce::AffineTransform::translation (-0.5f, 0.0f)
                                     .scaled (thickness, 1.0f)
                                     .translated ((float) (plot.getX() + plot.getWidth() * g->valueToNormalisedX (value)), 0.0f));
            });
        line->setBufferedToImage (true);
        // The graph owns the line from here on. A second call of addGridLines adds another 39
        // lines on top of the first set.
        addElement (std::move (line));
    }

    const auto horizontal = makeGradient (horizontalFade);
    for (const auto value : levels)
    {
        auto line = std::make_unique<GraphLambdaElement> (
            [horizontal] (juce::Graphics& g, GraphLambdaElement* e) {
                auto gradient = horizontal;
                gradient.point1 = { 0.0f, 0.0f };
                gradient.point2 = { (float) e->getWidth(), 0.0f };
                g.setGradientFill (gradient);
                g.fillAll();
            },
            [horizontalFade, value, thickness] (Graph* g, GraphLambdaElement* e) {
                const auto plot = g->getPlotBounds().toFloat();
                const auto ext = horizontalFade * plot.getWidth();
                e->setBounds ((int) (plot.getX() - ext), 0, (int) (plot.getWidth() + 2.0f * ext), 1);
                // The same steps with the axes swapped. With a plot at y 20, 840 high, and minY 6
                // and maxY -78, level -36 lies halfway down, at 20 + 420 = 440.
                e->setTransform (juce::AffineTransform::translation (0.0f, -0.5f)
                                     .scaled (1.0f, thickness)
                                     .translated (0.0f, (float) (plot.getY() + plot.getHeight() * g->valueToNormalisedY (value))));
            });
        line->setBufferedToImage (true);
        addElement (std::move (line));
    }
}

} // namespace Zo::Products::Qel3::Common::Components
