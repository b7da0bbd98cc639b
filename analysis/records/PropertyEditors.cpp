/*
 * Implements the rows of a property list: each shows a property's key on the left and a widget
 * bound to its value on the right. The base class paints the key and divides the row; a derived
 * class sets up its widget, binds it through the shared controller and unbinds it in its
 * destructor, while the widget still exists. The controller must therefore outlive the rows. The
 * file dialog and the captioned buttons here are helpers for rows that need more than one widget.
 */
#include "analysis/records/PropertyEditors.h"

#include <cmath>

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    const juce::Colour rowFill { 30, 30, 30 };
    const juce::Colour keyColour { 242, 101, 34 };
    const juce::Colour buttonOn { 255, 165, 0 };
    const juce::Colour buttonOff { 60, 60, 60 };
    const juce::Colour greyText { 179, 179, 179 };
    constexpr int rowWidth = 400;

    // On is black text on the bright fill, off is bright text on the dark one. The text is half as
    // high as the area, 10 for a button 20 high, and may be squeezed to 60 % of its width before
    // it is cut.
    void paintToggleFace (juce::Graphics& g, juce::Rectangle<int> area, bool on, const juce::String& caption)
    {
        g.setColour (on ? buttonOn : buttonOff);
        g.fillRect (area);
        g.setColour (on ? juce::Colours::black : buttonOn);
        g.setFont (juce::Font ((float) area.getHeight() * 0.5f));
        g.drawFittedText (caption, area, juce::Justification::centred, 1, 0.6f);
    }
} // namespace

//==============================================================================
PropertyEditor::PropertyEditor (const Node& nodeToEdit, ValueTreeWidgetController& widgetController,
                                const juce::Identifier& property, int height)
    : node (nodeToEdit),
      controller (widgetController),
      key (property)
{
    // Each row places its widgets at the end of its own constructor: this
    // size reaches no derived resized() yet.
    setSize (rowWidth, height);
}

PropertyEditor::~PropertyEditor() = default;

// Both the measuring in getShownKey() and the drawing in paint() use this font; with two different
// ones the shortened key would no longer fit its area.
juce::Font PropertyEditor::getKeyFont() { return juce::Font (15.0f); }

// The left half less a margin of 5 on each side: a row of 400 by 50 gives x 5, width 190, height
// 40.
juce::Rectangle<int> PropertyEditor::getKeyArea() const
{
    return { 5, 5, getWidth() / 2 - 10, getHeight() - 10 };
}

// The right half takes the odd pixel: width 400 gives x 205 and width 190, width 401 gives x 205
// and width 191, so the right margin stays 5.
juce::Rectangle<int> PropertyEditor::getWidgetArea() const
{
    return { getWidth() / 2 + 5, 5, getWidth() - getWidth() / 2 - 10, getHeight() - 10 };
}

// Lets the glyph arrangement shorten the key to the width of its area, with an ellipsis if it is
// too long, and reads the characters back from the glyphs that remain. The result is the text as
// it appears on screen.
juce::String PropertyEditor::getShownKey() const
{
    const auto area = getKeyArea();
    juce::GlyphArrangement glyphs;
    // A row narrower than 20 would give a negative width, which is raised to 0.
    glyphs.addCurtailedLineOfText (getKeyFont(), key.toString(), 0.0f, 0.0f, (float) juce::jmax (0, area.getWidth()), true);
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return shown;
}

void PropertyEditor::paint (juce::Graphics& g)
{
    g.fillAll (rowFill);
    g.setColour (keyColour);
    g.setFont (getKeyFont());
    // No ellipsis is asked for here, as the text has already been shortened to fit.
    g.drawText (getShownKey(), getKeyArea(), juce::Justification::centredLeft, false);
}

// Returns at once; the callback runs later on the message thread, and only if a file was picked.
// The chooser is a member because it must live as long as its dialog is open, so a second call
// replaces the first chooser.
void PropertyEditor::chooseFile (const juce::String& title, const juce::String& pattern, bool forSaving,
                                 std::function<void (const juce::File&)> chosen)
{
    // JUCE's own dialog on every platform: the same look as the rest of the
    // tool, and no helper process to wait for.
    chooser = std::make_unique<juce::FileChooser> (title, juce::File(), pattern, false);
    const auto flags = forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                       | juce::FileBrowserComponent::warnAboutOverwriting
                                 : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // The row can be deleted while the dialog is open, for instance when another node is shown, so
    // the callback may not rely on a plain this.
    juce::Component::SafePointer<PropertyEditor> self (this);
    chooser->launchAsync (flags, [self, chosen = std::move (chosen)] (const juce::FileChooser& dialog) {
        const auto file = dialog.getResult();
        if (self == nullptr)
            return;
        // The dialog is done with; the chooser (and its window) goes once this
        // call returns. Not every X server tells the window below that it
        // shows again, so it is repainted here.
        juce::MessageManager::callAsync ([self] {
            // Checked again, because the row may have gone between the dialog's callback and this
            // message, even through the chosen callback itself.
            if (self == nullptr)
                return;
            self->chooser.reset();
            self->getTopLevelComponent()->repaint();
        });
        // A cancelled dialog gives an empty File, and the caller is not told.
        if (file != juce::File() && chosen)
            chosen (file);
    });
}

//==============================================================================
std::unique_ptr<Pim::LambdaButton> makeCaptionedButton (const juce::String& caption)
{
    auto button = std::make_unique<Pim::LambdaButton> (caption);
    button->setPaintFunction ([] (Pim::LambdaButton* b, juce::Graphics& g) {
        const auto area = b->getLocalBounds();
        // Lit while held down as well as when toggled on, so a plain push button also responds
        // visibly to a press.
        paintToggleFace (g, area, b->isDown() || b->getToggleState(), b->getButtonText());
        if (! b->isEnabled())
        {
            // A disabled button is dimmed by a black veil of 76/255, about 30 %, over the finished
            // face.
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
            g.fillRect (area);
        }
    });
    return button;
}

