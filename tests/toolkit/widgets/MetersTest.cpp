/*
 * Pins how a value becomes something visible in the meters, by comparing rendered pixels or by
 * asking for positions, lit LEDs and the needle's tip. A value goes through a scale to a
 * proportion from 0 to 1, and from there to a bar height, a set of LEDs or an angle. The fixtures
 * use round geometry, so changing their bounds or ranges changes the numbers in the tests built on
 * them. The needle tests also depend on the order of paints, because the blur shows the movement
 * since the previous one.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "toolkit/widgets/meters/AnalogMeter.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/meters/LedMeterPeak.h"
#include "toolkit/widgets/meters/MeterPeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace Zo::Pim;
using Zo::Testing::render;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Meters = ::testing::Test;

// A NaN fails every ordinary comparison, so clamping with less-than and greater-than does not
// reliably catch it; it is tested apart from large values.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The scale the layout runtime gives its meters: linear through two points.
MeterScale linearScale (double minimum, double maximum)
{
    MeterScale s (minimum, maximum);
    // With -60 and 0 as the ends, -30 maps to 0.5.
    s.addPoint (minimum, 0.0);
    s.addPoint (maximum, 1.0);
    return s;
}

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// A 20 x 110 bar: the bars' 100 pixels run from y 110 up to y 10, one per 0.6 dB.
struct PeakFixture
{
    PeakFixture()
    {
        // A peak meter without this look and feel has an empty meter area and paints itself red,
        // as a test below shows.
        meter.setLookAndFeel (&lookAndFeel);
        meter.setBounds (0, 0, 20, 110);
        meter.setRange (linearScale (-60.0, 0.0));
    }
    ~PeakFixture() { meter.setLookAndFeel (nullptr); }

    // Declared before the meter, so it is destroyed after it; the destructor has detached it by
    // then.
    DefaultMeterPeakLookAndFeel lookAndFeel;
    MeterPeak meter { MeterPeak::PeakTop, MeterPeak::NoText };
};
} // namespace

TEST_F (Meters, LambdaMeterMapsThroughItsScaleAndClampsAtTheEnds)
{
    LambdaMeter meter ("level");
    // Until a mapping is set the function is empty, and calling an empty std::function throws, so
    // users have to test it first.
    EXPECT_FALSE (meter.getValueToProportionFunction());

    meter.setValueMapping (linearScale (-50.0, 5.0));
    const auto toProportion = meter.getValueToProportionFunction();
    const auto toValue = meter.getProportionToValueFunction();
    ASSERT_TRUE (toProportion && toValue);

    struct Case
    {
        float value, proportion;
    };
    // -22.5 lies 27.5 above the minimum in a range of 55, which gives 0.5. -80 and 12 are outside
    // and land on the ends.
    for (auto c : { Case { -80.0f, 0.0f }, Case { -50.0f, 0.0f }, Case { -22.5f, 0.5f }, Case { 5.0f, 1.0f }, Case { 12.0f, 1.0f } })
        EXPECT_NEAR (toProportion (c.value), c.proportion, 1e-6) << c.value;
    // The way back clamps as well: proportions below 0 or above 1 give the end values.
    EXPECT_NEAR (toValue (-0.5f), -50.0f, 1e-5);
    EXPECT_NEAR (toValue (1.5f), 5.0f, 1e-5);
    EXPECT_NEAR (toValue (0.5f), -22.5f, 1e-5);

    // A range with steps snaps before it maps.
    meter.setValueMapping (juce::NormalisableRange<float> (0.0f, 10.0f, 1.0f));
    // 2.4 snaps to 2 and gives 2 / 10 = 0.2; without the snap it would be 0.24.
    EXPECT_FLOAT_EQ (meter.getValueToProportionFunction() (2.4f), 0.2f);
    EXPECT_FLOAT_EQ (meter.getProportionToValueFunction() (2.0f), 10.0f);
}

TEST_F (Meters, LambdaMeterTellsEveryValueAndLetsTheHookRepaint)
{
    LambdaMeter meter ("level");
    std::vector<std::pair<float, float>> heard;
    meter.setValueChangedFunction ([&] (LambdaMeter*, float oldValue, float newValue) { heard.emplace_back (oldValue, newValue); });

    meter.setValue (-6.0f);
    // Setting the same value again is still reported, as the pair (-6, -6).
    meter.setValue (-6.0f);
    meter.setSecondValue (-3.0f);
    meter.setValue (200.0f); // stored as given: the mapping decides what it shows
    ASSERT_EQ (heard.size(), 4u);
    EXPECT_EQ (heard[0], std::make_pair (0.0f, -6.0f));
    EXPECT_EQ (heard[1], std::make_pair (-6.0f, -6.0f));
    // The old value is 0, not -6: the second value keeps its own history but is reported through
    // the same hook.
    EXPECT_EQ (heard[2], std::make_pair (0.0f, -3.0f));
    EXPECT_EQ (meter.getValue(), 200.0f);
    EXPECT_EQ (meter.getSecondValue(), -3.0f);
}

TEST_F (Meters, MeterPeakDrawsItsBandsInTheirColours)
{
    PeakFixture f;
    f.meter.setLevel (-30.0f);          // 50 px up: y 60
    f.meter.setSecondaryValue (-45.0f); // 25 px up: y 85
    f.meter.setMarkerValue (-15.0f);    // 75 px up: 3 px from y 34
    const auto image = render (f.meter);

    // The level reaches down here too, but from y 85 to the bottom the secondary colour is the one
    // that shows. The level's own colour is visible between y 60 and 85.
    EXPECT_EQ (pixel (image, 10, 100).getARGB(), 0xFF29A2D9u); // secondary, from the bottom
    EXPECT_EQ (pixel (image, 10, 70).getARGB(), 0xFF006AE3u);  // level above it
    EXPECT_EQ (pixel (image, 10, 35).getARGB(), 0xFF00FFFFu);  // marker line
    EXPECT_EQ (pixel (image, 10, 20).getARGB(), 0xFF191414u);  // empty field
    EXPECT_EQ (pixel (image, 0, 50).getARGB(), 0xFF000000u);   // outline
    // This row and the one checked next lie on either side of y 60, which fixes the top of the
    // level band to within a pixel or so.
    EXPECT_EQ (pixel (image, 10, 59).getARGB(), 0xFF191414u);
    EXPECT_EQ (pixel (image, 10, 61).getARGB(), 0xFF006AE3u);
}

TEST_F (Meters, MeterPeakShowsTheMinimumForValuesThatAreNoNumber)
{
    // Positive infinity is included on purpose: it shows as the minimum, not as full scale.
    for (float bad : { notANumber, inf, -inf })
    {
        PeakFixture f;
        f.meter.setMarkerValue (bad);
        f.meter.setLevel (bad);
        const auto image = render (f.meter);
        EXPECT_EQ (pixel (image, 10, 70).getARGB(), 0xFF191414u) << bad; // no level band
        // 5 px above the bottom, where even a low level would show. At the minimum the band has no
        // height, so the empty field remains.
        EXPECT_EQ (pixel (image, 10, 105).getARGB(), 0xFF191414u) << bad;
        EXPECT_EQ (f.meter.valueToPosition (bad, { 0, 0, 20, 100 }), 0.0f) << bad;
    }
}

TEST_F (Meters, MeterPeakRangeMovesEveryValueToTheMinimum)
{
    PeakFixture f;
    f.meter.setLevel (-3.0f);
    f.meter.setSecondaryValue (-4.0f);
    f.meter.setMarkerValue (-5.0f);
    // -3, -4 and -5 all lie within the new range, so clamping would have kept them. The range
    // change resets them instead.
    f.meter.setRange (linearScale (-90.0, 6.0));
    EXPECT_EQ (f.meter.getLevel(), -90.0f);
    EXPECT_EQ (f.meter.getSecondaryValue(), -90.0f);
    EXPECT_EQ (f.meter.getMarkerValue(), -90.0f);
}

TEST_F (Meters, MeterPeakWithoutItsLookAndFeelIsRed)
{
    MeterPeak meter (MeterPeak::PeakTop, MeterPeak::TextLeft);
    meter.setBounds (0, 0, 30, 40);
    EXPECT_TRUE (meter.getMeterArea().isEmpty());
    const auto image = render (meter);
    // Two points near opposite corners, to show that the red covers the component and not just a
    // part of it.
    EXPECT_EQ (pixel (image, 2, 2).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (pixel (image, 25, 35).getARGB(), 0xFFFF0000u);
}

TEST_F (Meters, MeterPeakLeavesRoomForItsLabels)
{
    PeakFixture f;
    f.meter.setBounds (0, 0, 41, 110);
    f.meter.setTextStyle (MeterPeak::TextLeft);
    EXPECT_EQ (f.meter.getMeterArea(), juce::Rectangle<int> (21, 0, 20, 110)); // 20.5 rounds up
    f.meter.setTextStyle (MeterPeak::TextRight);
    EXPECT_EQ (f.meter.getMeterArea(), juce::Rectangle<int> (0, 0, 20, 110));
    f.meter.setOrientation (MeterPeak::PeakLeft);
    // The text style is still TextRight, but with this orientation the labels take no width from
    // the meter.
    EXPECT_EQ (f.meter.getMeterArea(), juce::Rectangle<int> (0, 0, 41, 110));
}

namespace
{
std::set<int> litLeds (const LedMeterPeak& meter)
{
    // The index runs on across the colour bands, green before yellow, so one set describes the
    // whole meter.
    std::set<int> lit;
    for (int i = 0; i < meter.getNumLeds(); ++i)
        if (meter.isLedOn (i))
            lit.insert (i);
    return lit;
}
} // namespace

TEST_F (Meters, LedMeterLightsByMode)
{
    struct Case
    {
        int mode, green, yellow;
        float stereoScale, level;
        std::set<int> lit;
    };
    // For Meter the highest lit index is the count times the level, less 1, rounded: 4 x 0.375 - 1
    // = 0.5 goes to 0, and level 0 gives -1, so none is lit. GRMeter runs the other way: at 0.75 a
    // quarter is left, 4 x 0.25 - 1 = 0. Stereo lights a single LED, and a stereo scale of 0 keeps
    // it near the middle whatever the level. StereoSpan grows from the centre to both sides: with
    // nine LEDs, level 0.5 lights two on each side of index 4.
    const Case cases[] = {
        { LedMeterPeak::Meter, 4, 0, 1.0f, 0.0f, {} },
        { LedMeterPeak::Meter, 4, 0, 1.0f, 0.375f, { 0 } },       // 0.5 rounds to even: 0
        { LedMeterPeak::Meter, 2, 2, 1.0f, 0.625f, { 0, 1, 2 } }, // 1.5 rounds to even: 2, across bands
        { LedMeterPeak::Meter, 4, 0, 1.0f, 1.0f, { 0, 1, 2, 3 } },
        { LedMeterPeak::Meter, 4, 0, 1.0f, 7.0f, { 0, 1, 2, 3 } },
        { LedMeterPeak::GRMeter, 4, 0, 1.0f, 0.0f, { 0, 1, 2, 3 } },
        { LedMeterPeak::GRMeter, 4, 0, 1.0f, 0.75f, { 0 } },
        { LedMeterPeak::Stereo, 4, 0, 0.0f, 0.9f, { 2 } },
        { LedMeterPeak::Stereo, 5, 0, 1.0f, 1.0f, { 4 } },
        { LedMeterPeak::StereoSpan, 9, 0, 1.0f, 0.0f, { 4 } },
        { LedMeterPeak::StereoSpan, 9, 0, 1.0f, 0.5f, { 2, 3, 4, 5, 6 } },
        { LedMeterPeak::StereoSpan, 9, 0, 1.0f, 1.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        // no number or infinite shows as 0
        { LedMeterPeak::Meter, 4, 0, 1.0f, notANumber, {} },
        { LedMeterPeak::Meter, 4, 0, 1.0f, inf, {} },
        { LedMeterPeak::GRMeter, 4, 0, 1.0f, -inf, { 0, 1, 2, 3 } },
        { LedMeterPeak::StereoSpan, 9, 0, 1.0f, notANumber, { 4 } },
    };
    for (const auto& c : cases)
    {
        // A new meter for each case, so no mode or level carries over from the case before.
        LedMeterPeak meter;
        meter.setNumGreenLeds (c.green);
        meter.setNumYellowLeds (c.yellow);
        meter.setMode (c.mode);
        meter.setStereoScale (c.stereoScale);
        meter.setLevel (c.level);
        EXPECT_EQ (litLeds (meter), c.lit) << "mode " << c.mode << " level " << c.level;
    }
}

TEST_F (Meters, LedMeterShowsItsBandImagesAtTheirPositions)
{
    LedMeterPeak meter;
    meter.setBounds (0, 0, 20, 100);
    meter.setLedWidth (10);
    meter.setLedHeight (6);
    meter.setOffGreenImage (Zo::Testing::solidImage (10, 6, juce::Colours::darkgreen));
    meter.setOnGreenImage (Zo::Testing::solidImage (10, 6, juce::Colours::lime));
    meter.setOffRedImage (Zo::Testing::solidImage (10, 6, juce::Colours::darkred));
    meter.setOnRedImage (Zo::Testing::solidImage (10, 6, juce::Colours::red));
    meter.setNumGreenLeds (1);
    meter.setNumRedLeds (1);
    // Index 0 is the green LED and index 1 the red one, which follows it.
    meter.setLedPosition (0, 80);
    meter.setLedPosition (1, 20);
    meter.setLedPosition (-1, 50); // ignored
    meter.setLevel (0.5f);         // 2 x 0.5 - 1 = 0: the green one only

    ASSERT_EQ (meter.getNumLeds(), 2);
    // The position is the LED's centre along the meter: 80 - 6 / 2 = 77. Across, it is centred in
    // the width: (20 - 10) / 2 = 5.
    EXPECT_EQ (meter.getLed (0)->getBounds(), juce::Rectangle<int> (5, 77, 10, 6));
    EXPECT_EQ (meter.getLed (1)->getBounds(), juce::Rectangle<int> (5, 17, 10, 6));
    bool clicks = true, childClicks = true;
    meter.getLed (0)->getInterceptsMouseClicks (clicks, childClicks);
    // The LEDs let clicks through, so the mouse reaches what lies behind them.
    EXPECT_FALSE (clicks || childClicks);

    const auto image = render (meter);
    EXPECT_EQ (pixel (image, 10, 80), juce::Colours::lime);
    EXPECT_EQ (pixel (image, 10, 20), juce::Colours::darkred);

    meter.setVertical (false);
    // The stored position 20 now counts along x: 20 - 10 / 2 = 15. The LED is centred in the
    // height instead: (100 - 6) / 2 = 47.
    EXPECT_EQ (meter.getLed (1)->getBounds(), juce::Rectangle<int> (15, 47, 10, 6));

    // 100 positions are stored; one past them is appended.
    meter.setNumGreenLeds (100);
    // With 100 green LEDs and one red there are 101, and the last has index 100. Index 150 lies
    // past the stored positions, so the value goes into the next free slot, 100, and places the
    // red LED.
    meter.setLedPosition (150, 42);
    ASSERT_EQ (meter.getNumLeds(), 101);
    EXPECT_EQ (meter.getLed (100)->getBounds().getCentreX(), 42);
}

namespace
{
// Hinge (100, 100) between min (50, 50) and max (150, 50): value 0.5 points straight up.
struct NeedleFixture
{
    NeedleFixture()
    {
        meter.setBounds (0, 0, 200, 200);
        // The scale runs from 0 to 1, so in these tests a value is also its proportion.
        meter.setScale (linearScale (0.0, 1.0), false);
        meter.setHingePoint (100.0f, 100.0f);
        // The minimum and maximum points are both 50 * sqrt(2), about 70.7, from the hinge and 45
        // degrees to either side of straight up. The full scale is therefore a quarter turn.
        meter.setMinPoint (50.0f, 50.0f);
        meter.setMaxPoint (150.0f, 50.0f);
        meter.setIndicatorThickness (3.0f);
    }
    AnalogMeter meter;
};

// "Above" refers to the alpha: this counts the pixels within the one row y whose alpha exceeds the
// given value.
int opaquePixelsAbove (const juce::Image& image, int y, int alpha)
{
    int n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() > alpha)
            ++n;
    return n;
}
} // namespace

TEST_F (Meters, AnalogNeedlePointsBetweenMinimumAndMaximum)
{
    NeedleFixture f;
    f.meter.setValueImmediately (0.5f);
    auto image = render (f.meter);
    EXPECT_NEAR (f.meter.getTip().x, 100.0f, 1e-3);
    // Straight up from the hinge by the needle's length: 100 - 70.7 = 29.3.
    EXPECT_NEAR (f.meter.getTip().y, 100.0f - 50.0f * std::sqrt (2.0f), 1e-3);
    EXPECT_EQ (pixel (image, 100, 60).getARGB(), 0xFF000000u); // opaque: it did not move
    EXPECT_EQ (pixel (image, 80, 60).getAlpha(), 0);

    // Outside the scale the needle stops at the ends.
    for (auto [value, end] : { std::pair { -3.0f, juce::Point<float> (50, 50) }, std::pair { 9.0f, juce::Point<float> (150, 50) } })
    {
        f.meter.setValueImmediately (value);
        render (f.meter);
        EXPECT_NEAR (f.meter.getTip().x, end.x, 1e-3);
        EXPECT_NEAR (f.meter.getTip().y, end.y, 1e-3);
    }
}

TEST_F (Meters, AnalogNeedleLeavesAWedgeOnlyWhenItMoved)
{
    NeedleFixture f;
    f.meter.setValueImmediately (0.0f);
    // The image is not needed, but the paint is: it sets the position from which the next movement
    // is measured.
    render (f.meter);

    f.meter.setValue (1.0f); // swept a quarter turn since the last paint
    const auto moved = render (f.meter);
    EXPECT_GT (pixel (moved, 100, 80).getAlpha(), 0); // inside the wedge, straight up

    // The value jumps just as far as before, but setting it immediately counts as no movement, so
    // no wedge appears.
    f.meter.setValueImmediately (0.0f);
    const auto jumped = render (f.meter);
    EXPECT_EQ (pixel (jumped, 100, 80).getAlpha(), 0);
    // The needle is 3 thick and ends at y 50, so row 47 is clear of its end. Anything there would
    // be left from the sweep.
    EXPECT_EQ (opaquePixelsAbove (jumped, 47, 0), 0); // the needle ends at the minimum point (50, 50)
    EXPECT_EQ (pixel (jumped, 70, 70).getARGB(), 0xFF000000u);

    // Still again: the next paint is fully opaque.
    f.meter.setValue (1.0f);
    // This paint uses up the movement. The one after it finds the needle where it was and draws it
    // opaque, with no wedge.
    render (f.meter);
    const auto still = render (f.meter);
    EXPECT_EQ (pixel (still, 130, 70).getARGB(), 0xFF000000u);
    EXPECT_EQ (pixel (still, 100, 80).getAlpha(), 0);
}

TEST_F (Meters, AnalogMeterRangeAndBadValuesShowTheMinimum)
{
    AnalogMeter meter;
    meter.setValue (-20.0f);
    meter.setRange (linearScale (-60.0, 0.0));
    EXPECT_EQ (meter.getValue(), -60.0f); // not the minimum's proportion, 0, which is the top

    for (float bad : { notANumber, inf, -inf })
    {
        // Moves the value off the minimum first, so that reaching -60 shows the bad value was
        // replaced and not just ignored.
        meter.setValue (-10.0f);
        meter.setValue (bad);
        EXPECT_EQ (meter.getValue(), -60.0f) << bad;
        meter.setValueImmediately (bad);
        EXPECT_EQ (meter.getValue(), -60.0f) << bad;
    }
    meter.setValue (12.0f);
    // A finite value beyond the range stops at the nearer end, unlike positive infinity, which
    // goes to the minimum.
    EXPECT_EQ (meter.getValue(), 0.0f);

    // Before its points are set the needle has no length: nothing to draw.
    meter.setBounds (0, 0, 50, 50);
    EXPECT_EQ (render (meter).getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (Meters, AnalogNeedleFadesWithTheDistanceItsEndSwept)
{
    // Refresh 100 Hz and intensity 1 give k = 1: where the needle swept a
    // pixels, it shows at alpha 1 / a.
    NeedleFixture f;
    f.meter.setRefreshRate (100.0f);
    f.meter.setMotionBlurParameters (1.0f, 0.0f); // the wedge itself invisible
    f.meter.setValueImmediately (0.5f);
    render (f.meter);

    const float length = 50.0f * std::sqrt (2.0f);
    // An angle in radians, arc over length: 4 / 70.7 is about 0.057. Dividing it by the quarter
    // turn of the full scale gives the change in value, about 0.036.
    const float swept = 4.0f / length; // 4 pixels at the needle's end
    f.meter.setValue (0.5f + swept / juce::MathConstants<float>::halfPi);
    const auto image = render (f.meter);

    for (float t : { 0.3f, 0.6f, 0.9f })
    {
        // The point at fraction t along the needle in its new place. The angle is measured from
        // straight up and y grows downwards, so x uses the sine and y subtracts the cosine.
        const juce::Point<float> at (100.0f + t * length * std::sin (swept), 100.0f - t * length * std::cos (swept));
        // At fraction t the needle swept 4t pixels: 1.2, 2.4 and 3.6 give alphas of about 212, 106
        // and 71. The cap keeps parts that swept less than a pixel at full opacity. The tolerance
        // below allows for sampling at whole pixels.
        const float expected = 255.0f * juce::jmin (1.0f, 1.0f / (t * 4.0f));
        EXPECT_NEAR (image.getPixelAt ((int) at.x, (int) at.y).getAlpha(), expected, 16.0f) << t;
    }
}

TEST_F (Meters, AnalogNeedleImageTurnsAlongTheNeedle)
{
    NeedleFixture f;
    juce::Image needle (juce::Image::ARGB, 40, 4, true);
    needle.clear (needle.getBounds(), juce::Colours::red);
    // The two points are the ends of the needle within the image, which are laid on the hinge and
    // the tip. The 40 pixels between them are stretched to about 70.7.
    f.meter.setNeedleImage (needle, { 0.0f, 2.0f }, { 40.0f, 2.0f }); // drawn pointing right
    f.meter.setValueImmediately (0.5f);
    const auto image = render (f.meter);
    EXPECT_EQ (image.getPixelAt (100, 60), juce::Colours::red); // now straight up, stretched to the needle's length
    // 65 px above the hinge, which the image reaches only because it is stretched; at its own
    // length it would end at y 60.
    EXPECT_EQ (image.getPixelAt (100, 35), juce::Colours::red);
    // Where the image would lie if it were still pointing right.
    EXPECT_EQ (image.getPixelAt (120, 98).getAlpha(), 0);
}
