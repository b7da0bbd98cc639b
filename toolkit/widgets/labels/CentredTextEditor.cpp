/*
 * Shows and edits one centred line of text, with caret and selection kept as plain character
 * indices beside the text stored in the base class. Mouse and key handlers either move those
 * indices or build a complete new text, which passes through applyEdit and an Edit in the undo
 * history to setTextAndCaret, where the text is written. Drawing, hit testing and caret placement
 * lay the glyphs out afresh through layOutGlyphs, so there is no cached layout to invalidate.
 * After a change of caretIndex, updateCaretBounds must run, because the caret is a child component
 * with bounds of its own.
 */
#include "toolkit/widgets/labels/CentredTextEditor.h"

namespace Zo::Pim
{

/** One edit as the whole text and caret before and after it: with texts of
    a label's length, storing both is simpler than storing differences. */
class CentredTextEditor::Edit : public juce::UndoableAction
{
public:
    Edit (CentredTextEditor& e, juce::String before, int caretBefore, juce::String after, int caretAfter)
        : editor (e), oldText (std::move (before)), newText (std::move (after)), oldCaret (caretBefore), newCaret (caretAfter)
    {
    }

    bool perform() override
    {
        editor.setTextAndCaret (newText, newCaret);
        return true;
    }

    bool undo() override
    {
        editor.setTextAndCaret (oldText, oldCaret);
        return true;
    }

    // UndoManager adds these units up to decide when to drop old transactions. Going from "12" to
    // "123" costs 2 + 3 + 1 = 6.
    int getSizeInUnits() override { return oldText.length() + newText.length() + 1; }

private:
    // Not owned. The history that holds these edits is a member of the same editor, so an edit
    // cannot outlive it there.
    CentredTextEditor& editor;
    const juce::String oldText, newText;
    const int oldCaret, newCaret;
};

CentredTextEditor::CentredTextEditor()
    : juce::TextEditor ({}, 0)
{
    caret.setPaintFunction ([this] (LambdaComponent*, juce::Graphics& g) {
        g.fillAll (findColour (juce::CaretComponent::caretColourId, true));
    });
    // Clicks on the caret must fall through to the editor, or mouseDown would miss them.
    caret.setInterceptsMouseClicks (false, false);
    addChildComponent (caret);

    blinkTimer.setInterval (380);
    // While the editor itself has focus, each tick flips the caret, so it is lit for one interval
    // and dark for the next. Without focus the condition is false and the next tick hides it.
    blinkTimer.setCallback ([this] {
        caret.setVisible (hasKeyboardFocus (false) && ! caret.isVisible());
    });
    blinkTimer.start();
}

CentredTextEditor::~CentredTextEditor()
{
    // The callback captures this and touches the caret, so ticks must end before the members go.
    blinkTimer.stop();
    history.clearUndoHistory();
}

juce::GlyphArrangement CentredTextEditor::layOutGlyphs() const
{
    const auto text = getText();
    const auto font = getFont();

    juce::GlyphArrangement fitted;
    fitted.addFittedText (font, text, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(),
                          juce::Justification::centred, 1, 0.0f);

    juce::GlyphArrangement line;
    if (fitted.getNumGlyphs() == 0)
        return line;

    // The plain line keeps the text's natural width; the fitted layout only
    // says where a centred line starts.
    line.addLineOfText (font, text, 0.0f, 0.0f);
    const auto& first = fitted.getGlyph (0);
    // The plain line was laid out from x 0 on baseline 0, so the fitted glyph's coordinates serve
    // directly as the distance to move. A count of -1 moves the whole line.
    line.moveRangeOfGlyphs (0, -1, first.getBounds().getX(), first.getBaselineY());
    return line;
}

// Gives the left edge of the glyph at index, or the right edge of the last glyph for an index
// outside the line. With 3 glyphs, index 3 is the end of the line.
float CentredTextEditor::caretXFor (juce::GlyphArrangement& glyphs, int index) const
{
    const auto count = glyphs.getNumGlyphs();
    if (count == 0)
        return 0.0f;
    if (index >= 0 && index < count)
        return glyphs.getGlyph (index).getBounds().getX();
    return glyphs.getGlyph (count - 1).getBounds().getRight();
}

juce::Rectangle<int> CentredTextEditor::getCaretRectangleForCharIndex (int index) const
{
    const auto fontHeight = juce::roundToInt (getFont().getHeight());
    auto glyphs = layOutGlyphs();
    const auto count = glyphs.getNumGlyphs();

    // With no glyph to measure, the caret goes in the middle: 100 by 20 with a font height of 14
    // gives x 49, y 3.
    if (count == 0)
        return { getWidth() / 2 - 1, getHeight() / 2 - fontHeight / 2, 2, fontHeight };

    const auto& glyph = glyphs.getGlyph (juce::jlimit (0, count - 1, index));
    return { juce::roundToInt (caretXFor (glyphs, index)), juce::roundToInt (glyph.getBounds().getY()), 2, fontHeight };
}

// Returns a caret position from 0 to the glyph count, not the character hit: for glyph 2 spanning
// x 40 to 48, a point at 43 gives 2 and one at 45 gives 3. A point right of the line's start that
// hits no glyph, even one above or below the text, gives the end.
int CentredTextEditor::getCharIndexForPoint (juce::Point<int> point) const
{
    auto glyphs = layOutGlyphs();
    const auto count = glyphs.getNumGlyphs();
    const auto p = point.toFloat();

    if (count == 0 || glyphs.getGlyph (0).getBounds().getX() >= p.x)
        return 0;

    for (int i = 0; i < count; ++i)
    {
        const auto bounds = glyphs.getGlyph (i).getBounds();
        if (bounds.contains (p))
            return p.x > bounds.getCentreX() ? i + 1 : i;
    }
    return count;
}

int CentredTextEditor::getTotalNumChars() const
{
    // The base class's count of its stored text (its getText() asks this).
    return juce::TextEditor::getTotalNumChars();
}

juce::RectangleList<int> CentredTextEditor::getTextBounds (juce::Range<int> range) const
{
    auto glyphs = layOutGlyphs();
    juce::RectangleList<int> result;
    const auto end = juce::jmin (range.getEnd(), glyphs.getNumGlyphs());
    for (int i = juce::jmax (0, range.getStart()); i < end; ++i)
        result.add (glyphs.getGlyph (i).getBounds().getSmallestIntegerContainer());
    result.consolidate();
    return result;
}

// Puts the two ends in order, since a drag to the left stores them reversed: pressing at 5 and
// dragging to 2 keeps 5 and 2, and this returns 2 to 5.
juce::Range<int> CentredTextEditor::getHighlightedRegion() const
{
    return { juce::jmin (selectionStart, selectionEnd), juce::jmax (selectionStart, selectionEnd) };
}

void CentredTextEditor::setHighlightedRegion (const juce::Range<int>& range)
{
    selectionStart = range.getStart();
    // The caret takes the range's end, and must do so before updateCaretBounds reads it.
    selectionEnd = caretIndex = range.getEnd();
    repaint();
    updateCaretBounds();
}

void CentredTextEditor::updateCaretBounds()
{
    caret.setBounds (getCaretRectangle());
}

void CentredTextEditor::resized()
{
    // JUCE's own layout is skipped on purpose: its viewport stays at zero size.
    updateCaretBounds();
}

void CentredTextEditor::paint (juce::Graphics& g)
{
    getLookAndFeel().fillTextEditorBackground (g, getWidth(), getHeight(), *this);

    auto glyphs = layOutGlyphs();
    const auto font = getFont();
    const auto selection = getHighlightedRegion();

    if (! selection.isEmpty())
    {
        const auto x1 = caretXFor (glyphs, selection.getStart());
        const auto x2 = caretXFor (glyphs, selection.getEnd());
        g.setColour (findColour (juce::TextEditor::highlightColourId));
        g.fillRect (juce::Rectangle<float> (x1, (float) getHeight() / 2.0f - font.getHeight() / 2.0f, x2 - x1, font.getHeight()));
    }

    const auto normal = findColour (juce::TextEditor::textColourId);
    const auto highlighted = findColour (juce::TextEditor::highlightedTextColourId);
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        g.setColour (selection.contains (i) ? highlighted : normal);
        glyphs.getGlyph (i).draw (g);
    }
}

