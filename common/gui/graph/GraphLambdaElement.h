#pragma once

#include "common/gui/graph/Graph.h"

#include <functional>

namespace Zo::Products::Qel3::Common::Components
{

/** An element whose painting and placement are installed functions. It never
    takes the mouse, so it never hides handles beneath it. Without a layout
    function it covers the plot rectangle.

    Message thread only.
*/
class GraphLambdaElement : public Graph::GraphElement
{
public:
    using PaintFunction = std::function<void (juce::Graphics&, GraphLambdaElement*)>;
    using LayoutFunction = std::function<void (Graph*, GraphLambdaElement*)>;

    explicit GraphLambdaElement (PaintFunction paint = {}, LayoutFunction layout = {});

    void setPaintFunction (PaintFunction function);
    /** Places the element at once when it is attached. */
    void setLayoutFunction (LayoutFunction function);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void graphChanged (Graph* graph) override;
    void graphRangesChanged (Graph* graph, const Graph::Ranges& previous, const Graph::Ranges& current) override;
    void graphBoundsChanged (Graph*) override {}

private:
    PaintFunction paintFunction;
    LayoutFunction layoutFunction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphLambdaElement)
};

} // namespace Zo::Products::Qel3::Common::Components
