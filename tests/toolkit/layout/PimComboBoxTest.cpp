/*
 * These tests check a styled combo box mostly by its pixels: a panel is built, the box is painted
 * into an image, and single points or whole columns are compared with exact colours. Each test
 * goes through the wrapper, which gives access to both the box and its look and feel; the latter
 * is also called directly for popup items, since no popup is opened. Selections are made without
 * notification, because only what is painted or returned matters.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PimComboBox.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;
using Zo::PimLayout::Wrappers::Pim::PimComboBox;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using StyledComboBox = LayoutTest;

// The expected outline of a box without OutLineColor, and below it the expected colour of ticked
// popup items.
const juce::Colour grey (0xff555555);
const juce::Colour ticked (255, 130, 46);

// The id must name a PimComboBox in the panel, because the result of the cast is used without a
// check.
PimComboBox& wrapperOf (BuiltPanel& p, const char* id)
{
    return *dynamic_cast<PimComboBox*> (p.builder.getWrapper (id));
}

// Columns holding a pixel of exactly that colour (anti-aliased edges aside).
juce::Array<int> columnsWith (const juce::Image& image, juce::Colour colour)
{
    // Columns come out in ascending order and once each, as the inner loop stops at the first
    // match. Callers rely on this when they take the first and last entry as the extent of the
    // text.
    juce::Array<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y) == colour)
            {
                columns.add (x);
                break;
            }
    return columns;
}

// A text of repeated characters at least that wide in the box's font.
juce::String textAtLeast (PimComboBox& w, float width, const char* unit)
{
    // Measured in the font that the look and feel gives this box. The text grows one unit at a
    // time, so it can exceed the requested width by up to one unit.
    const auto font = w.getLookAndFeel().getComboBoxFont (w.getComboBox());
    juce::String text;
    while (font.getStringWidthFloat (text) < width)
        text << unit;
    return text;
}
} // namespace

TEST_F (StyledComboBox, BareBoxIsBlackWithASquareGreyOutlineAndNoArrow)
{
    BuiltPanel p (R"(<Panel><PimComboBox Id="C" Width="100" Height="24" Visible="1"/></Panel>)");
    auto& w = wrapperOf (p, "C");
    ASSERT_EQ (w.getComboBox().getNumItems(), 1);
    EXPECT_EQ (w.getComboBox().getItemText (0), "none");
    EXPECT_FALSE (w.getComboBox().getWantsKeyboardFocus());
    EXPECT_TRUE (w.getLookAndFeel().getDrawings().isEmpty());

    const auto image = render (w.getComboBox());
    // The outline's 2 pixels sit half a pixel in, so its inner rows are
    // fully covered, up to the square corners.
    for (auto [x, y] : { std::pair { 1, 1 }, { 1, 12 }, { 50, 1 }, { 98, 1 }, { 98, 12 }, { 98, 22 }, { 50, 22 }, { 1, 22 } })
        EXPECT_EQ (image.getPixelAt (x, y), grey) << x << "," << y;
    // The range leaves out the outline and its blended edge. With no arrow, all the rest of the
    // box must be plain black; ASSERT stops at the first wrong pixel instead of reporting
    // hundreds.
    for (int y = 3; y < 21; ++y)
        for (int x = 3; x < 97; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colours::black) << x << "," << y;
}

TEST_F (StyledComboBox, RoundedCornersPerEdge)
{
    // Only the lower edge opts out of rounding, so the radius of 6 must still apply to the upper
    // corners.
    BuiltPanel p (R"(<Panel><PimComboBox Id="C" Width="100" Height="24" CornerRadius="6" RoundedAtBottom="0"
                           ComboBoxColor="ff2040ff" OutLineColor="ffff0000"/></Panel>)");
    const auto image = render (wrapperOf (p, "C").getComboBox());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // upper corners cut away
    EXPECT_EQ (image.getPixelAt (99, 0).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (1, 22).getAlpha(), 200); // lower corners square
    EXPECT_GT (image.getPixelAt (98, 22).getAlpha(), 200);
    EXPECT_EQ (image.getPixelAt (50, 12), juce::Colour (0xff2040ff));
}

TEST_F (StyledComboBox, TheTextStopsTenPixelsBeforeTheArrow)
{
    // The text may use ArrowX minus 10, that is 80 - 10 = 70 pixels. The arrow itself covers x 80
    // to 90.
    BuiltPanel p (R"(<Panel><PimComboBox Id="C" Width="100" Height="24" ArrowX="80" ArrowY="9" ArrowWidth="10"
                           ArrowHeight="6" TextColor="ffffffff" LabelTextJustification="8"/></Panel>)");
    auto& w = wrapperOf (p, "C");
    auto node = p.builder.getNode ("C");
    const juce::Colour white (0xffffffff);

    // A 90-pixel text is drawn within 70 pixels from the label's left inset.
    node.setProperty (Ids::ComboOptions, "\"" + textAtLeast (w, 90.0f, "W") + "\"", nullptr);
    w.getComboBox().setSelectedId (1, juce::dontSendNotification);
    auto columns = columnsWith (render (w.getComboBox()), white);
    ASSERT_FALSE (columns.isEmpty());
    // Child 0 is the label in which a JUCE combo box shows its text, and its left border is where
    // the drawn text can begin.
    const int labelLeft = dynamic_cast<juce::Label*> (w.getComboBox().getChildComponent (0))->getBorderSize().getLeft();
    for (int x : columns)
        EXPECT_TRUE (x < labelLeft + 70 || (x >= 80 && x <= 90)) << x;

    // A 60-pixel text keeps the whole width: centred in the box, not in 70.
    node.setProperty (Ids::ComboOptions, "\"" + textAtLeast (w, 58.0f, "o") + "\"", nullptr);
    w.getComboBox().setSelectedId (1, juce::dontSendNotification);
    columns = columnsWith (render (w.getComboBox()), white);
    // Arrow columns would otherwise count as the right end of the text and shift the middle. A
    // 60-pixel text centred in the box runs from about 20 to 80, middle 50; centred in 70 pixels
    // its middle would be near 35, far outside the tolerance of 4.
    columns.removeIf ([] (int x) { return x >= 80 && x <= 90; });
    ASSERT_FALSE (columns.isEmpty());
    const auto middle = (columns.getFirst() + columns.getLast()) / 2;
    EXPECT_NEAR (middle, 50, 4);
}

TEST_F (StyledComboBox, TickedPopupItemsAreOrange)
{
    BuiltPanel p (R"(<Panel><PimComboBox Id="C" Width="120" Height="24"/></Panel>)");
    auto& w = wrapperOf (p, "C");
    auto& lf = w.getLookAndFeel();
    for (bool highlighted : { false, true })
        for (bool isTicked : { false, true })
        {
            // A new image for each combination, so that orange from an earlier pass cannot be
            // found again.
            juce::Image image (juce::Image::ARGB, 120, 24, true);
            juce::Graphics g (image);
            lf.drawPopupMenuItem (g, image.getBounds(), false, true, highlighted, isTicked, false, "MMMM", {}, nullptr, nullptr);
            EXPECT_EQ (! columnsWith (image, ticked).isEmpty(), isTicked) << highlighted;
        }

    int width = 0, height = 0;
    lf.getIdealPopupMenuItemSize ("none", false, 24, width, height);
    EXPECT_EQ (height, 24);
    // A separator ignores the standard item height of 24 that is passed in and asks for 50 by 2.
    lf.getIdealPopupMenuItemSize ({}, true, 24, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 2);
}

TEST_F (StyledComboBox, PopupCustomTextsRenameItemsInThePopupOnly)
{
    // PopupCustomTexts is a flat list in which the entry after a match is the text to show: "Flat"
    // is followed by "Flat target", and "Custom 1" by "My curve". An item that is not in the list
    // keeps its own text.
    BuiltPanel p (R"(<Panel><PimComboBox Id="C" Width="120" Height="24" ComboOptions="Flat &quot;Custom 1&quot; Other"
                           PopupCustomTexts="Flat &quot;Flat target&quot; &quot;Custom 1&quot; &quot;My curve&quot; Last"/></Panel>)");
    auto& w = wrapperOf (p, "C");
    auto& lf = w.getLookAndFeel();
    EXPECT_EQ (lf.getPopupDisplayText ("Flat"), "Flat target");
    EXPECT_EQ (lf.getPopupDisplayText ("Custom 1"), "My curve");
    EXPECT_EQ (lf.getPopupDisplayText ("Other"), "Other");
    EXPECT_EQ (lf.getPopupDisplayText ("Last"), ""); // a match on the last entry
    w.getComboBox().setSelectedId (2, juce::dontSendNotification);
    // The closed box goes on showing the item's real text, not "My curve".
    EXPECT_EQ (w.getComboBox().getText(), "Custom 1");
}

TEST_F (StyledComboBox, DrawingsStandInForItemTextsAndSkipMissingPaths)
{
    TestResources res;
    // Gives a 10 by 10 square in a single colour, so that one pixel at the centre tells which
    // drawing was painted.
    const auto svg = [] (const char* colour) {
        return juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                             "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"")
               + colour + "\"/></svg>";
    };
    res.addText ("SVG/Red.svg", svg ("#ff0000"));
    res.addText ("SVG/Blue.svg", svg ("#0000ff"));
    res.addText ("SVG/Black.svg", svg ("#000000"));
    res.addText ("SVG/Text.svg", "no drawing here");
    BuiltPanel p (R"(<Panel><PimComboBox Id="C" Width="40" Height="40" ComboOptions="a b c d e" ComboSVGInset="0"
                           TextColor="ff00ff00" ComboSVGOptions="SVG/Red.svg  SVG/Blue.svg SVG/Missing.svg SVG/Text.svg SVG/Black.svg"/></Panel>)",
                  &res);
    auto& w = wrapperOf (p, "C");
    auto& box = w.getComboBox();
    // The double blank after Red.svg adds an empty path, which makes six entries. The empty and
    // the missing one are dropped, leaving Red, Blue, Text and Black at indexes 0 to 3.
    ASSERT_EQ (w.getLookAndFeel().getDrawings().size(), 4);
    // A file that exists but holds no drawing keeps its place as a null entry, so the drawings
    // after it do not move up.
    EXPECT_EQ (w.getLookAndFeel().getDrawings()[2], nullptr);

    const auto centre = [&] { return render (box).getPixelAt (20, 20); };
    // The box is black by default, so black at the centre stands for "nothing painted". That is
    // also why a green TextColor is used: a black drawing left in its own colour could not be told
    // from an empty box.
    EXPECT_EQ (centre(), juce::Colours::black); // nothing selected: no drawing
    box.setSelectedItemIndex (0, juce::dontSendNotification);
    EXPECT_EQ (centre(), juce::Colour (0xffff0000));
    box.setSelectedItemIndex (1, juce::dontSendNotification); // the empty path moved the next one up
    EXPECT_EQ (centre(), juce::Colour (0xff0000ff));
    box.setSelectedItemIndex (2, juce::dontSendNotification); // not a drawing
    EXPECT_EQ (centre(), juce::Colours::black);
    box.setSelectedItemIndex (3, juce::dontSendNotification); // black takes the text colour
    EXPECT_EQ (centre(), juce::Colour (0xff00ff00));
    box.setSelectedItemIndex (4, juce::dontSendNotification); // beyond the drawings
    EXPECT_EQ (centre(), juce::Colours::black);
}