void CentredTextEditor::mouseDown (const juce::MouseEvent& e)
{
    caretIndex = selectionStart = selectionEnd = getCharIndexForPoint (e.getPosition());
    repaint();
    updateCaretBounds();
}

void CentredTextEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Only this end follows the pointer; selectionStart stays where mouseDown put it, as the
    // anchor.
    caretIndex = selectionEnd = getCharIndexForPoint (e.getPosition());
    repaint();
    updateCaretBounds();
}

void CentredTextEditor::mouseDoubleClick (const juce::MouseEvent&)
{
    setHighlightedRegion ({ 0, layOutGlyphs().getNumGlyphs() });
}

void CentredTextEditor::setTextAndCaret (const juce::String& newText, int newCaret)
{
    // Passing true asks the base class to notify its listeners, so undo and redo are reported like
    // typing. The caret is set afterwards, limited to the new text's length.
    setText (newText, true);
    caretIndex = selectionStart = selectionEnd = juce::jlimit (0, newText.length(), newCaret);
    updateCaretBounds();
    repaint();
}

void CentredTextEditor::applyEdit (const juce::String& newText, int newCaret)
{
    const auto oldText = getText();
    // Equal texts add no undo step, but the caret still moves and the selection still collapses.
    if (oldText == newText)
    {
        setTextAndCaret (newText, newCaret);
        return;
    }
    // The history takes ownership of the Edit and performs it at once. caretIndex still holds the
    // old position here, which undo restores.
    history.perform (new Edit (*this, oldText, caretIndex, newText, newCaret));
}

