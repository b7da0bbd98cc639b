/*
 * Chooses the editor row for an attribute of a widget element or modifier. Two constant tables map
 * a type and a list of attribute names to a kind of row, its help text and, for choices, the
 * source of its entries. The two createBuiltIn functions check the type, search their table
 * through createFromRules and fall back to a general row when no rule names the attribute.
 * createRow finally allocates the row, which the caller receives as a raw pointer and has to own.
 */
#include "toolkit/layout/PropertyComponentRules.h"

#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/WrapperBase.h"
#include "toolkit/layout/WrapperFactory.h"

namespace Zo::PimLayout::PropertyComponents
{
namespace
{
    constexpr auto checkbox = Kind::checkbox;
    constexpr auto colour = Kind::colour;
    constexpr auto text = Kind::text;
    constexpr auto choice = Kind::choice;
    constexpr auto paintEntries = Entries::paintFunctions;
    constexpr auto justifications = Entries::justifications;

    // Shared by the ComboOptions rules of ComboBox and PimComboBox, so a change shows in both
    // editors.
    const char* const comboOptionsHelp = "Insert a list of menu items using a comma separator. If a single item is made by "
                                         "multiple words, wrap them in double quotes (ie: ciccio, pasticcio, \"ciccio pasticcio\"";

    // Editors of the widget elements. An attribute no line names gets the
    // wrapper base's default row.
    const Rule elementRules[] = {
        // Toolkit elements.
        { "PimImageButton", "ClickingToggleState", checkbox },
        { "PimImageButton", "OpacityOnOff OpacityOver OpacityDown OpacityDisabled AlphaThreshold", text,
          "Insert a value between 0.0 and 1.0" },
        { "PimLambdaButton",
          "ClickingToggleState Toggled EnableRightClick ConnectedOnLeft ConnectedOnTop ConnectedOnRight ConnectedOnBottom",
          checkbox },
        { "PimLambdaButton", "PaintFunction", choice, "", "", paintEntries },
        { "PimLambdaComponent", "PaintFunction", choice, "", "", paintEntries },
        { "PimLambdaSlider", "EnableRightClick", checkbox },
        { "PimLambdaSlider", "PaintFunction", choice, "", "", paintEntries },
        { "PimKnob", "EnableRightClick StopAtEnd ClickToStep", checkbox },
        { "PimKnob", "StepType", choice, "", "Descending|Ascending" },
        { "PimSlider", "ClickToStep", checkbox },
        { "PimSlider", "SliderStyle", choice, "", "Vertical|Horizontal" },
        { "PimSlider", "StepType", choice, "", "Descending|Ascending" },
        { "PimCentredLabel",
          "LabelTextColor LabelBackgroundColor EditorTextColor EditorHighlightedTextColor EditorHighlightColor "
          "EditorBackgroundColor EditorCaretColor",
          colour },
        { "PimCentredLabel", "LabelText LabelFont LabelFontSize", text },
        { "PimDragButton", "Editable DrawBackground DrawBorder DrawShadow DrawLight", checkbox },
        { "PimDragButton",
          "TextOffColour TextOnColour BackgroundOffColour1 BackgroundOffColour2 BackgroundOnColour1 BackgroundOnColour2",
          colour },
        { "PimRotatableKnob", "EnableRightClick", checkbox },
        { "PimAnalogMeter", "ShadowOn MotionBlur", checkbox },
        { "PimAnalogMeter", "IndicatorColor ShadowColor", colour },
        { "PimLedMeterPeak", "Vertical", checkbox },
        { "PimLedMeterPeak", "Mode", choice, "", "Meter|GRMeter|Stereo|StereoSpan" },
        { "PimMeterPeak", "Orientation", choice, "", "PeakTop|PeakBottom|PeakLeft|PeakRight" },
        { "PimMeterPeak", "TextStyle", choice, "", "NoText|TextTop|TextBottom|TextLeft|TextRight" },
        { "PimMeterPeak", "LookAndFeel", choice, "", "", paintEntries },
        { "PimLambdaMeter", "PaintFunction", choice, "", "", paintEntries },
        { "PimTunerOscilloscope", "WaveColor", colour },
        { "PimTunerSeismograph", "WaveColor", colour },
        { "PimSlicerSlider", "SliderColor RectangleColor SliderBackgroundColor", colour },
        { "PimSlicerButton", "ShowBorder", checkbox },
        { "PimSlicerButton", "ButtonColourOn ButtonColourOff RectangleColour", colour },
        { "PimDelayGraph", "BackgroundColour BandColour BandSelectedColour BandDivisorColour", colour },
        { "PimWaveDisplayer", "WaveColour", colour },

        // JUCE elements.
        { "ComboBox", "ComboOptions", text, comboOptionsHelp },
        { "ComboBox", "LabelTextJustification", choice, "", "", justifications },
        { "HyperlinkButton", "LinkText LinkURL", text },
        { "ImageButton", "EnableRightClick ButtonClickingToggleState TriggerMode", checkbox },
        { "ImageButton", "ButtonNormalImage ButtonOverImage ButtonDownImage", text, "Use an absolute path" },
        { "ImageComponent", "ImagePath", text, "Use a relative path" },
        { "Label", "LabelText LabelFont LabelFontSize LabelFontKerning", text },
        { "Label",
          "LabelTextColor LabelBackgroundColor EditorTextColor EditorHighlightedTextColor EditorHighlightColor "
          "EditorBackgroundColor EditorCaretColor EditorOutlineColor",
          colour },
        { "Label", "LabelTextJustification", choice, "", "", justifications },
        { "Slider", "SliderStyle", choice, "",
          "LinearHorizontal|LinearVertical|LinearBar|LinearBarVertical|Rotary|RotaryHorizontalDrag|RotaryVerticalDrag|"
          "RotaryHorizontalVerticalDrag|IncDecButtons|TwoValueHorizontal|TwoValueVertical|ThreeValueHorizontal|"
          "ThreeValueVertical" },
        { "Slider", "SliderTextBoxStyle", choice, "", "NoTextBox|TextBoxLeft|TextBoxRight|TextBoxAbove|TextBoxBelow" },
        { "TextButton", "ButtonText", text },
        { "ToggleButton", "ButtonToggleState", checkbox },
        { "ToggleButton", "ButtonTextLabel", text },

        // The styled combo box.
        { "PimComboBox", "ComboOptions", text, comboOptionsHelp },
        { "PimComboBox", "ComboSVGOptions", text, "Alternate list of menu items. These should be SVG paths." },
        { "PimComboBox", "PopupCustomTexts", text,
          "Optional alternative names to be displayed in the Popup.If a single item is made by multiple words, wrap them "
          "in double quotes (ie: ciccio, pasticcio, \"ciccio pasticcio\"" },
        { "PimComboBox", "LabelTextJustification", choice, "", "", justifications },
        { "PimComboBox", "RoundedAtTop RoundedAtBottom DrawBackground CustomPopup", checkbox },
        { "PimComboBox", "TextColor ComboBoxColor OutLineColor PopupBackgroundColor PopupTextColor", colour },
    };

