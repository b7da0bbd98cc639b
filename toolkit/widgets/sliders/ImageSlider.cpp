/*
 * Sets up a slider shown only as its thumb and leaves the painting to a look-and-feel that fetches
 * the picture back from the slider by a cast. A null picture, or a slider of another type, leads
 * to the sphere instead.
 */
#include "toolkit/widgets/sliders/ImageSlider.h"

namespace Zo::Pim
{

ImageSlider::ImageSlider()
{
    setSliderStyle (LinearVertical);
    setTextBoxStyle (NoTextBox, true, 10, 10);
    // The `false` switches off the key that swaps velocity mode, so holding Shift does not change
    // how a drag behaves.
    setVelocityModeParameters (1.0, 1, 0.0, false, juce::ModifierKeys::shiftModifier);
    setRange (0.0, 1.0, 0.0);
    setLookAndFeel (&lookAndFeel);
}

ImageSlider::ImageSlider (const juce::Image& thumb)
    : ImageSlider()
{
    setImage (thumb);
}

ImageSlider::~ImageSlider()
{
    // Members die before the Slider base does, so the base must let go of the look-and-feel first.
    setLookAndFeel (nullptr);
}

void ImageSlider::setImage (const juce::Image& thumb)
{
    if (! thumb.isValid())
        return;
    image = thumb;
    repaint();
}

namespace
{
    juce::Image thumbOf (juce::Slider& slider)
    {
        if (auto* imageSlider = dynamic_cast<ImageSlider*> (&slider))
            return imageSlider->getImage();
        return {};
    }
} // namespace

int ImageSliderLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto thumb = thumbOf (slider);
    const auto hw = thumb.getWidth() / 2;
    const auto hh = thumb.getHeight() / 2;
    // Half the longer side plus a margin of 2: a 40 x 20 thumb gives 22. Without an image both
    // halves are 0 and the result is 5.
    if (hw < 4)
        return hh < 4 ? 5 : hh + 2;
    return juce::jmax (hw, hh) + 2;
}

void ImageSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void ImageSliderLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                    float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    juce::Point<float> centre;
    if (style == juce::Slider::LinearHorizontal)
        centre = { sliderPos, (float) y + (float) height / 2.0f };
    else if (style == juce::Slider::LinearVertical)
        centre = { (float) x + (float) width / 2.0f, sliderPos };
    else
        return;

    const auto thumb = thumbOf (slider);
    if (thumb.isValid())
    {
        // The width comes from the slider and the height keeps the picture's proportions: a 20 x
        // 10 thumb on a 40 pixel wide slider is drawn 40 x 20.
        const auto w = (float) slider.getWidth();
        const auto h = w * (float) thumb.getHeight() / (float) thumb.getWidth();
        g.drawImage (thumb, (int) (centre.x - w / 2.0f), (int) (centre.y - h / 2.0f), (int) w, juce::roundToInt (h),
                     0, 0, thumb.getWidth(), thumb.getHeight());
        return;
    }
    // Takes the margin off again; without an image this is 2 * (5 - 2) = 6 pixels.
    const auto diameter = 2.0f * (float) (getSliderThumbRadius (slider) - 2);
    drawGlassSphere (g, centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter,
                     slider.findColour (juce::Slider::thumbColourId), 0.5f);
}

} // namespace Zo::Pim