// Accepts a start of -1, which Backspace produces with the caret at 0: the two substrings then add
// up to the unchanged text, so applyEdit records nothing.
void CentredTextEditor::removeRange (juce::Range<int> range)
{
    const auto text = getText();
    if (text.isEmpty())
        return;
    applyEdit (text.substring (0, range.getStart()) + text.substring (range.getEnd()), juce::jmax (0, range.getStart()));
}

void CentredTextEditor::insertTextAtCaret (const juce::String& text)
{
    // One line only: line breaks become spaces, as in JUCE's single-line editor.
    auto* filter = getInputFilter();
    const auto oneLine = text.replaceCharacters ("\r\n", "  ");
    // Filtering comes before the selection is removed, so text that is rejected entirely leaves
    // the selection and its characters untouched.
    const auto filtered = filter != nullptr ? filter->filterNewText (*this, oneLine) : oneLine;
    if (filtered.isEmpty())
        return;

    // One transaction spans deletion and insertion, so a single undo reverts both. Typing 9 over
    // positions 1 to 3 of "1234" passes through "14" and ends as "194" with the caret at 2.
    history.beginNewTransaction();
    const auto selection = getHighlightedRegion();
    if (! selection.isEmpty())
        removeRange (selection);

    const auto current = getText();
    if (caretIndex < 0)
        applyEdit (current + filtered, current.length() + filtered.length());
    else
        applyEdit (current.substring (0, caretIndex) + filtered + current.substring (caretIndex), caretIndex + filtered.length());
}

void CentredTextEditor::moveCaretBy (int delta, bool extendSelection)
{
    // Only the sign of delta counts; the caret moves one place and stops at either end of the
    // line.
    const auto target = delta < 0 ? juce::jmax (0, caretIndex - 1)
                                  : juce::jmin (caretIndex + 1, layOutGlyphs().getNumGlyphs());
    if (! extendSelection)
    {
        selectionStart = selectionEnd = target;
    }
    else if (selectionStart == selectionEnd)
    {
        selectionEnd = target;
    }
    else
    {
        const auto selection = getHighlightedRegion();
        // The edge under the caret moves and the other stays. With 2 to 5 selected and the caret
        // at 2, left gives 1 to 5 and right gives 3 to 5; with the caret at 5, left gives 2 to 4.
        if (caretIndex == selection.getStart())
        {
            selectionStart = target;
            selectionEnd = juce::jmax (selection.getEnd(), target);
        }
        else
        {
            selectionStart = juce::jmin (selection.getStart(), target);
            selectionEnd = target;
        }
    }
    caretIndex = target;
    updateCaretBounds();
    repaint();
}

void CentredTextEditor::copySelectionToClipboard() const
{
    const auto selection = getHighlightedRegion();
    const auto selected = getText().substring (selection.getStart(), selection.getEnd());
    if (selected.isNotEmpty())
        juce::SystemClipboard::copyTextToClipboard (selected);
}

bool CentredTextEditor::undo()
{
    history.beginNewTransaction();
    return history.undo();
}

bool CentredTextEditor::redo()
{
    history.beginNewTransaction();
    return history.redo();
}

bool CentredTextEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const auto ctrlKey = [&] (char letter) {
        return mods.isCommandDown() && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == (juce::juce_wchar) letter;
    };

    // Comparing the whole KeyPress matches Return and Escape only without modifiers, while the
    // tests on code below ignore them or check them separately.
    if (key == juce::KeyPress::returnKey)
    {
        returnPressed();
        return true;
    }
    if (key == juce::KeyPress::escapeKey)
    {
        escapePressed();
        return true;
    }
    if (code == juce::KeyPress::backspaceKey)
    {
        if (getText().isEmpty())
            return false;
        history.beginNewTransaction();
        const auto selection = getHighlightedRegion();
        removeRange (selection.isEmpty() ? juce::Range<int> (caretIndex - 1, caretIndex) : selection);
        return true;
    }
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        moveCaretBy (code == juce::KeyPress::leftKey ? -1 : 1, mods.isShiftDown());
        return true;
    }
    if (ctrlKey ('c'))
    {
        history.beginNewTransaction();
        copySelectionToClipboard();
        return true;
    }
    if (ctrlKey ('x'))
    {
        // Cut empties the whole field, not only the selection: a label's
        // value is replaced as a whole.
        history.beginNewTransaction();
        copySelectionToClipboard();
        applyEdit ({}, 0);
        return true;
    }
    if (ctrlKey ('v'))
    {
        // The base class hands the clipboard text to insertTextAtCaret, so a paste is filtered and
        // undoable like typing.
        paste();
        return true;
    }
    if (ctrlKey ('z'))
    {
        if (mods.isShiftDown())
            redo();
        else
            undo();
        return true;
    }
    // Characters up to 31 are control codes, and one typed with the command modifier is a
    // shortcut, so neither is inserted.
    if (key.getTextCharacter() > 31 && ! mods.isCommandDown())
    {
        insertTextAtCaret (juce::String::charToString (key.getTextCharacter()));
        return true;
    }
    // Up and down have no effect on a single line, but returning true keeps them from reaching a
    // parent component.
    return code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
}

} // namespace Zo::Pim
