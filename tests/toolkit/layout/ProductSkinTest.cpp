/*
 * Checks the product's painters by their pixels, along with the factory that names and creates
 * them. The factory tests cover the painter lists, the defaults written into elements and the
 * choice made by PaintFunction in a built panel. The painter tests set up a Painted widget, put it
 * into a state or give it a value, paint it into an image and probe chosen points or count pixels
 * of a colour. The probed points follow from each painter's geometry at the given widget size, so
 * a change to a size or a default moves them too.
 */
#include "tests/support/AllocationGuard.h"
#include "tests/toolkit/layout/ProductSkinSupport.h"
#include "toolkit/layout/PropertyComponents.h"
#include "toolkit/layout/DynamicSlider.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"
#include "toolkit/widgets/effects/GlowEffect.h"

#include <vector>

using namespace Zo::Testing::Layout;
namespace Skin = Zo::Tools::Facewright;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using ProductFactory = LayoutTest;
using ProductPainters = LayoutTest;

juce::StringArray names (const juce::Array<juce::Identifier>& ids)
{
    juce::StringArray s;
    for (auto& id : ids)
        s.add (id.toString());
    return s;
}

// Keeps the order in which the element stores its properties, which lets tests check the order of
// the defaults and not just their presence.
juce::StringArray propertyNames (const juce::ValueTree& t)
{
    juce::StringArray s;
    for (int i = 0; i < t.getNumProperties(); ++i)
        s.add (t.getPropertyName (i).toString());
    return s;
}

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // The largest difference of the four channels decides, alpha included. With the default
    // tolerance grey 49 still passes for grey 46 and grey 50 doesn't; a half-transparent pixel
    // fails against an opaque colour of the same shade.
    const int d = juce::jmax (std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()), std::abs (actual.getAlpha() - expected.getAlpha()));
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toDisplayString (true) << ", expected " << expected.toDisplayString (true);
}

juce::Colour grey (int level) { return juce::Colour ((juce::uint8) level, (juce::uint8) level, (juce::uint8) level); }

/** How many pixels of the region are within tolerance of the colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> region, juce::Colour colour, int tolerance = 12)
{
    int n = 0;
    // Clipping to the image means a region reaching over its edge counts only the pixels that
    // exist.
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (near (image.getPixelAt (x, y), colour, tolerance))
                ++n;
    return n;
}

/** The region's pixels that satisfy the test. */
int countWhere (const juce::Image& image, juce::Rectangle<int> region, const std::function<bool (juce::Colour)>& test)
{
    int n = 0;
    region = region.getIntersection (image.getBounds());
    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (test (image.getPixelAt (x, y)))
                ++n;
    return n;
}

