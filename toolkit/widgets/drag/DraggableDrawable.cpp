/*
 * Shows a handle with up to three pictures whose centre marks two values inside a rectangle.
 * xValue and yValue hold the numbers in the caller's units, and the mappings convert them to and
 * from proportions. A drag or a setter writes the Values; their callback valueChanged() runs
 * updatePosition(), which sets the bounds, so a change made by another holder of the same Values
 * moves the handle too. The hover and drag flags choose the active picture, and its size becomes
 * the size of the component.
 */
#include "toolkit/widgets/drag/DraggableDrawable.h"

#include <cmath>

namespace Zo::Pim
{

namespace
{
    // Rounds halves upwards, so 2.5 gives 3 and -2.5 gives -2. The tiny extra amount also lifts a
    // result that floating-point error left just under a half.
    int nearest (double v) { return static_cast<int> (std::floor (v + 0.5 + 1.5e-8)); }

    // Without a mapping the value itself is taken as the proportion.
    float mapped (const DraggableDrawable::Mapping& f, float v) { return f ? f (v) : v; }

    // The travel runs from proportion 0 to 1, as a drag holds it; a value
    // beyond either end, or no number at all, sits at the nearest end
    // instead of at a position that overflows the component's bounds.
    double travelProportion (float p) { return std::isnan (p) ? 0.0 : juce::jlimit (0.0, 1.0, (double) p); }

