/*
 * These tests build small panels from XML text, fetch the JUCE component made for each Id, and
 * compare its state with the attributes. Many then change a property on the element's node and
 * look at the component again straight away, so a change has to reach the component within the
 * setProperty() call, without a message loop turn. The first two tests need no panel and feed
 * numbers and strings directly to the rules that turn attribute values into justifications and
 * item lists. The image tests also put pictures in a scratch folder, and the last one plays the
 * other side of the OpenGL conversion exchange by hand.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/JuceWrappers.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;
namespace J = Zo::PimLayout::Wrappers::Juce;

namespace
{
// The initialiser is run for its side effect at static initialisation; the value itself is not
// read, hence maybe_unused.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Rules = LayoutTest;
using JuceWrappers = LayoutTest;

// Makes a single-click, undragged event at (2, 2), with the component as both target and
// originator. The point has to lie inside the component under test, as it does in the 8 by 8
// button below.
juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods)
{
    const juce::Point<float> at (2.0f, 2.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, at, now, 1, false };
}
} // namespace

TEST_F (Rules, JustificationIndices)
{
    // The expected numbers are JUCE's justification flags, added up where an index combines two of
    // them: index 8 gives 36, which is 4 (horizontally centred) plus 32 (vertically centred), and
    // index 5 gives 18, bottom (16) plus right (2).
    const int expected[] = { 1, 2, 8, 16, 17, 18, 9, 10, 36, 33, 34, 12, 20, 4, 64, 32 };
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (justificationFromIndex (i).getFlags(), expected[i]) << i;
    // The two ends differ: an index past the table falls back to centred (36), while a negative
    // one gives no flags at all.
    EXPECT_EQ (justificationFromIndex (16).getFlags(), 36);
    EXPECT_EQ (justificationFromIndex (1000).getFlags(), 36);
    EXPECT_EQ (justificationFromIndex (-1).getFlags(), 0);
}

TEST_F (Rules, MenuItemLists)
{
    struct Case
    {
        const char* text;
        juce::StringArray items;
    };
    // A blank separates items and a comma is dropped, so "a,b" is the one item "ab" while "a, b"
    // is two. Each further blank opens another item, which is why "a  b" has an empty middle entry
    // and "a b " an empty last one. Quotes keep inner blanks, but the blank at the end of "x " is
    // trimmed.
    for (const auto& c : { Case { "a b \"c d\"", { "a", "b", "c d" } },
                           Case { "a,b", { "ab" } },
                           Case { "a, b", { "a", "b" } },
                           Case { "a  b", { "a", "", "b" } },
                           Case { "a b ", { "a", "b", "" } },
                           Case { "\"Flat\" \"Flat target\"", { "Flat", "Flat target" } },
                           Case { "one\ttwo\nthree", { "one", "two", "three" } },
                           Case { "\"x \"", { "x" } } })
        EXPECT_EQ (parseMenuItemList (c.text), c.items) << c.text;
    // Empty text gives no items, not a single empty one.
    EXPECT_TRUE (parseMenuItemList ("").isEmpty());
}

TEST_F (JuceWrappers, ComboBoxItemsAreNumberedFromOneWithNothingSelected)
{
    // XML parsing turns each &quot; into a plain quote, so the list rule sees "Very high" as one
    // item and Listed gets three.
    BuiltPanel p (R"(<Panel><ComboBox Id="Bare"/><ComboBox Id="Listed" ComboOptions="Low Mid &quot;Very high&quot;" LabelTextJustification="8"/></Panel>)");
    auto* bare = p.get<juce::ComboBox> ("Bare");
    // Without ComboOptions the box holds the one item "none". Item ids start at 1 because JUCE
    // reserves 0 for "nothing selected", which is what getSelectedId() returns here.
    ASSERT_EQ (bare->getNumItems(), 1);
    EXPECT_EQ (bare->getItemText (0), "none");
    EXPECT_EQ (bare->getItemId (0), 1);
    EXPECT_EQ (bare->getSelectedId(), 0);
    EXPECT_EQ (bare->getJustificationType().getFlags(), juce::Justification::left);
    EXPECT_FALSE (bare->getWantsKeyboardFocus());

    auto* listed = p.get<juce::ComboBox> ("Listed");
    ASSERT_EQ (listed->getNumItems(), 3);
    EXPECT_EQ (listed->getItemText (2), "Very high");
    EXPECT_EQ (listed->getItemId (2), 3);
    EXPECT_EQ (listed->getJustificationType().getFlags(), juce::Justification::centred);

    // A selection is made first so that the check after the change means something: the new list
    // also has an item with id 2 ("y"), yet replacing the items must leave nothing selected.
    listed->setSelectedId (2, juce::dontSendNotification);
    p.builder.getNode ("Listed").setProperty (Ids::ComboOptions, "x y", nullptr);
    EXPECT_EQ (listed->getNumItems(), 2);
    EXPECT_EQ (listed->getSelectedId(), 0);
}

TEST_F (JuceWrappers, LabelFontColoursAndJustification)
{
    // LabelTextJustification="20" lies past the 16 known indexes and so ends up as centred.
    BuiltPanel p (R"(<Panel><Label Id="L" LabelText="Hi" LabelFontSize="20" LabelTextColor="ff102030"
                           EditorOutlineColor="ff00ff00" LabelBackgroundColor="00ff00" LabelTextJustification="20"/></Panel>)");
    auto* label = p.get<juce::Label> ("L");
    auto node = p.builder.getNode ("L");
    EXPECT_EQ (label->getText(), "Hi");
    EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (0xff102030));
    // Six digits leave alpha 0.
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colour (0x0000ff00));
    // One attribute drives both outline colours, so the outline looks the same whether or not the
    // editor has the focus.
    EXPECT_EQ (label->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff00ff00));
    EXPECT_EQ (label->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff00ff00));
    EXPECT_EQ (label->getJustificationType().getFlags(), juce::Justification::centred);
    EXPECT_FALSE (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick());

    const auto before = label->getFont();
    // A font attribute that changes on its own must not reset the others: typeface and the 20
    // point height stay as they were when only the kerning is set.
    node.setProperty (Ids::LabelFontKerning, 0.1, nullptr);
    EXPECT_EQ (label->getFont().getTypefaceName(), before.getTypefaceName());
    EXPECT_FLOAT_EQ (label->getFont().getHeightInPoints(), 20.0f);
    EXPECT_FLOAT_EQ (label->getFont().getExtraKerningFactor(), 0.1f);

    node.setProperty (Ids::LabelTextJustification, -1, nullptr);
    EXPECT_EQ (label->getJustificationType().getFlags(), 0);
    node.setProperty (Ids::LabelText, "Changed", nullptr);
    EXPECT_EQ (label->getText(), "Changed");
}

TEST_F (JuceWrappers, SliderStylesAndTextBoxes)
{
    // Both numbers are JUCE's own enum values: style 4 is Rotary and text box position 1 is
    // TextBoxLeft.
    BuiltPanel p (R"(<Panel><Slider Id="S" SliderStyle="4" SliderTextBoxStyle="1"/></Panel>)");
    auto* slider = p.get<juce::Slider> ("S");
    auto node = p.builder.getNode ("S");
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::Rotary);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxLeft);

    // JUCE sets position, editability and size of the text box in one call, so a wrapper that only
    // means to move the box has to pass the current editable flag along. Two moves in a row (4 is
    // below, 3 is above) check that the flag survives each of them.
    slider->setTextBoxIsEditable (false);
    node.setProperty (Ids::SliderTextBoxStyle, 4, nullptr);
    node.setProperty (Ids::SliderTextBoxStyle, 3, nullptr);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxAbove);
    EXPECT_FALSE (slider->isTextBoxEditable());

    // Beyond JUCE's styles (a damaged panel): the style stays.
    node.setProperty (Ids::SliderStyle, 57, nullptr);
    node.setProperty (Ids::SliderTextBoxStyle, -3, nullptr);
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::Rotary);
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxAbove);
}

TEST_F (JuceWrappers, ButtonsAndLinks)
{
    BuiltPanel p (R"(<Panel><TextButton Id="T" ButtonText="Save"/><ToggleButton Id="G" ButtonToggleState="1" ButtonTextLabel="On"/>
                     <HyperlinkButton Id="H" LinkURL="https://example.org/manual"/><HyperlinkButton Id="E"/></Panel>)");
    EXPECT_EQ (p.get<juce::TextButton> ("T")->getButtonText(), "Save");
    EXPECT_TRUE (p.get<juce::ToggleButton> ("G")->getToggleState());
    EXPECT_EQ (p.get<juce::ToggleButton> ("G")->getButtonText(), "On");
    EXPECT_EQ (p.get<juce::HyperlinkButton> ("H")->getURL().toString (false), "https://example.org/manual");
    // H gives no button text and so shows the default. E, in turn, has no LinkURL and keeps an
    // empty URL.
    EXPECT_EQ (p.get<juce::HyperlinkButton> ("H")->getButtonText(), "Some Text");
    EXPECT_TRUE (p.get<juce::HyperlinkButton> ("E")->getURL().isEmpty());
}

TEST_F (JuceWrappers, ImageButtonWithOnlyANormalImageAndRightClicks)
{
    // Declared ahead of the panel so that it is destroyed after it: the builder is handed raw
    // pointers to the caches that this object holds.
    TestResources res;
    res.addImage ("Images/Button.png", juce::Colours::orange);
    BuiltPanel p (R"(<Panel><ImageButton Id="B" ButtonNormalImage="Images/Button.png" RadioGroupValue="3" TriggerMode="1"
                           Width="8" Height="8" Visible="1"/></Panel>)",
                  &res);
    auto* button = p.get<J::RightClickAwareImageButton> ("B");
    ASSERT_NE (button, nullptr);
    const auto normal = button->getNormalImage();
    ASSERT_TRUE (normal.isValid());
    EXPECT_EQ (normal.getPixelAt (1, 1), juce::Colours::orange);
    // Image equality in JUCE compares the shared pixel data, not the pixels, so these lines show
    // that the over and down states fall back to the very same picture.
    EXPECT_EQ (button->getOverImage(), normal);
    EXPECT_EQ (button->getDownImage(), normal);
    EXPECT_TRUE (button->getClickingTogglesState());
    // RadioGroupValue and TriggerMode are kept in the component's own property set, under the
    // names "Value" and "Trigger".
    EXPECT_EQ ((int) button->getProperties()["Value"], 3);
    EXPECT_TRUE ((bool) button->getProperties()["Trigger"]);

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    // A right press does nothing until EnableRightClick is set. The same event is then sent again,
    // so the property alone makes the difference.
    button->mouseDown (mouseEvent (*button, right));
    EXPECT_FALSE (button->isDown());
    p.builder.getNode ("B").setProperty (Ids::EnableRightClick, 1, nullptr);
    button->mouseDown (mouseEvent (*button, right));
    EXPECT_TRUE (button->isDown());
    // Releases the press, so that the button is not left held down for the steps that follow.
    button->mouseUp (mouseEvent (*button, right));

    // An empty name keeps the image the button has.
    p.builder.getNode ("B").setProperty (Ids::ButtonNormalImage, "", nullptr);
    EXPECT_EQ (button->getNormalImage(), normal);
}

TEST_F (JuceWrappers, ImageComponentShowsItsPathOrNothing)
{
    TestResources res;
    res.addImage ("Images/GreenSquare.png", juce::Colours::green);
    BuiltPanel p (R"(<Panel><ImageComponent Id="I" ImagePath="Images/GreenSquare.png"/></Panel>)", &res);
    auto* image = p.get<J::OpenGLAwareImageComponent> ("I");
    EXPECT_EQ (image->getImage().getPixelAt (0, 0), juce::Colours::green);
    // An empty path clears the picture here, whereas the image button above keeps its own.
    p.builder.getNode ("I").setProperty (Ids::ImagePath, "", nullptr);
    EXPECT_FALSE (image->getImage().isValid());
    p.builder.getNode ("I").setProperty (Ids::ImagePath, "Images/Missing.png", nullptr);
    EXPECT_FALSE (image->getImage().isValid());
}

TEST_F (JuceWrappers, ImageComponentHandsImagesToAnOpenGLConverterWhenAsked)
{
    TestResources res;
    res.addImage ("Images/GreenSquare.png", juce::Colours::green);
    OpenGLImageConverter converter;
    // Building is put off so that the converter can be set on the builder before build() creates
    // the wrapper.
    BuiltPanel p (R"(<Panel><ImageComponent Id="I" ImagePath="Images/GreenSquare.png"/></Panel>)", &res, false);
    p.builder.setOpenGLImageConverter (&converter);
    p.builder.build();
    auto* wrapper = p.builder.getWrapper ("I");
    auto* image = p.get<J::OpenGLAwareImageComponent> ("I");

    juce::int64 id = 0;
    juce::Image offered;
    EXPECT_FALSE (converter.takeRequest (id, offered)); // OpenGL not in use yet
    // The picture was loaded during build(); switching OpenGL on is what offers it to the
    // converter, and takeRequest() fills in the request's id and image.
    wrapper->setUseOpenGL (true);
    ASSERT_TRUE (converter.takeRequest (id, offered));
    EXPECT_EQ (offered.getPixelAt (0, 0), juce::Colours::green);

    juce::Image converted (juce::Image::ARGB, 2, 2, true);
    // Replies are matched by id. One with another id is ignored, so a late answer cannot replace
    // the picture now shown.
    converter.deliver (converted, id + 100); // a reply to some other request
    EXPECT_NE (image->getImage(), converted);
    converter.deliver (converted, id);
    EXPECT_EQ (image->getImage(), converted);
}
