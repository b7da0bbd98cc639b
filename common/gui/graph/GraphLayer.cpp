/*
 * Passes a layer's attachment on to its children and registers each of them as a listener of the
 * graph itself, so range and bounds changes reach them without the layer relaying anything.
 * Children added while the layer is detached are only listed; graphAttached later registers and
 * places them.
 */
#include "common/gui/graph/GraphLayer.h"

#include <algorithm>

namespace Zo::Products::Qel3::Common::Components
{

GraphLayer::~GraphLayer()
{
    for (auto& owned : ownedChildren)
        owned.reset();
}

void GraphLayer::add (Graph::GraphElement* child, bool makeVisible)
{
    auto* const previous = child->getGraph();
    child->setGraph (graph);
    children.push_back (child);
    if (! makeVisible)
        addChildComponent (child);
    // Unlike in Graph::attach, getGraph() already returns the new graph during this call, so a
    // child must take the old one from the argument.
    child->graphAttached (previous, graph);
    if (graph != nullptr)
    {
        graph->addListener (child);
        child->graphChanged (graph);
    }
    // Made visible only after graphChanged has placed it, so it does not show at its old bounds.
    if (makeVisible)
        addAndMakeVisible (child);
}

void GraphLayer::addElement (Graph::GraphElement* child)
{
    add (child, true);
}

void GraphLayer::addElement (std::unique_ptr<Graph::GraphElement> child)
{
    add (child.get(), true);
    ownedChildren.push_back (std::move (child));
}

void GraphLayer::addHiddenElement (Graph::GraphElement* child)
{
    add (child, false);
}

void GraphLayer::addHiddenElement (std::unique_ptr<Graph::GraphElement> child)
{
    add (child.get(), false);
    ownedChildren.push_back (std::move (child));
}

void GraphLayer::removeElement (Graph::GraphElement* child)
{
    const auto found = std::find (children.begin(), children.end(), child);
    if (found == children.end())
        return;
    if (auto* childGraph = child->getGraph())
    {
        child->graphAttached (childGraph, nullptr);
        graph != nullptr ? graph->removeListener (child) : childGraph->removeListener (child);
    }
    child->setGraph (nullptr);
    children.erase (found);
    removeChildComponent (child);
}

void GraphLayer::graphChanged (Graph* g)
{
    // The layer takes the graph's size only here, so after resizing the graph its owner has to set
    // the plot bounds again.
    if (g != nullptr)
        setBounds (g->getLocalBounds());
}

void GraphLayer::graphAttached (Graph* previous, Graph* next)
{
    if (previous != nullptr)
        for (auto* child : children)
            previous->removeListener (child);
    for (auto* child : children)
    {
        child->setGraph (next);
        child->graphAttached (previous, next);
    }
    // A separate pass, so that every child already has the new graph when the first one is placed.
    if (next != nullptr)
        for (auto* child : children)
        {
            next->addListener (child);
            child->graphChanged (next);
        }
}

} // namespace Zo::Products::Qel3::Common::Components
