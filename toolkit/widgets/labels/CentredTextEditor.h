#pragma once

#include "toolkit/core/Timer.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** The in-place editor of the toolkit's labels: one line of text drawn
    centred both ways, with its own caret, selection and keys.

    juce::TextEditor lays text out from the left inside a scrolling viewport;
    here the base class is kept only as text store, input filter, return and
    escape notifications and listener list, and its viewport stays at zero
    size. The caret, the selection and the glyphs are this class's own, and
    every juce::TextInputTarget query (caret rectangle, character at a point,
    text bounds) answers from the centred glyphs, so input methods and the
    inherited getCaretRectangle() agree with what is drawn.

    Edits go through the base class's setText, which forgets JUCE's undo
    history; this editor keeps its own, so Ctrl+Z and Ctrl+Shift+Z work.

    Message thread only; the caret blinks from a 380 ms toolkit timer. */
class CentredTextEditor : public juce::TextEditor
{
public:
    CentredTextEditor();
    ~CentredTextEditor() override;

    // juce::Component
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // juce::TextInputTarget
    bool isTextInputActive() const override { return true; }
    juce::Range<int> getHighlightedRegion() const override;
    void setHighlightedRegion (const juce::Range<int>& range) override;
    void setTemporaryUnderlining (const juce::Array<juce::Range<int>>&) override {}
    juce::String getTextInRange (const juce::Range<int>&) const override { return {}; }
    void insertTextAtCaret (const juce::String& text) override;
    int getCaretPosition() const override { return caretIndex; }
    juce::Rectangle<int> getCaretRectangleForCharIndex (int index) const override;
    int getCharIndexForPoint (juce::Point<int> point) const override;
    int getTotalNumChars() const override;
    juce::RectangleList<int> getTextBounds (juce::Range<int> range) const override;

    /** Undoes or redoes the last edit made in this editor; false when there
        was none. They hide juce::TextEditor's own, whose history setText
        clears. */
    bool undo();
    bool redo();

    /** The drawn caret (a child that blinks while the editor has focus). */
    const juce::Component& getCaretComponent() const noexcept { return caret; }
    /** The blink timer, so that its ticks can be driven step by step. */
    Timer& getBlinkTimer() noexcept { return blinkTimer; }

    /** The laid-out line: one glyph per character, centred in the editor. */
    juce::GlyphArrangement layOutGlyphs() const;

private:
    class Edit;

    float caretXFor (juce::GlyphArrangement& glyphs, int index) const;
    void updateCaretBounds();
    void removeRange (juce::Range<int> range);
    /** Replaces the whole text as one undoable step. */
    void applyEdit (const juce::String& newText, int newCaret);
    void setTextAndCaret (const juce::String& newText, int newCaret);
    void moveCaretBy (int delta, bool extendSelection);
    void copySelectionToClipboard() const;

    int caretIndex = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    LambdaComponent caret;
    Timer blinkTimer;
    juce::UndoManager history;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CentredTextEditor)
};

} // namespace Zo::Pim
