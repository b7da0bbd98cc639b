#pragma once

#include "toolkit/widgets/effects/BlurEffect.h"

namespace Zo::Pim
{

/** Draws a blurred, coloured copy of a picture's shape behind it (as a
    component effect), and makes glows around paths and glow images. The
    glow reaches passes x radius pixels beyond the shape. Path glows are
    rendered at the context's physical pixel scale. Message thread only. */
class GlowEffect : public juce::ImageEffectFilter
{
public:
    GlowEffect();

    /** Pixels an offscreen glow image may hold: a glow is drawn through two
        or three such images at every paint. Ours are a few thousand. */
    static constexpr double maxImagePixels = 4.0 * 1024 * 1024;
    /** The radius and passes a glow may spread over. */
    static constexpr int maxRadius = 256, maxPasses = 16;

    /** The pixel scale at which an offscreen picture of the size is drawn:
        the scale given while the picture stays within maxImagePixels,
        lower beyond. */
    static float scaleWithinPixelBudget (float width, float height, float scale) noexcept;

    void setGlowProperties (int newRadius, juce::Colour newColour);
    void setBlurGain (float newGain);
    void setIterations (int newPasses);
    int getGlowExtent() const noexcept { return passes * radius; }

    /** The glow of a filled or stroked path, without the path itself. */
    void drawGlowForPath (juce::Graphics& g, const juce::Path& path);
    void drawGlowForStrokedPath (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke);

    /** Larger than the source by the glow extent on every side, the glow
        under the source; null for a null source. */
    juce::Image createGlowImage (juce::Image source);
    /** The glow alone, only outside the source's shape; ARGB only. */
    juce::Image createOuterGlowImage (juce::Image source);
    /** The glow of the pixels above the threshold, cut at the source's size,
        the source on top; ARGB only. */
    juce::Image createGlowWithinImage (juce::Image source, juce::uint8 threshold);
    /** Pixels whose alpha is above the threshold stay, the others become
        fully transparent; ARGB only. */
    static juce::Image thresholdAlpha (juce::Image source, juce::uint8 threshold);

    void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor, float alpha) override;

private:
    void drawGlowForShape (juce::Graphics& g, juce::Rectangle<float> shapeBounds,
                           const std::function<void (juce::Graphics&)>& drawShape);
    juce::Image blurredOnLargerCanvas (const juce::Image& source, juce::Image* unblurred);

    BlurEffect blur { 8 };
    int radius = 8;
    juce::Colour colour = juce::Colours::orange;
    float gain = 1.0f;
    int passes = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowEffect)
};

} // namespace Zo::Pim
