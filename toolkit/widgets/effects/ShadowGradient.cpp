/*
 * Paints a shadow that fades from one edge of the component to the opposite one. The setters and
 * resized recompute the colour stops through rebuildGradient, and paint then only fills with the
 * stored gradient.
 */
#include "toolkit/widgets/effects/ShadowGradient.h"

#include <cmath>

namespace Zo::Pim
{

ShadowGradient::ShadowGradient (int newDirection, float newPower, juce::Colour colour)
    : direction (newDirection), power (newPower), shadowColour (colour)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, false);
    // The painted result is cached, so a new gradient shows only after the repaint at the end of
    // rebuildGradient.
    setBufferedToImage (true);
    // Painted before its first resize it still needs a gradient: JUCE reads
    // the colours of an empty one out of range.
    rebuildGradient();
}

void ShadowGradient::setDirection (int newDirection)
{
    direction = newDirection;
    rebuildGradient();
}

void ShadowGradient::setPower (float newPower)
{
    // The limits below would not stop a NaN, as comparisons with it are false; the former power is
    // kept.
    if (std::isnan (newPower))
        return;
    power = juce::jlimit (0.0001f, 4.0f, newPower);
    rebuildGradient();
}

void ShadowGradient::setShadowColour (juce::Colour newColour)
{
    shadowColour = newColour;
    rebuildGradient();
}

void ShadowGradient::rebuildGradient()
{
    gradient.clearColours();
    gradient.isRadial = false;
    const int w = getWidth(), h = getHeight();
    const int extent = direction == 0 || direction == 1 ? h : w;
    // About one stop per pixel of the fading length, 101 for 100 pixels. The minimum of 2 keeps
    // the division by n - 1 valid at size zero.
    const int n = juce::jmax (2, extent + 1);
    for (int i = 0; i < n; ++i)
    {
        const double p = (double) i / (double) (n - 1);
        // With power 2 the midpoint gets (1 - 0.25) * 255, rounded to 191. This replaces the
        // shadow colour's own alpha.
        const auto alpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((1.0 - std::pow (p, (double) power)) * 255.0));
        gradient.addColour (p, shadowColour.withAlpha (alpha));
    }

    const auto fw = (float) w, fh = (float) h;
    // point1 is the opaque edge: top, bottom, left and right for 0 to 3. Another direction leaves
    // the end points as they were.
    switch (direction)
    {
        case 0:
            gradient.point1 = { 0.0f, 0.0f };
            gradient.point2 = { 0.0f, fh };
            break;
        case 1:
            gradient.point1 = { 0.0f, fh };
            gradient.point2 = { 0.0f, 0.0f };
            break;
        case 2:
            gradient.point1 = { 0.0f, 0.0f };
            gradient.point2 = { fw, 0.0f };
            break;
        case 3:
            gradient.point1 = { fw, 0.0f };
            gradient.point2 = { 0.0f, 0.0f };
            break;
        default:
            break;
    }
    repaint();
}

void ShadowGradient::paint (juce::Graphics& g)
{
    if (gradient.getNumColours() < 2)
        rebuildGradient();
    g.setGradientFill (gradient);
    g.fillAll();
}

void ShadowGradient::resized()
{
    const bool horizontal = direction == 2 || direction == 3;
    // Only the length along the fade affects the stops and end points, so a change across it needs
    // no rebuild.
    const bool changed = horizontal ? getWidth() != builtWidth : getHeight() != builtHeight;
    if (changed)
        rebuildGradient();
    builtWidth = getWidth();
    builtHeight = getHeight();
}

} // namespace Zo::Pim
