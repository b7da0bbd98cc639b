/*
 * Lights a row of image buttons from one level. Count and image setters go through rebuildLeds,
 * which recreates the buttons, places them with resized and lights them with setLevel; size,
 * position and axis setters only need resized. setLevel limits the level, then asks isLit about
 * each LED in turn.
 */
#include "toolkit/widgets/meters/LedMeterPeak.h"

#include <cmath>

namespace Zo::Pim
{

namespace
{
    // Halves to even, as the current rounding mode does.
    int nearestEven (double x) noexcept { return (int) std::nearbyint (x); }
} // namespace

LedMeterPeak::LedMeterPeak()
{
    // A hundred zeros let the first 100 positions be set in any order; beyond them setLedPosition
    // appends, so index 150 on a new meter lands at 100.
    ledPositions.insertMultiple (0, 0, 100);
}

void LedMeterPeak::setVertical (bool shouldBeVertical)
{
    vertical = shouldBeVertical;
    resized();
}

void LedMeterPeak::setNumGreenLeds (int n)
{
    numLeds[green] = juce::jmax (0, n);
    rebuildLeds();
}
void LedMeterPeak::setNumYellowLeds (int n)
{
    numLeds[yellow] = juce::jmax (0, n);
    rebuildLeds();
}
void LedMeterPeak::setNumOrangeLeds (int n)
{
    numLeds[orange] = juce::jmax (0, n);
    rebuildLeds();
}
void LedMeterPeak::setNumRedLeds (int n)
{
    numLeds[red] = juce::jmax (0, n);
    rebuildLeds();
}

void LedMeterPeak::setOffGreenImage (const juce::Image& image)
{
    offImages[green] = image;
    rebuildLeds();
}
void LedMeterPeak::setOnGreenImage (const juce::Image& image)
{
    onImages[green] = image;
    rebuildLeds();
}
void LedMeterPeak::setOffYellowImage (const juce::Image& image)
{
    offImages[yellow] = image;
    rebuildLeds();
}
void LedMeterPeak::setOnYellowImage (const juce::Image& image)
{
    onImages[yellow] = image;
    rebuildLeds();
}
void LedMeterPeak::setOffOrangeImage (const juce::Image& image)
{
    offImages[orange] = image;
    rebuildLeds();
}
void LedMeterPeak::setOnOrangeImage (const juce::Image& image)
{
    onImages[orange] = image;
    rebuildLeds();
}
void LedMeterPeak::setOffRedImage (const juce::Image& image)
{
    offImages[red] = image;
    rebuildLeds();
}
void LedMeterPeak::setOnRedImage (const juce::Image& image)
{
    onImages[red] = image;
    rebuildLeds();
}

void LedMeterPeak::setLedWidth (int width)
{
    ledWidth = width;
    resized();
}

void LedMeterPeak::setLedHeight (int height)
{
    ledHeight = height;
    resized();
}

void LedMeterPeak::setLedPosition (int index, int centre)
{
    if (index < 0)
        return;
    if (index < ledPositions.size())
        ledPositions.set (index, centre);
    else
        ledPositions.add (centre);
    resized();
}

void LedMeterPeak::setMode (int newMode)
{
    mode = newMode;
    setLevel (level);
}

void LedMeterPeak::setStereoScale (float scale)
{
    // No number keeps the full scale, not a value no LED matches.
    stereoScale = std::isnan (scale) ? 1.0f : juce::jlimit (0.0f, 1.0f, scale);
}

bool LedMeterPeak::isLit (int i, int n) const
{
    switch (mode)
    {
        // With 10 LEDs, level 0.5 gives 4 and lights LEDs 0 to 4; level 0 gives -1 and lights
        // none.
        case Meter:
            return i <= nearestEven (n * (double) level - 1.0);
        // Fills as the level falls: 1 lights none, 0 lights all, and 0.8 lights the first two of
        // 10 LEDs.
        case GRMeter:
            return i <= nearestEven (n * (1.0 - (double) level) - 1.0);
        case Stereo:
        {
            // A single LED lights. The scale pulls it towards the middle: with 11 LEDs, level 1
            // and scale 0.5 give 0.75, then 7.5, which rounds to LED 8.
            const double at = juce::jlimit (0.0, 1.0, ((double) level - 0.5) * stereoScale + 0.5);
            return i == nearestEven ((n - 1) * at);
        }
        case StereoSpan:
        {
            // Grows both ways from the middle: 11 LEDs at level 0.4 have centre 5 and extent 2, so
            // 3 to 7 light. Level 0 leaves the centre lit.
            const int centre = (n - 1) / 2;
            const int extent = nearestEven ((double) level * centre);
            return centre - extent <= i && i <= centre + extent;
        }
        default:
            return false;
    }
}

void LedMeterPeak::setLevel (float newLevel)
{
    level = std::isfinite (newLevel) ? juce::jlimit (0.0f, 1.0f, newLevel) : 0.0f;
    const int n = leds.size();
    for (int i = 0; i < n; ++i)
        leds[i]->setToggleState (isLit (i, n), juce::dontSendNotification);
}

void LedMeterPeak::rebuildLeds()
{
    // Deletes the buttons, so a pointer from getLed must not be kept across a count or image
    // change.
    leds.clear();
    int band = 0, endOfBand = numLeds[0];
    const int total = numLeds[green] + numLeds[yellow] + numLeds[orange] + numLeds[red];
    for (int i = 0; i < total; ++i)
    {
        // A loop, since bands may be empty: with counts 3, 0, 0, 2, LED 3 passes yellow and orange
        // and lands in red.
        while (i >= endOfBand)
            endOfBand += numLeds[++band];

        auto* led = leds.add (new juce::ImageButton());
        led->setInterceptsMouseClicks (false, false);
        led->setImages (false, true, true,
                        offImages[band], 1.0f, juce::Colours::transparentBlack,
                        juce::Image(), 1.0f, juce::Colours::transparentBlack,
                        onImages[band], 1.0f, juce::Colours::transparentBlack);
        addAndMakeVisible (led);
    }
    // New buttons have no bounds and are toggled off, so both calls must follow.
    resized();
    setLevel (level);
}

void LedMeterPeak::resized()
{
    for (int i = 0; i < leds.size(); ++i)
    {
        // LEDs beyond the stored positions have none: they sit at the start.
        const int along = ledPositions[i];
        const juce::Point<int> centre = vertical ? juce::Point<int> (getWidth() / 2, along)
                                                 : juce::Point<int> (along, getHeight() / 2);
        leds[i]->setBounds (centre.x - ledWidth / 2, centre.y - ledHeight / 2, ledWidth, ledHeight);
    }
}

} // namespace Zo::Pim
