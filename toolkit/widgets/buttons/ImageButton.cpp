/*
 * Paints a button from eight stored images and decides which points of it take the mouse.
 * setImages fills the image slots, and paintButton and hitTest both ask chooseImage which one fits
 * the current button state. paintButton records in imageBounds where the picture went, and hitTest
 * maps the mouse back through that rectangle. Opacity and overlay colours are addressed by image,
 * so setImages must run before they can be set.
 */
#include "toolkit/widgets/buttons/ImageButton.h"

namespace Zo::Pim
{

ImageButton::ImageButton (const juce::String& name)
    : juce::ImageButton (name)
{
}

void ImageButton::setImages (bool resizeNow, bool rescale, bool preserve, const juce::Image& nOff, const juce::Image& oOff,
                             const juce::Image& dOff, const juce::Image& disOff, const juce::Image& nOn, const juce::Image& oOn,
                             const juce::Image& dOn, const juce::Image& disOn, float threshold)
{
    normalOff = nOff;
    overOff = oOff;
    downOff = dOff;
    disabledOff = disOff;
    normalOn = nOn;
    overOn = oOn;
    downOn = dOn;
    disabledOn = disOn;
    rescaleImages = rescale;
    preserveProportions = preserve;
    // A threshold of 0.5 becomes 128, and since hitTest compares strictly, a pixel then needs an
    // alpha of at least 129.
    alphaThreshold = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (threshold * 255.0f));

    if (resizeNow && normalOff.isValid())
    {
        // hitTest reads these bounds, so they take the new size now instead of at the next paint.
        imageBounds.setSize (normalOff.getWidth(), normalOff.getHeight());
        setSize (normalOff.getWidth(), normalOff.getHeight());
    }
    repaint();
}

int ImageButton::stateOf (const juce::Image& image) const
{
    // A null image would compare equal to every unset slot below. Other images match by shared
    // pixel data, not by content, and one used for several states counts as the first match.
    if (image.isNull())
        return -1;
    if (image == normalOff || image == normalOn)
        return normalState;
    if (image == overOff || image == overOn)
        return overState;
    if (image == downOff || image == downOn)
        return downState;
    if (image == disabledOff || image == disabledOn)
        return disabledState;
    return -1;
}

void ImageButton::setImageOpacity (const juce::Image& image, float opacity)
{
    if (const int s = stateOf (image); s >= 0)
        opacities[s] = opacity;
}

void ImageButton::setImageOverlayColour (const juce::Image& image, juce::Colour colour)
{
    if (const int s = stateOf (image); s >= 0)
        overlays[s] = colour;
}

juce::Image ImageButton::chooseImage() const
{
    const bool on = getToggleState();
    // Down wins over hover, and both are asked before enablement. The getters fall back to the
    // normal image, so the result is null only when that one is null.
    if (isDown())
        return on ? getDownOnImage() : getDownOffImage();
    if (isOver())
        return on ? getOverOnImage() : getOverOffImage();
    if (isEnabled())
        return on ? normalOn : normalOff;
    return on ? getDisabledOnImage() : getDisabledOffImage();
}

void ImageButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto image = chooseImage();
    if (image.isNull())
        return;

    const int iw = image.getWidth(), ih = image.getHeight();
    const int w = getWidth(), h = getHeight();
    int dw = iw, dh = ih;
    if (rescaleImages && preserveProportions)
    {
        // Fits the image by its tighter side: 100x50 in an 80x80 button gives 80x40, which is then
        // centred at y = 20.
        const double r = (double) ih / (double) iw;
        if (w > 0 && r > (double) h / (double) w)
            dw = juce::roundToInt (h / r), dh = h;
        else
            dw = w, dh = juce::roundToInt (w * r);
    }
    else if (rescaleImages)
    {
        dw = w, dh = h;
    }
    imageBounds = { (w - dw) / 2, (h - dh) / 2, dw, dh };

    const bool enabled = isEnabled();
    const int s = enabled && down ? downState : (enabled && highlighted ? overState : (enabled ? normalState : disabledState));

    auto copy = image;
    getLookAndFeel().drawImageButton (g, &copy, imageBounds.getX(), imageBounds.getY(), imageBounds.getWidth(),
                                      imageBounds.getHeight(), overlays[s], opacities[s], *this);
}

bool ImageButton::hitTest (int x, int y)
{
    if (! juce::Component::hitTest (x, y))
        return false;
    const auto image = chooseImage();
    if (alphaThreshold == 0 || image.isNull())
        return true;
    // A point beside the drawn image would otherwise map onto its edge pixels.
    if (! imageBounds.contains (x, y))
        return false;
    // The bounds check above also rules out empty bounds, so neither division is by zero. For a 32
    // pixel wide image drawn 64 wide, offset 63 gives column 31, the last one.
    const int px = ((x - imageBounds.getX()) * image.getWidth()) / imageBounds.getWidth();
    const int py = ((y - imageBounds.getY()) * image.getHeight()) / imageBounds.getHeight();
    return alphaThreshold < image.getPixelAt (px, py).getAlpha();
}

void ImageButton::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Button::mouseDown (e);
}

void ImageButton::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Button::mouseUp (e);
}

DrawableButton::DrawableButton (const juce::String& name, juce::DrawableButton::ButtonStyle style)
    : juce::DrawableButton (name, style)
{
}

void DrawableButton::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Button::mouseDown (e);
}

void DrawableButton::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Button::mouseUp (e);
}

} // namespace Zo::Pim
