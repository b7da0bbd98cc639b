/*
 * Renders display and slicer widgets into images and checks their pixels, stored values and
 * listener calls. Each test builds its own widget, then mixes setters, mouse events passed
 * straight to the handlers, and render calls. A paint of the two tuner displays also moves their
 * intensity, so the number of render calls decides the expected figure. The slicer tests record
 * callbacks in Heard, in order of arrival.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "toolkit/widgets/buttons/SlicerButton.h"
#include "toolkit/widgets/meters/DelayGraph.h"
#include "toolkit/widgets/meters/TunerOscilloscope.h"
#include "toolkit/widgets/sliders/SlicerSlider.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using Zo::Testing::leftButton;
using Zo::Testing::mouseAt;
using Zo::Testing::render;

namespace
{
// Both calls run as initialisers of namespace-scope constants, in this order, before a test body
// starts.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool font = Zo::Testing::pinTestFont();

using Displays = ::testing::Test;

// The row toY is excluded, so the ranges 0 to 14 and 14 to 27 share no row.
bool columnHasInk (const juce::Image& image, int x, int fromY, int toY)
{
    for (int y = fromY; y < toY; ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            return true;
    return false;
}
} // namespace

// In this 40 pixel high scope y is 20 + 18 * sample, so -1, 0 and 1 land on 2, 20 and 38, with
// negative samples at the top.
TEST_F (Displays, OscilloscopeMapsSamplesAndFadesItsTraces)
{
    TunerOscilloscope scope;
    scope.setBounds (0, 0, 50, 40);
    scope.setWaveColour (juce::Colours::white);
    render (scope); // nothing to draw yet
    // A paint without samples must not fade: the intensity stays 1 instead of dropping to 1 / 1.1.
    EXPECT_EQ (scope.getIntensity(), 1.0f);

    scope.setSamples ({ -1.0f, 0.0f, 1.0f });
    EXPECT_EQ (scope.getIntensity(), 0.8f);
    render (scope);
    const auto& newest = scope.getTrace (0);
    ASSERT_EQ (newest.size(), 50u);
    EXPECT_EQ (newest[0], juce::Point<float> (0.0f, 2.0f));
    EXPECT_EQ (newest[1], juce::Point<float> (1.0f, 20.0f));
    EXPECT_EQ (newest[2], juce::Point<float> (2.0f, 38.0f));
    EXPECT_FLOAT_EQ (scope.getIntensity(), 0.8f / 1.1f);

    // With the paint above this makes five since setSamples, enough to fill traces 0 to 4 with the
    // same samples.
    for (int i = 0; i < 4; ++i)
        render (scope);
    for (int t = 1; t < 5; ++t)
        EXPECT_EQ (scope.getTrace (t), scope.getTrace (0)) << t;
}

TEST_F (Displays, SeismographJoinsSamplesLessThanFourApart)
{
    TunerSeismograph seismograph;
    seismograph.setBounds (0, 0, 198, 40);
    seismograph.setWaveColour (juce::Colours::white);

    auto history = std::vector<float> (TunerSeismograph::historyLength, -1.0f);
    for (int i : { 10, 13, 16, 100, 104, 108 })
        history[(size_t) i] = -0.5f; // y 11, above the band
    seismograph.setHistory (history);
    const auto image = render (seismograph);
    // Column 11 lies between samples 10 and 13, so the line joining them has to ink it. Samples
    // 100 and 104 are four apart, too far to join, and the -1 filler leaves no ink either.
    EXPECT_TRUE (columnHasInk (image, 11, 0, 14));
    EXPECT_FALSE (columnHasInk (image, 102, 0, 14));
    EXPECT_TRUE (columnHasInk (image, 100, 14, 27)); // the band

    // Entries 1 to 3 hold -0.5, yet column 2 stays empty above the band: so short a list is not
    // drawn from the left edge.
    seismograph.setHistory ({ 0.0f, -0.5f, -0.5f, -0.5f });
    EXPECT_FALSE (columnHasInk (render (seismograph), 2, 0, 14));
    seismograph.clearHistory();
    EXPECT_FALSE (columnHasInk (render (seismograph), 11, 0, 14));

    // Active, the band brightens by 1.2 a paint up to 0.5; idle, it sinks back.
    seismograph.setActive (true);
    // Six paints multiply by at most 1.2^6, about 2.99, so 0.5 is reached from any start of
    // roughly 0.17 or more.
    for (int i = 0; i < 6; ++i)
        render (seismograph);
    EXPECT_FLOAT_EQ (seismograph.getIntensity(), 0.5f);
    seismograph.setActive (false);
    render (seismograph);
    EXPECT_FLOAT_EQ (seismograph.getIntensity(), 0.5f / 1.2f);
}

namespace
{
struct Heard : SlicerSlider::Listener,
               SlicerButton::Listener
{
    void slicerValueChanged (int band, float value, const juce::String& id) override { values.push_back ({ band, value, id }); }
    void slicerButtonChanged (int index, bool state, const juce::String&) override { buttons.push_back ({ index, state }); }

    struct Value
    {
        int band;
        float value;
        juce::String id;
    };
    std::vector<Value> values;
    std::vector<std::pair<int, bool>> buttons;
};
} // namespace

TEST_F (Displays, SlicerSliderSetsTheBandUnderThePointer)
{
    SlicerSlider slicer;
    slicer.setBounds (0, 0, 80, 40);
    slicer.setComponentID ("slices");
    Heard heard;
    slicer.addListener (&heard);

    struct Case
    {
        float x, y;
        int band;
        float value;
    };
    // The 80 pixels hold bands 10 wide: 19.9 is in band 1, 20 in band 2. The value is 1 - y / 40,
    // held to 0..1, so y 30 gives 0.25 and y -7 gives 1. The right edge is exclusive, so x 80
    // already counts as past it.
    for (auto c : { Case { 20.0f, 0.0f, 2, 1.0f }, Case { 29.5f, 40.0f, 2, 0.0f }, Case { 19.9f, 30.0f, 1, 0.25f },
                    Case { 25.0f, -7.0f, 2, 1.0f }, Case { 85.0f, 10.0f, SlicerSlider::pastRightEdge, 0.75f },
                    Case { 80.0f, 10.0f, SlicerSlider::pastRightEdge, 0.75f }, Case { -3.0f, 20.0f, SlicerSlider::outsideBands, 0.5f } })
    {
        // Off the bands, listeners still hear a code and a value but nothing may be stored; the
        // else branch below compares with this reading.
        const auto before = slicer.getValue (c.band);
        slicer.mouseDown (mouseAt (slicer, { c.x, c.y }, leftButton));
        ASSERT_FALSE (heard.values.empty());
        EXPECT_EQ (heard.values.back().band, c.band) << c.x;
        EXPECT_FLOAT_EQ (heard.values.back().value, c.value) << c.x;
        EXPECT_EQ (heard.values.back().id, "slices");
        if (c.band < slicer.getNumberOfBands())
            EXPECT_FLOAT_EQ (slicer.getValue (c.band), c.value) << c.x;
        else
            EXPECT_EQ (slicer.getValue (c.band), before) << c.x;
    }

    // Outside the storage nothing is written; no bands is no division.
    slicer.setValue (99, 0.3f, false);
    slicer.setValue (-1, 0.3f, false);
    EXPECT_EQ (slicer.getValue (99), 0.0f);
    slicer.setNumberOfBands (0);
    EXPECT_EQ (slicer.bandAt (5.0f), SlicerSlider::outsideBands);
    slicer.mouseDrag (mouseAt (slicer, { 5.0f, 5.0f }, leftButton));
    render (slicer);
    // Too large a count is cut to maxBands, not refused.
    slicer.setNumberOfBands (500);
    EXPECT_EQ (slicer.getNumberOfBands(), SlicerSlider::maxBands);
    render (slicer);
}

// Bands start 10 pixels apart and are 6 wide, so band 2 covers x 20 to 26 and x 17 falls behind
// band 1's end at 16. A value of 0.25 fills the lowest 10 of 40 rows: y 35 is bar, y 25
// background.
TEST_F (Displays, SlicerSliderDrawsBarsFromTheBottom)
{
    SlicerSlider slicer;
    slicer.setBounds (0, 0, 80, 40);
    slicer.setSliderColour (juce::Colours::white);
    slicer.setSliderBackgroundColour (juce::Colours::black);
    slicer.setRectangleColour (juce::Colours::red);
    slicer.setRectangleStep (3);
    slicer.setBandWidth (6.0f);
    slicer.setValue (2, 0.25f, false);
    const auto image = render (slicer);
    EXPECT_EQ (image.getPixelAt (22, 35), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (22, 25), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (30, 20), juce::Colours::red); // band 3's outline
    EXPECT_EQ (image.getPixelAt (17, 20).getAlpha(), 0);       // gap between bands
}

TEST_F (Displays, SlicerButtonTogglesOncePerPressAndPaintsAlongADrag)
{
    SlicerButton row;
    row.setBounds (0, 0, 200, 20);
    Heard heard;
    row.addListener (&heard);
    const int pitch = 13 + 6 + 4;
    auto at = [&] (int index) { return juce::Point<float> ((float) (index * pitch + 8), 8.0f); };

    // The press at x 31 turns button 1 on, and the drag then paints "on". The second drag event,
    // at x 57, is still inside button 2 and must not flip it back; the release adds no callback.
    row.mouseDown (mouseAt (row, at (1), leftButton));
    row.mouseDrag (mouseAt (row, at (2), leftButton, at (1), 1, true));
    row.mouseDrag (mouseAt (row, at (2) + juce::Point<float> (3.0f, 0.0f), leftButton, at (1), 1, true));
    row.mouseDrag (mouseAt (row, at (3), leftButton, at (1), 1, true));
    row.mouseUp (mouseAt (row, at (3), leftButton, at (1), 1, true));
    // The condition is never met, so the wait runs to its limit and a late duplicate would still
    // reach heard before the comparison.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 100); // anything posted would arrive now

    EXPECT_EQ (heard.buttons, (std::vector<std::pair<int, bool>> { { 1, true }, { 2, true }, { 3, true } }));
    for (int i = 0; i < SlicerButton::maxButtons; ++i)
        EXPECT_EQ (row.getButtonState (i), i >= 1 && i <= 3) << i;

    // Pressing a lit one paints "off".
    heard.buttons.clear();
    row.mouseDown (mouseAt (row, at (3), leftButton));
    row.mouseDrag (mouseAt (row, at (4), leftButton, at (3), 1, true)); // already off: left alone
    row.mouseDrag (mouseAt (row, at (2), leftButton, at (3), 1, true));
    row.mouseUp (mouseAt (row, at (2), leftButton, at (3), 1, true));
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_EQ (heard.buttons, (std::vector<std::pair<int, bool>> { { 3, false }, { 2, false } }));
    EXPECT_TRUE (row.getButtonState (1));
    EXPECT_FALSE (row.getButtonState (2));

    heard.buttons.clear();
    // Indices outside the row change no state and cause no callback, even with the last argument
    // true.
    row.setButtonState (8, true, true);
    row.setButtonState (-1, true, true);
    EXPECT_TRUE (heard.buttons.empty());
    EXPECT_FALSE (row.getButtonState (8));
}

TEST_F (Displays, SlicerButtonMarksItsRectangleStep)
{
    SlicerButton row;
    row.setBounds (0, 0, 200, 20);
    row.setButtonColourOn (juce::Colours::white);
    row.setButtonColourOff (juce::Colours::black);
    row.setRectangleColour (juce::Colours::red);
    row.setRectangleStep (3);
    row.setButtonState (3, true, false);
    row.setButtonState (1, true, false);
    const auto image = render (row);
    // Button 3 is both lit and the marked step; the rectangle colour wins over the on colour.
    EXPECT_EQ (image.getPixelAt (3 * 23 + 8, 8), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (1 * 23 + 8, 8), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (2 * 23 + 8, 8), juce::Colours::black);

    row.setButtonWidth (1);
    EXPECT_EQ (render (row).getPixelAt (1 * 23 + 2, 8).getAlpha(), 0); // too narrow for a background
}

TEST_F (Displays, DelayGraphPlacesBarsOnItsRanges)
{
    DelayGraph graph;
    graph.setBounds (0, 0, 200, 100);
    graph.setBandColour (juce::Colours::white);
    graph.setBandSelectedColour (juce::Colours::red);
    graph.setSelectedBand (2);
    // This position puts the bar at the right end of the 200 pixels, narrow enough to leave x 196
    // clear.
    graph.setSelectedBandPosition (2000.0f);
    graph.setSelectedBandHeight (10.0f);
    auto image = render (graph);
    // Full height: from the corner radius to the grid bottom at 88.
    EXPECT_EQ (image.getPixelAt (198, 50), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (196, 50).getAlpha(), 0);

    graph.setHeightRange (4.0f, 10.0f);
    render (graph);
    EXPECT_EQ (graph.getBandHeight (3), 4.0f); // raised to the minimum, and kept

    // No band selected, and ranges without a maximum: nothing to write, nothing to divide by.
    graph.setSelectedBand (9);
    // 7 lies inside the height range of 4 to 10, so a stray write would survive the limiting and
    // be found by the loop.
    graph.setSelectedBandHeight (7.0f);
    graph.setSelectedBandPosition (7.0f);
    for (int band = 0; band < DelayGraph::numBands; ++band)
        EXPECT_NE (graph.getBandHeight (band), 7.0f);
    graph.setHeightRange (0.0f, 0.0f);
    graph.setPositionRange (0.0f, 0.0f);
    render (graph);
    graph.setSelectedBand (-1);
    render (graph);
}

TEST_F (Displays, WaveStaysTenPixelsInsideTopAndBottom)
{
    WaveDisplayer wave;
    wave.setBounds (0, 0, 100, 60);
    auto bounds = wave.createWavePath().getBounds();
    EXPECT_NEAR (bounds.getY(), 10.0f, 0.01f);
    EXPECT_NEAR (bounds.getBottom(), 50.0f, 0.01f);
    EXPECT_NEAR (bounds.getWidth(), 99.5f, 0.01f);

    // The path follows the current size without a paint; zero width must give no path at all.
    wave.setSize (0, 60);
    EXPECT_TRUE (wave.createWavePath().isEmpty());
}
