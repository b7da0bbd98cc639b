#include "tests/toolkit/layout/LayoutTestSupport.h"

using namespace Zo::Testing::Layout;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

using Defaults = LayoutTest;

struct DefaultsCase
{
    const char* element;
    // Attribute names and values in the order they must be written; an
    // integer default must be an integer var, a text default a string.
    std::vector<std::pair<const char*, juce::var>> attributes;
};

const std::vector<DefaultsCase>& cases()
{
    static const std::vector<DefaultsCase> table {
        { "ComboBox", { { "ComboOptions", "none" }, { "LabelTextJustification", 0 } } },
        { "HyperlinkButton", { { "LinkText", "Some Text" }, { "LinkURL", "" } } },
        { "ImageButton", { { "EnableRightClick", 0 }, { "ButtonNormalImage", "" }, { "ButtonOverImage", "" },
                           { "ButtonDownImage", "" }, { "ButtonClickingToggleState", 1 }, { "RadioGroupId", 0 },
                           { "RadioGroupValue", 0 }, { "TriggerMode", false }, { "AlphaThreshold", 0.3 } } },
        { "ImageComponent", { { "ImagePath", "" } } },
        { "Label", { { "LabelText", "Insert text" }, { "LabelTextJustification", 0 }, { "LabelFont", "" },
                     { "LabelFontSize", 12 }, { "LabelFontKerning", 0 }, { "LabelTextColor", "ffffffff" },
                     { "LabelBackgroundColor", "0" }, { "EditorTextColor", "ffffffff" },
                     { "EditorHighlightedTextColor", "ff000000" }, { "EditorHighlightColor", "ffffffff" },
                     { "EditorBackgroundColor", "0" }, { "EditorCaretColor", "ffffffff" }, { "EditorOutlineColor", "0" } } },
        { "Slider", { { "SliderStyle", 0 }, { "SliderTextBoxStyle", 0 } } },
        { "TextButton", { { "ButtonText", "Insert text" } } },
        { "ToggleButton", { { "ButtonToggleState", false }, { "ButtonTextLabel", "Insert text" } } },
        { "PimLambdaButton", { { "ClickingToggleState", true }, { "Toggled", false }, { "EnableRightClick", false },
                               { "ConnectedOnLeft", false }, { "ConnectedOnTop", false }, { "ConnectedOnRight", false },
                               { "ConnectedOnBottom", false }, { "RadioGroupId", 0 }, { "RadioGroupValue", 0 },
                               { "PaintFunction", 0 } } },
        { "PimLambdaComponent", { { "PaintFunction", 0 } } },
        { "PimComboBox", { { "ComboOptions", "none" }, { "LabelTextJustification", 0 }, { "ComboSVGOptions", "" },
                           { "ComboSVGInset", 4 }, { "ArrowX", 0 }, { "ArrowY", 0 }, { "ArrowWidth", 0 },
                           { "ArrowHeight", 0 }, { "CornerRadius", 0 }, { "RoundedAtTop", true },
                           { "RoundedAtBottom", true }, { "TextFont", "" }, { "TextFontSize", 0 },
                           { "TextColor", "ff555555" }, { "DrawBackground", true }, { "CustomPopup", false },
                           { "PopupTextFont", "" }, { "PopupBackgroundColor", "ff000000" },
                           { "PopupTextColor", "ff555555" }, { "ComboBoxColor", "ff000000" },
                           { "OutLineColor", "ff555555" }, { "PopupCustomTexts", "" } } },
    };
    return table;
}

const char* kind (const juce::var& v)
{
    return v.isString() ? "text" : v.isBool() ? "bool" : v.isInt() ? "int" : v.isDouble() ? "double" : "other";
}
} // namespace

TEST_F (Defaults, BareElementsGainTheirDefaultsInWriteOrder)
{
    for (const auto& c : cases())
    {
        BuiltPanel p (juce::String ("<Panel><") + c.element + "/></Panel>");
        const auto node = p.tree.getChild (0);
        ASSERT_TRUE (p.builder.getWrapper ("") != nullptr) << c.element;
        ASSERT_EQ (node.getNumProperties(), (int) c.attributes.size()) << c.element;
        for (int i = 0; i < node.getNumProperties(); ++i)
        {
            const auto& [name, value] = c.attributes[(size_t) i];
            EXPECT_EQ (node.getPropertyName (i).toString(), name) << c.element;
            EXPECT_EQ (node[name].toString(), value.toString()) << c.element << " " << name;
            EXPECT_STREQ (kind (node[name]), kind (value)) << c.element << " " << name;
        }
    }
}

TEST_F (Defaults, StoredValuesAreKept)
{
    BuiltPanel p (R"(<Panel><Label Id="L" LabelFontSize="30" LabelText=""/><TextButton Id="T" ButtonText="Go"/></Panel>)");
    const auto label = p.builder.getNode ("L");
    EXPECT_EQ (label["LabelFontSize"].toString(), "30");
    EXPECT_EQ (label["LabelText"].toString(), "");
    EXPECT_EQ (label.getPropertyName (3).toString(), "LabelTextJustification");  // stored ones first, then the missing
    EXPECT_EQ (p.get<juce::Label> ("L")->getText(), "");
    EXPECT_FLOAT_EQ (p.get<juce::Label> ("L")->getFont().getHeightInPoints(), 30.0f);
    EXPECT_EQ (p.get<juce::TextButton> ("T")->getButtonText(), "Go");
}