// Lays the buttons out from x with gaps of 5; the last one is 20 wide, the others 50. Three
// buttons from x 10 take 10 to 60, 65 to 115 and 120 to 140. A single button counts as the last
// and gets 20. The pointers must not be null.
void placeButtonRow (const juce::Array<juce::Component*>& buttons, int x)
{
    for (int i = 0; i < buttons.size(); ++i)
    {
        const auto width = i == buttons.size() - 1 ? 20 : 50;
        buttons[i]->setBounds (x, 7, width, 20);
        x += width + 5;
    }
}

//==============================================================================
BoolPropertyEditor::BoolPropertyEditor (const Node& n, ValueTreeWidgetController& c, const juce::Identifier& k)
    : PropertyEditor (n, c, k, 50)
{
    // A click does not flip the button by itself, so the ON or OFF face follows the toggle state
    // that is set on it from outside.
    button.setClickingTogglesState (false);
    button.setPaintFunction ([] (Pim::LambdaButton* b, juce::Graphics& g) {
        const auto on = b->getToggleState();
        paintToggleFace (g, b->getLocalBounds(), on, on ? "ON" : "OFF");
    });
    addAndMakeVisible (button);
    controller.bindToggleButton (&button, key);
    resized();
}

BoolPropertyEditor::~BoolPropertyEditor() { controller.unbindButton (&button); }

void BoolPropertyEditor::resized() { button.setBounds (getWidgetArea()); }

//==============================================================================
TextPropertyEditor::TextPropertyEditor (const Node& n, ValueTreeWidgetController& c, const juce::Identifier& k)
    : PropertyEditor (n, c, k, 50)
{
    // One click starts editing, a double click has no part in it, and losing the focus keeps the
    // typed text instead of discarding it.
    label.setEditable (true, false, false);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, greyText);
    label.setColour (juce::Label::textWhenEditingColourId, greyText);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::black);
    label.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // Needed for editorShown(), which styles the text editor.
    label.addListener (this);
    addAndMakeVisible (label);
    controller.bindLabel (&label, key);
    resized();
}

TextPropertyEditor::~TextPropertyEditor()
{
    controller.unbindLabel (&label);
    label.removeListener (this);
}

void TextPropertyEditor::resized() { label.setBounds (getWidgetArea()); }

// A label creates a new text editor each time editing starts, so the alignment and the colours
// that the label does not pass on are set on every call.
void TextPropertyEditor::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setJustification (juce::Justification::centred);
    editor.setColour (juce::TextEditor::highlightColourId, keyColour);
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::black);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
}

//==============================================================================
EnumPropertyEditor::EnumPropertyEditor (const Node& n, ValueTreeWidgetController& c, const juce::Identifier& k)
    : PropertyEditor (n, c, k, 40)
{
    comboBox.setColour (juce::ComboBox::backgroundColourId, juce::Colours::black);
    comboBox.setColour (juce::ComboBox::textColourId, greyText);
    comboBox.setColour (juce::ComboBox::outlineColourId, buttonOff);
    comboBox.setColour (juce::ComboBox::arrowColourId, keyColour);
    comboBox.setColour (juce::ComboBox::focusedOutlineColourId, keyColour);
    addAndMakeVisible (comboBox);
    controller.bindComboBox (&comboBox, key);
    resized();
}

EnumPropertyEditor::~EnumPropertyEditor() { controller.unbindComboBox (&comboBox); }

// The margin above and below is 10 instead of 5: in a row 40 high the key gets 20 rather than 30,
// still centred on y 20.
juce::Rectangle<int> EnumPropertyEditor::getKeyArea() const
{
    return { 5, 10, getWidth() / 2 - 10, getHeight() - 20 };
}

void EnumPropertyEditor::resized() { comboBox.setBounds (getWidgetArea()); }

//==============================================================================
NumericPropertyEditor::NumericPropertyEditor (const Node& n, ValueTreeWidgetController& c, const juce::Identifier& k)
    : PropertyEditor (n, c, k, 40)
{
    // The text box is editable, and its height of 30 equals that of the widget area in a row 40
    // high.
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 30);
    slider.setColour (juce::Slider::thumbColourId, keyColour);
    slider.setColour (juce::Slider::trackColourId, keyColour);
    slider.setColour (juce::Slider::backgroundColourId, buttonOff);
    slider.setColour (juce::Slider::textBoxTextColourId, greyText);
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::black);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxHighlightColourId, keyColour);
    addAndMakeVisible (slider);
    // Whole numbers for "Int32" come from the binding; a float shows as many
    // decimals as its range needs, not JUCE's seven for a free interval.
    const auto& attributes = node.getPropertyDefinition (key).attributes;
    // The absolute value makes the order of the limits irrelevant. Limits of -24 and 24 give 48
    // and so 2 decimals, 0 and 200 give 1 decimal, 0 and 0.5 give 4.
    const auto range = std::abs ((double) attributes[Ids::Max] - (double) attributes[Ids::Min]);
    slider.setNumDecimalPlacesToDisplay (range >= 100.0 ? 1 : (range >= 1.0 ? 2 : 4));
    // Bound after the decimals are set, so that what the binding chooses for whole numbers is not
    // overwritten.
    controller.bindSlider (&slider, key);
    resized();
}

NumericPropertyEditor::~NumericPropertyEditor() { controller.unbindSlider (&slider); }

void NumericPropertyEditor::resized() { slider.setBounds (getWidgetArea()); }
} // namespace Zo::Products::Qel3::Common::State
