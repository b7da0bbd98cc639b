/*
 * These tests cover the wrappers for the toolkit's image buttons, knobs, sliders and meters,
 * together with the modifier children that style them. Pictures are generated with a number in
 * their red channel, so reading one pixel back shows exactly which file landed in which slot or
 * frame. The usual pattern is to write the pictures, build the panel, read the component or the
 * modifier's look and feel, then change one node property and read again. Slider and meter tests
 * use the same pattern with bounds, styles and painted pixels, and one of them sends mouse events
 * by hand.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/BuiltInModifiers.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PimButtonWrappers.h"
#include "toolkit/layout/PimMeterWrappers.h"
#include "toolkit/layout/PimSliderWrappers.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;
namespace P = Zo::PimLayout::Wrappers::Pim;
namespace M = Zo::PimLayout::Modifiers;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using ToolkitImages = LayoutTest;
using ToolkitSliders = LayoutTest;
using ToolkitMeters = LayoutTest;

// Pictures whose red channel names them.
juce::Colour tagColour (int tag)
{
    // Tags must fit 0 to 255, since they are narrowed to one byte. The colour is opaque, so the
    // red value comes back unchanged from a PNG file.
    return juce::Colour ((juce::uint8) tag, 40, 90);
}

int tagOf (const juce::Image& image)
{
    // An image that was not loaded gives -1, which no tag can equal.
    return image.isValid() ? (int) image.getPixelAt (0, 0).getRed() : -1;
}

template <typename T>
T* modifierOf (Wrappers::Base& w)
{
    // Gives the first modifier of the type, or null when the wrapper has none.
    for (auto* m : w.getModifiers())
        if (auto* t = dynamic_cast<T*> (m))
            return t;
    return nullptr;
}
} // namespace

TEST_F (ToolkitImages, ImageButtonAttributesFillTheirOwnSlots)
{
    TestResources res;
    // The order matters: attribute i is expected to fill slot i, and both lists of getters below
    // read the slots in this same order.
    const char* attributes[] = { "ButtonOffPath", "ButtonOverOff", "ButtonDownOff", "ButtonDisabledOff",
                                 "ButtonOnPath", "ButtonOverOn", "ButtonDownOn", "ButtonDisabledOn" };
    for (int i = 0; i < 8; ++i)
        res.addImage ("Slots/" + juce::String (i) + ".png", tagColour (10 + i));
    res.addImage ("Slots/base.png", tagColour (100));

    // With the base picture as the normal image for off and on, slots without a picture of their
    // own read back as 100.
    BuiltPanel p (R"(<Panel><PimImageButton Id="B" ButtonOffPath="Slots/base.png" ButtonOnPath="Slots/base.png"/></Panel>)", &res);
    auto* button = p.get<Zo::Pim::ImageButton> ("B");
    ASSERT_NE (button, nullptr);
    // Asks the button anew on each call, so it can be used again after a property change.
    const auto tags = [&] {
        return std::vector<int> { tagOf (button->getNormalOffImage()), tagOf (button->getOverOffImage()),
                                  tagOf (button->getDownOffImage()), tagOf (button->getDisabledOffImage()),
                                  tagOf (button->getNormalOnImage()), tagOf (button->getOverOnImage()),
                                  tagOf (button->getDownOnImage()), tagOf (button->getDisabledOnImage()) };
    };

    for (int i = 0; i < 8; ++i)
    {
        // A new panel for each attribute keeps an earlier change from showing up in the next
        // round.
        BuiltPanel q (R"(<Panel><PimImageButton Id="B" ButtonOffPath="Slots/base.png" ButtonOnPath="Slots/base.png"/></Panel>)", &res);
        auto* b = q.get<Zo::Pim::ImageButton> ("B");
        q.builder.getNode ("B").setProperty (attributes[i], "Slots/" + juce::String (i) + ".png", nullptr);
        const std::vector<int> got { tagOf (b->getNormalOffImage()), tagOf (b->getOverOffImage()),
                                     tagOf (b->getDownOffImage()), tagOf (b->getDisabledOffImage()),
                                     tagOf (b->getNormalOnImage()), tagOf (b->getOverOnImage()),
                                     tagOf (b->getDownOnImage()), tagOf (b->getDisabledOnImage()) };
        // For i = 2 (ButtonDownOff) the expected row is 100, 100, 12, 100, 100, 100, 100, 100: the
        // new picture in its own slot and the base picture elsewhere.
        for (int s = 0; s < 8; ++s)
            EXPECT_EQ (got[(size_t) s], s == i ? 10 + i : 100) << attributes[i] << " slot " << s;
    }

    // A slot never set reads back as the normal picture, so a new normal
    // picture leaves the previous one in the over slot.
    auto node = p.builder.getNode ("B");
    node.setProperty (Ids::ButtonOffPath, "Slots/0.png", nullptr);
    EXPECT_EQ (tags()[0], 10);
    EXPECT_EQ (tags()[1], 100);
    EXPECT_EQ (tags()[2], 100);
}

TEST_F (ToolkitImages, ImageButtonClicksGoUnfilteredAfterAPictureChangeUntilTheThresholdIsAppliedAgain)
{
    TestResources res;
    // Left half opaque, right half transparent.
    juce::Image half (juce::Image::ARGB, 20, 20, true);
    // Only the left 10 of 20 columns are filled. The rest keeps the alpha of 0 with which the
    // image was created, so x = 5 is opaque and x = 15 is not.
    half.clear ({ 0, 0, 10, 20 }, juce::Colours::white);
    res.addImage ("Threshold/half.png", half);
    // The same picture under a second name: setting a property to the value it already has sends
    // no change message, so the name has to differ.
    res.addImage ("Threshold/half2.png", half);

    BuiltPanel p (R"(<Panel><PimImageButton Id="B" Width="20" Height="20" Visible="1" ButtonOffPath="Threshold/half.png" AlphaThreshold="0.5"/></Panel>)", &res);
    auto* button = p.get<Zo::Pim::ImageButton> ("B");
    render (*button); // the hit area is known once painted
    EXPECT_TRUE (button->hitTest (5, 10));
    EXPECT_FALSE (button->hitTest (15, 10));

    auto node = p.builder.getNode ("B");
    // A new picture arrives without the threshold, so the transparent half takes clicks as well.
    node.setProperty (Ids::ButtonOffPath, "Threshold/half2.png", nullptr);
    render (*button);
    EXPECT_TRUE (button->hitTest (15, 10));

    // The value has to differ from the "0.5" already in the node, or nothing would be applied. The
    // right half is fully transparent and fails either threshold.
    node.setProperty (Ids::AlphaThreshold, "0.4", nullptr);
    render (*button);
    EXPECT_FALSE (button->hitTest (15, 10));

    // The image loader's news re-applies the pictures, threshold last.
    node.setProperty (Ids::ButtonOffPath, "Threshold/half.png", nullptr);
    // The property change just before has dropped the threshold again, so the refused click below
    // is owed to imagesChanged() alone. It is called directly in place of the loader.
    dynamic_cast<P::ImageButton*> (p.builder.getWrapper ("B"))->imagesChanged();
    render (*button);
    EXPECT_FALSE (button->hitTest (15, 10));
}

TEST_F (ToolkitImages, MultipleStatesNamesMayHoldBlanksInQuotes)
{
    TestResources res;
    res.addImage ("Images/States/on.png", tagColour (1));
    res.addImage ("Images/States/half on.png", tagColour (2));
    res.addImage ("Images/States/off.png", tagColour (3));
    // The quoted name counts as one state, and the two blanks before off.png do not leave a gap:
    // state 2 shows it.
    BuiltPanel p (R"(<Panel><PimMultipleStatesImageButton Id="M" Width="8" Height="8" Visible="1" ImagesFolder="Images/States"
                           ImageNames="on.png &quot;half on.png&quot;  off.png"/></Panel>)",
                  &res);
    auto* button = p.get<Zo::Pim::MultipleStatesImageButton> ("M");
    ASSERT_NE (button, nullptr);
    for (int state = 0; state < 3; ++state)
    {
        // The pictures were tagged 1 to 3 in the order of ImageNames, so state n must show red n +
        // 1.
        button->setState (state);
        EXPECT_EQ (render (*button).getPixelAt (4, 4).getRed(), state + 1) << state;
    }
}

TEST_F (ToolkitImages, FilmStripNamesGiveThePrefixAndTheDigitCount)
{
    TestResources res;
    // Comes before the panel is built, because the loader is passed to the builder only in the
    // panel's constructor.
    res.useImageLoader();
    for (int i = 0; i < 64; ++i)
        res.addImage ("Strip/Knob_" + juce::String (i).paddedLeft ('0', 3) + ".png", tagColour (i), 2, 2);
    for (int i = 0; i < 3; ++i)
        res.addImage ("Strip/My_" + juce::String (i).paddedLeft ('0', 2) + ".png", tagColour (200 + i), 2, 2);

    // NumFrames stands last on K and first on M, and both must still load their full strips.
    BuiltPanel p (R"(<Panel><PimRotatableKnob Id="K" FilmStripPath="Strip" FilmStripFileName="Knob_000" NumFrames="64"/>
                            <PimRotatableKnob Id="M" NumFrames="3" FilmStripPath="Strip" FilmStripFileName="My_Knob_00"/></Panel>)",
                  &res);
    const auto& frames = p.get<Zo::Pim::RotatableKnob> ("K")->getFrames();
    ASSERT_EQ (frames.size(), 64u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (tagOf (frames[(size_t) i]), i);

    // "My_Knob_00": the prefix is My, two digits.
    const auto& mine = p.get<Zo::Pim::RotatableKnob> ("M")->getFrames();
    ASSERT_EQ (mine.size(), 3u);
    EXPECT_EQ (tagOf (mine[2]), 202);

    // "NumFrames" alone only sets the range; the strip loads on a name.
    auto node = p.builder.getNode ("M");
    // The range becomes 2, yet the three frames already loaded stay.
    node.setProperty (Ids::NumFrames, 2, nullptr);
    EXPECT_EQ (mine.size(), 3u);
    // The new name has the same prefix and digit count as before, but as a different string it
    // counts as a change and loads the strip again, now with two frames.
    node.setProperty (Ids::FilmStripFileName, "My_00", nullptr);
    EXPECT_EQ (p.get<Zo::Pim::RotatableKnob> ("M")->getFrames().size(), 2u);
}

TEST_F (ToolkitImages, KnobFramesByRangeOrList)
{
    TestResources res;
    res.useImageLoader();
    for (int i = 0; i < 128; ++i)
        res.addImage ("Frames/knob_" + juce::String (i).paddedLeft ('0', 3) + ".png", tagColour (i), 2, 2);

    BuiltPanel p (R"(<Panel><PimKnob Id="K"><PimKnobLookAndFeel KnobImagePath="Frames" KnobImageName="knob_000.png"
                            FirstFrame="0" LastFrame="127" NumFrames="64"/></PimKnob></Panel>)",
                  &res);
    // The frames belong to the look and feel inside the modifier, not to the knob component, so
    // they are reached through the wrapper's modifiers.
    auto* look = modifierOf<M::PimKnobLookAndFeel> (*p.builder.getWrapper ("K"));
    ASSERT_NE (look, nullptr);
    const auto tags = [&] {
        std::vector<int> t;
        for (const auto& f : look->getLookAndFeel().getFrames())
            t.push_back (tagOf (f));
        return t;
    };
    auto got = tags();
    ASSERT_EQ (got.size(), 64u);
    // 64 frames are spread evenly over pictures 0 to 127, both ends included, in steps of 127 /
    // 63, about 2.016. Frame 31 falls on 62.49 and takes picture 62, frame 32 on 64.51 and takes
    // 65, so the rounding skips two pictures there instead of one.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (got[(size_t) i], juce::roundToInt (i * 127.0 / 63.0)) << i;
    EXPECT_EQ (got[31], 62);
    EXPECT_EQ (got[32], 65);

    // Without ".png" the same; a stateful knob takes its list in order.
    auto element = p.builder.getChildNode ("K", Ids::PimKnobLookAndFeel);
    // After these three changes the list decides: three frames in the given order, although
    // FirstFrame, LastFrame and NumFrames are still in the node.
    element.setProperty (Ids::KnobImageName, "knob_000", nullptr);
    element.setProperty (Ids::FrameIndexes, "20 37 60", nullptr);
    element.setProperty (Ids::KnobType, 1, nullptr);
    EXPECT_EQ (tags(), (std::vector<int> { 20, 37, 60 }));

    // A name without "_" keeps the frames.
    element.setProperty (Ids::KnobImageName, "knob", nullptr);
    EXPECT_EQ (tags(), (std::vector<int> { 20, 37, 60 }));
}

TEST_F (ToolkitImages, ThumbNamesWithOrWithoutExtension)
{
    TestResources res;
    // The two pictures share a file name but not a folder, so the tag shows whether
    // SliderImagePath was used: 7 from Thumbs, 8 from the top folder, where T looks because it
    // gives no path.
    res.addImage ("Thumbs/thumb.png", tagColour (7));
    res.addImage ("thumb.png", tagColour (8));
    BuiltPanel p (R"(<Panel><PimSlider Id="S"><PimSliderLookAndFeel SliderImagePath="Thumbs" SliderImageName="thumb" SliderWidth="24" SliderHeight="12"/></PimSlider>
                            <PimSlider Id="T"><PimSliderLookAndFeel SliderImageName="thumb.png"/></PimSlider></Panel>)",
                  &res);
    auto* s = modifierOf<M::PimSliderLookAndFeel> (*p.builder.getWrapper ("S"));
    auto* t = modifierOf<M::PimSliderLookAndFeel> (*p.builder.getWrapper ("T"));
    EXPECT_EQ (tagOf (s->getLookAndFeel().getSliderImage()), 7);
    EXPECT_EQ (s->getLookAndFeel().getSliderSize(), juce::Point<int> (24, 12));
    EXPECT_EQ (tagOf (t->getLookAndFeel().getSliderImage()), 8);
    // The extension must not be added twice, and the folder still applies, so the picture stays 7.
    p.builder.getChildNode ("S", Ids::PimSliderLookAndFeel).setProperty (Ids::SliderImageName, "thumb.png", nullptr);
    EXPECT_EQ (tagOf (s->getLookAndFeel().getSliderImage()), 7);
}

TEST_F (ToolkitImages, LabelImagesWithAnAtAreLoadedAtOnceUnchanged)
{
    TestResources res;
    // Both files exist, so a loader that picked a scale for itself could answer with 11. A name
    // that already contains "@" must give exactly that file, and the check follows the build
    // without any waiting.
    res.addImage ("Tags/tag@2x.png", tagColour (22));
    res.addImage ("Tags/tag.png", tagColour (11));
    res.useImageLoader();
    BuiltPanel p (R"(<Panel><PimKnob Id="K"><PimDynamicSlider LabelImage="Tags/tag@2x.png"/></PimKnob></Panel>)", &res);
    auto* knob = p.get<Zo::Pim::DynamicSlider<Zo::Pim::Knob>> ("K");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (tagOf (knob->getLabelHandler().getDynamicLabel().getImage()), 22);
    // An empty name takes the label's picture away.
    p.builder.getChildNode ("K", Ids::PimDynamicSlider).setProperty (Ids::LabelImage, "", nullptr);
    EXPECT_FALSE (knob->getLabelHandler().getDynamicLabel().getImage().isValid());
}

TEST_F (ToolkitSliders, KnobsAndSlidersGainTheirModifierChildren)
{
    // The first three have no children in the XML, while Kept brings one of its two. Only what is
    // missing may be added.
    BuiltPanel p (R"(<Panel><PimKnob Id="K"/><PimSlider Id="S"/><PimLambdaSlider Id="L"/>
                            <PimKnob Id="Kept"><PimDynamicSlider LabelOffsetY="7"/></PimKnob></Panel>)");
    const auto childTypes = [&] (const char* id) {
        juce::StringArray types;
        for (const auto& c : p.builder.getNode (id))
            types.add (c.getType().toString());
        return types;
    };
    EXPECT_EQ (childTypes ("K"), juce::StringArray ({ "PimKnobLookAndFeel", "PimDynamicSlider" }));
    EXPECT_EQ (childTypes ("S"), juce::StringArray ({ "PimSliderLookAndFeel", "PimDynamicSlider" }));
    EXPECT_EQ (childTypes ("L"), juce::StringArray ({ "PimDynamicSlider" }));
    // The child that was already there stays first and the missing one is appended, so the order
    // differs from K's.
    EXPECT_EQ (childTypes ("Kept"), juce::StringArray ({ "PimDynamicSlider", "PimKnobLookAndFeel" }));
    // Still the text from the XML: filling in defaults must not overwrite a value that is already
    // set.
    EXPECT_EQ (p.builder.getChildNode ("Kept", Ids::PimDynamicSlider)[Ids::LabelOffsetY].toString(), "7");

    auto* lambda = p.get<Zo::Pim::DynamicSlider<Zo::Pim::LambdaSlider>> ("L");
    ASSERT_NE (lambda, nullptr);
    // The lambda slider needs no attributes to get the range 0 to 1 and no text box.
    EXPECT_EQ (lambda->getMinimum(), 0.0);
    EXPECT_EQ (lambda->getMaximum(), 1.0);
    EXPECT_EQ (lambda->getTextBoxPosition(), juce::Slider::NoTextBox);
    // Building has applied the added children too, since each component already uses the look and
    // feel of its modifier.
    EXPECT_NE (dynamic_cast<Zo::Pim::KnobImageLookAndFeel*> (&p.builder.getComponent ("K")->getLookAndFeel()), nullptr);
    EXPECT_NE (dynamic_cast<Zo::Pim::SliderImageLookAndFeel*> (&p.builder.getComponent ("S")->getLookAndFeel()), nullptr);
}

TEST_F (ToolkitSliders, SliderStyleOneIsHorizontalAndAnythingElseVertical)
{
    BuiltPanel p (R"(<Panel><PimSlider Id="S"/></Panel>)");
    auto* slider = p.get<juce::Slider> ("S");
    auto node = p.builder.getNode ("S");
    // These numbers are not JUCE's enum, in which 0 is LinearHorizontal and 1 is LinearVertical.
    // The second 1 turns the slider back to horizontal, so that the result for 2 comes from a real
    // change.
    for (auto [style, expected] : { std::pair { 1, juce::Slider::LinearHorizontal }, { 0, juce::Slider::LinearVertical }, { 1, juce::Slider::LinearHorizontal }, { 2, juce::Slider::LinearVertical }, { -4, juce::Slider::LinearVertical } })
    {
        node.setProperty (Ids::SliderStyle, style, nullptr);
        EXPECT_EQ (slider->getSliderStyle(), expected) << style;
    }
}

TEST_F (ToolkitSliders, TheValueLabelFollowsTheKnobAndItsVisibility)
{
    BuiltPanel p (R"(<Panel Width="300" Height="300"><PimKnob Id="K" X="50" Y="50" Width="60" Height="60" Visible="1">
                       <PimDynamicSlider LabelIsVisible="0" LabelWidth="40" LabelHeight="16"/></PimKnob></Panel>)");
    auto* knob = p.get<Zo::Pim::DynamicSlider<Zo::Pim::Knob>> ("K");
    auto& label = knob->getLabelHandler().getDynamicLabel();
    // A label that is switched off is not merely hidden: it has no parent at all.
    EXPECT_EQ (label.getParentComponent(), nullptr);
    EXPECT_FALSE (knob->isLabelVisible());

    auto modifier = p.builder.getChildNode ("K", Ids::PimDynamicSlider);
    modifier.setProperty (Ids::LabelIsVisible, true, nullptr);
    // The label becomes a sibling of the knob, placed in the knob's parent, and can therefore lie
    // outside the knob's bounds.
    EXPECT_EQ (label.getParentComponent(), &p.parent);
    // The offset runs from centre to centre, 40 pixels down by default: the knob at (50, 50) with
    // size 60 has its centre at (80, 80), so the label's is at (80, 120).
    EXPECT_EQ (label.getBounds().getCentre(), knob->getBounds().getCentre() + juce::Point<int> (0, 40));

    // Only the knob is moved, and the label has to follow: the centres are now (130, 80) and (130,
    // 120).
    p.builder.getNode ("K").setProperty (Ids::X, 100, nullptr);
    EXPECT_EQ (label.getBounds().getCentre(), knob->getBounds().getCentre() + juce::Point<int> (0, 40));
    // The new offset replaces the default of 40 and is not added to it, so the label's centre goes
    // to (130, 70).
    modifier.setProperty (Ids::LabelOffsetY, "-10", nullptr);
    EXPECT_EQ (label.getBounds().getCentre(), knob->getBounds().getCentre() + juce::Point<int> (0, -10));

    modifier.setProperty (Ids::LabelIsVisible, false, nullptr);
    EXPECT_EQ (label.getParentComponent(), nullptr);
}

TEST_F (ToolkitSliders, TheUpperThumbOfATwoValueSliderShowsAndTakesTheMaximum)
{
    // A lambda slider: it hands presses to juce::Slider as they come.
    BuiltPanel p (R"(<Panel Width="200" Height="60"><PimLambdaSlider Id="S" X="0" Y="0" Width="200" Height="30" Visible="1"/></Panel>)");
    auto* slider = p.get<Zo::Pim::DynamicSlider<Zo::Pim::LambdaSlider>> ("S");
    ASSERT_NE (slider, nullptr);
    // Style and range are set on the slider itself, not through the node. The range comes before
    // the two values, because JUCE limits values to the range in force.
    slider->setSliderStyle (juce::Slider::TwoValueHorizontal);
    slider->setRange (0.0, 10.0, 0.0);
    slider->setMinAndMaxValues (2.0, 8.0, juce::dontSendNotification);
    // Before any press the value text stands for the lower thumb.
    EXPECT_EQ (slider->getValueText(), slider->getTextFromValue (2.0));

    // Press on the upper thumb and drag it a little.
    const auto at = juce::Point<float> ((float) slider->getPositionOfValue (8.0), 15.0f);
    const auto now = juce::Time::getCurrentTime();
    auto& source = *juce::Desktop::getInstance().getMouseSource (0);
    const juce::MouseEvent down (source, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                 0.0f, 0.0f, 0.0f, slider, slider, now, at, now, 1, false);
    slider->mouseDown (down);
    // Moving 10 pixels left lowers the maximum to some value under 8. The exact figure depends on
    // the slider's layout, so the text is compared with whatever maximum results.
    slider->mouseDrag (down.withNewPosition (at + juce::Point<float> (-10.0f, 0.0f)));
    // The maximum goes through float first, because a double with more digits could give a
    // different text.
    EXPECT_EQ (slider->getValueText(), slider->getTextFromValue ((double) (float) slider->getMaxValue()));

    juce::Label typed;
    typed.setText ("9", juce::dontSendNotification);
    // The upper thumb is still held here, so the typed number must go to the maximum. The release
    // comes only afterwards.
    slider->textEdited (typed);
    EXPECT_DOUBLE_EQ (slider->getMaxValue(), 9.0);
    slider->mouseUp (down);
}

TEST_F (ToolkitMeters, AnalogMeterDefaultsAndHingeFromTheNode)
{
    BuiltPanel p (R"(<Panel><PimAnalogMeter Id="A" Width="100" Height="100" Visible="1"/></Panel>)");
    auto* meter = p.get<Zo::Pim::AnalogMeter> ("A");
    const auto node = p.builder.getNode ("A");
    EXPECT_EQ (meter->findColour (Zo::Pim::AnalogMeter::indicatorColourId), juce::Colours::black);
    EXPECT_EQ (meter->getValue(), 0.0f);
    // The XML sets neither attribute, so the defaults are written into the node itself, and each
    // must have the right type, a double for one and an int for the other, not text.
    EXPECT_DOUBLE_EQ ((double) node[Ids::MotionBlurAlpha], 0.15);
    EXPECT_TRUE (node[Ids::MotionBlurAlpha].isDouble());
    EXPECT_TRUE (node[Ids::MotionBlurIntensity].isInt());

    // Needle from the hinge straight up at half scale; moving the hinge's y
    // alone keeps its x from the node.
    auto n = p.builder.getNode ("A");
    // Blur and shadow are switched off so that only the needle can colour the points tested. The
    // list can hold only ints, so the colour is set as text on its own below.
    for (auto [id, value] : { std::pair { "MotionBlur", 0 }, { "ShadowOn", 0 }, { "IndicatorThickness", 3 }, { "IndicatorColor", 0 }, { "HingePointX", 50 }, { "HingePointY", 90 }, { "MinPointX", 10 }, { "MinPointY", 10 }, { "MaxPointX", 90 }, { "MaxPointY", 10 } })
        n.setProperty (id, value, nullptr);
    n.setProperty (Ids::IndicatorColor, "ffff0000", nullptr);
    meter->setValueImmediately (0.5f);
    auto image = render (*meter);
    // At 0.5 the needle points midway between (10, 10) and (90, 10), that is from the hinge at
    // (50, 90) towards (50, 10), and so crosses (50, 70).
    EXPECT_EQ (image.getPixelAt (50, 70), juce::Colour (0xffff0000));
    // With the hinge at (50, 40) the needle lies entirely above y = 40: it leaves (50, 70) and
    // still crosses (50, 30). Had x not been taken from the node again, the second point would be
    // missed.
    n.setProperty (Ids::HingePointY, 40, nullptr);
    meter->setValueImmediately (0.5f);
    image = render (*meter);
    EXPECT_NE (image.getPixelAt (50, 70), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (50, 30), juce::Colour (0xffff0000));
}

TEST_F (ToolkitMeters, LedPositionsAndThePeakMetersLook)
{
    // Three positions are given for four LEDs, so only the first three are checked. The meter is
    // vertical, which makes the positions centres along y; an LED of height 4 at position 0 starts
    // at y = -2.
    BuiltPanel p (R"(<Panel><PimLedMeterPeak Id="L" Width="100" Height="10" Vertical="1" NumGreenLeds="4" LedWidth="10" LedHeight="4" LedPositions="0 12 24"/>
                            <PimMeterPeak Id="P" Orientation="3" LookAndFeel="1"/></Panel>)");
    auto* leds = p.get<Zo::Pim::LedMeterPeak> ("L");
    ASSERT_EQ (leds->getNumLeds(), 4);
    const int centres[] = { 0, 12, 24 };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (leds->getLed (i)->getBounds().getCentreY(), centres[i]) << i;

    auto* peak = p.get<Zo::Pim::MeterPeak> ("P");
    EXPECT_EQ (peak->getOrientation(), Zo::Pim::MeterPeak::PeakRight);
    // The LookAndFeel number puts the look straight on the component. Unlike the knobs and
    // sliders, the meter gains no modifier child in its node.
    EXPECT_NE (dynamic_cast<Zo::Pim::DefaultMeterPeakLookAndFeel*> (&peak->getLookAndFeel()), nullptr);
    EXPECT_EQ (p.builder.getNode ("P").getNumChildren(), 0);
}
