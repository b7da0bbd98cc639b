#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** A meter of image LEDs in four bands (green, yellow, orange, red, in that
    order from LED 0). Each LED is an image button that shows its "on" image
    while toggled on. The LEDs are rebuilt whenever a count or an image
    changes. The level is a proportion 0..1; what it lights depends on the
    mode. Message thread only. */
class LedMeterPeak : public juce::Component
{
public:
    enum Mode
    {
        Meter = 0,
        GRMeter,
        Stereo,
        StereoSpan
    };

    LedMeterPeak();

    void setVertical (bool shouldBeVertical);
    void setNumGreenLeds (int n);
    void setNumYellowLeds (int n);
    void setNumOrangeLeds (int n);
    void setNumRedLeds (int n);
    void setOffGreenImage (const juce::Image& image);
    void setOnGreenImage (const juce::Image& image);
    void setOffYellowImage (const juce::Image& image);
    void setOnYellowImage (const juce::Image& image);
    void setOffOrangeImage (const juce::Image& image);
    void setOnOrangeImage (const juce::Image& image);
    void setOffRedImage (const juce::Image& image);
    void setOnRedImage (const juce::Image& image);
    void setLedWidth (int width);
    void setLedHeight (int height);
    /** Centre of LED `index` along the meter's axis; an index past the stored
        positions appends one, a negative one is ignored. */
    void setLedPosition (int index, int centre);
    void setMode (int newMode);
    /** No number or infinite shows as 0. */
    void setLevel (float newLevel);
    float getLevel() const noexcept { return level; }
    void setStereoScale (float scale);
    void setRangeIdentifier (const juce::String& id) { rangeIdentifier = id; }
    const juce::String& getRangeIdentifier() const noexcept { return rangeIdentifier; }

    int getNumLeds() const noexcept { return leds.size(); }
    /** The LED's button, or null for an index without one. */
    juce::ImageButton* getLed (int index) const noexcept { return leds[index]; }
    bool isLedOn (int index) const noexcept { return leds[index] != nullptr && leds[index]->getToggleState(); }

    void resized() override;

private:
    enum Band
    {
        green,
        yellow,
        orange,
        red,
        numBands
    };

    void rebuildLeds();
    bool isLit (int index, int count) const;

    bool vertical = true;
    int numLeds[numBands] {};
    int ledWidth = 0, ledHeight = 0;
    juce::Image offImages[numBands];
    juce::Image onImages[numBands];
    int mode = Meter;
    float level = 0.0f;
    float stereoScale = 1.0f;
    juce::String rangeIdentifier;
    juce::OwnedArray<juce::ImageButton> leds;
    juce::Array<int> ledPositions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedMeterPeak)
};

} // namespace Zo::Pim