bool isBlank (const juce::Image& image)
{
    // Painted starts from a cleared image, so a single pixel with alpha above 0 proves that
    // something was drawn.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

/** The columns holding some pixel near the colour. */
juce::Range<int> inkColumns (const juce::Image& image, juce::Colour colour, int tolerance = 40)
{
    // Walks the columns from left to right, noting the first and the last that match. Gaps between
    // them are not seen: matches in columns 3 and 9 give the range 3 to 10, length 7. Without a
    // match the range is empty and its length 0.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (near (image.getPixelAt (x, y), colour, tolerance))
            {
                if (first < 0)
                    first = x;
                last = x;
                // One match settles the column, so the rest of its pixels are skipped.
                break;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

/** The pixel at a distance and a rotary angle (clockwise from 12 o'clock)
    from the centre. */
juce::Colour atAngle (const juce::Image& image, juce::Point<float> centre, float radius, float angle)
{
    // Angle 0 points straight up and half pi to the right; 1.2 pi, where the knobs' sweep starts,
    // lies down and to the left. The half is subtracted because a pixel's centre sits half a unit
    // from its corner.
    return image.getPixelAt (juce::roundToInt (centre.x + radius * std::sin (angle) - 0.5f),
                             juce::roundToInt (centre.y - radius * std::cos (angle) - 0.5f));
}

// Black on the left and blue on the right, to tell recolouring apart: the painters replace the
// black and leave the blue alone.
const juce::String svgHalfBlack = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">)"
                                  R"(<rect x="0" y="0" width="5" height="10" fill="#000000"/>)"
                                  R"(<rect x="5" y="0" width="5" height="10" fill="#0000ff"/></svg>)";
} // namespace

//==============================================================================
TEST_F (ProductFactory, PainterNamesPerElementType)
{
    Skin::MyCustomFactory factory;
    const auto list = [&] (const char* type) { return names (factory.getPaintFunctionNames (juce::ValueTree (type))); };
    // The order is part of what is checked, since PaintFunction is a position in this list counted
    // from 1. Moving a name would give existing panels another painter.
    EXPECT_EQ (list ("PimLambdaButton"), juce::StringArray ({ "LambdaButtonGlowPainter", "LambdaButtonArrowQel3", "LambdaButtonNextBackQel3",
                                                              "LambdaImageButtonQel3", "LambdaButton", "LambdaTopButton" }));
    EXPECT_EQ (list ("PimLambdaComponent"), juce::StringArray ({ "LambdaComponentPainter", "LambdaComponentSvg" }));
    EXPECT_EQ (list ("PimLambdaSlider"), juce::StringArray ({ "LambdaSliderPainter", "LambdaSliderPainterQel3" }));
    EXPECT_EQ (list ("PimLambdaMeter"), juce::StringArray ({ "LambdaMeter", "LambdaMeterImage", "LambdaMeterDynamicRange" }));
    EXPECT_TRUE (list ("PimKnob").isEmpty());
    EXPECT_TRUE (list ("Label").isEmpty());

    EXPECT_TRUE (factory.getWidgetCategories().isEmpty());
    EXPECT_TRUE (factory.getWidgetTypes ("Pim").isEmpty());
    EXPECT_EQ (factory.createWrapper (juce::ValueTree ("Label"), nullptr), nullptr);
    // The painters' designer rows are covered with the runtime's tables
    // (PropertyComponentsTest); the product has no element rows of its own.
    EXPECT_EQ (std::unique_ptr<PropertyComponents::Base> (factory.createPropertyComponent (juce::ValueTree ("Label"), "Id")),
               nullptr);

    // Every painter name makes its class; other names make nothing and write nothing.
    for (auto& painters : { list ("PimLambdaButton"), list ("PimLambdaComponent"), list ("PimLambdaSlider"), list ("PimLambdaMeter") })
        for (auto& name : painters)
            EXPECT_NE (factory.createModifier (juce::ValueTree (juce::Identifier (name)), nullptr), nullptr) << name;
    // The name is in none of the lists above. Besides getting no modifier, the element must not
    // pick up defaults on the way.
    juce::ValueTree unknown ("PimKnobLookAndFeel");
    EXPECT_EQ (factory.createModifier (unknown, nullptr), nullptr);
    EXPECT_EQ (unknown.getNumProperties(), 0);
}

TEST_F (ProductFactory, DefaultsInTableOrderKeepingStoredValues)
{
    struct Case
    {
        const char* painter;
        juce::StringArray order;
    };
    // The expected names are in the order the defaults are written. Each element starts empty, so
    // the comparison also catches a property too many or too few.
    const Case cases[] = {
        { "LambdaButtonGlowPainter", { "Text", "GlowColor" } },
        { "LambdaButtonNextBackQel3", { "Text", "Font", "FontSize", "ArrowX", "ArrowY", "ArrowWidth", "ArrowHeight", "TextX", "TextY", "LeftArrow", "CornersRadius" } },
        { "LambdaImageButtonQel3", { "Text", "Font", "FontSize", "TextBelow", "ImagesFolder", "ImageNames" } },
        { "LambdaTopButton", { "Text", "InsertText2", "Font", "FontSize", "RoundedRectangle", "SVGPath", "SVGAndTextOffColor", "SVGAndTextOnColor", "ButtonOffColor", "ButtonOnColor", "SVGWidth", "SVGHeight", "SVGOffsetX", "SVGOffsetY", "SVGAlignmentX", "SVGAlignmentY", "TextPositionX", "TextPositionY", "Text2", "Rectangle", "TriangleRight", "TriangleBottom", "Triangle", "MiniRect" } },
        { "LambdaComponentPainter", { "StartColor", "StartX", "StartY", "EndColor", "EndX", "EndY", "Radial", "CornerRadius" } },
        { "LambdaMeterImage", { "ImagesFolder", "ImageNames", "ImageNames2", "Tick", "UseImageBackground", "BackgroundColours" } },
        { "LambdaSliderPainterQel3", { "KnobColor", "OffTrackColor", "FillColor", "TicksColor", "LimitValue1", "LimitValue2", "TrimQel3", "Bipolar", "InvertDirection" } },
    };
    Skin::MyCustomFactory factory;
    for (const auto& c : cases)
    {
        juce::ValueTree element { juce::Identifier (c.painter) };
        // Creating the modifier is what writes the defaults; it is neither applied nor painted
        // here, and no resources are needed for it.
        auto modifier = factory.createModifier (element, nullptr);
        EXPECT_EQ (propertyNames (element), c.order) << c.painter;
    }

    // Colours in JUCE's text form; the next/back painter's size that is no number.
    juce::ValueTree glow ("LambdaButtonGlowPainter"), nextBack ("LambdaButtonNextBackQel3"), knob ("LambdaSliderPainterQel3");
    auto m1 = factory.createModifier (glow, nullptr);
    auto m2 = factory.createModifier (nextBack, nullptr);
    auto m3 = factory.createModifier (knob, nullptr);
    EXPECT_EQ (glow["GlowColor"].toString(), "ffff822a");
    // The default is the property's own name as text. NextBackButton below shows the effect: the
    // label stays too small to see until a number is set.
    EXPECT_EQ (nextBack["FontSize"].toString(), "FontSize");
    EXPECT_FALSE ((bool) nextBack["LeftArrow"]);
    EXPECT_EQ (knob["FillColor"].toString(), "fff26522");

    // A stored text stays; the rest is added.
    juce::ValueTree plain ("LambdaButton");
    // Set before the modifier exists, as an element loaded from a stored panel would have it.
    plain.setProperty ("Text", "Kept", nullptr);
    auto m4 = factory.createModifier (plain, nullptr);
    EXPECT_EQ (plain["Text"].toString(), "Kept");
    EXPECT_EQ (plain["Font"].toString(), "Font");
    EXPECT_EQ (plain["FontSize"].toString(), "12");
}

TEST_F (ProductFactory, RegistrationReplacesTheFactory)
{
    Skin::registerCustomFactory();
    auto* first = dynamic_cast<Skin::MyCustomFactory*> (Zo::PimLayout::Interface::getCustomFactory());
    ASSERT_NE (first, nullptr);
    // After this call the first pointer is not used again, since the factory it points to has been
    // replaced.
    Skin::registerCustomFactory();
    EXPECT_NE (dynamic_cast<Skin::MyCustomFactory*> (Zo::PimLayout::Interface::getCustomFactory()), nullptr);
    // The runtime's categories stay its own two.
    EXPECT_EQ (names (Zo::PimLayout::getWidgetCategories()), juce::StringArray ({ "Juce", "Pim" }));
}

TEST_F (ProductFactory, PaintFunctionOfABuiltPanelSelectsThePainter)
{
    // Has to happen before the panel is built, because the painters are created while building.
    Skin::registerCustomFactory();
    // 3 is the third button painter, LambdaButtonNextBackQel3. The button's list has six names, so
    // 7 lies beyond it and adds no child.
    BuiltPanel p (R"(<Panel><PimLambdaButton Id="B" Width="100" Height="40" PaintFunction="3"/>)"
                  R"(<PimLambdaButton Id="Beyond" Width="100" Height="40" PaintFunction="7"/>)"
                  R"(<PimLambdaComponent Id="C" Width="100" Height="50" PaintFunction="1"/></Panel>)");
    const auto button = p.builder.getNode ("B");
    ASSERT_EQ (button.getNumChildren(), 1);
    const auto child = button.getChild (0);
    EXPECT_EQ (child.getType().toString(), "LambdaButtonNextBackQel3");
    EXPECT_EQ (propertyNames (child), juce::StringArray ({ "Text", "Font", "FontSize", "ArrowX", "ArrowY", "ArrowWidth", "ArrowHeight",
                                                           "TextX", "TextY", "LeftArrow", "CornersRadius" }));
    EXPECT_EQ (p.builder.getNode ("Beyond").getNumChildren(), 0);

    // The gradient painter paints the built component; an edit shows at the next paint.
    auto* component = p.builder.getComponent ("C");
    EXPECT_TRUE (near (render (*component).getPixelAt (0, 0), juce::Colours::red, 8));
    // The edit goes to the painter's own child node, not to the component's node. Nothing is
    // rebuilt or applied again; the painter picks the colour up when it next paints.
    p.builder.getNode ("C").getChild (0).setProperty ("StartColor", "ff0000ff", nullptr);
    EXPECT_TRUE (near (render (*component).getPixelAt (0, 0), juce::Colours::blue, 8));
}

//==============================================================================
TEST_F (ProductPainters, GlowButton)
{
    struct Case
    {
        State state;
        juce::Colour fill;
        bool glows, bars;
    };
    // Being pressed lights the fill and the label just as being on does, but the bars appear only
    // with the toggle on. Disabled and hovered look like off.
    const Case cases[] = {
        { State::off, grey (46), false, false },
        { State::on, grey (188), true, true },
        { State::down, grey (188), true, false },
        { State::disabled, grey (46), false, false },
        { State::hovered, grey (46), false, false },
    };
    Painted<TestButton> b ("LambdaButtonGlowPainter", 100, 30);
    const juce::Colour orange (255, 130, 42);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (stateName (c.state));
        setState (b.widget, c.state);
        const auto image = b.paint();
        // Right of the outline and left of the label area that starts at x 10, so neither disturbs
        // the reading of the fill.
        EXPECT_TRUE (near (image.getPixelAt (6, 8), c.fill));
        EXPECT_TRUE (near (image.getPixelAt (1, 15), juce::Colours::black)); // outline
        EXPECT_EQ (image.getPixelAt (0, 15).getAlpha(), 0);                  // outside the area
        EXPECT_EQ (image.getPixelAt (99, 15).getAlpha(), 0);
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 255); // rounded corner
        // The label: light on dark, dark on light; tinted by the glow when lit.
        const juce::Rectangle<int> labelArea (10, 4, 80, 22);
        // Taken from the expected fill: 188 is the lit shade and 46 the unlit one.
        const bool lit = c.fill == grey (188);
        // The thresholds lie between fill and ink: below 100 counts as dark ink on 188, above 120
        // as light ink on 46. A few pixels are enough, as the strokes are thin and blended at
        // their edges.
        EXPECT_GT (countWhere (image, labelArea, [lit] (juce::Colour p) { return lit ? p.getRed() < 100 : p.getRed() > 120; }), 5);
        // Grey has equal red and blue, so a red surplus above 12 can only come from the orange
        // glow. That allows an exact 0 for the unlit states. The area stays clear of the bars at x
        // 2 and 97.
        const auto tinted = countWhere (image, labelArea, [] (juce::Colour p) { return p.getRed() > p.getBlue() + 12; });
        if (c.glows)
            EXPECT_GT (tinted, 5);
        else
            EXPECT_EQ (tinted, 0);
        // Edge bars at the area's sides, strongest in their middle.
        EXPECT_EQ ((bool) near (image.getPixelAt (2, 15), orange, 25), c.bars) << image.getPixelAt (2, 15).toDisplayString (true);
        EXPECT_EQ ((bool) near (image.getPixelAt (97, 15), orange, 25), c.bars);
        // The same column as the left bar but near its upper end, where it has faded.
        EXPECT_FALSE (near (image.getPixelAt (2, 3), orange, 25));
    }

    // Connected on the left: the area starts at 0 with square left corners.
    b.widget.setConnectedEdges (juce::Button::ConnectedOnLeft);
    // The loop ended with the button hovered, so the state is set explicitly before the connected
    // shape is checked.
    setState (b.widget, State::off);
    const auto connected = b.paint();
    EXPECT_TRUE (near (connected.getPixelAt (0, 15), juce::Colours::black));
    EXPECT_TRUE (near (connected.getPixelAt (0, 1), juce::Colours::black));
    EXPECT_TRUE (near (connected.getPixelAt (0, 28), juce::Colours::black));
    // The right side isn't connected and keeps its rounded corner.
    EXPECT_LT (connected.getPixelAt (99, 1).getAlpha(), 255);
}

