/*
 * Exercises buttons, a slider, menus and image effects without a user: synthetic mouse events go
 * straight to the handlers, and the results are read back as values, listener logs or rendered
 * pixels. Changes that travel through the message loop, such as a shared value or a menu choice,
 * are awaited by pumping messages. The effect tests draw small pictures with known shapes, so that
 * expected alphas and colours can be worked out by hand. The helpers in the unnamed namespaces
 * make those pictures and events and flatten images into lists of numbers.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "toolkit/widgets/buttons/ImageButton.h"
#include "toolkit/widgets/buttons/MultipleStatesButton.h"
#include "toolkit/widgets/effects/BlurEffect.h"
#include "toolkit/widgets/effects/GlowEffect.h"
#include "toolkit/widgets/effects/OverlayEffect.h"
#include "toolkit/widgets/effects/ShadowGradient.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"
#include "toolkit/widgets/windows/MenuDescription.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using Zo::Testing::leftButton;
using Zo::Testing::mouseAt;
using Zo::Testing::render;
using Zo::Testing::rightButton;
using Zo::Testing::solidImage;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Buttons = ::testing::Test;
using Effects = ::testing::Test;

void click (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> at = { 2.0f, 2.0f })
{
    c.mouseDown (mouseAt (c, at, mods));
    c.mouseUp (mouseAt (c, at, mods));
}

std::unique_ptr<juce::Drawable> square (juce::Colour colour)
{
    auto d = std::make_unique<juce::DrawableRectangle>();
    d->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));
    d->setFill (colour);
    return d;
}
} // namespace

TEST_F (Buttons, LambdaSliderMouseDownFunctionDecidesTheWholeGesture)
{
    LambdaSlider slider ("s");
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (0.0, 100.0);
    slider.setBounds (0, 0, 110, 20);
    slider.setVisible (true);

    // Each drag starts from 0, so a result of 0.0 means that the gesture was ignored. The drag and
    // the release are sent even after a refused press, so the refusal has to hold until the button
    // is up.
    auto drag = [&] (juce::ModifierKeys mods) {
        slider.setValue (0.0);
        slider.mouseDown (mouseAt (slider, { 10.0f, 10.0f }, mods));
        slider.mouseDrag (mouseAt (slider, { 60.0f, 10.0f }, mods, { 10.0f, 10.0f }, 1, true));
        slider.mouseUp (mouseAt (slider, { 60.0f, 10.0f }, mods, { 10.0f, 10.0f }, 1, true));
        return slider.getValue();
    };

    // The drag covers 50 of 110 pixels, far more than 10 units of the 0 to 100 range; the loose
    // bound leaves room for the look-and-feel's track inset.
    EXPECT_GT (drag (leftButton), 10.0);
    EXPECT_GT (drag (rightButton), 10.0);
    slider.setRightClickEnabled (false);
    EXPECT_EQ (drag (rightButton), 0.0);

    bool accept = false;
    int asked = 0;
    slider.setMouseDownFunction ([&] (LambdaSlider*, const juce::MouseEvent&) { ++asked; return accept; });
    EXPECT_EQ (drag (leftButton), 0.0);
    accept = true;
    EXPECT_GT (drag (leftButton), 10.0);
    // Two gestures, two questions: the function is asked at the press and not again on drag or
    // release.
    EXPECT_EQ (asked, 2);
}

TEST_F (Buttons, LambdaSliderTextAndLayoutHooks)
{
    LambdaSlider slider;
    EXPECT_EQ (slider.getTextFromValue (2.0), juce::Slider().getTextFromValue (2.0));
    slider.setValueToText ([] (float v) { return juce::String (v, 1) + " dB"; });
    slider.setTextToValue ([] (const juce::String& t) { return t.getFloatValue() * 2.0f; });
    EXPECT_EQ (slider.getTextFromValue (-3.25), "-3.2 dB");
    EXPECT_EQ (slider.getValueFromText ("4"), 8.0);

    int layouts = 0;
    slider.setResizedFunction ([&] (LambdaSlider*) { ++layouts; });
    // Installing the function already calls it once. The move to (5, 5) below counts as well,
    // although the size stays the same.
    EXPECT_EQ (layouts, 1);
    slider.setTopLeftPosition (5, 5);
    EXPECT_EQ (layouts, 2);
}

TEST_F (Buttons, MultipleStatesButtonCyclesAndTellsListenersLastFirst)
{
    MultipleStatesButton b;
    b.setBounds (0, 0, 20, 20);
    const auto red = square (juce::Colours::red), green = square (juce::Colours::green), blue = square (juce::Colours::blue);
    // The number is the state's value, not its index: 0, 5 and 9 sit at indices 0, 1 and 2.
    // setState() takes the value too.
    b.addState (0, red.get());
    b.addState (5, green.get());
    b.addState (9, blue.get());
    EXPECT_EQ ((int) b.getValueObject().getValue(), 0);

    struct Recorder : MultipleStatesButton::Listener
    {
        Recorder (std::vector<int>& l, int i) : log (l), id (i) {}
        void multipleStatesButtonClicked (MultipleStatesButton*) override { log.push_back (id); }
        std::vector<int>& log;
        int id;
    };
    std::vector<int> heard;
    Recorder first (heard, 1), second (heard, 2);
    b.addListener (&first);
    b.addListener (&second);
    // Neither the repeated registration nor the null one shows up in the log: a click adds just 2,
    // then 1.
    b.addListener (&second);
    b.addListener (nullptr);

    std::vector<int> values;
    for (int i = 0; i < 4; ++i)
    {
        b.buttonClicked (&b.getDrawableButton());
        values.push_back ((int) b.getValueObject().getValue());
    }
    EXPECT_EQ (values, (std::vector<int> { 5, 9, 0, 5 }));
    EXPECT_EQ (heard, (std::vector<int> { 2, 1, 2, 1, 2, 1, 2, 1 }));

    // A replaced picture keeps the current state; an unknown value changes nothing.
    b.addState (5, blue.get());
    EXPECT_EQ (b.getCurrentIndex(), 1);
    EXPECT_EQ (b.getNumStates(), 3);
    EXPECT_FALSE (b.setState (7));
    EXPECT_EQ ((int) b.getValueObject().getValue(), 5);
    EXPECT_TRUE (b.setState (9));
    EXPECT_EQ (b.getCurrentIndex(), 2);

    // Others may set the value: the button follows (values tell their listeners asynchronously).
    b.getValueObject() = 0;
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return b.getCurrentIndex() == 0; }, 5000));
    b.getValueObject() = 3;
    // The condition cannot become true, so this just runs the message loop for 50 ms. Without it
    // the index would be compared before the change message could arrive, and the check would
    // prove nothing.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_EQ (b.getCurrentIndex(), 0);
}

namespace
{
// A popup menu lives in a window of its own, so its items are searched for on the desktop, not
// below the button.
std::vector<MultipleStatesButton::MenuItem*> openMenuItems() { return Zo::Testing::findOnDesktop<MultipleStatesButton::MenuItem>(); }
} // namespace

TEST_F (Buttons, MultipleStatesMenuChoosesTheStateOfItsItem)
{
    MultipleStatesButton b;
    b.setBounds (100, 100, 24, 24);
    b.setUsePopupMenu (true);
    b.setPopupPlacement (1);
    const auto red = square (juce::Colours::red), green = square (juce::Colours::green);
    b.addState (3, red.get());
    b.addState (0, green.get());
    b.addToDesktop (0);
    b.setVisible (true);

    b.buttonClicked (&b.getDrawableButton()); // opens the menu without waiting for it
    EXPECT_EQ ((int) b.getValueObject().getValue(), 3);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return openMenuItems().size() == 2; }, 5000));

    auto items = openMenuItems();
    std::vector<int> ids;
    for (auto* item : items)
        ids.push_back (item->getItem() != nullptr ? item->getItem()->itemID : -1);
    EXPECT_EQ (ids, (std::vector<int> { 4, 1 })); // state value + 1: 0 stays a real choice
    EXPECT_EQ (items[0]->getWidth(), 26);

    // triggerClick() only posts the click, so the result is awaited. The item pointers go stale
    // once the menu closes and must not be used after this.
    items[1]->getButton().triggerClick();
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return (int) b.getValueObject().getValue() == 0; }, 5000));
    EXPECT_EQ (b.getCurrentIndex(), 1);
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([] { return openMenuItems().empty(); }, 5000));
}

TEST_F (Buttons, MultipleStatesImageButtonStatesAndFades)
{
    MultipleStatesImageButton b ("images");
    b.setBounds (0, 0, 10, 10);
    b.setVisible (true);
    click (b, leftButton); // no images: nothing to show, nothing breaks
    EXPECT_EQ (b.getState(), 0);
    EXPECT_EQ (render (b).getPixelAt (5, 5).getAlpha(), 0);

    b.setImages ({ solidImage (4, 4, juce::Colours::red), solidImage (4, 4, juce::Colours::green), solidImage (4, 4, juce::Colours::blue) });
    struct Case
    {
        int index, fadeMs, state;
        bool fading;
    };
    // The order matters, as each case starts from the state the one before left. -5 and 9 are
    // clamped to 0 and 2. A fade needs more than 40 ms and a new index: 40 switches at once, 41
    // fades, and asking for 0 again with 500 ends the fade still running. The last case, without a
    // fade time, cuts off the fade to 2, so the picture rendered below is pure green.
    for (auto c : { Case { -5, 0, 0, false }, Case { 9, 0, 2, false }, Case { 1, 40, 1, false }, Case { 0, 41, 0, true },
                    Case { 0, 500, 0, false }, Case { 2, 500, 2, true }, Case { 1, 0, 1, false } })
    {
        b.setState (c.index, c.fadeMs);
        EXPECT_EQ (b.getState(), c.state) << c.index;
        EXPECT_EQ (b.isFading(), c.fading) << c.index << " " << c.fadeMs;
    }
    EXPECT_EQ (render (b).getPixelAt (5, 5), juce::Colours::green);

    click (b, rightButton);
    EXPECT_EQ (b.getState(), 1);
    click (b, leftButton);
    click (b, leftButton);
    EXPECT_EQ (b.getState(), 0); // wrapped
    EXPECT_EQ (render (b).getPixelAt (5, 5), juce::Colours::red);
}

TEST_F (Buttons, ResizableIconKeepsItsMarginDownToNothing)
{
    ResizableIconDrawableButton b ("icon");
    b.setBounds (0, 0, 40, 20);
    // The margin is 3 on each side: 40 - 6 = 34 and 20 - 6 = 14. At a width of 4 the same sum
    // would give -2, and the width is held at 0.
    EXPECT_EQ (b.getImageBounds(), juce::Rectangle<float> (3.0f, 3.0f, 34.0f, 14.0f));
    b.setSize (4, 20);
    EXPECT_EQ (b.getImageBounds().getWidth(), 0.0f);
}

namespace
{
// Eight distinct 4 x 4 pictures; null where a state has none.
struct ImageSet
{
    juce::Image normalOff = solidImage (4, 4, juce::Colours::red);
    juce::Image overOff = solidImage (4, 4, juce::Colours::orange);
    juce::Image normalOn = solidImage (4, 4, juce::Colours::green);
    juce::Image downOn = solidImage (4, 4, juce::Colours::blue);
};
} // namespace

TEST_F (Buttons, ImageButtonFallsBackToTheNormalImageOfItsToggleState)
{
    ImageSet s;
    ImageButton b ("image");
    // The images come as normal, over, down and disabled, first for off and then for on. A missing
    // one is answered with the normal image of the same toggle state, not with one from the other
    // state.
    b.setImages (false, true, true, s.normalOff, s.overOff, {}, {}, s.normalOn, {}, s.downOn, {});
    EXPECT_EQ (b.getOverOffImage(), s.overOff);
    EXPECT_EQ (b.getDownOffImage(), s.normalOff);
    EXPECT_EQ (b.getDisabledOffImage(), s.normalOff);
    EXPECT_EQ (b.getOverOnImage(), s.normalOn);
    EXPECT_EQ (b.getDownOnImage(), s.downOn);
    EXPECT_EQ (b.getDisabledOnImage(), s.normalOn);

    // A hovered off button without its own over image shows the normal one
    // with the over opacity; a disabled one likewise with the disabled
    // opacity (which the look-and-feel dims further, to 30 %).
    b.setBounds (0, 0, 8, 8);
    // The opacity belongs to the state whose image is passed, and it stays when setImages() below
    // takes that image away. The normal image is then drawn at 0.5 in the over state, an alpha of
    // about 128.
    b.setImageOpacity (s.overOff, 0.5f);
    b.setImageOpacity (solidImage (1, 1, juce::Colours::white), 0.1f); // not one of its images: ignored
    b.setImages (false, true, true, s.normalOff, {}, {}, {}, s.normalOn, {}, s.downOn, {});
    b.setState (juce::Button::buttonOver);
    auto image = render (b);
    EXPECT_NEAR (image.getPixelAt (4, 4).getAlpha(), 128, 1);
    EXPECT_EQ (image.getPixelAt (4, 4).withAlpha ((juce::uint8) 255), juce::Colours::red);

    b.setState (juce::Button::buttonNormal);
    b.setImageOpacity (s.normalOff, 0.5f); // the normal state's, not the disabled state's
    b.setEnabled (false);
    image = render (b);
    // 0.3 * 255 = 76.5. Had the normal state's 0.5 been applied as well, the alpha would be near
    // 38.
    EXPECT_NEAR (image.getPixelAt (4, 4).getAlpha(), 76, 1);
    EXPECT_EQ (image.getPixelAt (4, 4).withAlpha ((juce::uint8) 255), juce::Colours::red);
}

TEST_F (Buttons, ImageButtonHitsOnlyOpaquePixelsOfTheDrawnImage)
{
    juce::Image half (juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g (half);
        g.setColour (juce::Colours::white);
        g.fillRect (0, 0, 5, 10); // left half opaque
    }
    ImageButton b ("image");
    b.setImages (true, true, true, half, {}, {}, {}, half, {}, {}, {}, 0.5f);
    EXPECT_EQ (b.getBounds().getWidth(), 10);
    b.setSize (40, 20);
    EXPECT_FALSE (b.hitTest (12, 10)); // not painted yet: no image bounds

    // Painting is what stores the image bounds that hitTest() relies on.
    render (b);
    // The 10 x 10 image grows to the full height of 20 and is centred: (40 - 20) / 2 = 10. Its
    // opaque half then covers x from 10 to 19, so 12 hits, 25 falls in the clear half, 5 lies left
    // of the image and 45 is outside the button.
    EXPECT_EQ (b.getImageBounds(), juce::Rectangle<int> (10, 0, 20, 20));
    EXPECT_TRUE (b.hitTest (12, 10));
    EXPECT_FALSE (b.hitTest (25, 10));
    EXPECT_FALSE (b.hitTest (5, 10)); // beside the image, not its edge pixel
    EXPECT_FALSE (b.hitTest (45, 10));
}

TEST_F (Buttons, RightButtonNeitherPressesNorToggles)
{
    ImageSet s;
    ImageButton image ("image");
    image.setImages (false, true, true, s.normalOff, {}, {}, {}, s.normalOn, {}, {}, {});
    DrawableButton drawable ("drawable", juce::DrawableButton::ImageFitted);
    for (juce::Button* b : { (juce::Button*) &image, (juce::Button*) &drawable })
    {
        b->setBounds (0, 0, 10, 10);
        b->setVisible (true);
        b->setClickingTogglesState (true);
        int clicks = 0;
        // The function refers to a counter local to this pass, so the button must not be clicked
        // once the pass is over.
        b->onClick = [&] { ++clicks; };
        click (*b, rightButton);
        EXPECT_FALSE (b->getToggleState());
        click (*b, leftButton);
        EXPECT_TRUE (b->getToggleState());
        EXPECT_EQ (clicks, 1);
    }
}

TEST_F (Effects, ShadowGradientFadesFromItsEdge)
{
    ShadowGradient shadow (0, 1.0f, juce::Colours::black);
    shadow.setPower (10.0f);
    // 10 is limited to 4. The power goes back to 1 for the pixel checks, which expect an even
    // fade: row 5 is the middle of 11 rows, so its alpha is about half of 255.
    EXPECT_EQ (shadow.getPower(), 4.0f);
    shadow.setPower (1.0f);

    shadow.setBounds (0, 0, 10, 0);
    EXPECT_EQ (shadow.getGradient().getNumColours(), 2);
    shadow.setSize (10, 11);
    EXPECT_EQ (shadow.getGradient().getNumColours(), 12);

    const auto image = render (shadow);
    EXPECT_GT (image.getPixelAt (5, 0).getAlpha(), 240);
    EXPECT_NEAR (image.getPixelAt (5, 5).getAlpha(), 128, 16);
    EXPECT_LT (image.getPixelAt (5, 10).getAlpha(), 20);

    shadow.setDirection (3); // from the right edge
    const auto fromRight = render (shadow);
    EXPECT_GT (fromRight.getPixelAt (9, 5).getAlpha(), 200);
    EXPECT_LT (fromRight.getPixelAt (0, 5).getAlpha(), 40);
}

TEST_F (Buttons, MenuDescriptionAddsItsTree)
{
    MenuDescription root ({}, 0);
    // An entry holds text, ID and a separator flag. One with children turns into a sub-menu, and
    // the root itself adds no item.
    root.children = { { "One", 1 }, { {}, 0, true }, { "Two", 2 }, { "More", 0 } };
    root.children[2].ticked = true;
    root.children[3].children = { { "Three", 3 } };

    juce::PopupMenu menu;
    addMenuDescription (menu, root);
    std::vector<juce::String> texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Written as text:ID, with * for a ticked item and > before the number of sub-menu items.
        texts.push_back (item.isSeparator ? "-" : item.text + ":" + juce::String (item.itemID) + (item.isTicked ? "*" : "") + (item.subMenu != nullptr ? ">" + juce::String (item.subMenu->getNumItems()) : ""));
    }
    EXPECT_EQ (texts, (std::vector<juce::String> { "One:1", "-", "Two:2*", "More:0>1" }));
}

namespace
{
// A single-channel image holds just alpha, so plain numbers can be blurred and compared. One row
// of height leaves a vertical pass nothing to mix.
juce::Image singleChannelRow (std::initializer_list<int> values)
{
    juce::Image image (juce::Image::SingleChannel, (int) values.size(), 1, true);
    int x = 0;
    for (int v : values)
        image.setPixelAt (x++, 0, juce::Colour::fromRGBA (0, 0, 0, (juce::uint8) v));
    return image;
}

std::vector<int> alphas (const juce::Image& image)
{
    std::vector<int> out;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.push_back (image.getPixelAt (x, y).getAlpha());
    return out;
}
} // namespace

TEST_F (Effects, BlurAveragesClippedWindows)
{
    BlurEffect blur (2);
    blur.setIterations (1);
    auto row = singleChannelRow ({ 30, 60, 90, 0, 0, 0, 0, 120 });
    // With radius 2 the window holds up to five pixels and divides by the number inside the row:
    // the second pixel is (30 + 60 + 90 + 0) / 4 = 45, the fourth (60 + 90 + 0 + 0 + 0) / 5 = 30
    // and the last (0 + 0 + 120) / 3 = 40.
    blur.blur (row);
    // The edge windows are cut: the first pixel averages the first r + 1.
    EXPECT_EQ (alphas (row), (std::vector<int> { 60, 45, 36, 30, 18, 24, 30, 40 }));

    BlurEffect off (0);
    auto untouched = singleChannelRow ({ 30, 60, 90 });
    off.blur (untouched);
    EXPECT_EQ (alphas (untouched), (std::vector<int> { 30, 60, 90 }));

    // Zero passes run one.
    BlurEffect zeroPasses (2), onePass (2);
    zeroPasses.setIterations (0);
    onePass.setIterations (1);
    auto a = singleChannelRow ({ 200, 0, 0, 50, 0 }), b = a.createCopy();
    zeroPasses.blur (a);
    onePass.blur (b);
    EXPECT_EQ (alphas (a), alphas (b));
}

TEST_F (Effects, BlurKeepsUniformImagesAndAppliesItsGainToAlpha)
{
    // At radius 7 the window spans 15 rows of a picture 9 high, so it is cut in every row;
    // dividing by the full 15 would darken the picture. The bound of 254 allows for rounding.
    for (int radius : { 1, 3, 7 })
    {
        auto image = solidImage (16, 9, juce::Colour (0xFFFFFFFF));
        BlurEffect blur (radius);
        blur.blur (image);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_GE (image.getPixelAt (x, y).getAlpha(), 254) << radius;
    }

    juce::Image mask (juce::Image::SingleChannel, 6, 6, true);
    mask.clear (mask.getBounds(), juce::Colours::white);
    BlurEffect dim (1);
    dim.setIterations (2);
    dim.setGain (0.5f);
    dim.blur (mask);
    // Two passes give 255 * 0.5 * 0.5 = 63.75. A gain in the horizontal passes too would leave
    // about 16.
    EXPECT_NEAR (mask.getPixelAt (3, 3).getAlpha(), 63, 1); // gain once per vertical pass
}

namespace
{
// A white 10 x 10 square in the middle of a 40 x 40 picture.
juce::Image whiteSquare()
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillRect (15, 15, 10, 10);
    return image;
}
} // namespace

TEST_F (Effects, GlowDrawsAnOrangeHaloUnderThePicture)
{
    GlowEffect glow;
    EXPECT_EQ (glow.getGlowExtent(), 8);
    auto source = whiteSquare();
    juce::Image out (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (out);
        glow.applyEffect (source, g, 1.0f, 0.0f);
    }
    EXPECT_EQ (out.getPixelAt (20, 20), juce::Colours::white);
    // x = 12 is 3 pixels left of the square, which begins at 15; x = 5 is 10 pixels away and so
    // past the extent of 8.
    const auto halo = out.getPixelAt (12, 20);
    EXPECT_GT (halo.getAlpha(), 40);
    EXPECT_EQ (halo.withAlpha ((juce::uint8) 255).getRed(), 255);
    EXPECT_NEAR (halo.withAlpha ((juce::uint8) 255).getGreen(), 165, 3);
    EXPECT_EQ (out.getPixelAt (5, 20).getAlpha(), 0); // beyond the radius

    // 8 pixels are added on each side, 40 + 16 = 56, and the picture moves by 8: its centre (20,
    // 20) becomes (28, 28) and the halo point (12, 20) becomes (20, 28). The outer glow leaves out
    // the picture's own area. An RGB image, which has no alpha channel, and an empty image both
    // give a null result.
    const auto bigger = glow.createGlowImage (source);
    EXPECT_EQ (bigger.getWidth(), 56);
    EXPECT_EQ (bigger.getPixelAt (28, 28), juce::Colours::white);
    const auto outer = glow.createOuterGlowImage (source);
    EXPECT_EQ (outer.getPixelAt (28, 28).getAlpha(), 0);
    EXPECT_GT (outer.getPixelAt (20, 28).getAlpha(), 40);
    EXPECT_TRUE (glow.createOuterGlowImage (juce::Image (juce::Image::RGB, 4, 4, true)).isNull());
    EXPECT_TRUE (glow.createGlowImage ({}).isNull());
}

TEST_F (Effects, PathGlowFollowsThePhysicalPixelScale)
{
    GlowEffect glow;
    glow.setGlowProperties (8, juce::Colours::orange);
    juce::Path path;
    path.addRectangle (15.0f, 15.0f, 10.0f, 10.0f);

    // The same glow, logically, at twice the pixels: 6 logical pixels beside
    // the square lies within the radius either way.
    for (float scale : { 1.0f, 2.0f })
    {
        const int size = (int) (40 * scale);
        juce::Image out (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (out);
            g.addTransform (juce::AffineTransform::scale (scale));
            glow.drawGlowForPath (g, path);
        }
        // Takes a logical x. At scale 2 the point 9 is pixel 18 and the square's edge is pixel 30,
        // 12 pixels apart: a radius left at 8 physical pixels would not reach it, one of 16 does.
        const auto at = [&] (float x) { return out.getPixelAt ((int) (x * scale), (int) (20 * scale)).getAlpha(); };
        EXPECT_GT (at (9.0f), 0) << scale;
        EXPECT_EQ (at (3.0f), 0) << scale;
        EXPECT_GT (at (20.0f), 60) << scale; // the path's own area glows too (the path itself is not drawn)
    }

    juce::Image small (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (small);
    juce::Path far;
    far.addRectangle (500.0f, 500.0f, 10.0f, 10.0f);
    glow.drawGlowForPath (g, far);
    // 400 is 20 * 20: a path far outside the picture leaves its pixels clear.
    EXPECT_EQ (alphas (small), std::vector<int> (400, 0));
}

TEST_F (Effects, OverlayPaintsThroughOrOverThePicture)
{
    struct Case
    {
        OverlayEffect* effect;
        juce::Colour inside, outside;
    };
    // The flag decides whether the picture's alpha limits the colour. The effect made without
    // arguments darkens: white comes out as 0x99, which is 153 of 255 or 0.6.
    OverlayEffect masked (juce::Colours::red, true), whole (juce::Colours::red, false), darken;
    for (auto c : { Case { &masked, juce::Colours::red, juce::Colours::transparentBlack },
                    Case { &whole, juce::Colours::red, juce::Colours::red },
                    Case { &darken, juce::Colour (0xFF999999), juce::Colours::transparentBlack } })
    {
        // Made anew for each case, as applyEffect() gets the picture by non-const reference.
        auto source = whiteSquare();
        juce::Image out (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (out);
            c.effect->applyEffect (source, g, 1.0f, 1.0f);
        }
        EXPECT_TRUE (Zo::Testing::near (out.getPixelAt (20, 20), c.inside)) << out.getPixelAt (20, 20).toString();
        EXPECT_TRUE (Zo::Testing::near (out.getPixelAt (2, 2), c.outside)) << out.getPixelAt (2, 2).toString();
    }
}