    // Editors of the built-in modifiers; an attribute no line names is
    // edited as plain text.
    const Rule modifierRules[] = {
        { "PimKnobLookAndFeel", "KnobImagePath", text, "Image path has to be relative" },
        { "PimKnobLookAndFeel", "KnobImageName", text,
          "Image filename has to be <filename_XX.png> where XX has to be a 2 digits number referring to the frame number" },
        { "PimKnobLookAndFeel", "KnobType", choice,
          "If continuous, the knob will use FirstFrame LastFrame NumFrames. If stateful, FrameIndexes will be used instead",
          "continuous|stateful" },
        { "PimKnobLookAndFeel", "FirstFrame LastFrame NumFrames", text,
          "Insert an integer value. It is used when KnobType is continuous" },
        { "PimKnobLookAndFeel", "FrameIndexes", text,
          "Insert int indexes using space separators (ie: 20 37 60). Used when KnobType is stateful" },
        { "PimSliderLookAndFeel", "SliderImagePath", text, "Use a relative path" },
        { "PimDynamicSlider", "LabelIsVisible LabelAlternatesWithValue KnobLabelOnTop", checkbox },
        { "PimDynamicSlider", "LabelColor", colour },
        { "PimDynamicSlider", "LabelTextJustification", choice, "", "", justifications },
    };