TEST_F (ProductPainters, GlowButtonAtTwiceThePixelScale)
{
    Painted<TestButton> b ("LambdaButtonGlowPainter", 100, 30);
    setState (b.widget, State::on);
    const auto single = b.paint();
    const auto twice = b.paint (2.0f);
    // The points of the single-scale test doubled: (6, 8) becomes (12, 16), and the outline in
    // column 1 now covers columns 2 and 3.
    EXPECT_TRUE (near (twice.getPixelAt (12, 16), grey (188)));
    EXPECT_TRUE (near (twice.getPixelAt (3, 30), juce::Colours::black));
    // The label is drawn with the physical pixels: its ink covers about four
    // times the pixels of the single-scale one, sharp rather than stretched.
    const auto inkSingle = countNear (single, single.getBounds(), grey (20), 30);
    const auto inkTwice = countNear (twice, twice.getBounds(), grey (20), 30);
    // Asks for more than double although about four times is expected, leaving room for edge
    // pixels whose blending differs between the scales.
    EXPECT_GT (inkTwice, 2 * inkSingle);
    const juce::Rectangle<int> labelArea (10, 4, 80, 22);
    const auto tint = [] (juce::Colour p) { return p.getRed() > p.getBlue() + 12; };
    EXPECT_GT (countWhere (twice, labelArea * 2, tint), 2 * countWhere (single, labelArea, tint));
}

// A pack may make a glow button as large as a panel may be, and a display
// may double its pixels: the label's offscreen pictures then stay within the
// glow's pixel budget (drawn at a lower scale) instead of asking for
// gigabytes at every paint, and the label still shows where it belongs.
TEST_F (ProductPainters, GlowButtonOfAPacksSizePaintsWithinItsPixelBudget)
{
    // The largest side a panel allows, taken from the rules themselves so that the test follows a
    // change of the limit.
    const int side = (int) Zo::PimLayout::PanelLimits::maxSide;
    Painted<TestButton> b ("LambdaButtonGlowPainter", side, side);
    b.element.setProperty ("Text", "I", nullptr);
    setState (b.widget, State::on);

    // The middle of the button, 64 logical pixels square, at twice the pixels.
    juce::Image middle (juce::Image::ARGB, 128, 128, true);
    std::size_t largest = 0;
    {
        juce::Graphics g (middle);
        // Moves the button's middle to 32 logical units and then doubles it to 64, the centre of
        // the 128 pixel image. Only the label's surroundings are thus rendered, and the test
        // itself needs no picture of the full size.
        g.addTransform (juce::AffineTransform::translation ((float) (-side / 2 + 32), (float) (-side / 2 + 32)).scaled (2.0f));
        // Created after the widget and the target image, so that only allocations made while
        // painting count. The largest one is read before the guard goes out of scope.
        Zo::Testing::AllocationGuard guard;
        static_cast<juce::Component&> (b.widget).paint (g);
        largest = guard.largest();
    }
    // Four bytes for each pixel of the budget, plus 64 KiB of slack for whatever an image needs
    // besides its pixels.
    EXPECT_LE (largest, (std::size_t) (Zo::Pim::GlowEffect::maxImagePixels * 4 + 65536));
    EXPECT_GT (countNear (middle, middle.getBounds(), grey (20), 30), 100) << "the label's ink";

    // Within the budget the scale is the display's, exactly.
    EXPECT_EQ (Zo::Pim::GlowEffect::scaleWithinPixelBudget (1140.0f, 700.0f, 2.0f), 2.0f);
    // For a button of the largest size the scale drops to less than a tenth of the 2 that was
    // asked for.
    EXPECT_LT (Zo::Pim::GlowEffect::scaleWithinPixelBudget ((float) side, (float) side, 2.0f), 0.2f);
}

TEST_F (ProductPainters, EmptyAreasDrawNothing)
{
    struct Case
    {
        const char* painter;
        int width, height;
    };
    // The glow button draws nothing at a width of 4 even with ample height, while at 5 it does
    // paint, as the end of this test shows. These sizes stay on the empty side of that limit.
    const Case cases[] = {
        { "LambdaButtonGlowPainter", 0, 0 },
        { "LambdaButtonGlowPainter", 3, 3 },
        { "LambdaButtonGlowPainter", 4, 30 },
        { "LambdaButtonArrowQel3", 3, 3 },
        { "LambdaButtonNextBackQel3", 3, 3 },
        { "LambdaImageButtonQel3", 3, 3 },
        { "LambdaButton", 0, 0 },
        { "LambdaTopButton", 3, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.painter) + " " + juce::String (c.width) + "x" + juce::String (c.height));
        Painted<TestButton> b (c.painter, c.width, c.height);
        // The lit state is tried as well because it adds a glow and bars, which must not appear
        // without an area either.
        for (auto state : { State::off, State::on })
        {
            setState (b.widget, state);
            EXPECT_TRUE (isBlank (b.paint())) << stateName (state);
        }
    }
    Painted<Zo::Pim::LambdaComponent> gradient ("LambdaComponentPainter", 0, 0);
    EXPECT_TRUE (isBlank (gradient.paint()));
    // A glow button 5 px wide has a one-pixel label area and still paints.
    Painted<TestButton> narrow ("LambdaButtonGlowPainter", 5, 30);
    setState (narrow.widget, State::on);
    EXPECT_FALSE (isBlank (narrow.paint()));
}

