/*
 * Renders the product painters onto one contact sheet and saves it as PNG files at single and
 * double scale, for people to look at. The sheet grows row by row: each row creates widgets with
 * their painters, places them as children, records a caption and moves the row position down. Only
 * after the last row is the sheet given its size, and then the snapshot paints the background,
 * captions and children together. The assertions cover the writing of the files and the widths of
 * the images, not the look of the painters.
 */
#include "tests/toolkit/layout/ProductSkinSupport.h"

using namespace Zo::Testing::Layout;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using ProductSkinGallery = LayoutTest;

using Setup = std::function<void (juce::ValueTree&)>;

// Turns a list of names and values into a function that writes them to an element. The values are
// copied into a vector first, because the array behind an initializer_list is gone once the
// calling expression ends, while the function is kept and run later, once per cell.
Setup attributes (std::initializer_list<std::pair<const char*, juce::var>> values)
{
    std::vector<std::pair<juce::String, juce::var>> copy;
    for (auto& v : values)
        copy.emplace_back (v.first, v.second);
    return [copy] (juce::ValueTree& e) {
        for (auto& [name, value] : copy)
            e.setProperty (juce::Identifier (name), value, nullptr);
    };
}

/** Every painter in each of its states, a row per painter, captions on the
    left and above, on the product's dark background. */
struct Sheet : juce::Component
{
    // Five columns fit beside the captions, so a finished sheet is 150 + 5 * 180 = 1050 wide.
    static constexpr int captionWidth = 150, cellWidth = 180, headerHeight = 24;

    Sheet()
    {
        rm.res.addImage ("Gallery/Picture.png", makePicture());
        rm.res.addText ("Gallery/Gear.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
                                            R"(<circle cx="8" cy="8" r="7" fill="#000000"/><circle cx="8" cy="8" r="3" fill="#ff8800"/></svg>)");
    }

    static juce::Image makePicture()
    {
        // The image starts out transparent and the ellipse covers just 10 to 60 in both
        // directions, so the picture has clear margins, wider at the right and bottom.
        juce::Image picture (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (picture);
        g.setGradientFill (juce::ColourGradient (juce::Colour (84, 145, 82), 0, 0, juce::Colour (230, 220, 68), 80, 0, false));
        g.fillEllipse (10, 10, 50, 50);
        return picture;
    }

    // Makes one separate widget for each of five states. Their order has to match the column
    // headers that paint() draws, as nothing else ties the two together.
    void addButtonRow (const juce::String& caption, const juce::String& painter, int w, int h, Setup setup)
    {
        int column = 0;
        for (auto state : { State::off, State::on, State::down, State::disabled, State::hovered })
        {
            auto cell = std::make_unique<Painted<TestButton>> (painter, w, h, &rm, setup);
            // Joining a parent resets a button's mouse state: set it after.
            place (cell->widget, column++);
            setState (cell->widget, state);
            cells.push_back (std::move (cell));
        }
        nextRow (caption, h);
    }

    // For widgets without button states: each column brings its own attributes, written before the
    // painter is made, and a function that sets the widget's values afterwards. Either may be
    // empty. More than five columns would run past the width that finish() sets.
    template <typename Widget>
    void addRow (const juce::String& caption, const juce::String& painter, int w, int h,
                 std::vector<std::pair<Setup, std::function<void (Widget&)>>> columns)
    {
        int column = 0;
        for (auto& [setup, prepare] : columns)
        {
            auto cell = std::make_unique<Painted<Widget>> (painter, w, h, &rm, setup);
            if (prepare)
                prepare (cell->widget);
            place (cell->widget, column++);
            cells.push_back (std::move (cell));
        }
        nextRow (caption, h);
    }

    // Puts a widget into the current row, 10 to the right of its cell's left edge and 8 below the
    // row's top. Column 2 starts at 150 + 2 * 180 + 10 = 520.
    void place (juce::Component& widget, int column)
    {
        addAndMakeVisible (widget);
        widget.setTopLeftPosition (captionWidth + column * cellWidth + 10, rowTop + 8);
    }

    // Closes the row after its widgets are placed. The extra 16 is the margin of 8 above and 8
    // below, so a first row of height 30 takes 24 to 70 and the next one starts at 70.
    void nextRow (const juce::String& caption, int height)
    {
        captions.push_back ({ caption, rowTop, height + 16 });
        rowTop += height + 16;
    }

    // Has to come after the last row, since the height is taken from where the rows ended.
    void finish() { setSize (captionWidth + 5 * cellWidth, rowTop + 8); }

    // JUCE paints a parent before its children, so the fill and the captions lie beneath the
    // widgets.
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1b1b1b));
        g.setFont (13.0f);
        g.setColour (juce::Colour (200, 200, 200));
        int column = 0;
        for (auto header : { "off", "on", "down", "disabled", "hovered" })
            g.drawText (header, captionWidth + 10 + cellWidth * column++, 4, cellWidth - 10, 16, juce::Justification::left);
        for (auto& c : captions)
        {
            g.setColour (juce::Colour (200, 200, 200));
            g.drawText (c.text, 8, c.top, captionWidth - 12, c.height, juce::Justification::centredLeft);
            g.setColour (juce::Colour (60, 60, 60));
            g.drawHorizontalLine (c.top, 0.0f, (float) getWidth());
        }
    }

    struct Caption
    {
        juce::String text;
        int top, height;
    };
    // Declared before the cells so that it is destroyed after them: the painters were handed a
    // pointer to it.
    SkinResources rm;
    // Keeps the widgets alive while they are children of the sheet. The cells are different
    // template types; shared_ptr<void> holds them in one vector and still deletes each as the type
    // it was made with.
    std::vector<std::shared_ptr<void>> cells;
    std::vector<Caption> captions;
    int rowTop = headerHeight;
};

