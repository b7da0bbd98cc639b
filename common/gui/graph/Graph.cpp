/*
 * Keeps a plot's elements and listeners, passes changes of the plot rectangle and the axes on to
 * them, and converts between values and pixel offsets. The add methods go through attach, which
 * enters an element in both lists, so setPlotBounds re-places it and it also hears the listener
 * calls. setRanges does not call graphChanged: an element that depends on the axes has to re-place
 * itself from graphRangesChanged. Pixel conversions go through normalised positions, whose
 * logarithmic form reads limits cached by setRanges.
 */
#include "common/gui/graph/Graph.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Common::Components
{

Graph::~Graph()
{
    // With the listener list emptied first, nothing that happens while elements are being deleted
    // can reach a deleted one through callListeners.
    listeners.clear();
    for (auto& owned : ownedElements)
        owned.reset();
    ownedElements.clear();
    elements.clear();
}

template <typename Call>
void Graph::callListeners (Call&& call)
{
    // Last added first. A listener may remove others while it is called: the
    // walk goes over a copy and skips those no longer listed, so none is
    // called after its removal and none twice.
    const auto snapshot = listeners;
    for (int i = snapshot.size() - 1; i >= 0; --i)
        if (auto* listener = snapshot.getUnchecked (i); listeners.contains (listener))
            call (listener);
}

void Graph::setPlotBounds (juce::Rectangle<int> bounds)
{
    plotBounds = bounds;
    // The walk is over a copy, so graphChanged may add or remove elements without invalidating the
    // iteration.
    for (auto* element : std::vector<GraphElement*> (elements))
        element->graphChanged (this);
    callListeners ([this] (Listener* l) { l->graphBoundsChanged (this); });
}

void Graph::setRanges (const Ranges& newRanges)
{
    const auto previous = ranges;
    ranges = newRanges;
    // Computed for linear axes too: a limit of 0 gives minus infinity here, which the conversions
    // do not read while the axis flag is 0.
    logMinX = std::log10 (ranges.minX);
    logMaxX = std::log10 (ranges.maxX);
    logMinY = std::log10 (ranges.minY);
    logMaxY = std::log10 (ranges.maxY);
    callListeners ([&] (Listener* l) { l->graphRangesChanged (this, previous, ranges); });
}

void Graph::attach (GraphElement* element, bool placeOnlyWithSize, bool makeVisible)
{
    // Told before setGraph, while getGraph() still returns the graph the element is leaving.
    element->graphAttached (element->getGraph(), this);
    element->setGraph (this);
    elements.push_back (element);
    listeners.addIfNotAlreadyThere (element);
    // An element added before the graph has a size stays unplaced until the next setPlotBounds.
    if (! placeOnlyWithSize || (getWidth() > 0 && getHeight() > 0))
        element->graphChanged (this);
    if (makeVisible)
        addAndMakeVisible (element);
    else
        addChildComponent (element);
}

void Graph::addLayer (GraphElement* element)
{
    attach (element, false, false);
}

void Graph::addLayer (std::unique_ptr<GraphElement> element)
{
    // Attached before the move, which leaves the pointer null.
    attach (element.get(), false, false);
    ownedElements.push_back (std::move (element));
}

void Graph::addElement (GraphElement* element)
{
    attach (element, true, true);
}

void Graph::addElement (std::unique_ptr<GraphElement> element)
{
    attach (element.get(), true, true);
    ownedElements.push_back (std::move (element));
}

void Graph::removeElement (GraphElement* element)
{
    const auto found = std::find (elements.begin(), elements.end(), element);
    if (found == elements.end())
        return;
    element->graphAttached (element->getGraph(), nullptr);
    element->setGraph (nullptr);
    elements.erase (found);
    listeners.removeFirstMatchingValue (element);
    removeChildComponent (element);
}

void Graph::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Graph::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

double Graph::valueToNormalisedX (double value) const noexcept
{
    // From 20 to 20000, a value of 200 gives (2.301 - 1.301) / (4.301 - 1.301), a third of the
    // width. Values outside the limits are not clamped and land below 0 or above 1.
    if (ranges.logX != 0)
        return (std::log10 (value) - logMinX) / (logMaxX - logMinX);
    return (value - ranges.minX) / (ranges.maxX - ranges.minX);
}

double Graph::valueToNormalisedY (double value) const noexcept
{
    if (ranges.logY != 0)
        return (std::log10 (value) - logMinY) / (logMaxY - logMinY);
    // With minY 6 and maxY -78, a value of 0 gives -6 / -84, about 0.071 down from the top.
    return (value - ranges.minY) / (ranges.maxY - ranges.minY);
}

double Graph::normalisedToValueX (double t) const noexcept
{
    if (ranges.logX != 0)
        return std::pow (10.0, logMinX + (logMaxX - logMinX) * t);
    return ranges.minX + (ranges.maxX - ranges.minX) * t;
}

double Graph::normalisedToValueY (double t) const noexcept
{
    if (ranges.logY != 0)
        return std::pow (10.0, logMinY + (logMaxY - logMinY) * t);
    return ranges.minY + (ranges.maxY - ranges.minY) * t;
}

double Graph::valueToX (double value) const noexcept { return plotBounds.getWidth() * valueToNormalisedX (value); }
double Graph::valueToY (double value) const noexcept { return plotBounds.getHeight() * valueToNormalisedY (value); }
double Graph::xToValue (double offset) const noexcept { return normalisedToValueX (offset / plotBounds.getWidth()); }
double Graph::yToValue (double offset) const noexcept { return normalisedToValueY (offset / plotBounds.getHeight()); }

} // namespace Zo::Products::Qel3::Common::Components
