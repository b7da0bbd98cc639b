/*
 * Produces a glow by blurring a shape and then using the blurred alpha as a stencil for the glow
 * colour. Paths go through drawGlowForShape, which draws them into a temporary mask; the glow
 * images go through blurredOnLargerCanvas, which adds room for the spread; the component effect
 * blurs a copy at its own size. All of them share one BlurEffect, so its radius, passes and gain
 * must stay in step with the fields here.
 */
#include "toolkit/widgets/effects/GlowEffect.h"

#include <cmath>

namespace Zo::Pim
{

// BlurEffect starts with two passes of its own, while the glow extent is computed from the single
// pass set here. Without this the blur would spread further than the margins allow for.
GlowEffect::GlowEffect()
{
    blur.setIterations (passes);
    blur.setGain (gain);
}

float GlowEffect::scaleWithinPixelBudget (float width, float height, float scale) noexcept
{
    // The scale counts twice because it applies to both axes. A 4096 x 4096 picture at scale 1 has
    // four times the allowed pixels, so the result is sqrt(1 / 4) = 0.5.
    const auto pixels = (double) width * (double) height * (double) scale * (double) scale;
    // Written as a negation so that a NaN pixel count also returns the scale unchanged.
    if (! (pixels > maxImagePixels))
        return scale;
    return (float) ((double) scale * std::sqrt (maxImagePixels / pixels));
}

void GlowEffect::setGlowProperties (int newRadius, juce::Colour newColour)
{
    radius = juce::jlimit (0, maxRadius, newRadius);
    colour = newColour;
    blur.setRadius ((float) radius);
}

void GlowEffect::setBlurGain (float newGain)
{
    gain = newGain;
    blur.setGain (gain);
}

void GlowEffect::setIterations (int newPasses)
{
    // BlurEffect runs at least one pass even for 0, so the lower limit keeps the computed extent
    // equal to the real spread.
    passes = juce::jlimit (1, maxPasses, newPasses);
    blur.setIterations (passes);
}

void GlowEffect::applyEffect (juce::Image& sourceImage, juce::Graphics& g, float, float)
{
    if (sourceImage.isNull())
        return;
    auto blurred = sourceImage.createCopy();
    blur.blur (blurred);
    g.setColour (colour);
    // The last argument makes the image a mask: only its alpha is used, filled with the current
    // colour. The source is drawn afterwards to lie on top.
    g.drawImageAt (blurred, 0, 0, true);
    g.drawImageAt (sourceImage, 0, 0);
}

void GlowEffect::drawGlowForPath (juce::Graphics& g, const juce::Path& path)
{
    // The lambda may capture by reference because drawGlowForShape calls it before returning.
    drawGlowForShape (g, path.getBounds(), [&] (juce::Graphics& mask) { mask.fillPath (path); });
}

void GlowEffect::drawGlowForStrokedPath (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke)
{
    drawGlowForShape (g, path.getBounds(), [&] (juce::Graphics& mask) { mask.strokePath (path, stroke); });
}

void GlowEffect::drawGlowForShape (juce::Graphics& g, juce::Rectangle<float> shapeBounds,
                                   const std::function<void (juce::Graphics&)>& drawShape)
{
    // The spread plus one spare pixel for rounding: radius 8 with one pass gives 9.
    const int e = passes * radius + 1;
    auto grow = [e] (juce::Rectangle<int> r) {
        return juce::Rectangle<int> (r.getX() - e, r.getY() - e, juce::jmax (0, r.getWidth() + 2 * e), juce::jmax (0, r.getHeight() + 2 * e));
    };
    // The clip is grown too, since a part of the shape just outside it can still throw its glow
    // inside.
    const auto area = grow (shapeBounds.getSmallestIntegerContainer()).getIntersection (grow (g.getClipBounds()));
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;

    const float v = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The mask is measured in physical pixels: an area of 118 x 58 at scale 1.5 needs 177 x 87.
    const int maskWidth = (int) ((float) area.getWidth() * v), maskHeight = (int) ((float) area.getHeight() * v);
    if (maskWidth <= 0 || maskHeight <= 0)
        return;

    juce::Image mask (juce::Image::ARGB, maskWidth, maskHeight, true);
    {
        juce::Graphics mg (mask);
        // Moves first and scales second, which puts the area's corner on mask pixel 0, 0. For an
        // area at x = 50 and scale 2 the other order would give 100 - 50 = 50.
        mg.addTransform (juce::AffineTransform::translation ((float) -area.getX(), (float) -area.getY()).scaled (v));
        mg.setColour (juce::Colours::white);
        drawShape (mg);
    }

    // The blur works on physical pixels, so its radius scales with them.
    blur.setRadius ((float) radius * v);
    blur.blur (mask);
    // The blur is shared with the image functions and applyEffect, which need the unscaled radius
    // again.
    blur.setRadius ((float) radius);

    g.setColour (colour);
    // Stretches the mask back over the logical area, which undoes the physical scale.
    g.drawImage (mask, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, maskWidth, maskHeight, true);
}

juce::Image GlowEffect::blurredOnLargerCanvas (const juce::Image& source, juce::Image* unblurred)
{
    // Room for the spread on each side: a 32 x 32 source with radius 8 and one pass gets a 48 x 48
    // canvas.
    const int a = passes * radius;
    juce::Image canvas (source.getFormat(), source.getWidth() + 2 * a, source.getHeight() + 2 * a, true);
    {
        juce::Graphics g (canvas);
        g.drawImageAt (source, a, a);
    }
    // Copied before the blur, which overwrites the canvas in place.
    if (unblurred != nullptr)
        *unblurred = canvas.createCopy();
    blur.blur (canvas);
    return canvas;
}

juce::Image GlowEffect::createGlowImage (juce::Image source)
{
    if (source.isNull())
        return {};
    // Must match the margin in blurredOnLargerCanvas, or the source would not sit centred on its
    // glow.
    const int a = passes * radius;
    const auto blurred = blurredOnLargerCanvas (source, nullptr);
    juce::Image result (source.getFormat(), blurred.getWidth(), blurred.getHeight(), true);
    juce::Graphics g (result);
    g.setColour (colour);
    g.drawImageAt (blurred, 0, 0, true);
    g.drawImageAt (source, a, a);
    return result;
}

juce::Image GlowEffect::createOuterGlowImage (juce::Image source)
{
    if (source.isNull() || source.getFormat() != juce::Image::ARGB)
        return {};
    juce::Image outside;
    const auto blurred = blurredOnLargerCanvas (source, &outside);
    {
        juce::Image::BitmapData data (outside, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
            {
                // Inverts the coverage, so 255 becomes 0 and 64 becomes 191. The colour bytes can
                // stay, because the clip below uses only alpha.
                auto* alpha = data.getPixelPointer (x, y) + 3;
                *alpha = (juce::uint8) (255 - *alpha);
            }
    }
    juce::Image result (source.getFormat(), blurred.getWidth(), blurred.getHeight(), true);
    juce::Graphics g (result);
    g.reduceClipRegion (outside, juce::AffineTransform());
    g.setColour (colour);
    g.drawImageAt (blurred, 0, 0, true);
    return result;
}

juce::Image GlowEffect::createGlowWithinImage (juce::Image source, juce::uint8 threshold)
{
    if (source.isNull() || source.getFormat() != juce::Image::ARGB)
        return {};
    // Only pixels above the threshold feed the glow, but the complete source is drawn over it
    // below.
    const auto glow = createGlowImage (thresholdAlpha (source, threshold));
    juce::Image result (source.getFormat(), source.getWidth(), source.getHeight(), true);
    juce::Graphics g (result);
    // The glow is wider by twice the extent, an even number, so both halves round alike and the
    // offset is exactly minus the extent: for 41 and 57 pixels, 20 - 28 = -8.
    const juce::Rectangle<float> glowArea ((float) (source.getWidth() / 2 - glow.getWidth() / 2),
                                           (float) (source.getHeight() / 2 - glow.getHeight() / 2),
                                           (float) glow.getWidth(), (float) glow.getHeight());
    g.drawImage (glow, glowArea, juce::RectanglePlacement::onlyReduceInSize);
    g.drawImage (source, result.getBounds().toFloat(), juce::RectanglePlacement::onlyReduceInSize);
    return result;
}

juce::Image GlowEffect::thresholdAlpha (juce::Image source, juce::uint8 threshold)
{
    if (source.isNull() || source.getFormat() != juce::Image::ARGB)
        return {};
    auto copy = source.createCopy();
    juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            auto* p = data.getPixelPointer (x, y);
            // Colours are premultiplied by alpha in ARGB images, so they have to be cleared
            // together with it. A threshold of 255 clears the whole image.
            if (p[3] <= threshold)
                p[0] = p[1] = p[2] = p[3] = 0;
        }
    return copy;
}

} // namespace Zo::Pim
