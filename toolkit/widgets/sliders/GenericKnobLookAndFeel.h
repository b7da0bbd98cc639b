#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Zo::Pim
{

class ImageLoader;

/** The knobs' layout: a knob square and a value text box (a KnobLabel)
    laid out inside the slider, with offsets or fixed areas; the rotary
    drawing is LookAndFeel_V3's. Its hit areas decide where a Knob takes
    the mouse. Owned by its user; must outlive the knobs using it.
    Message thread only. */
class GenericKnobLookAndFeel : public juce::LookAndFeel_V3
{
public:
    GenericKnobLookAndFeel();

    virtual bool isPointOnKnob (juce::Point<int> point, juce::Component& component);
    virtual bool isPointOnTextBox (juce::Point<int> point, juce::Component& component);
    virtual juce::Rectangle<int> getKnobBounds (juce::Component& component);
    virtual juce::Rectangle<int> getTextBoxBounds (juce::Component& component);

    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;

    void setTextBoxFont (const juce::Font& font) { textBoxFont = font; }
    const juce::Font& getTextBoxFont() const noexcept { return textBoxFont; }
    void setTextBoxInputRestrictions (int maxLength, const juce::String& allowedCharacters);
    int getTextBoxMaxLength() const noexcept { return textBoxMaxLength; }
    const juce::String& getTextBoxAllowedCharacters() const noexcept { return textBoxAllowedCharacters; }

    void setKnobOffset (juce::Point<int> offset) noexcept { knobOffset = offset; }
    juce::Point<int> getKnobOffset() const noexcept { return knobOffset; }
    void setTextBoxOffset (juce::Point<int> offset) noexcept { textBoxOffset = offset; }
    juce::Point<int> getTextBoxOffset() const noexcept { return textBoxOffset; }

    /** Fixed areas replace the computed layout while both their sides are above 0. */
    void setKnobArea (juce::Rectangle<int> area) noexcept { knobArea = area; }
    juce::Rectangle<int> getKnobArea() const noexcept { return knobArea; }
    void setTextBoxArea (juce::Rectangle<int> area) noexcept { textBoxArea = area; }
    juce::Rectangle<int> getTextBoxArea() const noexcept { return textBoxArea; }

    /** Least pixel alpha (0..1) that counts as the knob in image hit tests. */
    void setAlphaThreshold (float threshold) noexcept { alphaThreshold = threshold; }
    float getAlphaThreshold() const noexcept { return alphaThreshold; }

    void setTextBoxBackgroundColour (juce::Colour colour);
    void setTextBoxOutlineColour (juce::Colour colour);
    void setTextBoxTextColour (juce::Colour colour);
    void setTextBoxHighlightColour (juce::Colour colour);

protected:
    static bool isSet (juce::Rectangle<int> area) noexcept { return area.getWidth() > 0 && area.getHeight() > 0; }

private:
    juce::Point<int> knobOffset;
    juce::Font textBoxFont;
    int textBoxMaxLength = 10;
    juce::String textBoxAllowedCharacters { "0123456789.,+-" };
    juce::Point<int> textBoxOffset;
    juce::Rectangle<int> knobArea { -1, -1, -1, -1 };
    juce::Rectangle<int> textBoxArea { -1, -1, -1, -1 };
    float alphaThreshold = 0.9f;
};

/** Draws a knob as one frame of a film strip (columns x rows of equal
    frames) or of a list of frame images, picked by the slider's value as a
    proportion of its length, and lets only the frame's opaque pixels take
    the mouse. No frames, a null frame or a strip of 0 rows or columns draw
    nothing and take no clicks. Message thread only. */
class KnobImageLookAndFeel : public GenericKnobLookAndFeel
{
public:
    KnobImageLookAndFeel() = default;

    /** Frames of the given size, as many as fit; a null image is ignored. */
    void setFilmStrip (const juce::Image& strip, juce::Rectangle<int> frameSize);
    void setFilmStrip (const juce::Image& strip, int rows, int columns);

    /** count frames numbered from first to last in equal steps, each read
        from path + name + "_" + number (printf format) + extension, through
        the loader when given, else from the file. Replaces all frames. */
    void loadFrames (const juce::String& path, const juce::String& name, const juce::String& extension,
                     ImageLoader* loader, int first, int last, int count, const juce::String& digitFormat);
    void loadFrames (const juce::String& path, const juce::String& name, const juce::String& extension,
                     ImageLoader* loader, int count, const juce::String& digitFormat);
    void loadFramesFromIndexes (const juce::String& path, const juce::String& name, const juce::String& extension,
                                ImageLoader* loader, const juce::Array<int>& indexes, const juce::String& digitFormat);
    void loadFramesFromFiles (const juce::StringArray& paths, ImageLoader* loader);

    /** Laid over the frame through its own shape when the knob is disabled. */
    void setDisabledColour (juce::Colour colour) noexcept { disabledColour = colour; }

    int getNumFrames() const noexcept { return numFrames; }
    const std::vector<juce::Image>& getFrames() const noexcept { return frames; }
    /** The frame the slider's value shows; -1 without frames. */
    int getCurrentFrameIndex (juce::Component& component);
    /** Where frame `index` lies in its image; empty when there is no such frame. */
    juce::Rectangle<int> getFrameSourceArea (int index) const;

    bool isPointOnKnob (juce::Point<int> point, juce::Component& component) override;
    juce::Rectangle<int> getKnobBounds (juce::Component& component) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                           float startAngle, float endAngle, juce::Slider& slider) override;

private:
    const juce::Image* frameImage (int index) const;
    juce::Image loadImage (const juce::String& file, ImageLoader* loader) const;
    void useFrameList (int count);

    bool frameListMode = false;
    juce::Image filmStrip;
    std::vector<juce::Image> frames;
    int columns = 0, rows = 0;
    int numFrames = 0;
    int frameWidth = 0, frameHeight = 0;
    juce::Colour disabledColour { 0x66000000 };
};

} // namespace Zo::Pim
