#pragma once

#include "common/gui/graph/Graph.h"

namespace Zo::Products::Qel3::Common::Components
{

/** Groups elements so that they are shown, hidden and stacked together. It
    covers the whole graph, so its children use the graph's coordinates, and
    each child listens to the graph itself. A layer may be filled before it is
    attached: attaching it attaches every child at once.

    Message thread only.
*/
class GraphLayer : public Graph::GraphElement
{
public:
    GraphLayer() = default;
    /** Deletes the owned children; does not detach them. */
    ~GraphLayer() override;

    /** Attaches a child and makes it visible. */
    void addElement (Graph::GraphElement* child);
    void addElement (std::unique_ptr<Graph::GraphElement> child);

    /** Attaches a child without changing its visibility. */
    void addHiddenElement (Graph::GraphElement* child);
    void addHiddenElement (std::unique_ptr<Graph::GraphElement> child);

    /** Detaches a child; an owned one stays alive until the layer goes. */
    void removeElement (Graph::GraphElement* child);

    const std::vector<Graph::GraphElement*>& getChildren() const noexcept { return children; }

    void graphChanged (Graph* graph) override;
    void graphAttached (Graph* previous, Graph* next) override;
    void graphRangesChanged (Graph*, const Graph::Ranges&, const Graph::Ranges&) override {}
    void graphBoundsChanged (Graph*) override {}

private:
    void add (Graph::GraphElement* child, bool makeVisible);

    std::vector<Graph::GraphElement*> children;
    std::vector<std::unique_ptr<Graph::GraphElement>> ownedChildren;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphLayer)
};

} // namespace Zo::Products::Qel3::Common::Components
