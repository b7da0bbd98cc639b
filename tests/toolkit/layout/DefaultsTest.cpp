/*
 * Checks which attributes an element holds once a panel has been built from XML, and that values
 * already in the XML survive the build. One test walks a table of expected defaults: it builds a
 * panel around a bare element, finds the element or its child in the panel's tree, and compares
 * count, order, text and type with the table. The other starts from elements with some attributes
 * set and looks at both the tree and the finished widgets.
 */
#include "tests/toolkit/layout/LayoutTestSupport.h"

using namespace Zo::Testing::Layout;

namespace
{
// Initialised with this file's other statics, before a test body can run; the call is what counts,
// not its result.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Defaults = LayoutTest;

// One element and the complete list of attributes it must hold after a build. A default that is
// added, dropped, moved or given another type needs the same change here.
struct DefaultsCase
{
    // In a form such as PimKnob/PimKnobLookAndFeel, just the part before the slash is written to
    // the XML.
    const char* element;
    // Attribute names and values in the order they must be written; an
    // integer default must be an integer var, a text default a string.
    std::vector<std::pair<const char*, juce::var>> attributes;
};

const std::vector<DefaultsCase>& cases()
{
    // The C++ type of a value matters as much as its number: EnableRightClick is the integer 0 for
    // ImageButton but the bool false for PimLambdaButton. A cast such as (double) 0.3f keeps the
    // rounding of the float, about 0.3000000119, which is not the same value as the plain 0.3 of
    // ImageButton's AlphaThreshold.
    static const std::vector<DefaultsCase> table {
        { "ComboBox", { { "ComboOptions", "none" }, { "LabelTextJustification", 0 } } },
        { "HyperlinkButton", { { "LinkText", "Some Text" }, { "LinkURL", "" } } },
        { "ImageButton", { { "EnableRightClick", 0 }, { "ButtonNormalImage", "" }, { "ButtonOverImage", "" }, { "ButtonDownImage", "" }, { "ButtonClickingToggleState", 1 }, { "RadioGroupId", 0 }, { "RadioGroupValue", 0 }, { "TriggerMode", false }, { "AlphaThreshold", 0.3 } } },
        { "ImageComponent", { { "ImagePath", "" } } },
        { "Label", { { "LabelText", "Insert text" }, { "LabelTextJustification", 0 }, { "LabelFont", "" }, { "LabelFontSize", 12 }, { "LabelFontKerning", 0 }, { "LabelTextColor", "ffffffff" }, { "LabelBackgroundColor", "0" }, { "EditorTextColor", "ffffffff" }, { "EditorHighlightedTextColor", "ff000000" }, { "EditorHighlightColor", "ffffffff" }, { "EditorBackgroundColor", "0" }, { "EditorCaretColor", "ffffffff" }, { "EditorOutlineColor", "0" } } },
        { "Slider", { { "SliderStyle", 0 }, { "SliderTextBoxStyle", 0 } } },
        { "TextButton", { { "ButtonText", "Insert text" } } },
        { "ToggleButton", { { "ButtonToggleState", false }, { "ButtonTextLabel", "Insert text" } } },
        { "PimLambdaButton", { { "ClickingToggleState", true }, { "Toggled", false }, { "EnableRightClick", false }, { "ConnectedOnLeft", false }, { "ConnectedOnTop", false }, { "ConnectedOnRight", false }, { "ConnectedOnBottom", false }, { "RadioGroupId", 0 }, { "RadioGroupValue", 0 }, { "PaintFunction", 0 } } },
        { "PimLambdaComponent", { { "PaintFunction", 0 } } },
        { "PimImageButton", { { "ButtonOffPath", "" }, { "ButtonOnPath", "" }, { "OpacityOnOff", 1.0 }, { "OpacityOver", 1.0 }, { "OpacityDown", 1.0 }, { "OpacityDisabled", 1.0 }, { "AlphaThreshold", "" }, { "ClickingToggleState", 1 }, { "RadioGroupId", 0 }, { "RadioGroupValue", 0 } } },
        { "PimCentredLabel", { { "LabelText", "Insert text" }, { "LabelFont", "" }, { "LabelFontSize", 12 }, { "LabelTextColor", "ffffffff" }, { "LabelBackgroundColor", "0" }, { "EditorTextColor", "ffffffff" }, { "EditorHighlightedTextColor", "ff000000" }, { "EditorHighlightColor", "ffffffff" }, { "EditorBackgroundColor", "0" }, { "EditorCaretColor", "ffffffff" } } },
        { "PimDragButton", { { "Editable", false }, { "Sensibility", (double) 0.3f }, { "DrawBackground", true }, { "DrawBorder", true }, { "DrawShadow", true }, { "DrawLight", true }, { "CornerRadius", 4.0 }, { "Font", "" }, { "FontSize", 12 }, { "TextOffColour", "ff484848" }, { "TextOnColour", "ffa9a9a9" }, { "BackgroundOffColour1", "ff2c2c2c" }, { "BackgroundOffColour2", "ff252525" }, { "BackgroundOnColour1", "ff212121" }, { "BackgroundOnColour2", "ff1f1f1f" } } },
        { "PimMultipleStatesImageButton", { { "ImagesFolder", "" }, { "ImageNames", "" } } },
        { "PimAnalogMeter", { { "HingePointX", 0 }, { "HingePointY", 0 }, { "MinPointX", 0 }, { "MinPointY", 0 }, { "MaxPointX", 0 }, { "MaxPointY", 0 }, { "IndicatorThickness", 1 }, { "IndicatorColor", "ff000000" }, { "ShadowOn", true }, { "ShadowColor", "ff000000" }, { "ShadowOffsetX", 0 }, { "ShadowOffsetY", 0 }, { "ShadowThickness", 0 }, { "MotionBlur", true }, { "MotionBlurIntensity", 12 }, { "MotionBlurAlpha", 0.15 }, { "RefreshRate", 25 }, { "OverlayImage", "" }, { "OverlayImageX", 0 }, { "OverlayImageY", 0 }, { "OverlayImageW", 0 }, { "OverlayImageH", 0 } } },
        { "PimLedMeterPeak", { { "Vertical", true }, { "NumGreenLeds", 0 }, { "NumYellowLeds", 0 }, { "NumOrangeLeds", 0 }, { "NumRedLeds", 0 }, { "OffGreenImage", "" }, { "OnGreenImage", "" }, { "OffYellowImage", "" }, { "OnYellowImage", "" }, { "OffOrangeImage", "" }, { "OnOrangeImage", "" }, { "OffRedImage", "" }, { "OnRedImage", "" }, { "LedPositions", "" }, { "LedWidth", 0 }, { "LedHeight", 0 }, { "Mode", 0 }, { "RangeIdentifier", "" } } },
        { "PimMeterPeak", { { "Orientation", 0 }, { "TextStyle", 0 }, { "LookAndFeel", 0 } } },
        { "PimLambdaMeter", { { "PaintFunction", 0 } } },
        { "PimTunerOscilloscope", { { "WaveColor", "ff008000" } } },
        { "PimTunerSeismograph", { { "WaveColor", "ff008000" } } },
        { "PimSlicerSlider", { { "NumberBand", 8 }, { "SliderColor", "ff000000" }, { "SliderBackgroundColor", "0" }, { "RectangleColor", "ffff0000" }, { "WidthBands", 13 }, { "RectangleStep", 0 } } },
        { "PimSlicerButton", { { "NumberButtons", 8 }, { "WidthButtons", 13 }, { "HeightButtons", 13 }, { "SpaceButtons", 6 }, { "RectangleStep", 0 }, { "ButtonColourOn", "ff000000" }, { "ButtonColourOff", "ffffffff" }, { "RectangleColour", "ffff0000" }, { "ShowBorder", true } } },
        { "PimDelayGraph", { { "BackgroundColour", "ff000000" }, { "BandColour", "ffdb2f20" }, { "BandSelectedColour", "ffff0000" }, { "BandDivisorColour", "ffff9f0a" }, { "CornerRadius", 3.0 }, { "WidthBands", 3 } } },
        { "PimWaveDisplayer", { { "WaveColour", "ff000000" }, { "FreqParameterId", "" }, { "AmpParameterId", "" } } },
        { "PimKnob", { { "StepType", 1 }, { "EnableRightClick", false }, { "StopAtEnd", true }, { "DragSensitivity", 250 }, { "ClickToStep", false } } },
        { "PimSlider", { { "SliderStyle", 0 }, { "ClickToStep", false }, { "StepType", 1 } } },
        { "PimLambdaSlider", { { "EnableRightClick", false }, { "PaintFunction", 0 } } },
        { "PimRotatableKnob", { { "EnableRightClick", false }, { "VerticalRangeStart", 0 }, { "VerticalRangeEnd", 1 }, { "HorizontalRangeStart", 0 }, { "HorizontalRangeEnd", 1 }, { "StartAngle", (double) -0.1f }, { "EndAngle", (double) 0.1f }, { "DragSensitivity", 100 }, { "Velocity", 5 }, { "FilmStripPath", "" }, { "FilmStripFileName", "" }, { "NumFrames", 0 }, { "ImageInset", 0 } } },
        // Modifier children, as the knob and slider elements create them.
        { "PimKnob/PimKnobLookAndFeel", { { "KnobImagePath", "" }, { "KnobImageName", "" }, { "KnobType", 0 }, { "FirstFrame", "0" }, { "LastFrame", "1" }, { "NumFrames", "2" }, { "FrameIndexes", "0 1" }, { "AlphaThreshold", (double) 0.9f } } },
        { "PimSlider/PimSliderLookAndFeel", { { "SliderImagePath", "" }, { "SliderImageName", "" }, { "SliderWidth", "30" }, { "SliderHeight", "30" } } },
        { "PimLambdaSlider/PimDynamicSlider", { { "LabelOffsetX", "0" }, { "LabelOffsetY", "40" }, { "LabelColor", "ffffffff" }, { "LabelFont", "" }, { "LabelFontSize", "12" }, { "LabelImage", "" }, { "LabelText", "" }, { "LabelWidth", 60 }, { "LabelHeight", 0 }, { "LabelTextNumLines", 1 }, { "LabelTextJustification", 8 }, { "LabelIsVisible", true }, { "LabelAlternatesWithValue", true }, { "KnobLabelOnTop", false } } },
        { "PimComboBox", { { "ComboOptions", "none" }, { "LabelTextJustification", 0 }, { "ComboSVGOptions", "" }, { "ComboSVGInset", 4 }, { "ArrowX", 0 }, { "ArrowY", 0 }, { "ArrowWidth", 0 }, { "ArrowHeight", 0 }, { "CornerRadius", 0 }, { "RoundedAtTop", true }, { "RoundedAtBottom", true }, { "TextFont", "" }, { "TextFontSize", 0 }, { "TextColor", "ff555555" }, { "DrawBackground", true }, { "CustomPopup", false }, { "PopupTextFont", "" }, { "PopupBackgroundColor", "ff000000" }, { "PopupTextColor", "ff555555" }, { "ComboBoxColor", "ff000000" }, { "OutLineColor", "ff555555" }, { "PopupCustomTexts", "" } } },
    };
    return table;
}

// Names the type a var holds. The results are string literals, to be compared by content and not
// by pointer. A void or 64-bit integer var matches none of the questions and gives "other".
const char* kind (const juce::var& v)
{
    return v.isString() ? "text" : v.isBool() ? "bool"
                               : v.isInt()    ? "int"
                               : v.isDouble() ? "double"
                                              : "other";
}
} // namespace

