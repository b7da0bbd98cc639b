#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "common/state/Node.h"
#include "toolkit/widgets/buttons/LambdaButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Zo::Products::Qel3::Common::State
{
/** One row of the node inspector: a property of a node, its key painted in
    orange on the left half and its editor on the right half. The node and the
    inspector's widget controller are shared with the list that owns the row;
    the controller must outlive it. Message thread only. */
class PropertyEditor : public juce::Component
{
public:
    PropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key, int height);
    ~PropertyEditor() override;

    const juce::Identifier& getKey() const noexcept { return key; }

    /** The key as it is painted: with an ellipsis when it is wider than its
        area. */
    juce::String getShownKey() const;

    /** Whether a file dialog of this row is open. */
    bool isChoosingFile() const noexcept { return chooser != nullptr; }

    void paint (juce::Graphics& g) override;

    static juce::Font getKeyFont();

protected:
    /** (5, 5, w/2 - 10, h - 10) unless a row needs another. */
    virtual juce::Rectangle<int> getKeyArea() const;
    /** The right half: (w/2 + 5, 5, w - w/2 - 10, h - 10). */
    juce::Rectangle<int> getWidgetArea() const;

    /** Opens JUCE's file dialog; a chosen file goes to `chosen`, a cancelled
        dialog does nothing. Saving asks before overwriting. */
    void chooseFile (const juce::String& title, const juce::String& pattern, bool forSaving,
                     std::function<void (const juce::File&)> chosen);

    Node node;
    ValueTreeWidgetController& controller;
    const juce::Identifier key;

private:
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE (PropertyEditor)
};

/** The captioned buttons of the value editors: orange on grey, inverted
    while pressed or on, veiled while disabled. */
std::unique_ptr<Pim::LambdaButton> makeCaptionedButton (const juce::String& caption);

/** Places the buttons of a value editor in a row from (x, 7): 50 by 20 each,
    the last ("X") 20 by 20, 5 pixels apart. */
void placeButtonRow (const juce::Array<juce::Component*>& buttons, int x);

//==============================================================================
/** "Bool": an "ON"/"OFF" toggle. 400 by 50. */
class BoolPropertyEditor : public PropertyEditor
{
public:
    BoolPropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key);
    ~BoolPropertyEditor() override;

    void resized() override;
    Pim::LambdaButton& getButton() noexcept { return button; }

private:
    Pim::LambdaButton button { {} };
};

/** "Text": a label edited on a single click, limited by the definition's
    "MaxNumChars" and "AllowedCharacters". 400 by 50. */
class TextPropertyEditor : public PropertyEditor,
                           private juce::Label::Listener
{
public:
    TextPropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key);
    ~TextPropertyEditor() override;

    void resized() override;
    juce::Label& getLabel() noexcept { return label; }

private:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& editor) override;

    juce::Label label;
};

/** "Enum": a combo box of "AllowedValuesNames" (else "AllowedValues").
    400 by 40. */
class EnumPropertyEditor : public PropertyEditor
{
public:
    EnumPropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key);
    ~EnumPropertyEditor() override;

    void resized() override;
    juce::ComboBox& getComboBox() noexcept { return comboBox; }

protected:
    juce::Rectangle<int> getKeyArea() const override;

private:
    juce::ComboBox comboBox;
};

/** "Int32", "Float32", "Float64": a horizontal slider over "Min" to "Max"
    with an editable text box. 400 by 40. */
class NumericPropertyEditor : public PropertyEditor
{
public:
    NumericPropertyEditor (const Node& node, ValueTreeWidgetController& controller, const juce::Identifier& key);
    ~NumericPropertyEditor() override;

    void resized() override;
    juce::Slider& getSlider() noexcept { return slider; }

private:
    juce::Slider slider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
};
} // namespace Zo::Products::Qel3::Common::State