TEST_F (ProductPainters, ArrowAndPlainButtons)
{
    struct Case
    {
        State state;
        juce::Colour fill, arrow;
    };
    // One table for two painters: the arrow colour is the arrow button's alone, and the plain
    // button's unlit fill is adjusted inside the loop. Toggle on and pressed share one look; the
    // other three states share the unlit one.
    const Case cases[] = {
        { State::off, grey (46), grey (177) },
        { State::on, grey (188), grey (27) },
        { State::down, grey (188), grey (27) },
        { State::disabled, grey (46), grey (177) },
        { State::hovered, grey (46), grey (177) },
    };
    Painted<TestButton> arrow ("LambdaButtonArrowQel3", 100, 50);
    Painted<TestButton> plain ("LambdaButton", 100, 30);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (stateName (c.state));
        setState (arrow.widget, c.state);
        auto image = arrow.paint();
        EXPECT_TRUE (near (image.getPixelAt (6, 8), c.fill));
        EXPECT_EQ (image.getPixelAt (1, 25).getAlpha(), 0);      // no outline
        EXPECT_TRUE (near (image.getPixelAt (28, 30), c.arrow)); // triangle (25, 20) (35, 30) (25, 40)
        EXPECT_TRUE (near (image.getPixelAt (21, 30), c.fill));  // its left half stays empty

        setState (plain.widget, c.state);
        image = plain.paint();
        // Unlit, the plain button is a little lighter than the arrow button, 52 against 46. Lit,
        // both are 188.
        const auto plainFill = c.fill == grey (46) ? grey (52) : grey (188);
        EXPECT_TRUE (near (image.getPixelAt (6, 8), plainFill));
        EXPECT_TRUE (near (image.getPixelAt (1, 15), plainFill)); // stroked in the fill colour
    }
    // Without width there is no triangle, and the point that showed the arrow shows the fill.
    // Editing the element is enough, since the painter reads the width as it paints.
    arrow.element.setProperty ("ArrowWidth", 0, nullptr);
    setState (arrow.widget, State::off);
    EXPECT_TRUE (near (arrow.paint().getPixelAt (28, 30), grey (46)));
}

TEST_F (ProductPainters, NextBackButton)
{
    struct Case
    {
        State state;
        bool hoverFill;
        juce::Colour line;
    };
    // The fill follows the mouse, over or down, and only on an enabled button; the toggle changes
    // nothing. Being disabled dims the lines from 177 to 70 and wins over hovering.
    const Case cases[] = {
        { State::off, false, grey (177) },
        { State::on, false, grey (177) },
        { State::down, true, grey (177) },
        { State::disabled, false, grey (70) },
        { State::hovered, true, grey (177) },
        { State::disabledHovered, false, grey (70) },
    };
    Painted<TestButton> b ("LambdaButtonNextBackQel3", 100, 60);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (stateName (c.state));
        setState (b.widget, c.state);
        const auto image = b.paint();
        EXPECT_TRUE (near (image.getPixelAt (2, 25), c.line));
        // Within the outline but away from both the chevron and the label, so nothing but the
        // hover fill can show here.
        const auto inside = image.getPixelAt (8, 44);
        if (c.hoverFill)
            EXPECT_TRUE (near (inside, juce::Colour (211, 211, 211).withAlpha ((juce::uint8) 51), 4));
        else
            EXPECT_EQ (inside.getAlpha(), 0);
        // Next chevron (24, 20) (35, 30) (24.1, 40): its tip on the right.
        EXPECT_TRUE (near (image.getPixelAt (28, 24), c.line, 60));
        // The upper stroke runs from (24, 20) to (35, 30) and has reached x 28.4 at y 24. A
        // chevron pointing back would have its ink near x 20 at that height, so the two points
        // tell the directions apart.
        EXPECT_LT (image.getPixelAt (20, 24).getAlpha(), 60);
        // "FontSize" is no number: the label is at JUCE's smallest height.
        EXPECT_LT (countNear (image, { 40, 38, 50, 12 }, c.line, 60), 3);
    }
    // A readable size shows the label; an absent "LeftArrow" points back.
    b.element.setProperty ("FontSize", "14", nullptr);
    // Has to follow the construction of the button, as creating the modifier adds the property
    // with its default of false. Missing and false are different here: missing counts as true.
    b.element.removeProperty ("LeftArrow", nullptr);
    // Applies the painter once more so that anything it takes over from the element in apply()
    // matches the edits.
    b.modifier->apply (&b.widget);
    setState (b.widget, State::off);
    const auto back = b.paint();
    EXPECT_TRUE (near (back.getPixelAt (20, 24), grey (177), 60));
    EXPECT_EQ (back.getPixelAt (28, 24).getAlpha(), 0);
    // The same rectangle that held fewer than 3 inked pixels before.
    EXPECT_GT (countNear (back, { 40, 38, 50, 12 }, grey (177), 60), 10);
}

