#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "toolkit/widgets/sliders/CtrlClickReset.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** Draws an ImageSlider as its thumb image alone, scaled to the slider's
    width, or as a glass sphere without one. */
class ImageSliderLookAndFeel : public juce::LookAndFeel_V2
{
public:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
};

/** A vertical slider drawn only as a thumb image moving along the track,
    with a Ctrl-click return to its reset value (0.0 unless set). It
    carries its own look-and-feel. Message thread only. */
class ImageSlider : public juce::Slider
{
public:
    ImageSlider();
    explicit ImageSlider (const juce::Image& thumb);
    ~ImageSlider() override;

    /** A null image is ignored. */
    void setImage (const juce::Image& thumb);
    const juce::Image& getImage() const noexcept { return image; }
    juce::Rectangle<int> getImageBounds() const { return image.isValid() ? image.getBounds() : juce::Rectangle<int>(); }

    void setResetValue (double value) noexcept { ctrlClickReset.setResetValue (value); }
    double getResetValue() const noexcept { return ctrlClickReset.getResetValue(); }

private:
    juce::Image image;
    ImageSliderLookAndFeel lookAndFeel;
    CtrlClickReset ctrlClickReset { *this, 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageSlider)
};

} // namespace Zo::Pim
