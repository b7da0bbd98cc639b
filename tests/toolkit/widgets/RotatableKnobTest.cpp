/*
 * Drives the film-strip knob with simulated mouse input and reads back its values, angles and
 * pixels. The fixture writes three differently coloured frames to a scratch folder, loads them
 * into a knob and puts it on the desktop, so a pixel at the centre tells which frame is shown.
 * Vertical movement changes the value, which picks the frame, and horizontal movement changes the
 * angle value, which turns it. A last test does without the fixture and uses a strip that cannot
 * be loaded.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/sliders/RotatableKnob.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = useGuiTestEnvironment();

const juce::ModifierKeys ctrlKey { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shiftKey { juce::ModifierKeys::shiftModifier };

// Red is 40, 80 or 120 for frames 1 to 3, so the centre pixel identifies the frame.
juce::Colour frameColour (int k) { return juce::Colour ((juce::uint8) (40 * k), 120, 60); }

// Film-strip frames 1..3 on disk: opaque discs with transparent corners.
struct KnobWithFrames : ::testing::Test
{
    // The files have to be on disk before setFilmStrip() loads them.
    KnobWithFrames()
    {
        juce::PNGImageFormat png;
        for (int k = 1; k <= 3; ++k)
        {
            juce::Image frame (juce::Image::ARGB, 40, 40, true);
            juce::Graphics g (frame);
            g.setColour (frameColour (k));
            g.fillEllipse (0.0f, 0.0f, 40.0f, 40.0f);
            juce::FileOutputStream out (folder.folder.getChildFile ("dial_0" + juce::String (k) + ".png"));
            png.writeImageToStream (frame, out);
        }
        knob.setBounds (0, 0, 80, 80);
        knob.setFrameRange (1, 3);
        // The knob itself joins the parts with an underscore and a dot: "dial", "%02d" and "png"
        // give dial_01.png to dial_03.png, the names written above.
        knob.setFilmStrip (folder.folder.getFullPathName(), "dial", "%02d", "png", nullptr);
        shown = std::make_unique<OnDesktop> (knob);
    }

    // Members are destroyed in reverse order: the mouse and the window go before the knob they
    // refer to, and the folder goes last.
    ScratchFolder folder;
    RotatableKnob knob;
    std::unique_ptr<OnDesktop> shown;
    WindowMouse mouse { knob };
    const juce::Point<float> centre { 40.0f, 40.0f };
};
} // namespace

TEST_F (KnobWithFrames, FramesFollowTheValueAndTurnWithTheAngleValue)
{
    ASSERT_EQ (knob.getFrames().size(), 3u);
    for (const auto& frame : knob.getFrames())
        EXPECT_TRUE (frame.isValid());

    // Three frames leave two steps, and the position is cut off, not rounded: 0.49 * 2 = 0.98
    // still gives frame 1, while 0.5 * 2 = 1 gives frame 2. Values outside 0 to 1 show the nearest
    // end frame.
    for (const auto& [value, frame] : { std::pair { 0.0f, 1 }, { 0.49f, 1 }, { 0.5f, 2 }, { 1.0f, 3 }, { 2.0f, 3 }, { -1.0f, 1 } })
    {
        knob.setValue (value, false);
        EXPECT_EQ (knob.getValue(), value) << "stored unclamped";
        EXPECT_EQ (render (knob).getPixelAt (40, 40), frameColour (frame)) << value;
    }
    EXPECT_TRUE (render (knob).getPixelAt (3, 3).isTransparent()) << "the disc's corner";

    knob.setStartAngle (0.0f);
    knob.setEndAngle (juce::MathConstants<float>::halfPi);
    EXPECT_EQ (knob.getEndAngle(), juce::MathConstants<float>::halfPi);
    knob.setAngleValue (1.0f, false);
    EXPECT_FLOAT_EQ (knob.getCurrentAngle(), juce::MathConstants<float>::halfPi);

    // A horizontal range of no width divides by nothing: the start angle.
    knob.setHorizontalRange (0.5f, 0.5f);
    EXPECT_EQ (knob.getCurrentAngle(), 0.0f);
    // The loop left the value at -1, so frame 1 is still the one drawn.
    EXPECT_EQ (render (knob).getPixelAt (40, 40), frameColour (1));
    knob.setAngleValue (0.0f, false);
    // The drag starts at 0, outside the range, and ends at 0.5, the one value the empty range
    // allows.
    mouse.click (centre, {}, { 30.0f, 0.0f });
    EXPECT_EQ (knob.getAngleValue(), 0.5f);
    EXPECT_FALSE (std::isnan (knob.getCurrentAngle()));
}

TEST_F (KnobWithFrames, DragsWheelAndCtrlClick)
{
    int notifications = 0;
    struct Counter : RotatableKnob::Listener
    {
        explicit Counter (int& n) : count (n) {}
        void rotatableKnobChanged (RotatableKnob&) override { ++count; }
        int& count;
    } counter (notifications);
    knob.addListener (&counter);
    // Added twice, but the check below asks for at least one call, so it holds whether or not a
    // doubled listener is called twice.
    knob.addListener (&counter);

    knob.setValue (0.0f, false);
    knob.setAngleValue (0.0f, false);
    // 150 px cover the whole range of 0 to 1. The further 60 px below must leave the value at that
    // end.
    mouse.click (centre, {}, { 0.0f, 150.0f });
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f) << "150 px down from 0";
    EXPECT_GT (notifications, 0);
    mouse.click (centre, {}, { 0.0f, 60.0f });
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);

    mouse.click (centre, shiftKey, { 500.0f, 0.0f });
    EXPECT_FLOAT_EQ (knob.getAngleValue(), 1.0f) << "500 px with Shift move the angle value by 1";
    knob.setAngleValue (0.0f, false);
    // Without Shift 100 px move the angle value by 1, so 50 px give 0.5; Shift makes the drag five
    // times finer.
    mouse.click (centre, {}, { 50.0f, 0.0f });
    EXPECT_FLOAT_EQ (knob.getAngleValue(), 0.5f);

    // Ctrl-click: a transparent corner is not the knob.
    knob.setDefaultValue (0.2f);
    knob.setDefaultAngleValue (0.3f);
    // The value is still 1 here, which also shows that the horizontal drags above left it alone.
    mouse.click ({ 3.0f, 3.0f }, ctrlKey);
    EXPECT_FLOAT_EQ (knob.getValue(), 1.0f);
    mouse.click (centre, ctrlKey);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.2f);
    EXPECT_FLOAT_EQ (knob.getAngleValue(), 0.3f);

    // The wheel stays inside the vertical range, wherever the value began.
    knob.setVerticalRange (0.2f, 0.6f);
    knob.setValue (0.9f, false);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    knob.mouseWheelMove (mouseAt (knob, centre, {}), wheel);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.6f);
    // A full wheel unit is worth 0.32 with this range, so half a unit back takes 0.6 to 0.44.
    wheel.deltaY = -0.5f;
    knob.mouseWheelMove (mouseAt (knob, centre, {}), wheel);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.6f - 0.32f * 0.5f);

    // Right presses are refused when right clicks are off.
    knob.setRightClickEnabled (false);
    knob.setValue (0.0f, false);
    // The last argument presses the right button. With the left one 75 px would move the value to
    // 0.5.
    mouse.click (centre, {}, { 0.0f, 75.0f }, nullptr, true);
    EXPECT_EQ (knob.getValue(), 0.0f);
    // The counter is a local and dies before the fixture's knob, so it must leave the listener
    // list first.
    knob.removeListener (&counter);
}

TEST (RotatableKnob, WithoutFramesItDrawsNothingAndTakesEveryPress)
{
    RotatableKnob knob;
    knob.setBounds (0, 0, 50, 50);
    // A range from 4 to 4 is one frame. Its slot remains in getFrames() although the image cannot
    // be loaded.
    knob.setFrameRange (4, 4);
    knob.setFilmStrip ("/nonexistent", "x", "%d", ".png", nullptr);
    EXPECT_EQ (knob.getFrames().size(), 1u);
    const auto image = render (knob);
    EXPECT_TRUE (image.getPixelAt (25, 25).isTransparent());

    OnDesktop shown (knob);
    WindowMouse mouse (knob);
    knob.setValue (0.0f, false);
    // Without an image there are no transparent pixels to refuse a press, so even the corner
    // starts a drag: 30 of 150 px give 0.2.
    mouse.click ({ 1.0f, 1.0f }, {}, { 0.0f, 30.0f });
    EXPECT_FLOAT_EQ (knob.getValue(), 0.2f);
}
