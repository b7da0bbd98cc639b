#pragma once

#include "toolkit/widgets/sliders/SliderBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** The toolkit's linear slider. A press grabs it only where its
    GenericSliderLookAndFeel says the thumb is; a click can step through
    discrete values with wrap-around; Ctrl-click returns to the reset value
    (0.0 unless changed); Shift swaps to velocity dragging; values, texts
    and proportions convert through installed functions. With a
    SliderImageLookAndFeel a drag moves the value relative to the press,
    over the track length the thumb leaves free. Message thread only. */
class Slider : public SliderBase
{
public:
    Slider();
    explicit Slider (const juce::String& componentName);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void resized() override;

private:
    bool thumbHit = false;
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Slider)
};

/** Gives sliders a restricted SliderLabel text box and a layout with an
    offset or fixed rectangles; track and thumb are LookAndFeel_V3's.
    Message thread only; one look-and-feel may serve many sliders. */
class GenericSliderLookAndFeel : public juce::LookAndFeel_V3
{
public:
    GenericSliderLookAndFeel();

    /** Whether a press at the point (slider coordinates) grabs the slider. */
    virtual bool hitTestThumb (juce::Point<int> point, juce::Component& slider);

    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    const juce::Font& getFont() const noexcept { return font; }
    void setFont (const juce::Font& newFont) { font = newFont; }
    void setTextBoxRestrictions (int maxLength, const juce::String& allowedCharacters);
    int getTextBoxMaxLength() const noexcept { return textBoxMaxLength; }
    const juce::String& getTextBoxAllowedCharacters() const noexcept { return textBoxAllowedCharacters; }
    void setTextBoxOffset (juce::Point<int> offset) noexcept { textBoxOffset = offset; }
    juce::Point<int> getTextBoxOffset() const noexcept { return textBoxOffset; }
    /** Fixed layout rectangles, used while not empty. */
    void setSliderBounds (juce::Rectangle<int> bounds) noexcept { sliderBounds = bounds; }
    void setTextBoxBounds (juce::Rectangle<int> bounds) noexcept { textBoxBounds = bounds; }

protected:
    /** The text box of the slider's layout, before the fixed rectangles. */
    juce::Rectangle<int> computeTextBox (juce::Slider& slider, bool offsetFromEdge) const;
    juce::Slider::SliderLayout applyFixedBounds (juce::Slider::SliderLayout layout) const;

private:
    juce::Rectangle<int> sliderBounds;
    juce::Rectangle<int> textBoxBounds;
    juce::Font font;
    int textBoxMaxLength = 10;
    juce::String textBoxAllowedCharacters { "0123456789.,+-" };
    juce::Point<int> textBoxOffset;
};

/** Draws a linear slider's thumb as an image (no track), lets only the
    image's opaque part (alpha above 0.3) grab the slider, and lays the
    track out so that the thumb stays inside. Without an image the thumb is
    a glass sphere. Message thread only. */
class SliderImageLookAndFeel : public GenericSliderLookAndFeel
{
public:
    SliderImageLookAndFeel() = default;

    /** A null image changes nothing; an empty area means the image's bounds. */
    void setSliderImage (const juce::Image& image, juce::Rectangle<int> area = {});
    const juce::Image& getSliderImage() const noexcept { return thumbImage; }
    juce::Rectangle<int> getImageArea() const noexcept { return imageArea; }
    /** The size the thumb is drawn and hit-tested at. */
    void setSliderSize (int width, int height) noexcept;
    juce::Point<int> getSliderSize() const noexcept { return { thumbWidth, thumbHeight }; }
    void setThumbOffset (int x, int y) noexcept { thumbOffset = { x, y }; }
    void setDisabledTint (juce::Colour tint) noexcept { disabledTint = tint; }

    void drawThumbImage (juce::Graphics& g, juce::Rectangle<int> source, juce::Rectangle<int> destination, bool fillAlpha);

    bool hitTestThumb (juce::Point<int> point, juce::Component& slider) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

private:
    juce::Image thumbImage;
    int thumbWidth = 0, thumbHeight = 0;
    juce::Point<int> thumbOffset;
    juce::Rectangle<int> imageArea;
    juce::Colour disabledTint { juce::Colours::black.withAlpha (0.4f) };
};

} // namespace Zo::Pim
