/*
 * Lays a fill over a component's picture. applyEffect draws the picture, where needed, and then
 * the fill inside one transparency layer, so the component's alpha is applied once to the combined
 * result.
 */
#include "toolkit/widgets/effects/OverlayEffect.h"

namespace Zo::Pim
{

OverlayEffect::OverlayEffect (juce::Colour colour, bool masked) : fill (colour), maskedByImage (masked) {}
OverlayEffect::OverlayEffect (const juce::ColourGradient& gradient, bool masked) : fill (gradient), maskedByImage (masked) {}
OverlayEffect::OverlayEffect (const juce::FillType& newFill, bool masked) : fill (newFill), maskedByImage (masked) {}

bool OverlayEffect::isFillOpaque() const
{
    // An image fill may have transparent pixels that are not examined here, so it counts as not
    // opaque.
    if (fill.isTiledImage())
        return false;
    if (fill.isGradient())
    {
        for (int i = 0; i < fill.gradient->getNumColours(); ++i)
            if (fill.gradient->getColour (i).getAlpha() < 255)
                return false;
        return true;
    }
    return fill.colour.isOpaque();
}

void OverlayEffect::applyEffect (juce::Image& image, juce::Graphics& g, float, float alpha)
{
    g.beginTransparencyLayer (alpha);

    if (! isFillOpaque())
        g.drawImageAt (image, 0, 0);

    if ((! fill.isInvisible() || fill.isTiledImage()) && opacity > 0.0f)
    {
        g.setFillType (fill);
        // setOpacity replaces the alpha of a colour fill, so the colour's own alpha is multiplied
        // in first: 0.4 at opacity 0.5 gives 0.2.
        g.setOpacity (fill.isColour() ? fill.colour.getFloatAlpha() * opacity : opacity);
        if (maskedByImage)
            g.drawImageAt (image, 0, 0, true);
        else
            g.fillAll();
    }

    g.endTransparencyLayer();
}

} // namespace Zo::Pim
