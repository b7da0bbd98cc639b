#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Pim
{

/** A label that opens on a single click an editor restricted to a set of
    characters and a maximum length: a CentredTextEditor, or what an
    installed factory makes. Losing focus keeps the edit. Message thread. */
class CentredLabel : public juce::Label
{
public:
    using EditorFactory = std::function<juce::TextEditor*()>;

    CentredLabel (const juce::String& componentName = {}, const juce::String& text = {});

    /** Applied to every editor opened from now on; a maximum length of 0
        or below means no limit, empty allowed characters allow any. */
    void setInputRestrictions (const juce::String& allowedCharacters, int maximumLength);
    const juce::String& getAllowedCharacters() const noexcept { return allowedCharacters; }
    int getMaximumLength() const noexcept { return maximumLength; }

    void setCreateEditorFunction (EditorFactory factory) { editorFactory = std::move (factory); }

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    juce::String allowedCharacters;
    int maximumLength = 8;
    EditorFactory editorFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentredLabel)
};

/** Prepares an editor opened from a label as every toolkit label does: no
    pop-up menu, the label's font on all text, the input restrictions, and
    the label's explicit colours with its editing colours (or, failing
    those, the look-and-feel's text-editor colours). */
void setUpLabelEditor (juce::Label& label, juce::TextEditor& editor, int maximumLength,
                       const juce::String& allowedCharacters);

} // namespace Zo::Pim
