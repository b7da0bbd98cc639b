#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** Paints a colour, gradient or image fill over a component's picture:
    through the picture's alpha (only where it has content) or over the whole
    area. A fill that is not fully opaque lets the picture show under it. */
class OverlayEffect : public juce::ImageEffectFilter
{
public:
    OverlayEffect() = default;
    OverlayEffect (juce::Colour colour, bool maskedByImage);
    OverlayEffect (const juce::ColourGradient& gradient, bool maskedByImage);
    OverlayEffect (const juce::FillType& fill, bool maskedByImage);

    void setFill (juce::Colour colour) { fill = juce::FillType (colour); }
    void setFill (const juce::ColourGradient& gradient) { fill = juce::FillType (gradient); }
    void setFill (const juce::FillType& newFill) { fill = newFill; }
    void setOpacity (float newOpacity) { opacity = juce::jlimit (0.0f, 1.0f, newOpacity); }
    void setMaskedByImage (bool shouldBeMasked) { maskedByImage = shouldBeMasked; }

    void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext, float scaleFactor, float alpha) override;

private:
    bool isFillOpaque() const;

    juce::FillType fill { juce::Colour (0x66000000) };
    bool maskedByImage = true;
    float opacity = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayEffect)
};

} // namespace Zo::Pim
