/*
 * Draws one frame of a loaded strip, turned about the component's centre, and maps mouse gestures
 * to the two values behind frame and angle. The picture is derived from those values whenever it
 * is painted, so a changed value needs only a repaint. Hit testing renders the same picture off
 * screen, which ties the sensitive area to what is drawn. A press stores both values and whether
 * it was accepted, and the drags that follow work from that stored state.
 */
#include "toolkit/widgets/sliders/RotatableKnob.h"
#include "toolkit/core/ImageLoader.h"
#include "toolkit/core/SafeImage.h"
#include "toolkit/widgets/sliders/CtrlClickReset.h"

#include <algorithm>
#include <cmath>

namespace Zo::Pim
{

namespace
{
    // Clamps into a range given either way round.
    float clampTo (float x, float a, float b)
    {
        // NaN would pass through std::clamp unchanged, since comparisons with it are false, so it
        // becomes the lower bound here.
        if (std::isnan (x))
            return std::min (a, b);
        return std::clamp (x, std::min (a, b), std::max (a, b));
    }
} // namespace

void RotatableKnob::setValue (float newValue, bool notify)
{
    // No number is the default position: the wheel and the film strip
    // would keep it for ever.
    value = std::isnan (newValue) ? (std::isnan (defaultValue) ? 0.0f : defaultValue) : newValue;
    if (notify)
        notifyListeners();
    repaint();
}

void RotatableKnob::setAngleValue (float newValue, bool notify)
{
    angleValue = std::isnan (newValue) ? (std::isnan (defaultAngleValue) ? horizontalRange.first : defaultAngleValue) : newValue;
    if (notify)
        notifyListeners();
    repaint();
}

void RotatableKnob::setDefaultValue (float v)
{
    defaultValue = v;
    repaint();
}
void RotatableKnob::setDefaultAngleValue (float v)
{
    defaultAngleValue = v;
    repaint();
}
void RotatableKnob::setStartAngle (float radians)
{
    startAngle = radians;
    repaint();
}
void RotatableKnob::setEndAngle (float radians)
{
    endAngle = radians;
    repaint();
}
void RotatableKnob::setImageInset (int inset)
{
    imageInset = inset;
    repaint();
}

void RotatableKnob::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void RotatableKnob::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void RotatableKnob::notifyListeners()
{
    // Last added first; a listener may remove itself or others meanwhile.
    for (int i = listeners.size(); --i >= 0;)
    {
        // One callback can remove several listeners: if the call at index 2 of three removes two,
        // index 1 is past the end and skipped, and index 0 is still called.
        if (i >= listeners.size())
            continue;
        listeners.getUnchecked (i)->rotatableKnobChanged (*this);
    }
}

void RotatableKnob::setFilmStrip (juce::String folder, const juce::String& name, const juce::String& numberFormat,
                                  juce::String extension, ImageLoader* loader)
{
    frames.clear();
    if (! folder.endsWith ("/"))
        folder += "/";
    if (! extension.startsWith ("."))
        extension = "." + extension;
    for (int k = firstFrame; k <= lastFrame; ++k)
    {
        const auto file = folder + name + "_" + juce::String::formatted (numberFormat, k) + extension;
        // One entry is added per number whatever the load returned, so frame k stays at index k -
        // firstFrame.
        frames.push_back (loader != nullptr ? loader->getImage (file) : Zo::Pim::loadImageFileSafely (juce::File (file)));
    }
    repaint();
}

const juce::Image* RotatableKnob::currentFrame() const
{
    const auto n = lastFrame - firstFrame;
    if (n <= 0)
        return nullptr;
    // With frames 1 to 11 and value 0.55, 10 * 0.55 + 1 is 6.5, cut to 6, which gives index 5.
    // Because of the cut, the last frame shows only at the very top of the range.
    const auto index = (int) ((float) n * std::clamp (value, 0.0f, 1.0f) + (float) firstFrame) - firstFrame;
    // setFrameRange() leaves the loaded frames alone, so the range can name more frames than the
    // vector holds.
    if (index < 0 || index >= (int) frames.size())
        return nullptr;
    return &frames[(size_t) index];
}

float RotatableKnob::getCurrentAngle() const
{
    const auto span = horizontalRange.second - horizontalRange.first;
    // A range of no width has no proportion: the start angle.
    const auto proportion = span != 0.0f ? std::clamp ((angleValue - horizontalRange.first) / span, 0.0f, 1.0f) : 0.0f;
    // With the default ranges an angle value of 0.75 gives -0.1 + 0.2 * 0.75 = 0.05 radians. A
    // reversed range works too, as the signs of offset and span cancel.
    return startAngle + (endAngle - startAngle) * proportion;
}

void RotatableKnob::paintFrame (juce::Graphics& g, const juce::Image& frame) const
{
    g.addTransform (juce::AffineTransform::rotation (getCurrentAngle(), (float) getWidth() / 2.0f, (float) getHeight() / 2.0f));
    g.drawImage (frame, juce::Rectangle<float> ((float) imageInset, 0.0f, (float) juce::jmax (0, getWidth() - 2 * imageInset), (float) juce::jmax (0, getHeight())),
                 juce::RectanglePlacement::stretchToFit);
}

void RotatableKnob::paint (juce::Graphics& g)
{
    if (const auto* frame = currentFrame())
        paintFrame (g, *frame);
}

bool RotatableKnob::isOnKnob (juce::Point<int> p) const
{
    const auto* frame = currentFrame();
    if (frame == nullptr)
        return true;
    if (! getLocalBounds().contains (p) || ! frame->isValid())
        return false;

    // The image starts cleared, so for a frame format with alpha, a pixel above 0 means the turned
    // frame was drawn there. The bounds test above also ensures that width and height are not
    // zero.
    juce::Image drawn (frame->getFormat(), getWidth(), getHeight(), true);
    {
        juce::Graphics g (drawn);
        paintFrame (g, *frame);
    }
    return drawn.getPixelAt (p.x, p.y).getAlpha() > 0;
}

void RotatableKnob::mouseDown (const juce::MouseEvent& e)
{
    if (! rightClickEnabled && e.mods.isRightButtonDown())
    {
        mouseDownAccepted = false;
        return;
    }
    valueAtDragStart = value;
    angleValueAtDragStart = angleValue;
    mouseDownAccepted = isOnKnob (e.getPosition());
}

void RotatableKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! mouseDownAccepted)
        return;

    // Measured from the press and not from the previous event, so rounding does not add up over a
    // drag: 75 px change the value by 0.5.
    const auto dy = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    value = std::clamp (valueAtDragStart + dy / 150.0f, 0.0f, 1.0f);
    notifyListeners();
    repaint();

    // With the defaults 50 px move the angle value by 0.5, or by 0.1 with Shift, which raises 100
    // px per unit to 500. A product of zero could not be divided by, so it leaves the angle value
    // alone.
    const auto pixelsPerUnit = dragSensitivity * (e.mods.isShiftDown() ? velocity : 1.0f);
    if (pixelsPerUnit != 0.0f)
    {
        const auto dx = e.position.x - e.mouseDownPosition.x;
        angleValue = clampTo (angleValueAtDragStart + dx / pixelsPerUnit, horizontalRange.first, horizontalRange.second);
        notifyListeners();
        repaint();
    }
}

void RotatableKnob::mouseUp (const juce::MouseEvent& e)
{
    if (CtrlClickReset::hasTravelled (e) || ! e.mods.isCtrlDown() || ! isOnKnob (e.getPosition()))
        return;
    setValue (defaultValue, true);
    setAngleValue (defaultAngleValue, true);
}

void RotatableKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isOnKnob (e.getPosition()))
        return;
    const auto [start, end] = verticalRange;
    const auto moved = clampTo (value + ((end - start) * 0.3f + start) * wheel.deltaY, start, end);
    // clampTo() already replaces a NaN position by the lower bound, so a NaN here stems from the
    // range itself; the old value is kept.
    if (std::isnan (moved))
        return;
    value = moved;
    repaint();
}

} // namespace Zo::Pim