TEST_F (ProductPainters, ImageButton)
{
    // Declared ahead of the button, so it outlives the painter that was given its address.
    SkinResources rm;
    rm.res.addImage ("Skin/ImageButtonPicture.png", juce::Colours::cyan, 60, 60);
    struct Case
    {
        State state;
        bool lit;
    };
    // On and pressed light the button; disabled and hovered keep the unlit look.
    const Case cases[] = { { State::off, false }, { State::on, true }, { State::down, true }, { State::disabled, false }, { State::hovered, false } };
    Painted<TestButton> b ("LambdaImageButtonQel3", 160, 140, &rm, [] (juce::ValueTree& e) {
        e.setProperty ("ImagesFolder", "Skin", nullptr);
        e.setProperty ("ImageNames", "ImageButtonPicture.png", nullptr);
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (stateName (c.state));
        setState (b.widget, c.state);
        const auto image = b.paint();
        EXPECT_TRUE (near (image.getPixelAt (3, 70), c.lit ? juce::Colour (247, 87, 12) : grey (66)));
        // Beside the picture and inside the border. The expected fills are translucent, alpha 26
        // lit and 49 unlit, and near() compares that alpha too, so an opaque fill of the right
        // shade would fail.
        const auto fill = image.getPixelAt (10, 70);
        if (c.lit)
            EXPECT_TRUE (near (fill, juce::Colour (255, 130, 46).withAlpha ((juce::uint8) 26), 4));
        else
            EXPECT_TRUE (near (fill, juce::Colour (85, 85, 85).withAlpha ((juce::uint8) 49), 4));
        // The caption's strip above the picture. Counting replaces a fixed point because the place
        // of the glyphs depends on the font.
        EXPECT_GT (countNear (image, { 20, 8, 120, 30 }, c.lit ? juce::Colour (252, 90, 3) : grey (177), 30), 5);
        // The picture in ((int) 43.5, 47, 156 - 91, 136 - 89).
        EXPECT_TRUE (near (image.getPixelAt (70, 70), juce::Colours::cyan, 4));
    }
}

TEST_F (ProductPainters, TopButton)
{
    SkinResources rm;
    rm.res.addText ("Skin/Icon.svg", svgHalfBlack);
    struct Case
    {
        State state;
        juce::Colour fill;
        juce::Colour icon;
    };
    // Fill and icon follow different rules: being disabled forces the fill to grey 40, but the
    // icon still takes the "on" colour while the button is pressed. The downDisabled case is there
    // to separate the two.
    const Case cases[] = {
        { State::off, juce::Colours::black, juce::Colours::red },
        { State::on, juce::Colours::white, juce::Colours::lime },
        { State::down, juce::Colours::white, juce::Colours::lime },
        { State::disabled, grey (40), juce::Colours::red },
        { State::hovered, juce::Colours::black, juce::Colours::red },
        { State::downDisabled, grey (40), juce::Colours::lime },
    };
    Painted<TestButton> b ("LambdaTopButton", 60, 30, &rm, [] (juce::ValueTree& e) {
        e.setProperty ("SVGPath", "Skin/Icon.svg", nullptr);
        e.setProperty ("Text", "", nullptr);
        e.setProperty ("SVGAndTextOffColor", "ffff0000", nullptr);
        e.setProperty ("SVGAndTextOnColor", "ff00ff00", nullptr);
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (stateName (c.state));
        setState (b.widget, c.state);
        const auto image = b.paint();
        EXPECT_TRUE (near (image.getPixelAt (10, 15), c.fill));
        EXPECT_TRUE (near (image.getPixelAt (1, 15), c.fill)); // stroked in the fill colour
        EXPECT_LT (image.getPixelAt (1, 1).getAlpha(), 255);   // corner 3
        // Icon box (25, 10, 10, 10): the black half recoloured, the blue half kept.
        EXPECT_TRUE (near (image.getPixelAt (27, 15), c.icon, 8));
        // The right half of the icon keeps its blue in all six cases, so just the black is
        // replaced.
        EXPECT_TRUE (near (image.getPixelAt (32, 15), juce::Colours::blue, 8));
    }

    // Labels: grey 90 when disabled; "Text2" picks "InsertText2" only while lit.
    b.element.setProperty ("SVGPath", "", nullptr);
    b.modifier->apply (&b.widget);
    b.element.setProperty ("Text", "I", nullptr);
    // Much wider than the "I" of "Text", so the width of the ink tells which label was drawn
    // without reading the glyphs.
    b.element.setProperty ("InsertText2", "WWWWWW", nullptr);
    // Ink of the label colour, its thin strokes blended half into the fill.
    const auto labelWidth = [&] (State s, juce::Colour colour) {
        setState (b.widget, s);
        // Disabled text of grey 90 is only 50 away from the fill of grey 40, so a tolerance of 130
        // would match the fill itself and 30 is used. For lime on white, a half-blended pixel is
        // about 128 off and still counts at 130.
        return inkColumns (b.paint(), colour, s == State::disabled ? 30 : 130).getLength();
    };
    EXPECT_GT (labelWidth (State::disabled, grey (90)), 0);
    const auto narrowLit = labelWidth (State::on, juce::Colours::lime);
    EXPECT_GT (narrowLit, 0);
    b.element.setProperty ("Text2", true, nullptr);
    // The margin of 10 columns keeps small differences in the strokes from passing as the wide
    // label.
    EXPECT_GT (labelWidth (State::on, juce::Colours::lime), narrowLit + 10);
    // "Text2" is still set here; unlit, the button goes back to the narrow label.
    EXPECT_LT (labelWidth (State::off, juce::Colours::red), narrowLit + 10);
    // "MiniRect": the indicator in the label colour.
    setState (b.widget, State::off);
    EXPECT_FALSE (near (b.paint().getPixelAt (9, 9), juce::Colours::red));
    b.element.setProperty ("MiniRect", true, nullptr);
    EXPECT_TRUE (near (b.paint().getPixelAt (9, 9), juce::Colours::red));
}

TEST_F (ProductPainters, TopButtonTriangles)
{
    struct Case
    {
        juce::StringArray flags;
        juce::Point<int> filled, empty;
    };
    // Each pair is a point within the triangle and one in a corner it leaves free. The bottom
    // triangle spans x 1.5 to 28.5 at y 2, so (15, 2) is filled, while (2, 18) lies left of its
    // narrow end.
    const Case cases[] = {
        { { "TriangleBottom" }, { 15, 2 }, { 2, 18 } },
        { { "TriangleRight" }, { 2, 10 }, { 27, 2 } },
        { { "Triangle" }, { 27, 10 }, { 2, 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags[0]);
        Painted<TestButton> b ("LambdaTopButton", 30, 20, nullptr, [&] (juce::ValueTree& e) {
            // Turned off so that the area around the triangle stays clear; the flag has to be
            // written before the modifier adds its default.
            e.setProperty ("Rectangle", false, nullptr);
            for (auto& f : c.flags)
                e.setProperty (juce::Identifier (f), true, nullptr);
            e.setProperty ("ButtonOnColor", "ff00ff00", nullptr);
        });
        auto image = b.paint();
        EXPECT_TRUE (near (image.getPixelAt (c.filled.x, c.filled.y), juce::Colours::black));
        EXPECT_EQ (image.getPixelAt (c.empty.x, c.empty.y).getAlpha(), 0);
        // Only the down-pointing triangle lights up.
        setState (b.widget, State::on);
        image = b.paint();
        EXPECT_TRUE (near (image.getPixelAt (c.filled.x, c.filled.y), c.flags[0] == "TriangleBottom" ? juce::Colours::lime : juce::Colours::black));
    }
    // TriangleBottom reaches (0, 0), (30, 0) and its apex (15, 20).
    Painted<TestButton> down ("LambdaTopButton", 30, 20, nullptr, [] (juce::ValueTree& e) {
        e.setProperty ("Rectangle", false, nullptr);
        e.setProperty ("TriangleBottom", true, nullptr);
    });
    const auto image = down.paint();
    // The corner pixels are only partly covered, hence limits well below 255. The left edge
    // reaches x 0.75 at y 1, which leaves about 62 percent of pixel (0, 0) filled, an alpha near
    // 159.
    EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 100);
    EXPECT_GT (image.getPixelAt (29, 0).getAlpha(), 100);
    // The apex is at x 15, so this pixel holds just the right half of the tip, about 37 percent of
    // its surface.
    EXPECT_GT (image.getPixelAt (15, 19).getAlpha(), 30);
    EXPECT_EQ (image.getPixelAt (10, 19).getAlpha(), 0);

    // No flag set: nothing; an absent flag reads as set.
    Painted<TestButton> none ("LambdaTopButton", 30, 20, nullptr, [] (juce::ValueTree& e) { e.setProperty ("Rectangle", false, nullptr); });
    EXPECT_TRUE (isBlank (none.paint()));
    // With the rectangle off and the other triangles at false, removing this one flag is enough to
    // bring its shape back.
    none.element.removeProperty ("Triangle", nullptr);
    EXPECT_TRUE (near (none.paint().getPixelAt (27, 10), juce::Colours::black));
    none.element.removeProperty ("Rectangle", nullptr);
    EXPECT_TRUE (near (none.paint().getPixelAt (10, 10), juce::Colours::black)); // rectangular again
}

TEST_F (ProductPainters, AbsentFlagsReadAsSet)
{
    // "Text2" and "MiniRect" of the top-bar button, "LeftArrow" and the
    // triangles are covered above; "Tick" of the picture meter here.
    Painted<Zo::Pim::LambdaMeter> meter ("LambdaMeterImage", 120, 10);
    meter.widget.setValueToProportionFunction ([] (float v) { return v; });
    // Half of 120 puts the value at x 60, the point checked below.
    meter.widget.setValue (0.5f);
    EXPECT_EQ (meter.paint().getPixelAt (60, 5).getAlpha(), 255);
    // The background is opaque black, so a missing tick shows as black rather than as a
    // transparent pixel.
    EXPECT_TRUE (near (meter.paint().getPixelAt (60, 5), juce::Colours::black));
    meter.element.removeProperty ("Tick", nullptr);
    EXPECT_TRUE (near (meter.paint().getPixelAt (60, 5), juce::Colours::white, 10));

    Painted<TestButton> top ("LambdaTopButton", 60, 30, nullptr, [] (juce::ValueTree& e) {
        e.setProperty ("Text", "I", nullptr);
        e.setProperty ("InsertText2", "WWWWWW", nullptr);
        e.setProperty ("SVGAndTextOnColor", "ff00ff00", nullptr);
    });
    // Removed once the button exists; leaving them out of the setup function would only make the
    // modifier write them as defaults.
    top.element.removeProperty ("Text2", nullptr);
    top.element.removeProperty ("MiniRect", nullptr);
    setState (top.widget, State::on);
    const auto image = top.paint();
    EXPECT_TRUE (near (image.getPixelAt (9, 9), juce::Colours::lime));
    // Cutting off the first 16 columns leaves out the indicator, which has the label's colour and
    // would widen the measured ink. More than 15 columns then means the wide label, not the "I".
    EXPECT_GT (inkColumns (image.getClippedImage ({ 16, 0, 44, 30 }), juce::Colours::lime).getLength(), 15);
}

TEST_F (ProductPainters, GradientAndSvgComponents)
{
    Painted<Zo::Pim::LambdaComponent> gradient ("LambdaComponentPainter", 100, 50);
    auto image = gradient.paint();
    EXPECT_TRUE (near (image.getPixelAt (0, 0), juce::Colours::red, 8));
    // JUCE's green, half as bright as lime, is where the default gradient ends.
    EXPECT_TRUE (near (image.getPixelAt (99, 49), juce::Colour (0, 128, 0), 8));
    const auto middle = image.getPixelAt (50, 25);
    // Halfway, red has fallen to about 127 and green has risen to about 64. The bounds of 90 and
    // 40 prove a blend without fixing its exact values.
    EXPECT_GT (middle.getRed(), 90);
    EXPECT_GT (middle.getGreen(), 40);
    gradient.element.setProperty ("CornerRadius", 10, nullptr);
    EXPECT_EQ (gradient.paint().getPixelAt (0, 0).getAlpha(), 0);

    SkinResources rm;
    rm.res.addText ("Skin/Half.svg", svgHalfBlack);
    struct Case
    {
        // 0 is left, 1 right and 2 centred; 7 stands for a number outside that set and is centred
        // as well.
        int alignment;
        // Worked out from the box of 40 starting at x 10: right gives 10 + 40 - 10 = 40, centred
        // gives 10 + (40 - 10) / 2 = 25.
        int left;
    };
    // Box (10, 5, 40, 10); the 10 x 10 icon at its left, right, or centred.
    for (const auto& c : { Case { 0, 10 }, Case { 1, 40 }, Case { 2, 25 }, Case { 7, 25 } })
    {
        SCOPED_TRACE (c.alignment);
        Painted<Zo::Pim::LambdaComponent> svg ("LambdaComponentSvg", 60, 20, &rm, [&] (juce::ValueTree& e) {
            e.setProperty ("SVGPath", "Skin/Half.svg", nullptr);
            e.setProperty ("SVGWidth", 40, nullptr);
            e.setProperty ("SVGAlignmentX", c.alignment, nullptr);
        });
        image = svg.paint();
        // The black half comes out white with the default colour. The icon is drawn at its own
        // size on whole pixels, so the column ranges can be compared exactly.
        EXPECT_EQ (inkColumns (image, juce::Colours::white, 8), juce::Range<int> (c.left, c.left + 5));
        EXPECT_EQ (inkColumns (image, juce::Colours::blue, 8), juce::Range<int> (c.left + 5, c.left + 10));
    }
    // The path names a text that was never added to the resources; the painter then leaves the
    // component empty.
    Painted<Zo::Pim::LambdaComponent> missing ("LambdaComponentSvg", 60, 20, &rm, [] (juce::ValueTree& e) { e.setProperty ("SVGPath", "Skin/None.svg", nullptr); });
    EXPECT_TRUE (isBlank (missing.paint()));
}

//==============================================================================
TEST_F (ProductPainters, LedMeter)
{
    const juce::Colour unlit (43, 43, 43), green (84, 145, 82), yellow (230, 220, 68), red (200, 4, 6);
    struct Case
    {
        float proportion;
        int lit;
    };
    Painted<Zo::Pim::LambdaMeter> meter ("LambdaMeter", 170, 10, nullptr, [] (juce::ValueTree& e) { e.setProperty ("LedNumber", 10, nullptr); });
    meter.widget.setValueToProportionFunction ([] (float v) { return v; });
    // With ten LEDs on 170 pixels one starts every 16.9, and its centre is 4.4 further on. LED 9
    // starts at 152.1 and is probed at x 156.
    const auto ledCentre = [] (int i) { return juce::Point<int> ((int) (i * 16.9f + 4.4f), 4); };
    // The number lit is the proportion times ten, rounded: 0.46 gives 4.6 and so 5, 0.04 gives 0.4
    // and so 0. A negative proportion lights nothing.
    for (const auto& c : { Case { 0.46f, 5 }, Case { 0.04f, 0 }, Case { 1.0f, 10 }, Case { -0.5f, 0 } })
    {
        SCOPED_TRACE (c.proportion);
        meter.widget.setValue (c.proportion);
        const auto image = meter.paint();
        for (int i = 0; i < 10; ++i)
        {
            const auto p = ledCentre (i);
            if (i >= c.lit)
            {
                // LEDs that aren't lit are still drawn, in dark grey.
                EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), unlit)) << i;
                continue;
            }
            // The colour depends on the place along the meter, not on the value. LED 4 at 72 / 170
            // = 0.42 is green, LED 5 at 88 / 170 = 0.52 yellow, LED 8 at 0.82 still yellow and LED
            // 9 at 0.92 red.
            const auto distance = (float) p.x / 170.0f;
            const auto expected = distance < 0.51f ? green : distance < 0.89f ? yellow
                                                                              : red;
            EXPECT_TRUE (near (image.getPixelAt (p.x, p.y), expected, 6)) << i;
        }
        EXPECT_EQ (image.getPixelAt (12, 4).getAlpha(), 0);  // between the first two
        EXPECT_EQ (image.getPixelAt (165, 4).getAlpha(), 0); // past the last at 152.1
    }
    // Level test scale: green, then light green.
    meter.element.setProperty ("LevelTest", true, nullptr);
    meter.widget.setValue (1.0f);
    const auto image = meter.paint();
    EXPECT_TRUE (near (image.getPixelAt (ledCentre (2).x, 4), green, 6));
    // The LED that was red on the normal scale.
    EXPECT_TRUE (near (image.getPixelAt (ledCentre (9).x, 4), juce::Colour (135, 202, 6), 6));

    // No mapping: nothing lit.
    Painted<Zo::Pim::LambdaMeter> unmapped ("LambdaMeter", 170, 10, nullptr, [] (juce::ValueTree& e) { e.setProperty ("LedNumber", 10, nullptr); });
    // The value is at its highest, so only the lack of a mapping can keep the LEDs dark.
    unmapped.widget.setValue (1.0f);
    EXPECT_TRUE (near (unmapped.paint().getPixelAt (4, 4), unlit));
}