    // Compares whole names, with case, so "LabelText" does not match inside "LabelTextColor". The
    // long lists in the tables are built from adjacent string literals: each piece but the last
    // must end with a blank, or two names merge into one that matches nothing.
    bool names (const char* list, const juce::Identifier& property)
    {
        return juce::StringArray::fromTokens (list, " ", {}).contains (property.toString());
    }
} // namespace

// The position in this list is what a choice row stores in the attribute: "left" is 0, "centred"
// is 8 and "verticallyCentred" is 15. Inserting or reordering names would change the meaning of
// values already saved in layouts.
juce::StringArray justificationNames()
{
    return { "left", "right", "top", "bottom", "bottomLeft", "bottomRight",
             "topLeft", "topRight", "centred", "centredLeft", "centredRight", "centredTop",
             "centredBottom", "horizontallyCentred", "horizontallyJustified", "verticallyCentred" };
}

// The entries reach only a choice row; the other kinds ignore them.
Base* createRow (Kind kind, juce::ValueTree node, const juce::Identifier& property, const juce::String& helpText,
                 const juce::StringArray& entries)
{
    switch (kind)
    {
        case Kind::checkbox:
            return new Checkbox (std::move (node), property, helpText);
        case Kind::colour:
            return new ColorPicker (std::move (node), property, helpText);
        case Kind::text:
            return new String (std::move (node), property, helpText);
        case Kind::choice:
            return new Choice (std::move (node), property, entries, helpText);
    }
    // All enumerators return above, so this is reached only with a value outside the enum.
    return nullptr;
}

// Rules are tried in table order and the first match wins, so a second rule naming the same
// attribute of the same type has no effect. For PimKnob and StepType, the checkbox rule fits the
// type but not the name, and the search goes on to the rule that yields a choice of "Descending"
// and "Ascending".
Base* createFromRules (std::span<const Rule> rules, juce::ValueTree node, const juce::Identifier& property)
{
    const auto type = node.getType().toString();
    for (const auto& rule : rules)
    {
        // Both tests are needed, as several types share attribute names: PaintFunction occurs
        // under four of them.
        if (type != rule.type || ! names (rule.properties, property))
            continue;

        juce::StringArray entries;
        // Runs for every kind of row. A checkbox, colour or text rule keeps the default source and
        // its empty list, and so ends up with no entries.
        switch (rule.source)
        {
            case Entries::listed:
                entries = juce::StringArray::fromTokens (rule.entries, "|", {});
                break;
            case Entries::paintFunctions:
                // "Empty" takes position 0, which is the wrappers' default for PaintFunction. The
                // painters follow from 1, so the first name is stored as 1, the second as 2.
                entries.add ("Empty");
                for (const auto& name : getPaintFunctionNames (node))
                    entries.add (name.toString());
                break;
            case Entries::justifications:
                entries = justificationNames();
                break;
        }
        // The node may be moved inside the loop because the function returns at once. The painter
        // names above are read from it, so they have to be collected before this.
        return createRow (rule.kind, std::move (node), property, rule.helpText, entries);
    }
    return nullptr;
}

Base* createBuiltInPropertyComponent (juce::ValueTree element, const juce::Identifier& property)
{
    // Without this test the fallback at the end would hand a default row to any type, and the
    // caller could not tell from a null result that the element is not a built-in one.
    if (! isBuiltInWidgetType (element.getType()))
        return nullptr;
    // Passes a copy of the tree handle, which refers to the same node, because the fallback below
    // still needs the element.
    if (auto* row = createFromRules (elementRules, element, property))
        return row;
    return Wrappers::Base::createDefaultPropertyComponent (std::move (element), property);
}

Base* createBuiltInModifierPropertyComponent (juce::ValueTree modifier, const juce::Identifier& property)
{
    // A null from createFromRules can mean an unknown type or merely an attribute without a rule.
    // Testing the type first separates the two: an unlisted attribute of these three modifiers
    // gets a text row without help, while an unknown modifier gets null. A new modifier type
    // therefore needs an entry here as well as its rules.
    if (modifier.hasType (Ids::PimKnobLookAndFeel) || modifier.hasType (Ids::PimSliderLookAndFeel)
        || modifier.hasType (Ids::PimDynamicSlider))
    {
        if (auto* row = createFromRules (modifierRules, modifier, property))
            return row;
        return new String (std::move (modifier), property, {});
    }
    // Custom properties have free names, so no table could list them. The text row recognises this
    // node type itself and adds a remove button.
    if (modifier.hasType (Ids::CustomProperties))
        return new String (std::move (modifier), property, {});
    // Tells the caller that the modifier is not one of the built-in types.
    return nullptr;
}

} // namespace Zo::PimLayout::PropertyComponents
