/*
 * Turns levels into a bar, a marker, labels and ticks. The meter keeps the values, the scale and
 * the layout choices; paint finds the meter area and hands it to the look-and-feel, which asks
 * back through valueToPosition for pixel distances. Limiting to the scale happens there, so the
 * stored values stay raw. The secondary and marker setters do not repaint: set them before a level
 * that changes, or call repaintMeterArea afterwards.
 */
#include "toolkit/widgets/meters/MeterPeak.h"

#include <cmath>

namespace Zo::Pim
{

namespace
{
    // Halves upward; the small bias keeps values a rounding error below a half
    // on the same pixel as the half.
    int nearest (double x) noexcept { return (int) std::floor (x + 0.5 + 1.5e-8); }

    juce::Rectangle<int> withoutTop (juce::Rectangle<int> r, int pixels)
    {
        return { r.getX(), r.getY() + pixels, r.getWidth(), juce::jmax (0, r.getHeight() - pixels) };
    }
} // namespace

MeterPeak::MeterPeak (int newOrientation, int newTextStyle)
    : orientation (newOrientation), textStyle (newTextStyle)
{
}

void MeterPeak::setLevel (float newLevel)
{
    // A NaN never equals itself, so it always repaints.
    if (newLevel == value)
        return;
    value = newLevel;
    repaintMeterArea();
}

void MeterPeak::setRange (MeterScale newScale)
{
    // The scale goes in first so that the minimum is read from the new one. setLevel may return
    // early on an equal level, hence the full repaint at the end, which also redraws the labels.
    scale = std::move (newScale);
    const auto minimum = (float) scale.getMinimum();
    setLevel (minimum);
    markerValue = minimum;
    secondaryValue = minimum;
    repaint();
}

void MeterPeak::setLabels (const juce::Array<juce::String>& texts, const juce::Array<float>& values)
{
    labelTexts = texts;
    labelValues = values;
    repaint();
}

void MeterPeak::setTicks (const juce::Array<float>& newTicks)
{
    ticks = newTicks;
    repaint();
}

void MeterPeak::setOrientation (int newOrientation)
{
    orientation = newOrientation;
    repaint();
}

void MeterPeak::setTextStyle (int newTextStyle)
{
    textStyle = newTextStyle;
    repaint();
}

juce::Rectangle<int> MeterPeak::getMeterArea()
{
    auto* lf = getMeterLookAndFeel();
    if (lf == nullptr)
        return {};

    const double p = lf->getMeterPeakTextProportion();
    auto area = getLocalBounds();
    const int w = area.getWidth(), h = area.getHeight();
    const bool vertical = orientation == PeakTop || orientation == PeakBottom;

    // A strip for text is cut off only where the style suits the orientation: a vertical meter 60
    // wide with TextLeft and a share of 0.5 loses 30 pixels on the left, while with TextTop it
    // keeps its whole width.
    if (vertical && textStyle == TextLeft)
        area.removeFromLeft (juce::jlimit (0, w, nearest (w * p)));
    else if (vertical && textStyle == TextRight)
        area.removeFromRight (juce::jlimit (0, w, nearest (w * p)));
    else if (! vertical && textStyle == TextTop)
        area.removeFromTop (juce::jlimit (0, h, nearest (h * p)));
    else if (! vertical && textStyle == TextBottom)
        area.removeFromBottom (juce::jlimit (0, h, nearest (h * p)));
    return area;
}

float MeterPeak::valueToPosition (float v, juce::Rectangle<int> area) const
{
    // finiteOr comes first because a NaN fails every ordered comparison and could slip through a
    // clamp. Positive infinity goes to the minimum too.
    const double clamped = scale.clampToRange (finiteOr ((double) v, scale.getMinimum()));
    const double p = scale.valueToProportion (clamped);
    const auto w = (double) area.getWidth(), h = (double) area.getHeight();
    switch (orientation)
    {
        // At a proportion of 0.25 and a height of 200, PeakTop gives 50 and PeakBottom 150.
        case PeakTop:
            return (float) (h * p);
        case PeakBottom:
            return (float) (h - h * p);
        case PeakLeft:
            return (float) (w * p);
        case PeakRight:
            return (float) (w - w * p);
        default:
            return 0.0f;
    }
}

void MeterPeak::repaintMeterArea()
{
    // Without a meter look-and-feel the area is empty, and repainting it would not redraw the red
    // fill.
    if (getMeterLookAndFeel() != nullptr)
        repaint (getMeterArea());
    else
        repaint();
}

void MeterPeak::paint (juce::Graphics& g)
{
    const auto background = findColour (backgroundColourId);
    if (! background.isTransparent())
        g.fillAll (background);

    auto* lf = getMeterLookAndFeel();
    if (lf == nullptr)
    {
        g.fillAll (juce::Colour (0xFFFF0000));
        return;
    }

    const auto area = getMeterArea();
    // A repaint of just the bar keeps the clip inside the area, so the text is not drawn again.
    if (! area.contains (g.getClipBounds()))
        lf->drawMeterPeakScale (g, *this, area);
    lf->drawMeterPeak (g, *this, area);
}

void MeterPeak::resized()
{
    repaint();
}

DefaultMeterPeakLookAndFeel::DefaultMeterPeakLookAndFeel()
{
    setColour (MeterPeak::textColourId, juce::Colour (0xFF808080));
    setColour (MeterPeak::outlineColourId, juce::Colour (0xFF000000));
    setColour (MeterPeak::meterBackgroundColourId, juce::Colour (0xFF191414));
    setColour (MeterPeak::backgroundColourId, juce::Colour (0x00000000));
}

void DefaultMeterPeakLookAndFeel::drawMeterPeakScale (juce::Graphics& g, MeterPeak& meter, juce::Rectangle<int> meterArea)
{
    const int style = meter.getTextStyle();
    if (style == MeterPeak::NoText)
        return;

    // Looked up in this look-and-feel, so a colour set on the meter itself does not count here,
    // unlike the background in paint.
    g.setColour (findColour (MeterPeak::textColourId));
    g.setFont (font);

    if (meter.getOrientation() != MeterPeak::PeakTop)
    {
        g.fillAll (juce::Colour (0xFFFF0000));
        return;
    }

    // The scale ends 10 pixels below the top. drawMeterPeak cuts the same strip, which keeps
    // labels level with the bar: in an area 110 high the maximum sits 100 above the bottom.
    const auto bars = withoutTop (meterArea, 10);
    const int bottom = meterArea.getBottom();
    const int fh = (int) font.getHeight();
    // Half the width matches getMeterPeakTextProportion; change both together.
    const int tw = (int) (0.5 * meter.getWidth());
    const auto& texts = meter.getLabelTexts();
    const auto& values = meter.getLabelValues();

    for (int i = 0; i < texts.size(); ++i)
    {
        // A text without a value of its own is placed at 0.
        const float labelValue = i < values.size() ? values[i] : 0.0f;
        const int y = bottom - nearest (meter.valueToPosition (labelValue, bars)) - fh / 2;
        if (style == MeterPeak::TextLeft)
            g.drawText (texts[i], 0, y, juce::jmax (0, tw - 3), fh, juce::Justification::centredRight, true);
        else if (style == MeterPeak::TextRight)
            g.drawText (texts[i], meterArea.getWidth() + 3, y, tw, fh, juce::Justification::centredLeft, true);
    }
}

void DefaultMeterPeakLookAndFeel::drawMeterPeak (juce::Graphics& g, MeterPeak& meter, juce::Rectangle<int> meterArea)
{
    if (meter.getOrientation() != MeterPeak::PeakTop)
        return;

    const auto bars = withoutTop (meterArea, 10);
    const int bottom = meterArea.getBottom();
    const int y1 = nearest (meter.valueToPosition (meter.getLevel(), bars));
    const int y2 = nearest (meter.valueToPosition (meter.getSecondaryValue(), bars));
    const int y3 = nearest (meter.valueToPosition (meter.getMarkerValue(), bars));
    const int x = meterArea.getX(), w = meterArea.getWidth();

    g.setColour (findColour (MeterPeak::meterBackgroundColourId));
    g.fillRect (meterArea);

    // The edges are sorted, so a secondary value above the level still gives a valid rectangle.
    auto band = [&] (int top, int bandBottom, juce::Colour colour) {
        const auto r = juce::Rectangle<int>::leftTopRightBottom (x, juce::jmin (top, bandBottom), x + w, juce::jmax (top, bandBottom))
                           .getIntersection (meterArea);
        g.setColour (colour);
        g.fillRect (r);
    };
    // With bottom 110, y2 50 and y1 80, light blue fills 60 to 110 and deep blue 30 to 60. With y1
    // and y2 swapped, deep blue has to cover the upper part of the light blue, so this order
    // matters.
    band (bottom - y2, bottom, juce::Colour (0xFF29A2D9));
    band (bottom - y1, bottom - y2, juce::Colour (0xFF006AE3));
    band (bottom - y3 - 1, bottom - y3 + 2, juce::Colour (0xFF00FFFF));

    g.setColour (findColour (MeterPeak::outlineColourId));
    g.drawRect (meterArea, 1);

    const int style = meter.getTextStyle();
    if (style != MeterPeak::TextLeft && style != MeterPeak::TextRight)
        return;
    g.setColour (findColour (MeterPeak::outlineColourId).brighter (0.4f).withAlpha (0.8f));
    for (auto t : meter.getTicks())
    {
        const auto y = (float) (bottom - (int) meter.valueToPosition (t, bars));
        const float tickLength = 0.2f * (float) w;
        // Ticks sit on the side of the bar next to the text.
        const float from = style == MeterPeak::TextRight ? (float) (x + w) - tickLength : (float) x;
        g.drawLine (from, y, from + tickLength, y);
    }
}

} // namespace Zo::Pim