// Meters are fed on every tick; they ask to be painted again only where
// what they show changed: an LED meter when the number of LEDs lit
// changes, a tick meter in the strip between the tick's old and new place.
TEST_F (ProductPainters, MetersRepaintOnlyWhatTheirValueChanges)
{
    // Stands in as the component's cached image to learn of repaint requests. JUCE passes each one
    // to the cached image, and returning false stops it from going further up to the parent.
    struct Recorder : juce::CachedComponentImage
    {
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            // A request for the whole component carries no rectangle, so a huge one is stored that
            // can't be mistaken for a strip.
            areas.push_back ({ 0, 0, 1 << 20, 1 << 20 });
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.push_back (area);
            return false;
        }
        void releaseResources() override {}
        std::vector<juce::Rectangle<int>> areas;
    };
    const auto watch = [] (Zo::Pim::LambdaMeter& meter) {
        auto* recorder = new Recorder();
        // The meter takes ownership of the recorder; the plain pointer is good only until the
        // cached image is replaced.
        meter.setCachedComponentImage (recorder);
        // JUCE drops repaint requests of a component that isn't visible, so nothing would be
        // recorded without this.
        meter.setVisible (true);
        meter.setValueToProportionFunction ([] (float v) { return v; });
        // Becoming visible and getting a mapping may ask for repaints of their own; the counting
        // starts after them.
        recorder->areas.clear();
        return recorder;
    };

    Painted<Zo::Pim::LambdaMeter> leds ("LambdaMeter", 170, 10, nullptr, [] (juce::ValueTree& e) { e.setProperty ("LedNumber", 10, nullptr); });
    auto* ledAreas = watch (leds.widget);
    leds.widget.setValue (0.46f); // 5 lit, from none
    leds.widget.setValue (0.47f); // still 5
    leds.widget.setValue (0.52f); // still 5
    EXPECT_EQ (ledAreas->areas.size(), 1u);
    // Ten times 0.56 is 5.6 and rounds to 6, whereas the 5.2 before it still rounded to 5.
    leds.widget.setValue (0.56f); // 6
    EXPECT_EQ (ledAreas->areas.size(), 2u);

    SkinResources rm;
    Painted<Zo::Pim::LambdaMeter> tick ("LambdaMeterImage", 200, 10, &rm, [] (juce::ValueTree& e) { e.setProperty ("Tick", true, nullptr); });
    auto* tickAreas = watch (tick.widget);
    tick.widget.setValue (0.5f);  // at 100, from 0
    tick.widget.setValue (0.55f); // at 110
    // The same value again, so it adds no third area.
    tick.widget.setValue (0.55f);
    ASSERT_EQ (tickAreas->areas.size(), 2u);
    EXPECT_EQ (tickAreas->areas[0], juce::Rectangle<int> (0, 0, 103, 10)); // from the left edge
    // From 3 left of the old tick at 100 to 3 right of the new one at 110: 97 to 113, a width of
    // 16. In the first area the left margin falls outside the meter, which leaves 0 to 103.
    EXPECT_EQ (tickAreas->areas[1], juce::Rectangle<int> (97, 0, 16, 10));
    // What the strip leaves out is painted as before: the old tick is gone
    // from the strip, the new one is in it.
    const auto image = tick.paint();
    EXPECT_TRUE (near (image.getPixelAt (110, 5), juce::Colours::white, 10));
    EXPECT_FALSE (near (image.getPixelAt (100, 5), juce::Colours::white, 60));

    // This deletes the recorders, so the two area pointers must not be used from here on.
    leds.widget.setCachedComponentImage (nullptr);
    tick.widget.setCachedComponentImage (nullptr);
}

