#include "toolkit/widgets/labels/CentredLabel.h"
#include "toolkit/widgets/labels/CentredTextEditor.h"

namespace Zo::Pim
{

CentredLabel::CentredLabel (const juce::String& componentName, const juce::String& text)
    : juce::Label (componentName, text)
{
    setEditable (true, false, false);
}

void CentredLabel::setInputRestrictions (const juce::String& allowed, int maximum)
{
    allowedCharacters = allowed;
    maximumLength = maximum;
}

juce::TextEditor* CentredLabel::createEditorComponent()
{
    auto* editor = editorFactory ? editorFactory() : new CentredTextEditor();
    if (editor == nullptr)
        editor = new CentredTextEditor();
    setUpLabelEditor (*this, *editor, maximumLength, allowedCharacters);
    return editor;
}

void setUpLabelEditor (juce::Label& label, juce::TextEditor& editor, int maximumLength, const juce::String& allowedCharacters)
{
    editor.setPopupMenuEnabled (false);
    editor.applyFontToAllText (label.getLookAndFeel().getLabelFont (label));
    editor.setInputRestrictions (maximumLength, allowedCharacters);
    label.copyAllExplicitColoursTo (editor);

    // The label's editing colour first (set on it or by its look-and-feel,
    // as JUCE's own label editor takes it), else what the look-and-feel
    // gives text editors; a colour set nowhere is left to the editor's
    // default. juce::Label sets a black editor text colour on itself, which
    // the explicit colours above carry over: the editing colour must win.
    const auto copy = [&] (int labelId, int editorId) {
        if (label.isColourSpecified (labelId) || label.getLookAndFeel().isColourSpecified (labelId))
            editor.setColour (editorId, label.findColour (labelId));
        else if (label.getLookAndFeel().isColourSpecified (editorId))
            editor.setColour (editorId, label.findColour (editorId));
    };
    copy (juce::Label::textWhenEditingColourId, juce::TextEditor::textColourId);
    copy (juce::Label::backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId);
    copy (juce::Label::outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId);
}

} // namespace Zo::Pim