// For Slider, the node must end up with exactly two properties, SliderStyle at index 0 and
// SliderTextBoxStyle at index 1, both the integer 0. A failed ASSERT ends the whole test, so later
// cases are not tried; a failed EXPECT lets the loop go on.
TEST_F (Defaults, BareElementsGainTheirDefaultsInWriteOrder)
{
    for (const auto& c : cases())
    {
        // "Element/Child" names the child that the bare element gains.
        const auto path = juce::StringArray::fromTokens (c.element, "/", "");
        BuiltPanel p ("<Panel><" + path[0] + "/></Panel>");
        // The child was not in the XML, so the build must have added it to this same tree. If it
        // did not, getChildWithName gives an invalid tree, which the next check catches.
        const auto node = path.size() > 1 ? p.tree.getChild (0).getChildWithName (path[1]) : p.tree.getChild (0);
        ASSERT_TRUE (node.isValid()) << c.element;
        ASSERT_TRUE (p.builder.getWrapper ("") != nullptr) << c.element;
        // The exact count catches a default that the table lacks, and it keeps the index below
        // within c.attributes.
        ASSERT_EQ (node.getNumProperties(), (int) c.attributes.size()) << c.element;
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto& [name, value] = c.attributes[(size_t) i];
            // A ValueTree keeps its properties in the order they were first set, so comparing by
            // index checks the write order as well as the name.
            EXPECT_EQ (node.getPropertyName (i).toString(), name) << c.element;
            EXPECT_EQ (node[name].toString(), value.toString()) << c.element << " " << name;
            // Equal text does not prove equal type: false and 0 both print as 0, and the text "12"
            // prints like the integer 12.
            EXPECT_STREQ (kind (node[name]), kind (value)) << c.element << " " << name;
        }
    }
}

