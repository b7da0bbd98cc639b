/*
 * Spreads the bands evenly over the component's width and turns a pointer position into a band and
 * a value, which is stored and passed to the listeners. Presses and drags take the same path, so a
 * stroke across the row sets the bands its events land on. Painting and pointer lookup share one
 * rounded spacing, which keeps bars and sensitive areas aligned.
 */
#include "toolkit/widgets/sliders/SlicerSlider.h"

namespace Zo::Pim
{

void SlicerSlider::setSliderColour (juce::Colour c)
{
    sliderColour = c;
    repaint();
}
void SlicerSlider::setSliderBackgroundColour (juce::Colour c)
{
    sliderBackgroundColour = c;
    repaint();
}
void SlicerSlider::setRectangleColour (juce::Colour c)
{
    rectangleColour = c;
    repaint();
}
void SlicerSlider::setRectangleStep (int step)
{
    // As the slicer button: the nearest band, never an overflowing position.
    rectangleStep = juce::jlimit (0, maxBands - 1, step);
    repaint();
}

void SlicerSlider::setValue (int bandIndex, float value, bool notify)
{
    if (juce::isPositiveAndBelow (bandIndex, (int) values.size()))
        values[(size_t) bandIndex] = value;
    if (notify)
        tellListeners (bandIndex, value);
}

float SlicerSlider::getValue (int bandIndex) const noexcept
{
    return juce::isPositiveAndBelow (bandIndex, (int) values.size()) ? values[(size_t) bandIndex] : 0.0f;
}

void SlicerSlider::addListener (Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void SlicerSlider::tellListeners (int bandIndex, float value)
{
    // Last added first; a listener may remove itself while it is called.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners[i]->slicerValueChanged (bandIndex, value, getComponentID());
}

int SlicerSlider::bandSpacing() const noexcept
{
    return numBands > 0 ? juce::roundToInt ((float) getWidth() / (float) numBands) : 0;
}

// Rounded spacing can leave a strip at the right that belongs to no band: 210 px for 8 bands gives
// a spacing of 26, so x = 208 yields outsideBands, while x = 210 yields pastRightEdge.
int SlicerSlider::bandAt (float x) const noexcept
{
    if (x >= (float) getWidth())
        return pastRightEdge;
    const int s = bandSpacing();
    for (int i = 0; i < numBands; ++i)
        if ((float) (i * s) <= x && x < (float) ((i + 1) * s))
            return i;
    return outsideBands;
}

void SlicerSlider::setFromPointer (juce::Point<float> position)
{
    const int band = bandAt (position.x);
    const float h = (float) getHeight();
    // The top edge is 1 and the bottom 0: at height 100, y = 25 gives 0.75. Drags above or below
    // the row stay at those ends.
    const float value = h > 0.0f ? 1.0f - juce::jlimit (0.0f, h, position.y) / h : 0.0f;
    // Both codes are at least maxBands, so they fail this test and only reach the listeners.
    if (band < numBands)
        values[(size_t) band] = value;
    tellListeners (band, value);
    repaint();
}

void SlicerSlider::mouseDown (const juce::MouseEvent& e) { setFromPointer (e.position); }
void SlicerSlider::mouseDrag (const juce::MouseEvent& e) { setFromPointer (e.position); }

void SlicerSlider::paint (juce::Graphics& g)
{
    const int s = bandSpacing();
    const int w = (int) bandWidth;
    const int h = getHeight();
    for (int i = 0; i < numBands; ++i)
    {
        g.setColour (sliderBackgroundColour);
        g.fillRect (i * s, 0, w, h);
        const int e = juce::roundToInt ((float) h * values[(size_t) i]);
        g.setColour (sliderColour);
        g.fillRect (i * s, h - e, w, e);
    }
    // Drawn after the bars, so the outline stays visible on top of them.
    g.setColour (rectangleColour);
    g.drawRect (s * rectangleStep, 0, w, h, 1);
}

} // namespace Zo::Pim
