#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** An image button with eight state images (normal, over, down, disabled;
    each for toggle off and on), one opacity and overlay colour per state,
    and a hit test on the drawn image's alpha. A missing state image falls
    back to the normal image of its toggle state. Right-button presses are
    ignored. Message thread only. */
class ImageButton : public juce::ImageButton
{
public:
    explicit ImageButton (const juce::String& name = {});

    /** Null images are allowed. The threshold (0..1) is the alpha a pixel must
        exceed to take a click; 0 takes every click inside the button. */
    void setImages (bool resizeButtonNowToFitThisImage, bool rescaleImagesWhenButtonSizeChanges, bool preserveImageProportions,
                    const juce::Image& normalOff, const juce::Image& overOff, const juce::Image& downOff,
                    const juce::Image& disabledOff, const juce::Image& normalOn, const juce::Image& overOn,
                    const juce::Image& downOn, const juce::Image& disabledOn, float hitTestAlphaThreshold = 0.0f);

    /** The state whose off or on image is `image` gets the setting; any
        other image changes nothing. */
    void setImageOpacity (const juce::Image& image, float opacity);
    void setImageOverlayColour (const juce::Image& image, juce::Colour colour);

    juce::Image getNormalOffImage() const { return normalOff; }
    juce::Image getNormalOnImage() const { return normalOn; }
    juce::Image getOverOffImage() const { return orNormal (overOff, false); }
    juce::Image getDownOffImage() const { return orNormal (downOff, false); }
    juce::Image getDisabledOffImage() const { return orNormal (disabledOff, false); }
    juce::Image getOverOnImage() const { return orNormal (overOn, true); }
    juce::Image getDownOnImage() const { return orNormal (downOn, true); }
    juce::Image getDisabledOnImage() const { return orNormal (disabledOn, true); }

    /** Where the image was drawn at the last paint; empty before. */
    juce::Rectangle<int> getImageBounds() const noexcept { return imageBounds; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;

protected:
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    enum StateIndex
    {
        normalState,
        overState,
        downState,
        disabledState
    };

    juce::Image orNormal (const juce::Image& image, bool on) const { return image.isValid() ? image : (on ? normalOn : normalOff); }
    juce::Image chooseImage() const;
    int stateOf (const juce::Image& image) const;

    bool rescaleImages = true;
    bool preserveProportions = true;
    juce::uint8 alphaThreshold = 0;
    juce::Image normalOff, downOff, overOff, disabledOff, normalOn, downOn, overOn, disabledOn;
    juce::Rectangle<int> imageBounds;
    float opacities[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    juce::Colour overlays[4] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButton)
};

/** A juce::DrawableButton that ignores the right mouse button. */
class DrawableButton : public juce::DrawableButton
{
public:
    DrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
};

} // namespace Zo::Pim
