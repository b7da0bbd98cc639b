/*
 * Moves an image inside a rectangle by way of two proportions. mouseDrag() turns the pointer's
 * distance into xValue and yValue, and the timer turns these into bounds, so the icon trails the
 * pointer by up to one tick. Another holder of the Values can change a proportion in between, and
 * the icon then follows that. Outside a drag the timer leaves the bounds alone.
 */
#include "toolkit/widgets/drag/DragIcon.h"

namespace Zo::Pim::Widgets
{

namespace
{
    // An area no larger than half the image along an axis leaves no travel:
    // the proportion stays 0 rather than dividing by zero or less.
    double proportion (int offset, int extent) { return extent > 0 ? static_cast<double> (offset) / extent : 0.0; }

    // The reverse of proportion(): 0.25 over a travel of 180 gives 45 pixels.
    int travel (const juce::var& value, int extent) { return extent > 0 ? static_cast<int> (static_cast<double> (value) * extent) : 0; }
} // namespace

DragIcon::DragIcon()
{
    startTimer (41);
}

DragIcon::~DragIcon()
{
    stopTimer();
}

template <typename Call>
void DragIcon::callListeners (Call&& call)
{
    // A listener may delete the icon during its call; the loop then returns before it touches the
    // list again.
    juce::Component::SafePointer<DragIcon> alive (this);
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i < listeners.size())
            call (listeners.getUnchecked (i));
        if (alive == nullptr)
            return;
    }
}

void DragIcon::setImage (const juce::Image& newImage)
{
    image = newImage;
    repaint();
}

void DragIcon::setDragArea (juce::Rectangle<int> area)
{
    dragArea = area;
    repaint();
}

void DragIcon::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void DragIcon::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void DragIcon::paint (juce::Graphics& g)
{
    g.drawImageAt (image, 0, 0);
}

void DragIcon::mouseDown (const juce::MouseEvent&)
{
    // Stored before the listeners are called, so that dragIconDragStarted() can still set another
    // start position.
    dragStartPosition = getPosition();
    callListeners ([this] (Listener* l) { l->dragIconDragStarted (this); });
}

void DragIcon::mouseDrag (const juce::MouseEvent& e)
{
    dragging = true;
    // Only half the image is taken off the travel. With an area 200 wide at x 10 and an image 40
    // wide, x runs from 10 to 190, and x 100 gives 90 / 180 = 0.5.
    const int hw = static_cast<int> (image.getWidth() * 0.5), hh = static_cast<int> (image.getHeight() * 0.5);
    const int ax = dragArea.getX(), ay = dragArea.getY(), aw = dragArea.getWidth(), ah = dragArea.getHeight();

    const int x = juce::jlimit (ax, std::max (ax, ax + aw - hw), dragStartPosition.x + e.getDistanceFromDragStartX());
    const int y = juce::jlimit (ay, std::max (ay, ay + ah - hh), dragStartPosition.y + e.getDistanceFromDragStartY());
    const double px = proportion (x - ax, aw - hw), py = proportion (y - ay, ah - hh);
    // The proportion of a locked axis keeps its last value, and the timer goes on using it.
    if (dragAxes != vertical)
        xValue = px;
    if (dragAxes != horizontal)
        yValue = py;

    juce::Component::SafePointer<DragIcon> alive (this);
    callListeners ([this] (Listener* l) { l->dragIconDragged (this); });
    if (alive != nullptr)
        repaint();
}

void DragIcon::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    callListeners ([this] (Listener* l) { l->dragIconDragEnded (this); });
}

void DragIcon::timerCallback()
{
    if (! dragging)
        return;
    const int hw = static_cast<int> (image.getWidth() * 0.5), hh = static_cast<int> (image.getHeight() * 0.5);
    setBounds (dragArea.getX() + travel (xValue.getValue(), dragArea.getWidth() - hw),
               dragArea.getY() + travel (yValue.getValue(), dragArea.getHeight() - hh), image.getWidth(),
               image.getHeight());
    repaint();
}

} // namespace Zo::Pim::Widgets
