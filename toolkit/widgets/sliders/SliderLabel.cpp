/*
 * Fits the text editor to its text by running the label's layout again after each change, so that
 * resized() is the one place that computes the editor's bounds.
 */
#include "toolkit/widgets/sliders/SliderLabel.h"
#include "toolkit/widgets/labels/CentredLabel.h"
#include "toolkit/widgets/labels/CentredTextEditor.h"

namespace Zo::Pim
{

juce::TextEditor* SliderLabel::createEditorComponent()
{
    auto* editor = new CentredTextEditor();
    setUpLabelEditor (*this, *editor, maxLength, allowedCharacters);
    return editor;
}

void SliderLabel::resized()
{
    juce::Label::resized();
    if (auto* editor = getCurrentTextEditor())
    {
        const auto font = getFont();
        // At least the caret's width, so that an emptied field still shows it.
        const auto textWidth = juce::jmax (2, (int) std::ceil (font.getStringWidthFloat (editor->getText())));
        editor->setIndents (0, 0);
        // A label 80 wide with text 30 wide puts the editor at x = 40 - 15 = 25.
        editor->setBounds (getWidth() / 2 - textWidth / 2, 0, textWidth, (int) font.getHeight());
    }
}

void SliderLabel::textEditorTextChanged (juce::TextEditor& editor)
{
    juce::Label::textEditorTextChanged (editor);
    resized();
}

} // namespace Zo::Pim
