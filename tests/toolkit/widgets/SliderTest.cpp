/*
 * Checks the sliders and their look and feel classes: thumb size, hit testing, drawing,
 * click-to-step, Ctrl-click resets and the text box editor. Most tests put a slider on the
 * desktop, set a value without notification, send simulated mouse input at a position worked out
 * from that value, and compare the new value or rendered pixels. Much of the arithmetic rests on
 * the thumb keeping half its length free at both ends of the track. Look and feel objects are
 * declared before the sliders that use them, so they are destroyed later.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/labels/CentredTextEditor.h"
#include "toolkit/widgets/sliders/ImageSlider.h"
#include "toolkit/widgets/sliders/Slider.h"
#include "toolkit/widgets/sliders/SliderLabel.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = useGuiTestEnvironment();

const juce::ModifierKeys ctrlKey { juce::ModifierKeys::ctrlModifier };

// A thumb image: opaque red, with its top quarter only 30 % opaque.
juce::Image thumbImage (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::red);
    // clear() overwrites pixels instead of blending, so the top quarter really ends up 30 % opaque
    // and does not stay red underneath.
    image.clear ({ 0, 0, w, h / 4 }, juce::Colours::red.withAlpha (0.3f));
    return image;
}

// A 30 x 200 vertical slider with a 30 x 40 image thumb, in a window.
struct ImageThumbSlider : ::testing::Test
{
    // The 15 x 20 image is drawn at twice its size. Without a text box the full 200 px height is
    // left for track and thumb.
    ImageThumbSlider()
    {
        lookAndFeel.setSliderImage (thumbImage (15, 20));
        lookAndFeel.setSliderSize (30, 40);
        slider.setLookAndFeel (&lookAndFeel);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setBounds (0, 0, 30, 200);
        shown = std::make_unique<OnDesktop> (slider);
    }
    // Takes the slider off the desktop first and then detaches the look and feel while both
    // objects still exist.
    ~ImageThumbSlider() override
    {
        shown.reset();
        slider.setLookAndFeel (nullptr);
    }

    // The thumb's opaque middle at the current value.
    juce::Point<float> onThumb() { return { 15.0f, (float) slider.getPositionOfValue (slider.getValue()) + 5.0f }; }

    SliderImageLookAndFeel lookAndFeel;
    Slider slider;
    std::unique_ptr<OnDesktop> shown;
    WindowMouse mouse { slider };
};
} // namespace

TEST (SliderThumb, RadiusFollowsTheThumbSize)
{
    juce::Slider plain;
    SliderImageLookAndFeel lookAndFeel;
    // The radius is half the longer side but at least 5: 8 x 6 would give 4 and is raised to 5,
    // while 30 x 12 and 12 x 30 both give 15.
    for (const auto& [w, h, radius] : { std::tuple { 0, 0, 5 }, { 8, 6, 5 }, { 30, 12, 15 }, { 12, 30, 15 } })
    {
        lookAndFeel.setSliderSize (w, h);
        EXPECT_EQ (lookAndFeel.getSliderThumbRadius (plain), radius) << w << " x " << h;
    }

    ImageSlider imageSlider;
    EXPECT_TRUE (imageSlider.getImageBounds().isEmpty());
    EXPECT_EQ (imageSlider.getLookAndFeel().getSliderThumbRadius (imageSlider), 5);
    // An image thumb adds 2 px to half its longer side: 40 / 2 + 2 = 22, 6 / 2 + 2 = 5 and 20 / 2
    // + 2 = 12.
    for (const auto& [w, h, radius] : { std::tuple { 40, 20, 22 }, { 6, 6, 5 }, { 6, 20, 12 } })
    {
        imageSlider.setImage (juce::Image (juce::Image::ARGB, w, h, true));
        EXPECT_EQ (imageSlider.getLookAndFeel().getSliderThumbRadius (imageSlider), radius) << w << " x " << h;
    }
    imageSlider.setImage ({});
    EXPECT_EQ (imageSlider.getImageBounds(), juce::Rectangle<int> (0, 0, 6, 20)) << "a null image is ignored";
}

TEST_F (ImageThumbSlider, DragsCoverTheRangeOverTheLengthTheThumbLeavesFree)
{
    // The 200 px height less the 40 px thumb leaves 160 px for the whole range.
    EXPECT_EQ (slider.getMouseDragSensitivity(), 160);
    EXPECT_FALSE (slider.getSliderSnapsToMousePosition());

    slider.setValue (0.0, juce::dontSendNotification);
    // 80 px up are 80 / 160 = 0.5 of the range. The next 100 px would lead to 1.125 and stop at 1.
    mouse.click (onThumb(), {}, { 0.0f, -80.0f });
    EXPECT_NEAR (slider.getValue(), 0.5, 1e-6);
    mouse.click (onThumb(), {}, { 0.0f, -100.0f });
    EXPECT_NEAR (slider.getValue(), 1.0, 1e-6);

    // The faint top of the thumb and the track beside it grab nothing.
    slider.setValue (0.5, juce::dontSendNotification);
    // At 0.5 the thumb is centred on y 100 and covers 80 to 120. Its faint quarter is 80 to 90, so
    // y 82 lies inside the thumb but on pixels too transparent to grab.
    const auto top = slider.getPositionOfValue (0.5) - 18.0;
    mouse.click ({ 15.0f, (float) top }, {}, { 0.0f, -40.0f });
    EXPECT_EQ (slider.getValue(), 0.5);
    // y 190 is below the thumb. A press there must neither move the thumb to the pointer nor start
    // a drag.
    mouse.click ({ 15.0f, 190.0f }, {}, { 0.0f, -40.0f });
    EXPECT_EQ (slider.getValue(), 0.5);
    mouse.click ({ 15.0f, 190.0f }, ctrlKey);
    EXPECT_EQ (slider.getValue(), 0.5) << "a Ctrl-click beside the thumb is no reset";
    mouse.click (onThumb(), ctrlKey);
    EXPECT_EQ (slider.getValue(), 0.0);
}

TEST_F (ImageThumbSlider, ThumbIsDrawnAtItsPositionAndTintedWhenDisabled)
{
    slider.setValue (0.25, juce::dontSendNotification);
    const auto centreY = slider.getPositionOfValue (0.25);
    EXPECT_EQ (centreY, 140) << "the track runs from 180 to 20";
    auto image = render (slider);
    EXPECT_EQ (image.getPixelAt (15, centreY), juce::Colours::red);
    // The thumb covers y 120 to 160 over the full width: 155 near the left edge is still red, and
    // 162 below it is already empty.
    EXPECT_EQ (image.getPixelAt (2, centreY + 15), juce::Colours::red);
    EXPECT_TRUE (image.getPixelAt (15, centreY + 22).isTransparent());
    EXPECT_TRUE (image.getPixelAt (15, 60).isTransparent()) << "no track";

    slider.setEnabled (false);
    image = render (slider);
    // The disabled thumb's red drops to about 153, with 2 levels left for rounding.
    EXPECT_NEAR (image.getPixelAt (15, centreY).getRed(), 255 * 0.6, 2.0);

    lookAndFeel.setDisabledTint (juce::Colours::blue);
    image = render (slider);
    EXPECT_EQ (image.getPixelAt (15, centreY), juce::Colours::blue) << "an opaque tint draws a silhouette";
}

TEST (Slider, ClickToStepWrapsAndRightReleasesStepToo)
{
    Slider slider;
    slider.setBounds (0, 0, 40, 200);
    // The interval of 0.25 is also the size of a step.
    slider.setRange (0.0, 1.0, 0.25);
    slider.setClickToStep (true);
    OnDesktop shown (slider);
    WindowMouse mouse (slider);

    // Stepping past an end wraps to the other: up from 1 gives 0 and down from 0 gives 1. The
    // right button steps in the same direction as the left, so 0.5 goes down to 0.25 and up to
    // 0.75.
    struct Case
    {
        bool up;
        double from;
        bool rightButton;
        double expected;
    };
    for (const auto& c : { Case { true, 1.0, false, 0.0 }, Case { true, 0.25, false, 0.5 }, Case { false, 0.0, false, 1.0 },
                           Case { false, 0.5, true, 0.25 }, Case { true, 0.5, true, 0.75 } })
    {
        slider.setStepType (c.up);
        slider.setValue (c.from, juce::dontSendNotification);
        // The press of a left click snaps the thumb to the pointer first: click where the value is.
        mouse.click ({ 20.0f, (float) slider.getPositionOfValue (c.from) }, {}, {}, nullptr, c.rightButton);
        EXPECT_EQ (slider.getValue(), c.expected) << c.from << (c.up ? " up" : " down") << (c.rightButton ? " right" : "");
    }

    slider.setRange (0.0, 1.0, 0.0);
    slider.setValue (0.5, juce::dontSendNotification);
    // Uses the right button, since a left press could change the value by moving the thumb.
    mouse.click ({ 20.0f, (float) slider.getPositionOfValue (0.5) }, {}, {}, nullptr, true);
    EXPECT_EQ (slider.getValue(), 0.5) << "interval 0 never steps";
}

TEST (Slider, CtrlClickResetsOnlyWithoutMovementAndDoubleClickNever)
{
    Slider slider;
    slider.setBounds (0, 0, 40, 200);
    slider.setRange (-12.0, 12.0, 0.0);
    OnDesktop shown (slider);
    WindowMouse mouse (slider);
    const juce::Point<float> at (20.0f, 60.0f);

    slider.setValue (5.0, juce::dontSendNotification);
    // The presses move the thumb to y 60, which is not the position of 0, so a value of exactly 0
    // would mean the double-click had reset it.
    mouse.doubleClick (at);
    EXPECT_NE (slider.getValue(), 0.0);
    mouse.click (at, ctrlKey);
    EXPECT_EQ (slider.getValue(), 0.0);
    // The pointer travels 80 px between press and release, so this counts as a drag and the reset
    // is skipped.
    mouse.click (at, ctrlKey, { 0.0f, 80.0f });
    EXPECT_NE (slider.getValue(), 0.0) << "a Ctrl-drag moves the slider";

    // 0 lies outside this range, so Ctrl-click has nothing to reset to until setResetValue() names
    // a value.
    slider.setRange (20.0, 20000.0, 0.0);
    slider.setValue (1000.0, juce::dontSendNotification);
    // With snapping off the press itself leaves the value alone, so a change can only come from
    // the reset.
    slider.setSliderSnapsToMousePosition (false);
    mouse.click (at, ctrlKey);
    EXPECT_EQ (slider.getValue(), 1000.0);
    slider.getCtrlClickReset().setResetValue (440.0);
    mouse.click (at, ctrlKey);
    EXPECT_EQ (slider.getValue(), 440.0);
}

TEST (ImageSlider, CtrlClickSetsTheResetValueAfterTheThumbMoved)
{
    ImageSlider slider (thumbImage (40, 20));
    slider.setBounds (0, 0, 30, 200);
    slider.setResetValue (0.75);
    slider.setValue (0.1, juce::dontSendNotification);
    OnDesktop shown (slider);
    WindowMouse mouse (slider);
    // The 40 x 20 image gives a radius of 22, so the track is 156 px long and y 150 is 178 - 150 =
    // 28 px above its lower end.
    mouse.click ({ 15.0f, 150.0f }, {});
    const auto moved = slider.getValue();
    EXPECT_NEAR (moved, 28.0 / 156.0, 1e-3) << "JUCE's press moves the thumb to the pointer (track 22..178)";
    // The press still puts the thumb at the pointer, so the reset must be applied after it for
    // 0.75 to be the final value.
    mouse.click ({ 15.0f, 150.0f }, ctrlKey);
    EXPECT_EQ (slider.getValue(), 0.75);

    // The thumb image is scaled to the slider's width: 40 x 20 becomes 30 x 15.
    slider.setValue (0.5, juce::dontSendNotification);
    const auto y = slider.getPositionOfValue (0.5);
    const auto image = render (slider);
    // The 15 px high thumb reaches 7.5 px either side of y. 6 px below the centre is inside it and
    // clear of the faint top quarter; 9 px is outside.
    EXPECT_EQ (image.getPixelAt (1, y + 6), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (28, y + 6), juce::Colours::red);
    EXPECT_TRUE (image.getPixelAt (15, y + 9).isTransparent());
    EXPECT_TRUE (image.getPixelAt (15, y - 9).isTransparent());

    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    const auto bar = render (slider);
    for (int py = 5; py < 195; py += 5) // inside JUCE's own bar outline
        ASSERT_TRUE (bar.getPixelAt (15, py).isTransparent()) << "only linear horizontal and vertical thumbs are drawn";
}

TEST (SliderTextBox, LayoutRestrictionsAndAnEditorThatHugsTheText)
{
    GenericSliderLookAndFeel lookAndFeel;
    lookAndFeel.setFont (pinnedFont (12.0f));
    Slider slider;
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 40, 200);

    // The generic layout gives the track the full height and lets the text box overlap its last 15
    // px.
    const auto layout = lookAndFeel.getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 40, 200));
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (0, 185, 40, 15)) << "60 px wide clipped to the slider";
    lookAndFeel.setTextBoxOffset ({ 2, -3 });
    EXPECT_EQ (lookAndFeel.getSliderLayout (slider).textBoxBounds, juce::Rectangle<int> (2, 182, 40, 15));
    lookAndFeel.setTextBoxBounds ({ 1, 2, 30, 10 });
    lookAndFeel.setSliderBounds ({ 5, 5, 10, 100 });
    // Explicit bounds replace the computed ones, and the offset of (2, -3) set before is not added
    // to them.
    EXPECT_EQ (lookAndFeel.getSliderLayout (slider).textBoxBounds, juce::Rectangle<int> (1, 2, 30, 10));
    EXPECT_EQ (lookAndFeel.getSliderLayout (slider).sliderBounds, juce::Rectangle<int> (5, 5, 10, 100));

    SliderImageLookAndFeel imageLookAndFeel;
    imageLookAndFeel.setSliderSize (30, 40);
    const auto imageLayout = imageLookAndFeel.getSliderLayout (slider);
    // Here the text box does take its space: 185 px remain, and half the 40 px thumb is kept free
    // at both ends, so the track runs from 20 to 165.
    EXPECT_EQ (imageLayout.sliderBounds, juce::Rectangle<int> (0, 20, 40, 185 - 40));
    EXPECT_EQ (imageLayout.textBoxBounds, juce::Rectangle<int> (0, 185, 40, 15));

    OnDesktop shown (slider);
    // Sent synchronously, so the text box is up to date before the editor opens on it.
    slider.setValue (0.5, juce::sendNotificationSync);
    auto* label = dynamic_cast<SliderLabel*> (slider.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    label->showEditor();
    auto* editor = dynamic_cast<CentredTextEditor*> (label->getCurrentTextEditor());
    ASSERT_NE (editor, nullptr);
    const auto textWidth = (int) std::ceil (pinnedFont (12.0f).getStringWidthFloat (editor->getText()));
    // The editor is centred on x 20 and as wide as its text, rounded up to whole pixels, instead
    // of filling the label.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (20 - textWidth / 2, 0, textWidth, 12));

    ASSERT_TRUE (takeKeyboardFocus (*editor));
    // Selects the old text so that the insertion replaces it. The result is cut to 10 characters,
    // the minus sign included.
    editor->setHighlightedRegion ({ 0, editor->getTotalNumChars() });
    editor->insertTextAtCaret ("-1234567890123abc");
    EXPECT_EQ (editor->getText(), "-123456789");
    // The new width is not expected at once, so messages are pumped for up to 3 seconds.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return label->isBeingEdited() && editor->getWidth() > textWidth; }, 3000))
        << "the editor widens with the typed text";
    // true discards the typed text, so it does not become the slider's value.
    label->hideEditor (true);
    slider.setLookAndFeel (nullptr);
}
