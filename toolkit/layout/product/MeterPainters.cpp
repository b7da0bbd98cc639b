/*
 * Draws three kinds of level meter: a row of LEDs, an image bar or moving tick, and a span between
 * two values. Each paint function turns values into proportions through the mapping held by the
 * meter, then into LED counts or pixels. The first two kinds also install a value-changed function
 * that limits repainting, and it must use the same conversion as the paint function or the display
 * would go stale. Node properties are read at call time through the modifier's this pointer, so
 * the modifier must outlive the meter's callbacks.
 */
#include "toolkit/layout/product/PainterSupport.h"
#include "toolkit/layout/product/ProductSkin.h"
#include "toolkit/widgets/meters/LambdaMeter.h"

namespace Zo::Tools::Facewright
{
using namespace Paint;
using Zo::Pim::LambdaMeter;

namespace
{
    /** Without a mapping the meter shows nothing: every proportion is 0. */
    float proportionOf (const LambdaMeter& meter, float value)
    {
        const auto mapping = meter.getValueToProportionFunction();
        return mapping ? mapping (value) : 0.0f;
    }

    juce::Path roundedLocalArea (const LambdaMeter& m)
    {
        juce::Path path;
        path.addRoundedRectangle (m.getLocalBounds().toFloat(), 2.0f);
        return path;
    }

    // Pixel sizes that do not scale with the meter. Ten LEDs need 9 * 16.9 + 8.8 = 160.9 pixels of
    // width.
    constexpr float ledPitch = 16.9f, ledSize = 8.8f;

    int litLeds (const LambdaMeter& meter, const juce::ValueTree& node, float value)
    {
        // Rounds to the nearest LED: 12 LEDs at a proportion of 0.4 give 4.8, so 5 light up. The
        // result stays between 0 and LedNumber only while the mapping stays between 0 and 1.
        return juce::roundToInt ((float) (int) node["LedNumber"] * proportionOf (meter, value));
    }

