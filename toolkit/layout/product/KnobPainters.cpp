/*
 * Draws two styles of rotary knob from the properties of a layout node. Each apply switches the
 * slider to vertical-drag rotary mode and installs a paint function that turns the current value
 * into an angle between the slider's own rotary limits. Both styles paint a background track, a
 * knob body and a value arc, and leave out the arc when the slider is disabled. Properties used
 * for painting are read from the node each time, through the modifier's this pointer, so the
 * modifier must outlive the slider's painting.
 */
#include "toolkit/layout/DynamicSlider.h"
#include "toolkit/layout/product/PainterSupport.h"
#include "toolkit/layout/product/ProductSkin.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"

namespace Zo::Tools::Facewright
{
using namespace Paint;
using Zo::Pim::LambdaSlider;

namespace
{
    float alphaFor (const juce::Component& c) { return c.isEnabled() ? 1.0f : 0.5f; }
    // Integer division rounds down, so a side of 45 gives 22. A side of 0 or 1 gives 0, which the
    // first painter uses as its signal to draw nothing.
    int halfSide (const juce::Component& c) { return juce::jmin (c.getHeight() / 2, c.getWidth() / 2); }
} // namespace

//==============================================================================
LambdaSliderPainterModifier::LambdaSliderPainterModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("OffTrackColor", colourText (juce::Colour (26, 24, 24)));
    setDefault ("FillColor", colourText (juce::Colour (247, 148, 30)));
    setDefault ("TicksColor", colourText (juce::Colour (128, 128, 128)));
    setDefault ("Bipolar", false);
}

void LambdaSliderPainterModifier::apply (juce::Component* component)
{
    auto* slider = dynamic_cast<LambdaSlider*> (component);
    if (slider == nullptr)
        return;
    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider->setPaintFunction ([this] (LambdaSlider* s, juce::Graphics& g) {
        const auto R = (float) halfSide (*s);
        if (R <= 0.0f)
            return;
        // The radii derive from the smaller side. At 100 by 100, R is 50, the ring 40, the ticks
        // start at 42 and tickScale is 8, which makes long ticks 6.4 and short ones 4.8. At an R
        // of 10 or less no room is left and the ticks vanish.
        const auto ring = 0.8f * R, tickDistance = ring + 2.0f, tickScale = R - tickDistance;
        const juce::Point<float> centre ((float) s->getWidth() / 2.0f, (float) s->getHeight() / 2.0f);
        const auto alpha = alphaFor (*s);
        const auto rotary = s->getRotaryParameters();
        const auto start = rotary.startAngleRadians, end = rotary.endAngleRadians;
        const auto p = (float) s->valueToProportionOfLength (s->getValue());

        const auto ringSquare = juce::Rectangle<float> (2.0f * ring, 2.0f * ring).withCentre (centre);
        // withAlpha replaces the alpha stored in the property, so a translucent OffTrackColor is
        // drawn opaque on an enabled knob and at half strength on a disabled one.
        g.setColour (colour (node, "OffTrackColor").withAlpha (alpha));
        g.fillPath (pieSegment (ringSquare, 0.0f, juce::MathConstants<float>::twoPi, 0.8f));
        if (s->isEnabled())
        {
            g.setColour (colour (node, "FillColor"));
            // The arc grows from the start angle in proportion to the value. With limits of 1.2 pi
            // and 2.8 pi, a value half way along gives 2 pi, which is straight up, as JUCE
            // measures these angles clockwise from the top.
            g.fillPath (pieSegment (ringSquare, start, start + (end - start) * p, 0.8f));
        }

        // Taken from the width alone: 100 pixels gives 39, just inside the ring radius of 40 when
        // the height is at least as large. At a width of 22 or less there is no body.
        const auto bodyRadius = (float) s->getWidth() / 2.0f - 11.0f;
        if (bodyRadius > 0.0f)
        {
            const juce::Rectangle<float> body (centre.x - bodyRadius, centre.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
            g.setColour (juce::Colour (48, 48, 48).withAlpha (alpha));
            g.fillEllipse (body);
            // The rim fades from light at the top to dark two thirds of the way down, so a body 78
            // high reaches full dark at 52. It is used twice, for the outer edge and for a second
            // circle two pixels further in.
            const juce::ColourGradient rim (juce::Colour (211, 211, 211).withAlpha (0.1f), body.getX(), body.getY(),
                                            juce::Colours::black.withAlpha (0.8f), body.getX(), body.getY() + body.getHeight() - body.getHeight() / 3.0f, false);
            g.setGradientFill (rim);
            g.drawEllipse (body, 1.0f);
            // Laid over the finished body to darken it towards the bottom. The inner rim comes
            // after it so that it is not darkened too.
            g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, body.getX(), body.getY(),
                                                     juce::Colours::black.withAlpha (0.4f), body.getX(), body.getBottom(), false));
            g.fillEllipse (body);
            g.setGradientFill (rim);
            g.drawEllipse (body.getX() + 2.0f, body.getY() + 2.0f, juce::jmax (0.0f, body.getWidth() - 4.0f),
                           juce::jmax (0.0f, body.getWidth() - 4.0f), 1.0f);
        }

        // Ticks run outward from the ring along their rotary angles; a knob
        // too small for them gives negative lengths, which draw nothing.
        g.setColour (colour (node, "TicksColor").withAlpha (alpha));
        const bool bipolar = flag (node, "Bipolar");
        // A tick is built pointing down from the origin, which is an angle of pi, so pi is taken
        // off to land the first one on the start angle.
        auto transform = juce::AffineTransform::rotation (start - juce::MathConstants<float>::pi).translated (centre);
        for (int i = 0; i <= 18; ++i)
        {
            // Nineteen ticks enclose 18 equal gaps, so the first and last sit exactly on the
            // rotary limits. Tick 9 is the middle and is made long only for a bipolar knob.
            const bool major = i == 0 || i == 18 || (i == 9 && bipolar);
            const auto width = major ? 2.0f : 1.0f, length = (major ? 0.8f : 0.6f) * tickScale;
            if (length > 0.0f)
            {
                juce::Path tick;
                tick.addRoundedRectangle (-width / 2.0f, tickDistance, width, length, 1.0f);
                g.fillPath (tick, transform);
            }
            // The step must come before the existing transform so that it turns about the knob's
            // centre; appended after it, it would turn about the component's corner. Limits of 1.2
            // pi and 2.8 pi give 16 degrees per step.
            transform = juce::AffineTransform::rotation ((end - start) / 18.0f).followedBy (transform);
        }
    });
}