// Defaults fill gaps and leave attributes found in the XML alone.
TEST_F (Defaults, StoredValuesAreKept)
{
    // Attributes parsed from XML arrive as text, so LabelFontSize is the string "30" here, whereas
    // its default would be the integer 12.
    BuiltPanel p (R"(<Panel><Label Id="L" LabelFontSize="30" LabelText=""/><TextButton Id="T" ButtonText="Go"/></Panel>)");
    const auto label = p.builder.getNode ("L");
    EXPECT_EQ (label["LabelFontSize"].toString(), "30");
    EXPECT_EQ (label["LabelText"].toString(), "");
    // Id, LabelFontSize and LabelText take indexes 0 to 2, as in the XML. LabelText heads the
    // defaults for Label but is already there, so LabelTextJustification is the first one added
    // and lands at index 3.
    EXPECT_EQ (label.getPropertyName (3).toString(), "LabelTextJustification"); // stored ones first, then the missing
    EXPECT_EQ (p.get<juce::Label> ("L")->getText(), "");
    // The stored text is turned into a number and used as a height in points, which is not the
    // unit of JUCE's plain getHeight.
    EXPECT_FLOAT_EQ (p.get<juce::Label> ("L")->getFont().getHeightInPoints(), 30.0f);
    EXPECT_EQ (p.get<juce::TextButton> ("T")->getButtonText(), "Go");
}