TEST_F (ProductPainters, PictureAndSpanMeters)
{
    SkinResources rm;
    // Only 16 wide while the meter has 120, so the red found at x 30 and 59 shows that the picture
    // fills the whole lit part.
    rm.res.addImage ("Skin/MeterPicture.png", juce::Colours::red, 16, 16);
    Painted<Zo::Pim::LambdaMeter> picture ("LambdaMeterImage", 120, 10, &rm, [] (juce::ValueTree& e) {
        e.setProperty ("ImagesFolder", "Skin", nullptr);
        e.setProperty ("ImageNames", "MeterPicture.png", nullptr);
    });
    picture.widget.setValueToProportionFunction ([] (float v) { return v; });
    picture.widget.setValue (0.5f);
    auto image = picture.paint();
    EXPECT_TRUE (near (image.getPixelAt (30, 5), juce::Colours::red));
    EXPECT_TRUE (near (image.getPixelAt (59, 5), juce::Colours::red));
    // The lit part ends at 0.5 * 120 = 60; the points on either side of it leave the edge pixel
    // itself out.
    EXPECT_TRUE (near (image.getPixelAt (61, 5), juce::Colours::black));
    EXPECT_TRUE (near (image.getPixelAt (100, 5), juce::Colours::black));

    // No mapping: the tick at the left edge.
    Painted<Zo::Pim::LambdaMeter> tick ("LambdaMeterImage", 120, 10, &rm, [] (juce::ValueTree& e) { e.setProperty ("Tick", true, nullptr); });
    // Without a mapping the value has no effect on the tick's place.
    tick.widget.setValue (0.5f);
    image = tick.paint();
    EXPECT_TRUE (near (image.getPixelAt (0, 5), juce::Colours::white, 10));
    EXPECT_TRUE (near (image.getPixelAt (60, 5), juce::Colours::black));

    struct Case
    {
        float first, second;
        // The proportions times the width of 200: 0.2 and 0.7 give 40 to 140. If the first value
        // is not below the second, no span is drawn and the range is empty.
        juce::Range<int> span;
    };
    Painted<Zo::Pim::LambdaMeter> span ("LambdaMeterDynamicRange", 200, 10);
    span.widget.setValueToProportionFunction ([] (float v) { return v; });
    for (const auto& c : { Case { 0.2f, 0.7f, { 40, 140 } }, Case { 0.7f, 0.2f, {} }, Case { 0.5f, 0.5f, {} } })
    {
        span.widget.setValue (c.first);
        span.widget.setSecondValue (c.second);
        image = span.paint();
        EXPECT_EQ (inkColumns (image, juce::Colours::blue, 8), c.span) << c.first << " " << c.second;
        // Left of the span at x 40, so the background shows here in each case.
        EXPECT_TRUE (near (image.getPixelAt (20, 5), grey (41)));
    }
}