    std::unique_ptr<juce::Drawable> drawableOf (const juce::Image& image)
    {
        auto d = std::make_unique<juce::DrawableImage>();
        d->setImage (image);
        return d;
    }
} // namespace

DraggableDrawable::DraggableDrawable()
{
    setInterceptsMouseClicks (true, false);
    xValue.addListener (this);
    yValue.addListener (this);
}

DraggableDrawable::~DraggableDrawable()
{
    xValue.removeListener (this);
    yValue.removeListener (this);
}

template <typename Call>
void DraggableDrawable::callListeners (Call&& call)
{
    // Goes from the last added to the first and checks the size again, as a listener may remove
    // itself or others during the call.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            call (listeners.getUnchecked (i));
}

void DraggableDrawable::replace (std::unique_ptr<juce::Drawable>& slot, std::unique_ptr<juce::Drawable> drawable)
{
    // The previous picture is destroyed here. The position is worked out again because the new one
    // may have another size and the handle is placed by its centre.
    slot = std::move (drawable);
    updateDrawables();
    updatePosition();
}

void DraggableDrawable::setNormalImage (const juce::Image& image) { replace (normalDrawable, drawableOf (image)); }
void DraggableDrawable::setOverImage (const juce::Image& image) { replace (overDrawable, drawableOf (image)); }
void DraggableDrawable::setDownImage (const juce::Image& image) { replace (downDrawable, drawableOf (image)); }
// The handle keeps a copy, so the caller's drawable need not outlive this call.
void DraggableDrawable::setNormalDrawable (const juce::Drawable& d) { replace (normalDrawable, d.createCopy()); }
void DraggableDrawable::setOverDrawable (const juce::Drawable& d) { replace (overDrawable, d.createCopy()); }
void DraggableDrawable::setDownDrawable (const juce::Drawable& d) { replace (downDrawable, d.createCopy()); }

void DraggableDrawable::setDragArea (juce::Rectangle<int> area)
{
    dragArea = area;
    updatePosition();
}

void DraggableDrawable::setXMapping (Mapping proportionToValue, Mapping valueToProportion)
{
    xProportionToValue = std::move (proportionToValue);
    xValueToProportion = std::move (valueToProportion);
    updatePosition();
}

void DraggableDrawable::setYMapping (Mapping proportionToValue, Mapping valueToProportion)
{
    yProportionToValue = std::move (proportionToValue);
    yValueToProportion = std::move (valueToProportion);
    updatePosition();
}

void DraggableDrawable::setXValue (float value, juce::NotificationType notification)
{
    // A NaN is replaced by the value that belongs to proportion 0, the start of the travel.
    xValue = std::isnan (value) ? mapped (xProportionToValue, 0.0f) : value;
    if (notification == juce::sendNotification || notification == juce::sendNotificationSync)
        callListeners ([this] (Listener* l) { l->draggableValueChanged (this); });
}

void DraggableDrawable::setYValue (float value, juce::NotificationType notification)
{
    yValue = std::isnan (value) ? mapped (yProportionToValue, 0.0f) : value;
    if (notification == juce::sendNotification || notification == juce::sendNotificationSync)
        callListeners ([this] (Listener* l) { l->draggableValueChanged (this); });
}

void DraggableDrawable::setAuxValue (float value, juce::NotificationType notification)
{
    auxValue = value;
    if (notification == juce::sendNotification || notification == juce::sendNotificationSync)
        callListeners ([this] (Listener* l) { l->draggableAuxValueChanged (this); });
}

void DraggableDrawable::setWheelValue (float value, juce::NotificationType notification)
{
    wheelValue = value;
    // The movement is passed as 0, since no wheel was turned; mouseWheelMove() passes the real
    // one.
    if (notification == juce::sendNotification || notification == juce::sendNotificationSync)
        callListeners ([this] (Listener* l) { l->draggableWheelMoved (this, 0.0f); });
}

void DraggableDrawable::setPosition (float x, float y)
{
    // Listeners are called twice: the first time they see the new x together with the old y.
    setXValue (x, juce::sendNotification);
    setYValue (y, juce::sendNotification);
    updateDrawables();
    // Places the handle at once instead of waiting for the Values' callbacks, which JUCE normally
    // delivers later.
    updatePosition();
}

void DraggableDrawable::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void DraggableDrawable::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

juce::Drawable* DraggableDrawable::getActiveDrawable() const
{
    // A drag takes precedence over hovering. A state without a picture of its own falls through to
    // the next, and the result is null when no normal picture is set either.
    if (dragging && downDrawable != nullptr)
        return downDrawable.get();
    if (mouseOver && overDrawable != nullptr)
        return overDrawable.get();
    return normalDrawable.get();
}

void DraggableDrawable::updatePosition()
{
    auto* active = getActiveDrawable();
    // Without a picture there is no size to place, so the bounds stay as they are.
    if (active == nullptr)
        return;
    const auto size = active->getDrawableBounds();
    const double w = size.getWidth(), h = size.getHeight();
    // An area without width pins the centre to its left edge, whatever the value. Otherwise, with
    // an area 200 wide at x 10, a picture 20 wide and proportion 0.25, x is 50 + 10 - 10 = 50 and
    // the centre lies at 60.
    const int x = dragArea.getWidth() <= 0
                      ? nearest (dragArea.getX() - 0.5 * w)
                      : nearest (dragArea.getWidth() * travelProportion (mapped (xValueToProportion, getXValue())) + dragArea.getX() - 0.5 * w);
    const int y = dragArea.getHeight() <= 0
                      ? nearest (dragArea.getY() - 0.5 * h)
                      : nearest (dragArea.getHeight() * travelProportion (mapped (yValueToProportion, getYValue())) + dragArea.getY() - 0.5 * h);
    setBounds (x, y, juce::roundToInt (w), juce::roundToInt (h));
}

void DraggableDrawable::updateDrawables()
{
    const bool showDown = dragging && downDrawable != nullptr;
    const bool showOver = ! showDown && mouseOver && overDrawable != nullptr;
    if (downDrawable != nullptr)
        downDrawable->setVisible (showDown);
    if (overDrawable != nullptr)
        overDrawable->setVisible (showOver);
    // The normal picture gives way only to the over picture; it stays visible while the down
    // picture is shown.
    if (normalDrawable != nullptr)
        normalDrawable->setVisible (! showOver);
    repaint();
}

void DraggableDrawable::paint (juce::Graphics& g)
{
    // The active picture goes last: painted under the normal one, an opaque
    // down or over picture would never be seen.
    auto* active = getActiveDrawable();
    for (auto* d : { downDrawable.get(), overDrawable.get(), normalDrawable.get() })
        if (d != nullptr && d != active)
            d->drawAt (g, 0.0f, 0.0f, 1.0f);
    if (active != nullptr)
        active->drawAt (g, 0.0f, 0.0f, 1.0f);
}

void DraggableDrawable::valueChanged (juce::Value&)
{
    updatePosition();
}

void DraggableDrawable::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    updateDrawables();
    // The over picture may differ in size from the normal one, so the bounds are set again to keep
    // the centre in place.
    updatePosition();
}

