#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Zo::Pim
{

/** A row of vertical bars, one per band (at most 30), each holding a value
    0..1 that the user paints by clicking or dragging across the row.
    Listeners hear the band index, or a code for a pointer outside every
    band: 30 at or beyond the right edge, 31 elsewhere. Message thread only. */
class SlicerSlider : public juce::Component
{
public:
    static constexpr int maxBands = 30;
    static constexpr int pastRightEdge = 30;
    static constexpr int outsideBands = 31;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void slicerValueChanged (int bandIndex, float value, const juce::String& componentId) = 0;
    };

    SlicerSlider() = default;

    /** Kept within 0..30. */
    void setNumberOfBands (int n) noexcept { numBands = juce::jlimit (0, maxBands, n); }
    int getNumberOfBands() const noexcept { return numBands; }
    void setBandWidth (float width) noexcept { bandWidth = width; }
    void setSliderColour (juce::Colour c);
    void setSliderBackgroundColour (juce::Colour c);
    void setRectangleColour (juce::Colour c);
    void setRectangleStep (int step);

    /** Stored unclamped; no repaint. An index without storage is ignored
        (but still reported when asked). */
    void setValue (int bandIndex, float value, bool notify);
    /** 0 for an index without storage. */
    float getValue (int bandIndex) const noexcept;

    void addListener (Listener* l);
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    /** The band under x, or one of the two codes. */
    int bandAt (float x) const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int bandSpacing() const noexcept;
    void setFromPointer (juce::Point<float> position);
    void tellListeners (int bandIndex, float value);

    juce::Array<Listener*> listeners;
    juce::Colour sliderColour, sliderBackgroundColour, rectangleColour;
    int rectangleStep = 0;
    float bandWidth = 13.0f;
    std::array<float, 31> values { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    int numBands = 8;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlicerSlider)
};

} // namespace Zo::Pim
