/*
 * Checks the plotter in two layers: its ring buffer of samples alone, then whole windows fed
 * through Plotter::Frame. A frame is addressed to a window by name and shows up there only after
 * messages have run, so the tests that post frames pump until the window reports them and then
 * read limits, histories or snapshot pixels. Windows are looked up by name and stay open between
 * calls, so the window tests use different names and close their window at the end.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "toolkit/widgets/meters/Plotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace Zo::Pim;

namespace
{
// Initialised before main() runs the tests, so the GUI environment is set up before the first test
// body.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

std::vector<float> ramp (int n, float from)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), from);
    return v;
}

const int firstColour = (int) 0xff2080ff, secondColour = (int) 0xffffa020;

// The frame takes its length from a alone, so b must hold at least as many samples. The caller's
// vectors outlive the frame, which is destroyed on return.
void postFrame (const juce::String& window, const std::vector<float>& a, const std::vector<float>& b)
{
    Plotter::Frame frame (window, (int) a.size(), 0.0, 1000);
    frame.addProbe ("first", a.data(), 0.0f, 0.0f, firstColour);
    frame.addProbe ("second", b.data(), -1.0f, 1.0f, secondColour);
}

// Scale 1 keeps image pixels equal to component coordinates, which the pixel checks below rely on.
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (PlotterHistory, KeepsTheNewestSamples)
{
    struct Case
    {
        // held is the smaller of blocks * blockSize and capacity, and oldest is the total minus
        // held: 7 blocks of 7 make 49 samples, of which a ring of 7 keeps 42 to 48.
        int blocks, blockSize, capacity, held;
        float oldest, newest;
    };
    // 16 x 64 into 1000 drops the oldest 24; one block longer than the
    // history keeps its newest samples instead of running round the ring.
    for (const auto& c : { Case { 16, 64, 1000, 1000, 24.0f, 1023.0f }, Case { 1, 1500, 1000, 1000, 500.0f, 1499.0f },
                           Case { 3, 5, 20, 15, 0.0f, 14.0f }, Case { 7, 7, 7, 7, 42.0f, 48.0f } })
    {
        Plotter::RingBuffer ring (c.capacity);
        for (int b = 0; b < c.blocks; ++b)
        {
            // Block b starts at b * blockSize, so a sample's value is its index in the whole
            // stream and shows directly which samples survived.
            const auto block = ramp (c.blockSize, (float) (b * c.blockSize));
            ring.append (block.data(), c.blockSize);
        }
        // Stops here on a wrong size, since the reads below index up to held - 1.
        ASSERT_EQ (ring.size(), c.held) << c.blockSize;
        EXPECT_EQ (ring.at (0), c.oldest) << c.blockSize;
        EXPECT_EQ (ring.at (c.held - 1), c.newest) << c.blockSize;
        // The end of the range is exclusive. The ramp rises, so the minimum has to be the oldest
        // sample and the maximum the newest, even where the ring has wrapped.
        const auto [lo, hi] = ring.getMinMax (0, c.held);
        EXPECT_EQ (lo, c.oldest);
        EXPECT_EQ (hi, c.newest);
    }
}

TEST (PlotterHistory, CursorReadOutStaysWithinTheHistory)
{
    Plotter::RingBuffer ring (10);
    EXPECT_FALSE (ring.getSampleNearest (0.5).has_value());
    const auto samples = ramp (4, 1.0f);
    ring.append (samples.data(), 4);
    EXPECT_EQ (ring.getSampleNearest (0.0), 1.0f);
    // Halfway through the samples 1, 2, 3, 4 is index 2, which holds 3.
    EXPECT_EQ (ring.getSampleNearest (0.5), 3.0f);
    EXPECT_EQ (ring.getSampleNearest (1.0), 4.0f) << "the newest, not one past it";
    // An empty range gives a pair of zeros instead of reading a sample.
    EXPECT_EQ (ring.getMinMax (3, 3), std::make_pair (0.0f, 0.0f));
}

TEST (PlotterWindow, TwoProbesOpenAWindowWithTracesAndALegendInOrder)
{
    postFrame ("Two probes", ramp (64, 0.0f), std::vector<float> (64, 0.5f));
    // The result of getWindow() is used unchecked, so it has to return a window even while the
    // frame is still on its way.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return Plotter::getWindow ("Two probes")->getNumTraces() == 2; }));
    auto* window = Plotter::getWindow ("Two probes");
    EXPECT_EQ (window->getName(), "Two probes");
    EXPECT_TRUE (window->isOnDesktop());

    auto& plot = window->getPlot();
    const auto image = snapshotOf (plot);
    // The legend is sampled 30 px above the bottom at x 10 and x 106. Finding the first probe's
    // colour on the left proves the order, not just the presence, of the entries.
    const int legendY = plot.getHeight() - 30;
    EXPECT_EQ (image.getPixelAt (20 - 10, legendY), juce::Colour ((juce::uint32) firstColour));
    EXPECT_EQ (image.getPixelAt (116 - 10, legendY), juce::Colour ((juce::uint32) secondColour));

    // Autorange is off: the probe without a range shows the 0..1 default.
    EXPECT_EQ (window->getAutorangeLimits(), std::make_pair (0.0, 1.0));
    window->setAutorange (true);
    // Called by hand so that the limits are recomputed before the next line reads them. They
    // become 0 to 63 from the first ramp; the second probe's own range of -1 to 1 does not pull
    // the lower limit down.
    window->tick();
    EXPECT_EQ (window->getAutorangeLimits(), std::make_pair (0.0, 63.0));
    Plotter::closeWindow ("Two probes");
}

TEST (PlotterWindow, NaNShowsAsARedColumnOutsideTheRange)
{
    auto samples = std::vector<float> (600, 2.0f);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) i / 100.0f;
    // Replaces the 3.0 in the middle of a ramp from 0 to 5.99, so the limits expected below stay
    // the same unless the NaN leaks into the minimum or maximum.
    samples[300] = std::nanf ("");
    {
        // The inner scope destroys the frame before the pump starts, as returning from postFrame()
        // does.
        Plotter::Frame frame ("NaN", 600, 0.0, 600);
        frame.addProbe ("signal", samples.data(), 0.0f, 0.0f, firstColour);
    }
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return Plotter::getWindow ("NaN")->getNumTraces() == 1; }));
    auto* window = Plotter::getWindow ("NaN");
    window->setAutorange (true);
    window->tick();
    const auto [lo, hi] = window->getAutorangeLimits();
    EXPECT_EQ (lo, 0.0);
    EXPECT_NEAR (hi, 5.99, 1e-5);

    auto* trace = window->getTrace ("signal");
    ASSERT_NE (trace, nullptr);
    const auto image = snapshotOf (*trace);
    int redColumns = 0;
    // A column counts only if it is red near the top and near the bottom, so it must run the
    // height of the trace. One sample can straddle two pixel columns, hence 1 or 2; more would
    // mean the NaN had spread to its neighbours.
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, 20) == juce::Colour (255, 0, 0) && image.getPixelAt (x, image.getHeight() - 20) == juce::Colour (255, 0, 0))
            ++redColumns;
    EXPECT_GE (redColumns, 1);
    EXPECT_LE (redColumns, 2);
    Plotter::closeWindow ("NaN");
}

TEST (PlotterWindow, HoldDropsFramesUntilReleased)
{
    postFrame ("Hold", ramp (8, 0.0f), ramp (8, 0.0f));
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return Plotter::getWindow ("Hold")->getNumTraces() == 2; }));
    auto* window = Plotter::getWindow ("Hold");
    window->getHoldButton().triggerClick();
    // triggerClick() acts asynchronously, so the hold has to be waited for before the next frame
    // is posted.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return window->isHolding(); }));

    postFrame ("Hold", ramp (8, 0.0f), ramp (8, 0.0f));
    // The expected result is that nothing happens, so there is no condition to wait for; a fixed
    // 50 ms gives a wrongly accepted frame time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (window->getHistory ("first")->size(), 8);

    window->getHoldButton().triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! window->isHolding(); }));
    postFrame ("Hold", ramp (8, 0.0f), ramp (8, 0.0f));
    // 8 samples from before the hold plus 8 from after the release: the frame posted in between is
    // not made up for.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return window->getHistory ("first")->size() == 16; }));
    Plotter::closeWindow ("Hold");
}

TEST (PlotterWindow, ZoomKeepsTheSpanInsideTheHistory)
{
    // No frame was posted to this name; asking for the window is enough to get one.
    auto* window = Plotter::getWindow ("Zoom");
    const auto event = [&] (float x, juce::ModifierKeys mods) {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (x, 10.0f);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, window, window, now, at, now, 1, false);
    };
    juce::MouseWheelDetails up {};
    up.deltaY = 0.5f;
    const float right = (float) window->getWidth();
    // With Ctrl the wheel zooms around the pointer: at the right edge the end stays at 1 while the
    // width shrinks from 1 to 0.75.
    window->mouseWheelMove (event (right, juce::ModifierKeys::ctrlModifier), up);
    EXPECT_EQ (window->getVisibleSpan(), std::make_pair (0.25, 1.0));

    // Without Ctrl the wheel pans by a quarter of the visible width, 0.75 / 4 = 0.1875. The second
    // pan would reach -0.125, so it stops at 0 and the width stays 0.75.
    window->mouseWheelMove (event (10, {}), up); // pan left ...
    EXPECT_EQ (window->getVisibleSpan(), std::make_pair (0.0625, 0.8125));
    window->mouseWheelMove (event (10, {}), up); // ... stopped at 0
    EXPECT_EQ (window->getVisibleSpan(), std::make_pair (0.0, 0.75));

    // A drag that leaves the window on the left holds the cursor at 0 instead of going negative.
    window->mouseDrag (event (-50, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (window->getCursor(), 0.0);
    Plotter::closeWindow ("Zoom");
}