    // Where the white tick of a level stands, in meter pixels.
    float tickPosition (const LambdaMeter& meter, float value)
    {
        return (float) meter.getWidth() * proportionOf (meter, value);
    }
} // namespace

//==============================================================================
LambdaMeterModifire::LambdaMeterModifire (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("LedNumber", 0);
    setDefault ("LevelTest", false);
}

void LambdaMeterModifire::apply (juce::Component* component)
{
    auto* meter = dynamic_cast<LambdaMeter*> (component);
    if (meter == nullptr)
        return;
    // A level shows only as the number of LEDs lit: a meter fed on every
    // tick repaints when that number changes.
    meter->setValueChangedFunction ([this] (LambdaMeter* m, float oldValue, float newValue) {
        // With 12 LEDs, a move from 0.40 to 0.42 goes from 4.8 to 5.04, which is 5 both times, so
        // no repaint is asked for.
        if (litLeds (*m, node, oldValue) != litLeds (*m, node, newValue))
            m->repaint();
    });
    meter->setPaintFunction ([this] (LambdaMeter* m, juce::Graphics& g) {
        const int count = (int) node["LedNumber"];
        const int lit = litLeds (*m, node, m->getValue());
        g.setColour (juce::Colour (43, 43, 43));
        // The whole row is painted unlit first, and the lit LEDs then cover their places at the
        // same pitch and size.
        for (int i = 0; i < count; ++i)
            g.fillEllipse ((float) i * ledPitch, 0.0f, ledSize, ledSize);
        // Besides the case with nothing lit, this keeps out a zero width, which would put both
        // ends of the gradient on the same point.
        if (lit <= 0 || m->getWidth() <= 0)
            return;

        // The colour of an LED follows its distance from the top-left
        // corner, in units of the meter width.
        const juce::Colour green (84, 145, 82), yellow (230, 220, 68), red (200, 4, 6), lightGreen (135, 202, 6);
        // The gradient spans the full meter width rather than the lit part, so an LED keeps its
        // colour whatever the level is.
        juce::ColourGradient gradient (green, 0.0f, 0.0f, red, (float) m->getWidth(), 0.0f, true);
        // Removes the two colours given to the constructor, so that the stops added below are the
        // only ones.
        gradient.clearColours();
        if (flag (node, "LevelTest"))
        {
            // Two stops 0.01 apart make a near-hard edge. In this mode green turns to light green
            // just past the middle, with no yellow zone.
            gradient.addColour (0.0, green);
            gradient.addColour (0.5, green);
            gradient.addColour (0.51, lightGreen);
            gradient.addColour (1.0, lightGreen);
            gradient.addColour (1.0, red);
        }
        else
        {
            // On a meter 200 wide, green holds to 102 pixels, yellow runs from 104 to 178 and red
            // starts at 180. The twelfth LED, at 11 * 16.9 = 185.9, is therefore the first red
            // one.
            gradient.addColour (0.0, green);
            gradient.addColour (0.51, green);
            gradient.addColour (0.52, yellow);
            gradient.addColour (0.89, yellow);
            gradient.addColour (0.9, red);
            gradient.addColour (1.0, red);
            gradient.addColour (1.0, red);
        }
        g.setGradientFill (gradient);
        // JUCE limits a corner radius to half the side, so the oversized value makes each square a
        // circle that covers the unlit LED beneath it.
        for (int i = 0; i < lit; ++i)
            g.fillRoundedRectangle ((float) i * ledPitch, 0.0f, ledSize, ledSize, 110.0f);
    });
}

//==============================================================================
LambdaImageMeterModifire::LambdaImageMeterModifire (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("ImagesFolder", "ImagesFolder");
    setDefault ("ImageNames", "ImageNames");
    setDefault ("ImageNames2", "ImageNames2");
    setDefault ("Tick", false);
    setDefault ("UseImageBackground", false);
    setDefault ("BackgroundColours", colourText (juce::Colours::black));
}

// Sets up one of two displays, chosen by Tick each time a callback runs: a thin line at the level,
// or an image uncovered from the left.
void LambdaImageMeterModifire::apply (juce::Component* component)
{
    auto* meter = dynamic_cast<LambdaMeter*> (component);
    if (meter == nullptr)
        return;
    // A tick moves as a two-pixel line: only the strip between where it
    // stood and where it stands now, with its width and smoothing, changes.
    meter->setValueChangedFunction ([this] (LambdaMeter* m, float oldValue, float newValue) {
        if (oldValue == newValue)
            return;
        if (! flagOrTrue (node, "Tick"))
        {
            // The image bar has no partial update, so any change of value redraws the whole meter.
            m->repaint();
            return;
        }
        const auto from = tickPosition (*m, oldValue), to = tickPosition (*m, newValue);
        // Different values can map to the same position, for example when no mapping is set, and
        // then there is nothing to redraw.
        if (from == to)
            return;
        // Rounding outwards and adding 3 covers the line's half-width of one pixel plus its soft
        // edge. A move from 40.2 to 43.7 repaints from 37 to 47.
        const auto left = (int) std::floor (std::min (from, to)) - 3, right = (int) std::ceil (std::max (from, to)) + 3;
        m->repaint (left, 0, right - left, m->getHeight());
    });
    // The image is loaded once here and kept by the paint function, so a change to the image
    // properties shows only after another apply.
    meter->setPaintFunction ([this, image = captureImage (node, resourceManager)] (LambdaMeter* m, juce::Graphics& g) {
        const auto w = (float) m->getWidth(), h = (float) m->getHeight();
        if (! isDrawable ({ w, h }))
            return;
        const auto level = w * proportionOf (*m, m->getValue());
        // Caps the bar at the meter width: at 200 wide, a proportion of 0.25 leaves 150 and shows
        // 50, while 1.2 leaves 0 and shows all 200.
        const auto remainder = juce::jmax (0.0f, w - level);
        const auto background = roundedLocalArea (*m);
        g.setColour (colour (node, "BackgroundColours"));
        g.fillPath (background);

        // Uses the uncapped level, matching tickPosition, so the line falls inside the strip that
        // the value-changed function repaints.
        if (flagOrTrue (node, "Tick"))
        {
            g.setColour (juce::Colours::white);
            g.drawLine (level, 0.0f, level, h, 2.0f);
            return;
        }
        // With no usable image the meter still shows its background.
        if (! image.isValid())
            return;
        // Restores the clip region when the function ends, so the two reductions below do not
        // affect later drawing.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (background);
        g.reduceClipRegion (juce::Rectangle<int> (0, 0, (int) (w - remainder), m->getHeight()));
        // The image is stretched over the whole meter and the clip hides the part beyond the
        // level, so its contents stay in place as the level moves.
        g.drawImage (image, m->getLocalBounds().toFloat());
    });
}

//==============================================================================
LambdaDynamicRangeMeterModifire::LambdaDynamicRangeMeterModifire (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("ColorMeter", colourText (juce::Colours::blue));
}

void LambdaDynamicRangeMeterModifire::apply (juce::Component* component)
{
    auto* meter = dynamic_cast<LambdaMeter*> (component);
    if (meter == nullptr)
        return;
    meter->setPaintFunction ([this] (LambdaMeter* m, juce::Graphics& g) {
        const auto w = (float) m->getWidth(), h = (float) m->getHeight();
        if (! isDrawable ({ w, h }))
            return;
        g.setColour (juce::Colour (41, 41, 41));
        g.fillPath (roundedLocalArea (*m));

        const auto first = w * proportionOf (*m, m->getValue());
        const auto second = w * proportionOf (*m, m->getSecondValue());
        // The span is visible only when the second value lies above the first. At 200 wide,
        // proportions 0.3 and 0.7 give a left edge of 60 and a width of 80; swapped, the width is
        // 0 and only the background remains.
        const auto left = juce::jmin (second, first);
        const juce::Rectangle<float> span (left, 0.0f, second - left, h);
        if (span.isEmpty())
            return;
        g.setColour (colour (node, "ColorMeter"));
        g.fillRect (span);
    });
}

} // namespace Zo::Tools::Facewright