void DraggableDrawable::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
}

void DraggableDrawable::mouseDown (const juce::MouseEvent& e)
{
    // A right press only reports itself. mouseDrag() and mouseUp() skip the right button too, so
    // it starts no drag.
    if (e.mods.isRightButtonDown())
    {
        callListeners ([this] (Listener* l) { l->draggableRightClicked (this); });
        return;
    }
    mouseDownPosition = e.position;
    movedSincePress = false;
    callListeners ([this] (Listener* l) { l->draggableMouseDown (this); });
    updateDrawables();
    updatePosition();
}

void DraggableDrawable::mouseDrag (const juce::MouseEvent& e)
{
    // The handle moves along under the pointer, so in a running drag the position can equal the
    // press position again. Only before the first movement does that mean that nothing has moved.
    if (e.mods.isRightButtonDown() || (e.position == mouseDownPosition && ! movedSincePress))
        return;
    movedSincePress = true;
    if (! dragging)
    {
        callListeners ([this] (Listener* l) { l->draggableDragStarted (this); });
        dragging = true;
    }

    // Divides by the travel, so each caller first checks that its side of the area is above 0.
    const auto proportion = [] (float offset, int travel) { return juce::jlimit (0.0f, 1.0f, offset / static_cast<float> (travel)); };
    if (dragArea.getWidth() > 0)
    {
        // Adds up the centre the handle should have, relative to the area; subtracting the press
        // position keeps the grabbed point under the pointer. With an area 200 wide at x 10, a
        // handle 20 wide at x 50 and a pointer that went from 5 to 25 inside it, 40 + 20 + 10 = 70
        // gives 0.35, which puts the handle at x 70.
        const float p = proportion (static_cast<float> (getX() - dragArea.getX()) + e.position.x - mouseDownPosition.x
                                        + static_cast<float> (getWidth()) * 0.5f,
                                    dragArea.getWidth());
        xValue = mapped (xProportionToValue, p);
    }
    if (dragArea.getHeight() > 0)
    {
        const float p = proportion (static_cast<float> (getY() - dragArea.getY()) + e.position.y - mouseDownPosition.y
                                        + static_cast<float> (getHeight()) * 0.5f,
                                    dragArea.getHeight());
        yValue = mapped (yProportionToValue, p);
    }
    // Called once after both axes are written, so listeners see the x and y of the same move.
    callListeners ([this] (Listener* l) { l->draggableValueChanged (this); });
}

void DraggableDrawable::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    const bool wasDragging = dragging;
    dragging = false;
    movedSincePress = false;
    // A press without movement ends without this call, just as it never reported a start.
    if (wasDragging)
        callListeners ([this] (Listener* l) { l->draggableDragEnded (this); });
    updateDrawables();
    updatePosition();
}

void DraggableDrawable::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    wheelMoved = true;
    // Adds up the turns without any limit; a listener that needs a range has to apply it.
    wheelValue = static_cast<float> (wheelValue.getValue()) + wheel.deltaY;
    callListeners ([this, &wheel] (Listener* l) { l->draggableWheelMoved (this, wheel.deltaY); });
}

} // namespace Zo::Pim