//==============================================================================
LambdaSliderPainterModifierQel3::LambdaSliderPainterModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("KnobColor", colourText (juce::Colour (52, 52, 52)));
    setDefault ("OffTrackColor", colourText (juce::Colour (26, 24, 24)));
    setDefault ("FillColor", colourText (juce::Colour (242, 101, 34)));
    setDefault ("TicksColor", colourText (juce::Colour (242, 101, 34)));
    setDefault ("LimitValue1", 0);
    setDefault ("LimitValue2", 0);
    setDefault ("TrimQel3", false);
    setDefault ("Bipolar", false);
    setDefault ("InvertDirection", false);
}

void LambdaSliderPainterModifierQel3::apply (juce::Component* component)
{
    auto* slider = dynamic_cast<LambdaSlider*> (component);
    if (slider == nullptr)
        return;
    slider->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Only sliders that also carry a label take this colour. It is read once here, so a later
    // change to KnobColor needs another apply to reach the label.
    if (auto* labelled = dynamic_cast<Zo::Pim::DynamicSliderLabel*> (slider))
        labelled->getLabelHandler().setLabelBackgroundColour (colour (node, "KnobColor"));
    // Rounds to one decimal, so 3.14159 reads as 3.1 dB.
    slider->setValueToText ([] (float value) { return juce::String (value, 1) + " dB"; });
    slider->setPaintFunction ([this] (LambdaSlider* s, juce::Graphics& g) {
        // S is the side of the square that holds the track. At 60 by 60 it is 30 * 0.79 + 14.2 =
        // 37.9, which matches the body's diameter of 38.
        const auto S = (float) halfSide (*s) * 0.79f + 14.2f;
        const juce::Point<float> centre ((float) s->getWidth() / 2.0f, (float) s->getHeight() / 2.0f);
        const auto alpha = alphaFor (*s);
        const auto rotary = s->getRotaryParameters();
        const auto start = rotary.startAngleRadians, end = rotary.endAngleRadians;

        // Keeps the value label current while the pointer rests on the knob.
        if (s->isMouseOver (true))
            s->valueChanged();

        const auto bodyRadius = (float) s->getWidth() / 2.0f - 11.0f;
        const juce::Point<float> corner (centre.x - bodyRadius, centre.y - bodyRadius);
        if (bodyRadius > 0.0f)
        {
            g.setColour (juce::Colour (52, 52, 52));
            g.fillEllipse (corner.x, corner.y, 2.0f * bodyRadius, 2.0f * bodyRadius);
        }

        const juce::Rectangle<float> track (corner.x, corner.y, S, S);
        g.setColour (colour (node, "OffTrackColor").withAlpha (alpha));
        // These angles are fixed and do not follow the slider's rotary limits. With limits of 1.2
        // pi and 2.8 pi, angleOf yields about 4.022 to 8.538, which lies just within them.
        g.fillPath (pieSegment (track, 4.021239f, 8.545133f, 1.12f));

        // Maps a proportion to an angle slightly inside the rotary limits: 0 gives start + 0.252
        // and 1 gives end - 0.258. Pointer, arcs and limit marks share it, so they stay aligned.
        const auto angleOf = [start, end] (float q) { return (end - 0.51f - start) * q + start + 0.252f; };
        const auto proportionOf = [s] (double value) { return (float) s->valueToProportionOfLength (value); };
        const auto theta = angleOf (proportionOf (s->getValue()));

        if (bodyRadius > 0.0f)
        {
            juce::Path pointer;
            // Built pointing up, so theta can be applied without an offset. Only the two corners
            // nearest the centre are rounded. For a body radius of 19 it runs from 18 down to
            // about 2.2 above the centre.
            pointer.addRoundedRectangle (-1.0f, 1.0f - bodyRadius, 2.0f, 0.83f * bodyRadius, 2.0f, 2.0f, false, false, true, true);
            g.setColour (colour (node, "FillColor"));
            g.fillPath (pointer, juce::AffineTransform::rotation (theta).translated (centre));
        }

        if (! s->isEnabled())
            return;
        const auto fill = colour (node, "FillColor").withAlpha (alpha);
        // The flags are tested in order, so Bipolar beats InvertDirection, which beats TrimQel3.
        // The branches differ mainly in where the arc begins; it ends at the pointer angle.
        if (flag (node, "Bipolar"))
        {
            g.setColour (fill);
            // With a start of 1.2 pi this offset gives about 6.28, the angle of a value half way
            // along, so the arc grows to either side of the middle. Another rotary range would
            // need another offset.
            g.fillPath (pieSegment (track, start + 2.51f, theta, 1.12f));
        }
        else if (flag (node, "InvertDirection"))
        {
            g.setColour (fill);
            // Begins at the top of the range, about 8.54 for a start of 1.2 pi and an end of 2.8
            // pi, so the arc shrinks as the value rises.
            g.fillPath (pieSegment (track, start + 4.77f, theta, 1.12f));
        }
        else if (flag (node, "TrimQel3"))
        {
            g.setColour (colour (node, "TicksColor"));
            g.fillPath (pieSegment (track, start + 0.252f, theta, 1.12f));
            g.setColour (juce::Colours::red);
            // The limits are slider values, not proportions, and go through the same mapping as
            // the pointer. Red is drawn last so that it covers the value arc where they overlap.
            g.fillPath (pieSegment (track, angleOf (proportionOf (number (node, "LimitValue1"))),
                                    angleOf (proportionOf (number (node, "LimitValue2"))), 1.12f));
        }
        else
        {
            g.setColour (fill);
            g.fillPath (pieSegment (track, start + 0.252f, theta, 1.12f));
        }
    });
}

} // namespace Zo::Tools::Facewright
