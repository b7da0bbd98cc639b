/*
 * Turns a value into a needle angle and paints the needle between two optional images. The setters
 * only store state; paint derives the angles afresh through computeAngles, so points, scale and
 * value may be set in any order before it. The blur rests on two fields: value is where the needle
 * belongs now, paintedValue where the last paint left it, and the wedge fills the angle between
 * them.
 */
#include "toolkit/widgets/meters/AnalogMeter.h"

#include <cmath>

namespace Zo::Pim
{

namespace
{
    // Clockwise from straight up, as JUCE's arcs measure.
    float angleOf (juce::Point<float> p, juce::Point<float> hinge)
    {
        // Screen y grows downwards, hence hinge.y - p.y. With the hinge at (50, 100), the point
        // (50, 20) gives 0 and (90, 100) gives a quarter turn. The result jumps between -pi and pi
        // straight down, so a scale from lower left to lower right runs over the top.
        return std::atan2 (p.x - hinge.x, hinge.y - p.y);
    }

    void drawImageInto (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> bounds, juce::Rectangle<int> whole)
    {
        // Bounds never set are empty, so the image is then stretched over the whole component.
        const auto target = bounds.getWidth() < 1 || bounds.getHeight() < 1 ? whole : bounds;
        g.drawImage (image, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                     0, 0, image.getWidth(), image.getHeight());
    }
} // namespace

AnalogMeter::AnalogMeter()
{
    setColour (backgroundColourId, juce::Colours::white);
    setColour (foregroundColourId, juce::Colours::black);
    setColour (indicatorColourId, juce::Colours::black);
}

float AnalogMeter::clampToScale (float v) const
{
    // Replacing NaN and infinities comes before clamping, so even plus infinity ends at the
    // minimum, not the maximum.
    return (float) scale.clampToRange (finiteOr ((double) v, scale.getMinimum()));
}

void AnalogMeter::setValue (float newValue)
{
    value = clampToScale (newValue);
}

void AnalogMeter::setValueImmediately (float newValue)
{
    setValue (newValue);
    paintedValue = value;
}

void AnalogMeter::setRange (MeterScale newScale)
{
    setScale (std::move (newScale), true);
}

void AnalogMeter::setScale (MeterScale newScale, bool moveToMinimum)
{
    scale = std::move (newScale);
    // Taken before the move to the minimum, so the next paint blurs from the old position. Without
    // that move, value may lie outside the new scale: 8 on a new 0 to 5 scale is drawn at 5, as
    // computeAngles clamps both values.
    paintedValue = value;
    if (moveToMinimum)
        setValue ((float) scale.getMinimum());
}

void AnalogMeter::setMotionBlurParameters (float intensity, float alpha)
{
    motionBlurIntensity = intensity;
    motionBlurAlpha = alpha;
}

void AnalogMeter::setShadow (juce::Colour colour, juce::Point<float> offset, float thickness)
{
    shadowColour = colour;
    shadowOffset = offset;
    shadowThickness = thickness;
}

void AnalogMeter::setNeedleImage (const juce::Image& image, juce::Point<float> pivot, juce::Point<float> tipInImage)
{
    needleImage = image.createCopy();
    needlePivot = pivot;
    needleTip = tipInImage;
}

void AnalogMeter::setResizedCallback (const ResizedCallback& f)
{
    resizedCallback = f;
    // Runs the new callback at once, so it can place the points even if the component already has
    // its size.
    resized();
}

void AnalogMeter::resized()
{
    if (resizedCallback)
        resizedCallback (this);
    repaint();
}

void AnalogMeter::computeAngles()
{
    minAngle = angleOf (minPoint, hingePoint);
    const float span = angleOf (maxPoint, hingePoint) - minAngle;
    sweep = span * (float) scale.valueToProportion (clampToScale (value));
    paintedSweep = span * (float) scale.valueToProportion (clampToScale (paintedValue));

    const auto d = minPoint - hingePoint;
    // Turns the hinge-to-minimum vector clockwise by sweep, so the needle keeps that length even
    // where maxPoint is nearer or farther. A vector of (-10, -10) swept by pi/4 becomes about (0,
    // -14.1), straight up.
    tip = { hingePoint.x + d.x * std::cos (sweep) - d.y * std::sin (sweep),
            hingePoint.y + d.y * std::cos (sweep) + d.x * std::sin (sweep) };
}

void AnalogMeter::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (backgroundImage.isValid())
        drawImageInto (g, backgroundImage, backgroundBounds, getLocalBounds());