//==============================================================================
TEST_F (ProductPainters, RingKnob)
{
    Painted<Zo::Pim::LambdaSlider> knob ("LambdaSliderPainter", 60, 60);
    knob.widget.setRange (0.0, 1.0);
    // The middle of the range. The sweep covers 1.6 pi from 1.2 pi, so the pointer stands at 2 pi,
    // straight up.
    knob.widget.setValue (0.5);
    EXPECT_EQ (knob.widget.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    const auto pi = juce::MathConstants<float>::pi;
    const juce::Colour track (26, 24, 24), fill (247, 148, 30), ticks (128, 128, 128);

    struct Case
    {
        bool enabled, bipolar;
    };
    for (const auto& c : { Case { true, false }, Case { true, true }, Case { false, false } })
    {
        SCOPED_TRACE (juce::String (c.enabled ? "enabled" : "disabled") + (c.bipolar ? " bipolar" : ""));
        knob.widget.setEnabled (c.enabled);
        knob.element.setProperty ("Bipolar", c.bipolar, nullptr);
        // A disabled knob is drawn at half opacity.
        const auto alpha = (juce::uint8) (c.enabled ? 255 : 128);
        // At twice the scale, to tell the ticks' lengths apart.
        const auto image = knob.paint (2.0f);
        // The widget's centre (30, 30) at double scale. The distances double too: 43 is 21.5 on
        // the widget, inside the ring, and 50 is 25, just beyond it.
        const juce::Point<float> centre (60.0f, 60.0f);
        // Ring between 19.2 and 24, the sweep from 1.2 pi up to the top.
        EXPECT_TRUE (near (atAngle (image, centre, 43.0f, 1.6f * pi), c.enabled ? fill : track.withAlpha (alpha), 8));
        // Past the top, so beyond the value. When disabled, the part before the value has the
        // track's colour as well and the two can't be told apart.
        EXPECT_TRUE (near (atAngle (image, centre, 43.0f, 2.1f * pi), track.withAlpha (alpha), 8));
        EXPECT_EQ (atAngle (image, centre, 50.0f, 1.6f * pi).getAlpha(), 0);
        // Body of radius 19: dark grey, shaded darker downward.
        const auto top = image.getPixelAt (60, 30), bottom = image.getPixelAt (60, 90);
        // Both points are 15 from the centre on the widget, well inside the body.
        EXPECT_GT (top.getAlpha(), 100);
        EXPECT_LT (bottom.getBrightness(), top.getBrightness());
        // Ticks every 16 degrees from distance 26: 3.2 long when major, 2.4 when minor.
        for (int i = 0; i <= 18; ++i)
        {
            // 18 steps of 16 degrees make 288 degrees, which is the full sweep of 1.6 pi; step 9
            // is therefore at the top.
            const auto angle = 1.2f * pi + (float) i * juce::degreesToRadians (16.0f);
            const bool major = i == 0 || i == 18 || (i == 9 && c.bipolar);
            const auto inner = atAngle (image, centre, 2.0f * 27.0f, angle);
            // The ticks are thin and blend with the empty background, which lowers their alpha.
            // The shade is compared with the alpha evened out, and the alpha then gets a loose
            // limit of its own.
            EXPECT_TRUE (near (inner.withAlpha (alpha), ticks.withAlpha (alpha), 10)) << i;
            EXPECT_GT (inner.getAlpha(), alpha * 2 / 5) << i;
            // Distance 28.95 tells the lengths apart: a major tick reaches 26 + 3.2 = 29.2 and a
            // minor one ends at 28.4.
            EXPECT_EQ (atAngle (image, centre, 2.0f * 28.95f, angle).getAlpha() > alpha / 5, major) << i;
            // Half a step further on, between two ticks, there is nothing.
            EXPECT_EQ (atAngle (image, centre, 2.0f * 27.0f, angle + juce::degreesToRadians (8.0f)).getAlpha(), 0) << i;
        }
    }
}

TEST_F (ProductPainters, ProductKnob)
{
    Painted<Zo::Pim::LambdaSlider> knob ("LambdaSliderPainterQel3", 60, 60);
    // The text has one decimal and a unit, with no plus sign for positive values.
    for (const auto& [value, text] : { std::pair { -6.0, "-6.0 dB" }, std::pair { 2.5, "2.5 dB" }, std::pair { 0.0, "0.0 dB" } })
        EXPECT_EQ (knob.widget.getTextFromValue (value), juce::String (text));

    // On the panel's slider with a value label, the label takes "KnobColor".
    Painted<Zo::Pim::DynamicSlider<Zo::Pim::LambdaSlider>> labelled ("LambdaSliderPainterQel3", 60, 60, nullptr,
                                                                     [] (juce::ValueTree& e) { e.setProperty ("KnobColor", "ff102030", nullptr); });
    auto& valueLabel = labelled.widget.getLabelHandler().getDynamicLabel().getValueLabel();
    EXPECT_EQ (valueLabel.findColour (juce::Label::backgroundColourId), juce::Colour (0xff102030));
    // The colour used while the value is being edited, kept equal to the label's own so that the
    // background doesn't change when typing starts.
    EXPECT_EQ (valueLabel.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff102030));
    EXPECT_EQ (labelled.widget.getTextFromValue (-6.0), "-6.0 dB");

    const auto pi = juce::MathConstants<float>::pi;
    const juce::Colour track (26, 24, 24), fill (242, 101, 34), trimColour (0, 255, 0);
    knob.widget.setRange (-24.0, 0.0);
    knob.widget.setValue (-18.0); // pointer at 1.2 pi + 0.252 + (1.6 pi - 0.51) / 4
    // -18 is 6 of 24 above the minimum, a quarter of the pointer's travel. That comes to about
    // 5.15, or 1.64 pi, so the pointer stands left of the top with room for a probe on each side.
    const auto theta = 1.2f * pi + 0.252f + (1.6f * pi - 0.51f) * 0.25f;
    // The dial is a square of 37.9 placed at 11, so its centre is at 29.95 and not exactly at 30.
    const juce::Point<float> centre (11.0f + 37.9f / 2.0f, 11.0f + 37.9f / 2.0f);
    const float band = 20.1f; // between 18.95 and 21.2

    struct Case
    {
        const char* mode;
        bool enabled;
        juce::Colour before, after, top;
    };
    // Plain fills from the start to the pointer, bipolar between the pointer and the top, inverted
    // from the pointer to the end. In trim mode the limit -12 is the middle of the range and so
    // lies at the top; the stretch beyond it, up to 0, is red. Disabled, the ring is one colour
    // throughout.
    const Case cases[] = {
        { "plain", true, fill, track, track },
        { "TrimQel3", true, trimColour, track, juce::Colours::red },
        { "TrimQel3", false, track.withAlpha ((juce::uint8) 128), track.withAlpha ((juce::uint8) 128), track.withAlpha ((juce::uint8) 128) },
        { "Bipolar", true, track, fill, track },
        { "InvertDirection", true, track, fill, fill },
    };
    // Bright green, equal to trimColour above, so that the trim case can show that the ring takes
    // this property there.
    knob.element.setProperty ("TicksColor", "ff00ff00", nullptr);
    knob.element.setProperty ("LimitValue1", -12, nullptr);
    knob.element.setProperty ("LimitValue2", 0, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + (c.enabled ? "" : " disabled"));
        // Switches on the flag named by the case and the others off, so the modes don't carry
        // over; "plain" matches none of them.
        for (auto flag : { "TrimQel3", "Bipolar", "InvertDirection" })
            knob.element.setProperty (flag, juce::String (flag) == c.mode, nullptr);
        knob.widget.setEnabled (c.enabled);
        const auto image = knob.paint();
        EXPECT_TRUE (near (image.getPixelAt (30, 45), grey (52))); // body
        const auto pointer = atAngle (image, centre, 10.0f, theta);
        // Only the surplus of red over green is checked, which holds for the blended edge of the
        // pointer and for the disabled knob alike.
        EXPECT_GT (pointer.getRed(), pointer.getGreen() + 50);                           // pointer
        EXPECT_TRUE (near (atAngle (image, centre, band, theta - 0.3f), c.before, 12));  // between the start and the pointer
        EXPECT_TRUE (near (atAngle (image, centre, band, theta + 0.4f), c.after, 12));   // past the pointer, before the top
        EXPECT_TRUE (near (atAngle (image, centre, band, 2.0f * pi + 0.6f), c.top, 12)); // past the top
        // The sweep runs from 1.2 pi to 2.8 pi, which leaves a gap of 0.4 pi centred on the
        // bottom.
        EXPECT_EQ (atAngle (image, centre, band, pi).getAlpha(), 0);                     // open at the bottom
    }
}
