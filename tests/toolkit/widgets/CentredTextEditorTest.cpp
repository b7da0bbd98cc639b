/*
 * Tests a single-line text editor that keeps its text and caret centred, and the label that opens
 * it. Keys are handed to keyPressed() directly, while clicks and drags go through a window helper
 * with the editor on the desktop. Expected click positions come from the editor's own glyph
 * layout, so the tests ask for the layout after setting the text. The label tests cover the way
 * from opening the editor, through its input limits and colours, to committing or abandoning the
 * edit, with the message loop pumped where closing is not immediate.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/labels/CentredLabel.h"
#include "toolkit/widgets/labels/CentredTextEditor.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = useGuiTestEnvironment();

const juce::KeyPress shiftLeftKey (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress shiftRightKey (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress leftKey (juce::KeyPress::leftKey);
const juce::KeyPress backspace (juce::KeyPress::backspaceKey);

juce::KeyPress ctrl (char letter, bool shift = false)
{
    const auto mods = juce::ModifierKeys::ctrlModifier | (shift ? juce::ModifierKeys::shiftModifier : 0);
    return juce::KeyPress (letter, juce::ModifierKeys (mods), 0);
}

// Sends each character as a key press that carries its text, so typing reaches the input limits
// and the undo history one character at a time, unlike setText().
void type (juce::TextEditor& editor, const juce::String& text)
{
    for (auto c : text)
        editor.keyPressed (juce::KeyPress (c, {}, c));
}

// An editor as the tests measure it: 100 x 30, DejaVu Sans 14.
struct Editor : ::testing::Test
{
    // Size and font are pinned because the caret and glyph positions the tests compare follow from
    // them.
    Editor()
    {
        editor.setSize (100, 30);
        editor.applyFontToAllText (pinnedFont());
    }

    void setText (const juce::String& text)
    {
        editor.setText (text, false);
    }

    juce::Point<float> glyphCentre (int index) const
    {
        auto glyphs = editor.layOutGlyphs();
        return glyphs.getGlyph (index).getBounds().getCentre();
    }

    juce::String selected() const
    {
        const auto r = editor.getHighlightedRegion();
        return editor.getText().substring (r.getStart(), r.getEnd());
    }

    CentredTextEditor editor;
};
} // namespace

TEST_F (Editor, EmptyEditorShowsACentredCaretThatBlinksOnlyWithFocus)
{
    // Centred in 100 x 30: (100 - 2) / 2 = 49 and (30 - 14) / 2 = 8.
    EXPECT_EQ (editor.getCaretRectangle(), juce::Rectangle<int> (49, 8, 2, 14));
    EXPECT_EQ (editor.getCaretComponent().getBounds(), juce::Rectangle<int> (49, 8, 2, 14));
    EXPECT_EQ (editor.getBlinkTimer().getInterval(), 380);
    EXPECT_TRUE (editor.getBlinkTimer().isRunning());

    // Called by hand instead of waiting: a call toggles the caret while the editor has focus and
    // hides it otherwise. The number of calls therefore counts; the third one with focus, further
    // down, shows the caret again for the snapshot.
    editor.getBlinkTimer().timerCallback();
    EXPECT_FALSE (editor.getCaretComponent().isVisible()) << "no focus, no caret";

    // Keyboard focus needs a component that is showing on the desktop.
    OnDesktop shown (editor);
    ASSERT_TRUE (takeKeyboardFocus (editor));
    editor.getBlinkTimer().timerCallback();
    EXPECT_TRUE (editor.getCaretComponent().isVisible());
    editor.getBlinkTimer().timerCallback();
    EXPECT_FALSE (editor.getCaretComponent().isVisible());

    // The caret's own paint is the caret colour over its whole area.
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFF112233));
    editor.getBlinkTimer().timerCallback();
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (49, 15).getARGB(), 0xFF112233u);
    // The second column of the caret and its last row, 8 + 14 - 1 = 21.
    EXPECT_EQ (image.getPixelAt (50, 21).getARGB(), 0xFF112233u);
}

TEST_F (Editor, TextIsCentredAndClicksFindTheNearestCaretPosition)
{
    setText ("12.5");
    auto glyphs = editor.layOutGlyphs();
    ASSERT_EQ (glyphs.getNumGlyphs(), 4);
    const auto run = glyphs.getBoundingBox (0, -1, true);
    EXPECT_NEAR (run.getCentreX(), 50.0f, 1.0f);
    EXPECT_NEAR (run.getCentreY(), 15.0f, 2.0f);

    const auto third = glyphs.getGlyph (2).getBounds();
    OnDesktop shown (editor);
    WindowMouse mouse (editor);
    // The middle of a glyph is the divide: a pixel to its right gives the position after the third
    // glyph, a pixel to its left the one before.
    mouse.click ({ third.getCentreX() + 1.0f, third.getCentreY() });
    EXPECT_EQ (editor.getCaretPosition(), 3);
    EXPECT_EQ (editor.getCaretRectangle().getX(), juce::roundToInt (glyphs.getGlyph (3).getBounds().getX()));

    mouse.click ({ third.getCentreX() - 1.0f, third.getCentreY() });
    EXPECT_EQ (editor.getCaretPosition(), 2);

    // Off the line the x position does not count, and the caret goes to the end of the text.
    mouse.click ({ third.getCentreX() + 1.0f, 1.0f }); // above the line
    EXPECT_EQ (editor.getCaretPosition(), 4);
    EXPECT_EQ (editor.getCaretRectangle().getX(), juce::roundToInt (run.getRight()));

    mouse.click ({ 2.0f, 15.0f }); // left of the first glyph
    EXPECT_EQ (editor.getCaretPosition(), 0);

    mouse.doubleClick (glyphCentre (1));
    // The double click takes the whole text across the point, not just the digits before it.
    EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, 4));
    EXPECT_EQ (editor.getCaretPosition(), 4);

    // A drag selects from the press to the pointer.
    mouse.click (glyphCentre (0) - juce::Point<float> (2.0f, 0.0f), {}, { glyphCentre (2).x - glyphCentre (0).x + 3.0f, 0.0f });
    EXPECT_EQ (selected(), "12.");
}

TEST_F (Editor, ShiftArrowsGrowAndShrinkTheSelectionFromTheCaret)
{
    struct Case
    {
        const char* text;
        int clickAt; // caret placed by a click before the keys; -1: typed into an empty editor
        std::vector<juce::KeyPress> keys;
        const char* selection;
        int caret;
    };
    // The caret is the end that moves; the other end stays put. In the second case the caret goes
    // 3, 2, 1 and back to 2, which shrinks "bc" to "c". At either end of the text further presses
    // change nothing. A plain left arrow drops the selection and steps on from the caret, from 2
    // to 1.
    const std::vector<Case> cases {
        { "abc", 3, { shiftLeftKey, shiftLeftKey }, "bc", 1 },
        { "abc", 3, { shiftLeftKey, shiftLeftKey, shiftRightKey }, "c", 2 },
        { "abc", 0, { shiftRightKey, shiftRightKey, shiftLeftKey }, "a", 1 },
        { "abc", 1, { shiftRightKey, shiftRightKey, shiftRightKey, shiftRightKey }, "bc", 3 },
        { "abc", 3, { shiftLeftKey, leftKey }, "", 1 },
        { "abc", -1, { shiftLeftKey }, "c", 2 }, // typing leaves the selection at the caret
        { "abc", -1, { shiftLeftKey, shiftLeftKey, shiftLeftKey, shiftLeftKey }, "abc", 0 },
    };

    for (const auto& c : cases)
    {
        // A new editor for each case, so no caret or selection carries over.
        CentredTextEditor e;
        e.setSize (100, 30);
        e.applyFontToAllText (pinnedFont());
        if (c.clickAt >= 0)
        {
            e.setText (c.text, false);
            e.setHighlightedRegion ({ c.clickAt, c.clickAt });
        }
        else
        {
            type (e, c.text);
        }
        for (const auto& k : c.keys)
            EXPECT_TRUE (e.keyPressed (k));
        const auto r = e.getHighlightedRegion();
        EXPECT_EQ (e.getText().substring (r.getStart(), r.getEnd()), juce::String (c.selection)) << c.text << " from " << c.clickAt;
        EXPECT_EQ (e.getCaretPosition(), c.caret) << c.text << " from " << c.clickAt;
    }
}

// JUCE offers a key press that returns false to the parent component. Up and down are consumed
// although a single line has nowhere to go. Backspace is passed on when the field is empty, but
// consumed when there is text and just nothing before the caret.
TEST_F (Editor, KeysThatTravelOnAndKeysThatAreSwallowed)
{
    EXPECT_FALSE (editor.keyPressed (backspace)) << "backspace in an empty editor travels on";
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F1Key)));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (editor.getText(), "");

    type (editor, "12x");
    EXPECT_TRUE (editor.keyPressed (backspace));
    EXPECT_EQ (editor.getText(), "12");
    editor.setHighlightedRegion ({ 0, 0 });
    EXPECT_TRUE (editor.keyPressed (backspace)) << "nothing before the caret";
    EXPECT_EQ (editor.getText(), "12");
}

TEST_F (Editor, CutPutsTheSelectionOnTheClipboardAndEmptiesTheField)
{
    setText ("abc");
    editor.setHighlightedRegion ({ 1, 2 });
    // The clipboard gets only the selection, yet the whole field is cleared: "abc" with "b"
    // selected ends up empty. The paste below relies on this "b" still being on the clipboard.
    EXPECT_TRUE (editor.keyPressed (ctrl ('x')));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "b");
    EXPECT_EQ (editor.getText(), "");
    EXPECT_EQ (editor.getCaretPosition(), 0);

    // Paste goes through the caret insertion, replacing a selection.
    setText ("1234");
    editor.setHighlightedRegion ({ 1, 3 });
    EXPECT_TRUE (editor.keyPressed (ctrl ('v')));
    EXPECT_EQ (editor.getText(), "1b4");
    EXPECT_EQ (editor.getCaretPosition(), 2);

    editor.setHighlightedRegion ({ 0, 2 });
    EXPECT_TRUE (editor.keyPressed (ctrl ('c')));
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "1b");
    EXPECT_EQ (editor.getText(), "1b4");

    juce::SystemClipboard::copyTextToClipboard ("x\ny");
    editor.setHighlightedRegion ({ 3, 3 });
    editor.keyPressed (ctrl ('v'));
    EXPECT_EQ (editor.getText(), "1b4x y") << "one line";
}

TEST_F (Editor, UndoAndRedoStepThroughTheEdits)
{
    // Each typed character is one step, and so are the replacement and the cut. The texts run "",
    // "1", "12", "7", "", which makes four steps; a fifth undo or redo leaves the text as it is
    // and still consumes the key.
    type (editor, "12");
    editor.setHighlightedRegion ({ 0, 2 });
    type (editor, "7"); // replaces the selection: one step
    EXPECT_EQ (editor.getText(), "7");
    EXPECT_TRUE (editor.keyPressed (ctrl ('x')));
    EXPECT_EQ (editor.getText(), "");

    const std::vector<std::pair<juce::KeyPress, const char*>> steps {
        { ctrl ('z'), "7" },
        { ctrl ('z'), "12" },
        { ctrl ('z'), "1" },
        { ctrl ('z'), "" },
        { ctrl ('z'), "" }, // nothing more to undo
        { ctrl ('z', true), "1" },
        { ctrl ('z', true), "12" },
        { ctrl ('z', true), "7" },
        { ctrl ('z', true), "" },
        { ctrl ('z', true), "" },
    };
    int n = 0;
    for (const auto& [key, text] : steps)
    {
        EXPECT_TRUE (editor.keyPressed (key));
        EXPECT_EQ (editor.getText(), juce::String (text)) << "step " << n++;
    }

    // A new edit after undoing drops the redo branch.
    editor.keyPressed (ctrl ('z'));
    type (editor, "9");
    EXPECT_EQ (editor.getText(), "79");
    editor.keyPressed (ctrl ('z', true));
    EXPECT_EQ (editor.getText(), "79");
    editor.keyPressed (ctrl ('z'));
    EXPECT_EQ (editor.getText(), "7");
    EXPECT_EQ (editor.getCaretPosition(), 1);
}

TEST_F (Editor, SelectionIsDrawnInTheHighlightColours)
{
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::black);
    editor.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFF0000FF));
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFF0000));
    editor.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFF00FF00));
    setText ("WWW");
    editor.setHighlightedRegion ({ 1, 2 });
    const auto image = render (editor);
    auto glyphs = editor.layOutGlyphs();

    const auto countIn = [&] (juce::Rectangle<float> area, juce::Colour colour) {
        int n = 0;
        for (int y = (int) area.getY(); y < (int) area.getBottom(); ++y)
            for (int x = (int) area.getX(); x < (int) area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y); // near the colour: glyph edges are blended
                // Counts a pixel when its channel differences add up to less than 120. Two pure
                // primaries are 510 apart, and half-blended red on black is about 127 away from
                // red, so no pixel counts for two of these colours.
                n += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                                 + std::abs (p.getBlue() - colour.getBlue())
                             < 120
                         ? 1
                         : 0;
            }
        return n;
    };
    const auto first = glyphs.getGlyph (0).getBounds();
    const auto middle = glyphs.getGlyph (1).getBounds();
    EXPECT_GT (countIn (first, juce::Colour (0xFFFF0000)), 5);
    EXPECT_EQ (countIn (first, juce::Colour (0xFF0000FF)), 0);
    EXPECT_GT (countIn (middle, juce::Colour (0xFF0000FF)), 5);
    EXPECT_GT (countIn (middle, juce::Colour (0xFF00FF00)), 5);
    EXPECT_EQ (countIn (middle, juce::Colour (0xFFFF0000)), 0);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::black);
}

TEST (CentredLabel, EditorKeepsTheLimitsAndTheLabelCommitsOrAbandons)
{
    CentredLabel label ("value", "5");
    label.setBounds (0, 0, 100, 30);
    label.setFont (pinnedFont());
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFF123456));
    EXPECT_TRUE (label.isEditableOnSingleClick());
    EXPECT_FALSE (label.isEditableOnDoubleClick());
    label.setInputRestrictions ("0123456789.", 8);

    OnDesktop shown (label);
    label.showEditor();
    auto* editor = dynamic_cast<CentredTextEditor*> (label.getCurrentTextEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xFF123456));
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (0, 1)) << "the label selects its text on opening";

    // The first key replaces the selected "5". The "a" is refused, and "12.34567" is the eight
    // characters that fit.
    type (*editor, "12a.3456789");
    EXPECT_EQ (editor->getText(), "12.34567") << "letters dropped, stopped at 8 characters";

    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The editor may close only through the message loop, so the label's text is read after the
    // wait.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! label.isBeingEdited(); }, 3000));
    EXPECT_EQ (label.getText(), "12.34567");

    label.showEditor();
    // The first editor went away when the edit ended, so the pointer has to be fetched again.
    editor = dynamic_cast<CentredTextEditor*> (label.getCurrentTextEditor());
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (takeKeyboardFocus (*editor));
    type (*editor, "9");
    editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! label.isBeingEdited(); }, 3000));
    EXPECT_EQ (label.getText(), "12.34567");

    // An installed factory makes the editor; no limit when the length is 0.
    label.setCreateEditorFunction ([] { return new juce::TextEditor ("plain"); });
    label.setInputRestrictions ({}, 0);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->getName(), "plain");
    label.getCurrentTextEditor()->insertTextAtCaret ("abcdefghijkl");
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "abcdefghijkl");
    label.hideEditor (true);
}

TEST (CentredLabel, EditorTakesTheEditingColourOverJuceLabelsBlack)
{
    // juce::Label sets a black editor text colour on itself; on a dark
    // look-and-feel that would hide the typed text.
    CentredLabel label ("value", "5");
    label.setBounds (0, 0, 80, 24);
    juce::LookAndFeel_V4 dark (juce::LookAndFeel_V4::getDarkColourScheme());
    label.setLookAndFeel (&dark);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->findColour (juce::TextEditor::textColourId),
               dark.findColour (juce::Label::textWhenEditingColourId));
    EXPECT_NE (label.getCurrentTextEditor()->findColour (juce::TextEditor::textColourId), juce::Colours::black);
    label.hideEditor (true);
    // dark is declared after the label and so destroyed first; the label must let go of it before
    // that.
    label.setLookAndFeel (nullptr);
}
