#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** The value text box of the toolkit's sliders. It edits in a
    CentredTextEditor that hugs the text, centred at the top of the label,
    and follows the text's width while it is typed. Message thread only. */
class SliderLabel : public juce::Label
{
public:
    SliderLabel() = default;

    void setMaxLength (int length) noexcept { maxLength = length; }
    int getMaxLength() const noexcept { return maxLength; }
    void setAllowedCharacters (const juce::String& characters) { allowedCharacters = characters; }
    const juce::String& getAllowedCharacters() const noexcept { return allowedCharacters; }

    void resized() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textEditorTextChanged (juce::TextEditor& editor) override;

private:
    int maxLength = 10;
    juce::String allowedCharacters;
};

} // namespace Zo::Pim