void writePng (const juce::Image& image, const juce::File& file)
{
    // A JUCE file stream on an existing file writes at its end, so an earlier picture has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // A failed ASSERT leaves only this function; the test is marked as failed, yet the caller
    // carries on with the next picture.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}
} // namespace

TEST_F (ProductSkinGallery, EveryPainterInEachState)
{
    Sheet sheet;
    sheet.addButtonRow ("Glow", "LambdaButtonGlowPainter", 110, 30, attributes ({ { "Text", "Bypass" } }));
    sheet.addButtonRow ("Arrow", "LambdaButtonArrowQel3", 130, 34,
                        attributes ({ { "Text", "Measure" }, { "FontSize", "13" }, { "ArrowX", 4 }, { "ArrowY", 10 }, { "ArrowWidth", 16 }, { "ArrowHeight", 14 } }));
    sheet.addButtonRow ("Next", "LambdaButtonNextBackQel3", 130, 46,
                        attributes ({ { "Text", "Next" }, { "FontSize", "14" }, { "TextX", 0 }, { "TextY", 0 }, { "ArrowX", 96 }, { "ArrowY", 13 }, { "ArrowWidth", 14 }, { "ArrowHeight", 14 }, { "CornersRadius", 6 } }));
    // The same painter as the row above, turned round by "LeftArrow".
    sheet.addButtonRow ("Back", "LambdaButtonNextBackQel3", 130, 46,
                        attributes ({ { "Text", "Back" }, { "FontSize", "14" }, { "TextX", 0 }, { "TextY", 0 }, { "ArrowX", 14 }, { "ArrowY", 13 }, { "ArrowWidth", 24 }, { "ArrowHeight", 14 }, { "LeftArrow", true }, { "CornersRadius", 6 } }));
    sheet.addButtonRow ("Image button", "LambdaImageButtonQel3", 160, 150,
                        attributes ({ { "Text", "Speaker" }, { "FontSize", "13" }, { "TextBelow", "Left" }, { "ImagesFolder", "Gallery" }, { "ImageNames", "Picture.png" } }));
    sheet.addButtonRow ("Plain", "LambdaButton", 110, 30, attributes ({ { "Text", "Cancel" }, { "FontSize", "13" } }));
    sheet.addButtonRow ("Top bar", "LambdaTopButton", 110, 30,
                        attributes ({ { "Text", "Settings" }, { "InsertText2", "Close" }, { "Text2", true }, { "FontSize", "13" }, { "TextPositionX", 12 }, { "ButtonOffColor", "ff2a2a2a" }, { "ButtonOnColor", "fff26522" }, { "SVGAndTextOffColor", "ffb1b1b1" }, { "SVGAndTextOnColor", "ffffffff" }, { "SVGPath", "Gallery/Gear.svg" }, { "SVGWidth", 14 }, { "SVGHeight", 14 }, { "SVGOffsetX", -38 } }));
    sheet.addButtonRow ("Top bar triangle", "LambdaTopButton", 30, 20,
                        attributes ({ { "Rectangle", false }, { "TriangleBottom", true }, { "ButtonOffColor", "ffb1b1b1" }, { "ButtonOnColor", "fff26522" } }));
    using Component = Zo::Pim::LambdaComponent;
    // The headers name button states, which mean nothing from here on; where it matters the
    // caption lists what the columns show.
    sheet.addRow<Component> ("Gradient, SVG", "LambdaComponentPainter", 120, 50,
                             { { {}, {} },
                               { attributes ({ { "Radial", true }, { "StartX", 0.5 }, { "StartY", 0.5 }, { "EndX", 1 }, { "EndY", 0.5 }, { "StartColor", "fff26522" }, { "EndColor", "ff1b1b1b" }, { "CornerRadius", 8 } }), {} } });
    sheet.addRow<Component> ("", "LambdaComponentSvg", 50, 50,
                             { { attributes ({ { "SVGPath", "Gallery/Gear.svg" }, { "SVGWidth", 40 }, { "SVGHeight", 40 } }), {} },
                               { attributes ({ { "SVGPath", "Gallery/Gear.svg" }, { "SVGWidth", 40 }, { "SVGHeight", 40 }, { "SVGOnColor", "fff26522" } }), {} } });

    using Meter = Zo::Pim::LambdaMeter;
    // The mapping is the identity, so the values passed in are directly the proportions shown, 0.3
    // being 30 percent of the length.
    const auto level = [] (float first, float second = 0.0f) {
        return [=] (Meter& m) {
            m.setValueToProportionFunction ([] (float v) { return v; });
            m.setValue (first);
            m.setSecondValue (second);
        };
    };
    const auto leds = attributes ({ { "LedNumber", 10 } });
    sheet.addRow<Meter> ("LED meter 0, .3, .6, 1, test", "LambdaMeter", 170, 10,
                         { { leds, level (0.0f) }, { leds, level (0.3f) }, { leds, level (0.6f) }, { leds, level (1.0f) }, { attributes ({ { "LedNumber", 10 }, { "LevelTest", true } }), level (1.0f) } });
    const auto picture = attributes ({ { "ImagesFolder", "Gallery" }, { "ImageNames", "Picture.png" } });
    sheet.addRow<Meter> ("Picture meter, tick", "LambdaMeterImage", 160, 16,
                         { { picture, level (0.3f) }, { picture, level (0.8f) }, { attributes ({ { "Tick", true } }), level (0.6f) } });
    // The second cell has its ends the wrong way round and shows the meter without a span.
    sheet.addRow<Meter> ("Span meter", "LambdaMeterDynamicRange", 160, 16,
                         { { {}, level (0.2f, 0.7f) }, { {}, level (0.7f, 0.2f) } });

    using Slider = Zo::Pim::LambdaSlider;
    // The range is set before the value because a slider clamps a value to its current range: -6
    // would become 0 under JUCE's default range of 0 to 10.
    const auto knobAt = [] (double value, bool enabled = true, double minimum = 0.0, double maximum = 1.0) {
        return [=] (Slider& s) {
            s.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            s.setRange (minimum, maximum);
            s.setValue (value);
            s.setEnabled (enabled);
        };
    };
    sheet.addRow<Slider> ("Ring knob .25, .75, disabled, bipolar", "LambdaSliderPainter", 60, 60,
                          { { {}, knobAt (0.25) }, { {}, knobAt (0.75) }, { {}, knobAt (0.75, false) }, { attributes ({ { "Bipolar", true } }), knobAt (0.5) } });
    sheet.addRow<Slider> ("Knob, bipolar, invert, trim, disabled", "LambdaSliderPainterQel3", 60, 60,
                          { { {}, knobAt (-6.0, true, -24.0, 0.0) },
                            { attributes ({ { "Bipolar", true } }), knobAt (3.0, true, -12.0, 12.0) },
                            { attributes ({ { "InvertDirection", true } }), knobAt (-6.0, true, -24.0, 0.0) },
                            { attributes ({ { "TrimQel3", true }, { "LimitValue1", -12 }, { "LimitValue2", 0 } }), knobAt (-18.0, true, -24.0, 0.0) },
                            { {}, knobAt (-6.0, false, -24.0, 0.0) } });
    sheet.finish();

    const auto single = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 1.0f);
    // The components are painted anew at this scale rather than the first picture being enlarged,
    // so painters that depend on the pixel scale show their real output.
    const auto twice = sheet.createComponentSnapshot (sheet.getLocalBounds(), true, 2.0f);
    const juce::File folder (QEL_LAYOUT_TEST_OUTPUT);
    writePng (single, folder.getChildFile ("ProductSkinGallery.png"));
    writePng (twice, folder.getChildFile ("ProductSkinGallery@2x.png"));
    EXPECT_EQ (single.getWidth(), sheet.getWidth());
    EXPECT_EQ (twice.getWidth(), 2 * sheet.getWidth());
}
