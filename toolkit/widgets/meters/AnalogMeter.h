#pragma once

#include "toolkit/widgets/meters/Meter.h"

#include <functional>

namespace Zo::Pim
{

/** A needle meter: a needle turns about a hinge from the direction of a
    minimum point to that of a maximum point, over an optional background
    image and under an optional overlay image. The needle is a line or a
    needle image. A needle that moved since the last paint leaves a fading
    wedge (motion blur) and, when asked, a drop shadow. No ballistics: the
    needle jumps to each value and whoever sets it repaints. None of the
    setters repaints. Message thread only. */
class AnalogMeter : public Meter
{
public:
    enum ColourIds
    {
        backgroundColourId = 0x20000600,
        foregroundColourId = 0x20000601,
        indicatorColourId = 0x20000602
    };

    using ResizedCallback = std::function<void (AnalogMeter*)>;

    AnalogMeter();

    /** Clamped to the scale; no number or infinite shows the minimum. */
    void setValue (float newValue) override;
    /** As setValue, without a blur wedge at the next paint. */
    void setValueImmediately (float newValue);
    float getValue() const override { return value; }
    /** Takes the scale and puts the needle on its minimum. */
    void setRange (MeterScale newScale) override;
    void setScale (MeterScale newScale, bool moveToMinimum);
    const MeterScale& getScale() const noexcept { return scale; }

    void setIndicatorThickness (float thickness) { indicatorThickness = thickness; }
    void setMotionBlur (bool on) { motionBlur = on; }
    void setMotionBlurParameters (float intensity, float alpha);
    void setShadowOn (bool on) { shadowOn = on; }
    void setShadow (juce::Colour colour, juce::Point<float> offset, float thickness);
    void setShadow (juce::Colour colour, float offsetX, float offsetY, float thickness) { setShadow (colour, { offsetX, offsetY }, thickness); }
    void setRefreshRate (float hz) { refreshRate = hz; }

    void setHingePoint (juce::Point<float> p) { hingePoint = p; }
    void setHingePoint (float x, float y) { hingePoint = { x, y }; }
    void setMinPoint (juce::Point<float> p) { minPoint = p; }
    void setMinPoint (float x, float y) { minPoint = { x, y }; }
    void setMaxPoint (juce::Point<float> p) { maxPoint = p; }
    void setMaxPoint (float x, float y) { maxPoint = { x, y }; }

    void setBackgroundImage (const juce::Image& image) { backgroundImage = image.createCopy(); }
    void setOverlayImage (const juce::Image& image) { overlayImage = image.createCopy(); }
    void setBackgroundImageBounds (juce::Rectangle<int> r) { backgroundBounds = r; }
    void setOverlayImageBounds (juce::Rectangle<int> r) { overlayBounds = r; }
    /** The needle picture with its hinge and tip in image pixels. */
    void setNeedleImage (const juce::Image& image, juce::Point<float> pivot, juce::Point<float> tipInImage);

    void setResizedCallback (const ResizedCallback& f);

    /** Where the needle's end pointed at the last paint. */
    juce::Point<float> getTip() const noexcept { return tip; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    float clampToScale (float v) const;
    void computeAngles();

    ResizedCallback resizedCallback;
    MeterScale scale;
    float value = 0.0f;
    float paintedValue = 0.0f;
    float indicatorThickness = 1.5f;
    bool motionBlur = true;
    float motionBlurIntensity = 1.0f;
    float motionBlurAlpha = 1.0f;
    bool shadowOn = false;
    juce::Point<float> shadowOffset { 2.0f, 2.0f };
    juce::Colour shadowColour = juce::Colours::black.withAlpha (0.3f);
    float shadowThickness = 1.5f;
    juce::Point<float> hingePoint, minPoint, maxPoint;
    juce::Image backgroundImage, needleImage, overlayImage;
    juce::Rectangle<int> backgroundBounds, overlayBounds;
    juce::Point<float> needlePivot, needleTip;
    float minAngle = 0.0f;
    float paintedSweep = 0.0f, sweep = 0.0f;
    juce::Point<float> tip;
    juce::AffineTransform needleTransform;
    float refreshRate = 60.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogMeter)
};

} // namespace Zo::Pim
