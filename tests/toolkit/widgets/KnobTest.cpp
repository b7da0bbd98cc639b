/*
 * Tests the knob, its two look and feel classes and the Ctrl-click reset, mostly through simulated
 * clicks and drags in a real window. The fixture holds a 100 x 100 knob with the generic layout,
 * on which a full turn takes 250 px of vertical drag; many expected values follow from that. The
 * image tests render the knob off screen and recognise frames by colour or width. A look and feel
 * is not owned by its knob, so each test detaches it before either is destroyed.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/labels/CentredTextEditor.h"
#include "toolkit/widgets/sliders/GenericKnobLookAndFeel.h"
#include "toolkit/widgets/sliders/Knob.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = useGuiTestEnvironment();

const juce::ModifierKeys ctrlKey { juce::ModifierKeys::ctrlModifier };
const juce::ModifierKeys shiftKey { juce::ModifierKeys::shiftModifier };

// A 100 x 100 knob with the generic layout, shown in a window of its own.
struct KnobInWindow : ::testing::Test
{
    KnobInWindow()
    {
        knob.setLookAndFeel (&lookAndFeel);
        knob.setBounds (0, 0, 100, 100);
        shown = std::make_unique<OnDesktop> (knob);
    }
    // The window goes first, then the knob lets go of the look and feel, and only after that are
    // the members destroyed.
    ~KnobInWindow() override
    {
        shown.reset();
        knob.setLookAndFeel (nullptr);
    }

    // The middle of the knob's square, which the layout test places at (7, 0) with a side of 85.
    const juce::Point<float> centre { 49.0f, 42.0f };
    GenericKnobLookAndFeel lookAndFeel;
    Knob knob;
    std::unique_ptr<OnDesktop> shown;
    WindowMouse mouse { knob };
};

// Frames of one flat colour each, told apart by their red channel.
juce::Image flat (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Index 4 gives red 90 and index 11 gives 230. From index 13 on the value would wrap in the uint8
// and frames could no longer be told apart by order.
juce::Colour frameColour (int index) { return juce::Colour ((juce::uint8) (10 + 20 * index), 40, 200); }
} // namespace

TEST_F (KnobInWindow, LayoutPutsTheSquareAndTheTextBoxWhereTheLookAndFeelSays)
{
    // The text box takes 15 px at the bottom, which leaves a square of 85. Its x is (100 - 85) / 2
    // = 7, rounded down, and the 40 px box starts at (100 - 40) / 2 = 30.
    EXPECT_EQ (lookAndFeel.getKnobBounds (knob), juce::Rectangle<int> (7, 0, 85, 85));
    EXPECT_EQ (lookAndFeel.getTextBoxBounds (knob), juce::Rectangle<int> (30, 85, 40, 15));

    lookAndFeel.setKnobOffset ({ 3, -2 });
    lookAndFeel.setTextBoxOffset ({ -5, 1 });
    EXPECT_EQ (lookAndFeel.getKnobBounds (knob), juce::Rectangle<int> (10, -2, 85, 85));
    EXPECT_EQ (lookAndFeel.getTextBoxBounds (knob), juce::Rectangle<int> (25, 86, 40, 15));

    lookAndFeel.setKnobArea ({ 5, 5, 0, 30 }); // no width: the computed layout stays
    EXPECT_EQ (lookAndFeel.getKnobBounds (knob), juce::Rectangle<int> (10, -2, 85, 85));
    lookAndFeel.setKnobArea ({ 5, 5, 20, 30 });
    // An explicit area is used as it stands; the offset (3, -2) set above is not added to it.
    EXPECT_EQ (lookAndFeel.getKnobBounds (knob), juce::Rectangle<int> (5, 5, 20, 30));
    // A negative area brings the computed layout back, which the cases below rely on.
    lookAndFeel.setKnobArea ({ -1, -1, -1, -1 });
    lookAndFeel.setKnobOffset ({});
    lookAndFeel.setTextBoxOffset ({});

    struct Case
    {
        juce::Slider::TextEntryBoxPosition position;
        juce::Rectangle<int> knob, box;
    };
    // With the box at a side, the square's side is 100 - 40 = 60 and its y is (100 - 60) / 2 = 20,
    // while the box's y is (100 - 15) / 2 = 42, rounded down. The square starts at x = 0 for left
    // and right alike, and at y = 0 with the box above. Without a text box the whole area is used
    // and the box is empty, even though a size is passed.
    for (const auto& c : { Case { juce::Slider::TextBoxLeft, { 0, 20, 60, 60 }, { 0, 42, 40, 15 } },
                           Case { juce::Slider::TextBoxRight, { 0, 20, 60, 60 }, { 60, 42, 40, 15 } },
                           Case { juce::Slider::TextBoxAbove, { 7, 0, 85, 85 }, { 30, 0, 40, 15 } },
                           Case { juce::Slider::NoTextBox, { 0, 0, 100, 100 }, {} } })
    {
        knob.setTextBoxStyle (c.position, false, 40, 15);
        EXPECT_EQ (lookAndFeel.getKnobBounds (knob), c.knob) << (int) c.position;
        EXPECT_EQ (lookAndFeel.getTextBoxBounds (knob), c.box) << (int) c.position;
    }

    // Only the knob and its text box take the mouse.
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 40, 15);
    // The square covers x from 7 to 92 and the box x from 30 to 70 below it, so x = 3 misses the
    // square and (10, 90) lies beside the box.
    EXPECT_TRUE (knob.hitTest (50, 50));
    EXPECT_TRUE (knob.hitTest (35, 90));
    EXPECT_FALSE (knob.hitTest (3, 50));
    EXPECT_FALSE (knob.hitTest (10, 90));
    knob.setInterceptsMouseClicks (false, true);
    EXPECT_FALSE (knob.hitTest (50, 50));
}

TEST_F (KnobInWindow, ClickToStepStepsOnlyOnAClickAndWraps)
{
    knob.setRange (0.0, 1.0, 0.1);
    knob.setClickToStep (true);
    // Both ends count: 0.0, 0.1 and so on up to 1.0.
    EXPECT_EQ (knob.getNumSteps(), 11);

    struct Case
    {
        bool up;
        double from;
        juce::Point<float> drag;
        double expected;
    };
    // An expected value below 0 marks the drag case, which has a check of its own. Stepping up
    // from 1.0 wraps to 0.0, and stepping down from 0.0 wraps to 1.0.
    for (const auto& c : { Case { true, 1.0, {}, 0.0 }, Case { true, 0.3, {}, 0.4 }, Case { true, 0.3, { 0.0f, -30.0f }, -1.0 },
                           Case { false, 0.0, {}, 1.0 }, Case { false, 0.5, {}, 0.4 } })
    {
        knob.setStepType (c.up);
        knob.setValue (c.from, juce::dontSendNotification);
        mouse.click (centre, {}, c.drag);
        if (c.expected >= 0.0)
            EXPECT_NEAR (knob.getValue(), c.expected, 1e-9) << c.from << (c.up ? " up" : " down");
        else
            EXPECT_NEAR (knob.getValue(), 0.4, 1e-9) << "a drag turns the knob (30 of 250 px) and does not step";
    }

    knob.setRange (0.0, 1.0, 0.0);
    // An interval of 0 means a continuous range, reported as -1 steps. Click-to-step is still
    // switched on for the click below.
    EXPECT_EQ (knob.getNumSteps(), -1);
    knob.setValue (0.5, juce::dontSendNotification);
    mouse.click (centre);
    EXPECT_EQ (knob.getValue(), 0.5) << "a continuous knob never steps";
}

TEST_F (KnobInWindow, CtrlClickResetsWithinTheRangeAndDoubleClickNever)
{
    int changes = 0;
    knob.onValueChange = [&] { ++changes; };

    knob.setRange (-12.0, 12.0, 0.0);
    knob.setValue (5.0, juce::dontSendNotification);
    mouse.doubleClick (centre);
    EXPECT_EQ (knob.getValue(), 5.0);
    EXPECT_EQ (changes, 0);

    // No reset value has been set yet, and the knob goes to 0.
    mouse.click (centre, ctrlKey);
    EXPECT_EQ (knob.getValue(), 0.0);
    EXPECT_EQ (changes, 1) << "notified at once";

    // A Ctrl-drag turns the knob (Ctrl swaps no drag mode) and does not reset.
    mouse.click (centre, ctrlKey, { 0.0f, -50.0f });
    // Starting from the 0 left by the reset, 50 of 250 px over a range of 24 give 4.8.
    EXPECT_NEAR (knob.getValue(), 24.0 * 50.0 / 250.0, 1e-6);

    // Travel under the 4-pixel threshold still counts as a click.
    mouse.click (centre, ctrlKey, { 0.0f, -3.0f });
    EXPECT_EQ (knob.getValue(), 0.0);

    knob.getCtrlClickReset().setResetValue (-7.5);
    knob.setValue (3.0, juce::dontSendNotification);
    mouse.click (centre, ctrlKey);
    EXPECT_EQ (knob.getValue(), -7.5) << "the owner's reset value";

    knob.setRange (20.0, 20000.0, 0.0);
    knob.getCtrlClickReset().setResetValue (0.0);
    knob.setValue (1000.0, juce::dontSendNotification);
    mouse.click (centre, ctrlKey);
    // A reset value outside the range is ignored and not clamped to the lower end, which would
    // give 20.
    EXPECT_EQ (knob.getValue(), 1000.0) << "0 lies outside the range";
}

TEST_F (KnobInWindow, OnlyShiftSwapsToVelocityDragging)
{
    // Starts from 0 each time, so a plain drag of 50 of 250 px ends at 0.2.
    const auto dragUp = [&] (juce::ModifierKeys keys) {
        knob.setValue (0.0, juce::dontSendNotification);
        mouse.click (centre, keys, { 0.0f, -50.0f });
        return knob.getValue();
    };
    EXPECT_NEAR (dragUp ({}), 0.2, 1e-6);
    EXPECT_NEAR (dragUp (ctrlKey), 0.2, 1e-6);
    EXPECT_NEAR (dragUp (juce::ModifierKeys (juce::ModifierKeys::altModifier)), 0.2, 1e-6);
    // Velocity dragging depends on the speed of the movement, so the check asks only for a result
    // clearly different from 0.2.
    EXPECT_GT (std::abs (dragUp (shiftKey) - 0.2), 0.01);
}

TEST_F (KnobInWindow, DragsThatStartBesideTheKnobOrWithADisabledRightButtonDoNothing)
{
    knob.setValue (0.5, juce::dontSendNotification);
    mouse.click ({ 35.0f, 90.0f }, {}, { 0.0f, -60.0f }); // from the text box
    EXPECT_EQ (knob.getValue(), 0.5);

    knob.setEnableRightClick (false);
    // The last argument selects the right button.
    mouse.click (centre, {}, { 0.0f, -60.0f }, nullptr, true);
    EXPECT_EQ (knob.getValue(), 0.5);
    knob.setEnableRightClick (true);
    mouse.click (centre, {}, { 0.0f, -50.0f }, nullptr, true);
    EXPECT_EQ (knob.getValue(), 0.5) << "only left drags turn the knob";
    // The same drag with the left button does turn the knob, by 50 / 250 = 0.2, so the unchanged
    // values above are not due to a knob that ignores the mouse.
    mouse.click (centre, {}, { 0.0f, -50.0f });
    EXPECT_NEAR (knob.getValue(), 0.7, 1e-6);
}

TEST_F (KnobInWindow, TextBoxEditsInACentredEditorThroughTheFormatter)
{
    knob.setValueToText ([] (float v) { return juce::String (v * 100.0f, 0) + " %"; });
    knob.setTextToValue ([] (const juce::String& t) { return t.getFloatValue() / 100.0f; });
    knob.setValue (0.25, juce::sendNotificationSync);
    auto* label = dynamic_cast<KnobLabel*> (knob.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "25 %");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (30, 85, 40, 15));

    label->showEditor();
    auto* editor = dynamic_cast<CentredTextEditor*> (label->getCurrentTextEditor());
    ASSERT_NE (editor, nullptr);
    // With the whole text selected, the insertion replaces the old text and does not add to it.
    editor->setHighlightedRegion ({ 0, editor->getTotalNumChars() });
    editor->insertTextAtCaret ("7x5,5.55555555");
    // The x is filtered out, which leaves 75,5.55555555, and the limit then cuts this to its first
    // 10 characters.
    EXPECT_EQ (editor->getText(), "75,5.55555") << "10 characters of 0123456789.,+-";
    editor->setText ("75", false);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The return key may close the editor only through a posted message, so the loop is pumped
    // before the value is read.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! label->isBeingEdited(); }));
    EXPECT_NEAR (knob.getValue(), 0.75, 1e-6);
    EXPECT_EQ (label->getText(), "75 %");
}

TEST (KnobImageLookAndFeel, FramesFollowTheValue)
{
    Knob knob;
    KnobImageLookAndFeel lookAndFeel;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 60, 60);

    std::vector<juce::Image> list;
    for (int i = 0; i < 5; ++i)
        list.push_back (flat (40, 40, frameColour (i)));

    // Frame list mode through files on disk, numbered with a printf format.
    ScratchFolder folder;
    juce::PNGImageFormat png;
    for (int i = 0; i < 5; ++i)
    {
        // The stream is closed at the end of each pass, so the files are complete before
        // loadFrames reads them.
        juce::FileOutputStream out (folder.folder.getChildFile ("knob_0" + juce::String (i) + ".png"));
        ASSERT_TRUE (png.writeImageToStream (list[(size_t) i], out));
    }
    // Joins the name, an underscore and the formatted number, so numbers 0 to 4 give knob_00.png
    // to knob_04.png.
    lookAndFeel.loadFrames (folder.folder.getFullPathName() + "/", "knob", ".png", nullptr, 5, "%02d");
    ASSERT_EQ (lookAndFeel.getNumFrames(), 5);

    // The index is the value times 4, rounded to the nearest: 0.62 gives 2.48 and frame 2, 0.63
    // gives 2.52 and frame 3.
    for (const auto& [value, frame] : { std::pair { 0.0, 0 }, { 0.5, 2 }, { 0.62, 2 }, { 0.63, 3 }, { 1.0, 4 } })
    {
        knob.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (lookAndFeel.getCurrentFrameIndex (knob), frame) << value;
        // Frame lists fill the knob's whole area; the text box draws nothing.
        EXPECT_EQ (render (knob).getPixelAt (30, 20), frameColour (frame)) << value;
    }

    // Disabled, the frame is darkened through its own shape.
    knob.setEnabled (false);
    const auto dark = render (knob).getPixelAt (30, 20);
    // The loop ended at value 1.0, so this is frame 4: red 90 * 0.6 = 54 and blue 200 * 0.6 = 120,
    // with some room for rounding.
    EXPECT_NEAR (dark.getRed(), frameColour (4).getRed() * 0.6, 2.0);
    EXPECT_NEAR (dark.getBlue(), 200 * 0.6, 2.0);
    // Needed here because lookAndFeel is declared after the knob and is therefore destroyed before
    // it.
    knob.setLookAndFeel (nullptr);
}

TEST (KnobImageLookAndFeel, FilmStripFramesAndLoadingSteps)
{
    Knob knob;
    KnobImageLookAndFeel lookAndFeel;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 60, 60);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // A 4 x 3 strip of 20 x 10 frames.
    juce::Image strip (juce::Image::ARGB, 80, 30, true);
    // Frames run along each row first: frame 6 starts at x = 20 * 2 and y = 10 * 1.
    for (int i = 0; i < 12; ++i)
        strip.clear ({ 20 * (i % 4), 10 * (i / 4), 20, 10 }, frameColour (i));
    // The row count comes before the column count.
    lookAndFeel.setFilmStrip (strip, 3, 4);
    EXPECT_EQ (lookAndFeel.getFrameSourceArea (6), juce::Rectangle<int> (40, 10, 20, 10)) << "column 2, row 1";
    // Twelve frames have 11 as their last index, so 6 / 11 falls exactly on frame 6.
    knob.setValue (6.0 / 11.0, juce::dontSendNotification);
    EXPECT_EQ (lookAndFeel.getCurrentFrameIndex (knob), 6);
    // x = (60 - 20) / 2 = 20 and y = (60 - 10) / 2 = 25, so the pixel at y = 20 below lies above
    // the frame.
    EXPECT_EQ (lookAndFeel.getKnobBounds (knob), juce::Rectangle<int> (20, 25, 20, 10)) << "the frame's size, centred";
    const auto image = render (knob);
    EXPECT_EQ (image.getPixelAt (30, 30), frameColour (6));
    EXPECT_TRUE (image.getPixelAt (30, 20).isTransparent());

    // The rectangle gives the size of one frame: 80 / 40 = 2 columns and 30 / 10 = 3 rows make 6
    // frames, and frame 3 is column 1, row 1.
    lookAndFeel.setFilmStrip (strip, { 0, 0, 40, 10 });
    EXPECT_EQ (lookAndFeel.getNumFrames(), 6);
    EXPECT_EQ (lookAndFeel.getFrameSourceArea (3), juce::Rectangle<int> (40, 10, 40, 10));

    // Frame numbers spread evenly over first..last.
    ScratchFolder folder;
    juce::PNGImageFormat png;
    // Each image is one pixel wider than its number, so a width tells which file was loaded.
    for (int n = 0; n <= 60; n += 10)
    {
        juce::FileOutputStream out (folder.folder.getChildFile ("dial_" + juce::String (n).paddedLeft ('0', 3) + ".png"));
        png.writeImageToStream (flat (n + 1, 3, juce::Colours::red), out);
    }
    // Four frames over 0 to 60 are 20 apart: numbers 0, 20, 40 and 60, hence the widths below.
    lookAndFeel.loadFrames (folder.folder.getFullPathName() + "/", "dial", ".png", nullptr, 0, 60, 4, "%03d");
    ASSERT_EQ (lookAndFeel.getFrames().size(), 4u);
    std::vector<int> widths;
    for (const auto& frame : lookAndFeel.getFrames())
        widths.push_back (frame.getWidth());
    EXPECT_EQ (widths, (std::vector<int> { 1, 21, 41, 61 }));

    // Frames keep the order asked for. Number 33 was not written above, and its place stays
    // occupied so that later indexes would not shift.
    lookAndFeel.loadFramesFromIndexes (folder.folder.getFullPathName() + "/", "dial", ".png", nullptr, { 50, 10, 33 }, "%03d");
    ASSERT_EQ (lookAndFeel.getFrames().size(), 3u);
    EXPECT_EQ (lookAndFeel.getFrames()[0].getWidth(), 51);
    EXPECT_FALSE (lookAndFeel.getFrames()[2].isValid()) << "a missing file leaves a null frame";
    knob.setLookAndFeel (nullptr);
}

TEST (KnobImageLookAndFeel, MissingFramesDrawNothingAndTakeNoClicks)
{
    juce::Component behind;
    behind.setBounds (0, 0, 60, 60);
    behind.setVisible (true);
    Knob knob;
    KnobImageLookAndFeel lookAndFeel;
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 60, 60);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    behind.addAndMakeVisible (knob);

    // Tries the start, middle and end of the range and samples every third pixel. A failed ASSERT
    // leaves only this lambda, not the whole test.
    const auto drawsNothingAndMisses = [&] (const char* what) {
        for (auto value : { 0.0, 0.5, 1.0 })
        {
            knob.setValue (value, juce::dontSendNotification);
            const auto image = render (knob);
            for (int y = 0; y < 60; y += 3)
                for (int x = 0; x < 60; x += 3)
                    ASSERT_TRUE (image.getPixelAt (x, y).isTransparent()) << what;
            // getComponentAt asks the knob's hit test, so a knob that refuses the point lets the
            // parent behind it answer.
            EXPECT_EQ (behind.getComponentAt (30, 30), &behind) << what;
        }
    };

    drawsNothingAndMisses ("nothing loaded");
    lookAndFeel.loadFramesFromFiles ({}, nullptr);
    drawsNothingAndMisses ("an empty frame list");
    lookAndFeel.loadFramesFromFiles ({ "/nonexistent/a.png", "/nonexistent/b.png" }, nullptr);
    drawsNothingAndMisses ("null frames");
    const auto strip = flat (40, 40, juce::Colours::white);
    lookAndFeel.setFilmStrip (strip, 0, 4);
    drawsNothingAndMisses ("0 rows");
    lookAndFeel.setFilmStrip (strip, 2, 0);
    drawsNothingAndMisses ("0 columns");
    lookAndFeel.setFilmStrip (strip, { 0, 0, 0, 20 });
    drawsNothingAndMisses ("frames of no width");

    // A strip of opaque frames: beside the drawn 20 x 20 frame is a miss,
    // not the neighbouring frame.
    lookAndFeel.setFilmStrip (strip, 2, 2);
    // The 20 x 20 frame is drawn from 20 to 40 on both axes, so (45, 30) is to its right and (30,
    // 15) above it.
    knob.setValue (0.0, juce::dontSendNotification);
    EXPECT_EQ (behind.getComponentAt (30, 30), &knob);
    EXPECT_EQ (behind.getComponentAt (45, 30), &behind);
    EXPECT_EQ (behind.getComponentAt (30, 15), &behind);

    // Half-transparent pixels miss under the default threshold of 0.9.
    juce::Image half (juce::Image::ARGB, 40, 40, true);
    half.clear (half.getBounds(), juce::Colours::white);
    half.clear ({ 0, 0, 40, 20 }, juce::Colours::white.withAlpha (0.5f));
    lookAndFeel.setFilmStrip (half, 1, 1);
    // The single 40 x 40 frame starts at (10, 10), so y = 15 is row 5, in the half-transparent
    // part, and y = 45 is row 35, in the opaque part.
    EXPECT_EQ (behind.getComponentAt (30, 15), &behind);
    EXPECT_EQ (behind.getComponentAt (30, 45), &knob);
    lookAndFeel.setAlphaThreshold (0.4f);
    EXPECT_EQ (behind.getComponentAt (30, 15), &knob);
    knob.setLookAndFeel (nullptr);
}

TEST (CtrlClickReset, FitsAnyJuceSliderWithAResetValueOfItsOwn)
{
    auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setRange (0.0, 100.0);
    slider->setBounds (0, 0, 200, 30);
    // With snapping on, a press in the middle of the track would itself move the value to about
    // 50, the same as the reset value.
    slider->setSliderSnapsToMousePosition (false);
    auto reset = std::make_unique<CtrlClickReset> (*slider, 50.0);
    {
        OnDesktop shown (*slider);
        WindowMouse mouse (*slider);
        const juce::Point<float> at (100.0f, 15.0f);

        slider->setValue (10.0, juce::dontSendNotification);
        mouse.click (at, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (slider->getValue(), 50.0);

        reset->setResetValue (75.0);
        slider->setValue (10.0, juce::dontSendNotification);
        mouse.click (at, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
        EXPECT_EQ (slider->getValue(), 75.0) << "the owner replaced the value";

        struct Case
        {
            const char* what;
            std::function<void()> setUp;
        };
        for (const auto& c : { Case { "disabled gesture", [&] { reset->setEnabled (false); } },
                               Case { "disabled slider", [&] { slider->setEnabled (false); } },
                               Case { "inc/dec buttons", [&] { slider->setSliderStyle (juce::Slider::IncDecButtons); } },
                               Case { "outside the range", [&] { reset->setResetValue (150.0); } } })
        {
            c.setUp();
            slider->setValue (10.0, juce::dontSendNotification);
            mouse.click (at, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
            EXPECT_EQ (slider->getValue(), 10.0) << c.what;
            // Undoes whatever the case changed, so each one is tested alone.
            reset->setEnabled (true);
            slider->setEnabled (true);
            slider->setSliderStyle (juce::Slider::LinearHorizontal);
            reset->setResetValue (75.0);
        }
    }
    // The block above has closed, so the window and the mouse no longer refer to the slider.
    slider.reset(); // the gesture may outlive its slider
    reset.reset();
}