    computeAngles();
    const float length = hingePoint.getDistanceFrom (minPoint);
    const auto needleColour = findColour (indicatorColourId);
    const juce::Line<float> needle (hingePoint, tip);
    constexpr float quarterTurn = juce::MathConstants<float>::halfPi;

    if (needleImage.isValid())
    {
        const float imageLength = needlePivot.getDistanceFrom (needleTip);
        const float imageAngle = std::atan2 (needleTip.x - needlePivot.x, needlePivot.y - needleTip.y);
        // The steps apply in order: pivot to the origin, needle turned to point right, scaled to
        // the meter's length, turned to the current angle, moved to the hinge. Turning before the
        // move keeps the pivot on the hinge.
        needleTransform = juce::AffineTransform::translation (-needlePivot)
                              .rotated (-(imageAngle - quarterTurn))
                              .scaled (imageLength > 0.0f ? length / imageLength : 1.0f)
                              .rotated (minAngle + sweep - quarterTurn)
                              .translated (hingePoint);
        g.drawImageTransformed (needleImage, needleTransform);
    }
    else if (! motionBlur || length <= 0.0f || hingePoint == maxPoint)
    {
        // Without a needle length or a gradient radius (the points not set
        // yet) there is nothing to fade along.
        g.setColour (needleColour);
        g.drawLine (needle, indicatorThickness);
    }
    else
    {
        juce::Path wedge;
        wedge.startNewSubPath (hingePoint);
        wedge.addCentredArc (hingePoint.x, hingePoint.y, length, hingePoint.getDistanceFrom (maxPoint), 0.0f,
                             minAngle + paintedSweep, minAngle + sweep);
        wedge.closeSubPath();

        juce::ColourGradient needleGradient (needleColour, hingePoint, needleColour, maxPoint, true);
        juce::ColourGradient shadowGradient (shadowColour, hingePoint + shadowOffset, shadowColour, maxPoint + shadowOffset, true);
        needleGradient.clearColours();
        shadowGradient.clearColours();

        // Opacity falls with the distance a point on the needle travelled. At 60 Hz and intensity
        // 1, k is about 1.29; a tip 100 out that swept 0.5 radians moved 50, giving about 0.026.
        // The hinge, or a needle at rest, has a == 0 and stays opaque.
        const float k = motionBlurIntensity * 10.0f / std::sqrt (refreshRate);
        const float swept = std::abs (sweep - paintedSweep);
        for (int i = 0; i < 10; ++i)
        {
            const float t = (float) i / 9.0f;
            const float a = length * t * swept;
            const float f = a == 0.0f ? 1.0f : juce::jmin (1.0f, juce::jmax (0.0f, k / a));
            needleGradient.addColour (t, needleColour.withMultipliedAlpha (f));
            if (shadowOn)
                shadowGradient.addColour (t, shadowColour.withMultipliedAlpha (f));
        }

        if (shadowOn)
        {
            const float e = shadowThickness - indicatorThickness;
            juce::Path shadow;
            shadow.addRoundedRectangle (hingePoint.x - shadowThickness / 2.0f, hingePoint.y - e / 2.0f,
                                        shadowThickness, e + length, e);
            // The rectangle is built hanging straight down, which is angle pi, hence the
            // subtraction. The offset follows the rotation, so the shadow falls the same way at
            // every needle angle.
            shadow.applyTransform (juce::AffineTransform::rotation (minAngle + sweep - juce::MathConstants<float>::pi,
                                                                    hingePoint.x, hingePoint.y)
                                       .translated (shadowOffset));
            g.setGradientFill (shadowGradient);
            g.fillPath (shadow);
        }

        // A copy, so motionBlurAlpha dims the wedge but not the needle line drawn over it.
        auto wedgeGradient = needleGradient;
        wedgeGradient.multiplyOpacity (motionBlurAlpha);
        g.setGradientFill (wedgeGradient);
        g.fillPath (wedge);

        g.setGradientFill (needleGradient);
        g.drawLine (needle, indicatorThickness);
    }

    if (overlayImage.isValid())
    {
        g.setOpacity (1.0f);
        drawImageInto (g, overlayImage, overlayBounds, getLocalBounds());
    }

    // Recorded last, since computeAngles needed the old value. Another paint without a new value
    // therefore shows no wedge.
    paintedValue = clampToScale (value);
}

} // namespace Zo::Pim
