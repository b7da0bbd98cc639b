/*
 * Puts a DragButton in a window, drives it with simulated mouse input and checks its value, text,
 * callbacks, editor and painted brightness. The fixture supplies the button, its window and the
 * mouse; a click with an offset acts as a drag. The dragged value is the value at the press plus
 * 0.3 per pixel up or right, cut to whole units and held to the range.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/drag/DragButton.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = useGuiTestEnvironment();

const juce::ModifierKeys ctrlKey { juce::ModifierKeys::ctrlModifier };

// Recorders share one log, so the ids in it show the order in which the button called them. The
// log must outlive them.
struct Recorder : DragButton::Listener
{
    explicit Recorder (std::vector<int>& log, int id) : calls (log), name (id) {}
    void dragButtonValueChanged (DragButton&) override { calls.push_back (name); }
    std::vector<int>& calls;
    int name;
};

struct ButtonInWindow : ::testing::Test
{
    ButtonInWindow()
    {
        button.setBounds (0, 0, 60, 30);
        button.setFont (pinnedFont (13.0f));
        shown = std::make_unique<OnDesktop> (button);
    }

    // Destruction runs in reverse, so mouse and shown go before the button they were given.
    DragButton button;
    std::unique_ptr<OnDesktop> shown;
    WindowMouse mouse { button };
    const juce::Point<float> middle { 30.0f, 12.0f };
};

// The brightest red channel inside the text area.
int brightestText (juce::Component& c)
{
    // Taking the maximum keeps soft glyph edges and letter shapes from affecting the result.
    const auto image = render (c);
    int most = 0;
    for (int y = 6; y < 20; ++y)
        for (int x = 12; x < 48; ++x)
            most = juce::jmax (most, (int) image.getPixelAt (x, y).getRed());
    return most;
}
} // namespace

TEST_F (ButtonInWindow, DragsMoveTheValueInWholeUnits)
{
    struct Case
    {
        juce::Point<float> drag;
        float expected;
    };
    // Right minus down, times 0.3, cut towards zero: 5 up is 1.5 and gives 1, 3 up is 0.9 and
    // gives 0. Left 10 and up 10 cancel out, and 300 up would be 90 but stops at 60.
    for (const auto& c : { Case { { 0.0f, -10.0f }, 3.0f }, Case { { 0.0f, -5.0f }, 1.0f }, Case { { 0.0f, -300.0f }, 60.0f },
                           Case { { 0.0f, 5.0f }, -1.0f }, Case { { 10.0f, 0.0f }, 3.0f }, Case { { -10.0f, -10.0f }, 0.0f },
                           Case { { 0.0f, 400.0f }, -60.0f }, Case { { 0.0f, -3.0f }, 0.0f } })
    {
        button.setValue (0.0f, false);
        mouse.click (middle, {}, c.drag);
        EXPECT_EQ (button.getValue(), c.expected) << c.drag.x << ", " << c.drag.y;
    }

    button.setRange (-2.5f, 2.5f);
    button.setValue (0.0f, false);
    mouse.click (middle, {}, { 0.0f, -100.0f });
    EXPECT_EQ (button.getValue(), 2.0f) << "the truncated maximum";
}

TEST_F (ButtonInWindow, TextShowsAPlusForPositiveValues)
{
    for (const auto& [v, decimals, text] : { std::tuple { 12.0f, 0, "+ 12" }, { 0.0f, 0, "0" }, { -3.0f, 0, "-3" }, { 2.5f, 1, "+ 2.5" } })
    {
        button.setDecimalPlaces (decimals);
        button.setValue (v, false);
        EXPECT_EQ (button.getText(), juce::String (text));
        EXPECT_EQ (button.getLabel().getText(), juce::String (text));
    }
    // The value is still 2.5 with one decimal from the last case; the text must change without
    // another setValue.
    button.setShowPlusSign (false);
    EXPECT_EQ (button.getText(), "2.5");
    button.setValueToTextFunction ([] (float v) { return juce::String (v) + " dB"; });
    EXPECT_EQ (button.getText(), "2.5 dB");
}

TEST_F (ButtonInWindow, CtrlClickResetsOnlyWhenAskedAndCtrlDragsAreIgnored)
{
    int changes = 0;
    button.onValueChange = [&] { ++changes; };
    button.setDefaultValue (-6.0f);

    button.setValue (10.0f, false);
    mouse.click (middle, ctrlKey);
    // Without the modifier these 50 pixels would have added 15.
    mouse.click (middle, ctrlKey, { 0.0f, -50.0f });
    EXPECT_EQ (button.getValue(), 10.0f);
    EXPECT_EQ (changes, 0);

    button.setResetOnCtrlClick (true);
    mouse.click (middle, ctrlKey);
    EXPECT_EQ (button.getValue(), -6.0f);
    EXPECT_EQ (changes, 1);
}

TEST_F (ButtonInWindow, ListenersHearEveryStepOrOnlyTheRelease)
{
    std::vector<int> calls;
    Recorder first (calls, 1), second (calls, 2);
    button.addListener (&first);
    button.addListener (&second);
    // The repeated add must not register first twice or move it ahead of second, and null is
    // ignored.
    button.addListener (&first);
    button.addListener (nullptr);

    mouse.click (middle, {}, { 0.0f, -20.0f });
    ASSERT_GE (calls.size(), 2u);
    EXPECT_EQ (calls[0], 2) << "last added first";
    EXPECT_EQ (calls[1], 1);

    calls.clear();
    button.setNotifyWhileDragging (false);
    mouse.press (middle);
    mouse.drag (middle + juce::Point<float> (0.0f, -20.0f));
    mouse.drag (middle + juce::Point<float> (0.0f, -30.0f));
    EXPECT_TRUE (calls.empty());
    // The value follows the drag while callbacks wait. It was 6 after the earlier click, and 30
    // pixels add 9; the stop at 20 adds nothing extra, as distance counts from the press.
    EXPECT_EQ (button.getValue(), 6.0f + 9.0f);
    mouse.release (middle + juce::Point<float> (0.0f, -30.0f));
    EXPECT_EQ (calls, (std::vector<int> { 2, 1 }));
    // The recorders are locals but the button belongs to the fixture and outlives them.
    button.removeListener (&first);
    button.removeListener (&second);
}

TEST_F (ButtonInWindow, AClickOpensTheEditorAndTypedValuesAreLimited)
{
    mouse.click (middle);
    EXPECT_FALSE (button.getLabel().isBeingEdited()) << "not editable";

    button.setEditable (true);
    int shownCount = 0;
    button.setEditorShownFunction ([&] (DragButton&) { ++shownCount; });
    // Keeping -7 before "abc" shows that text without a number sets 0 and does not leave the old
    // value.
    for (const auto& [typed, expected] : { std::pair { "100", 60.0f }, { "-7", -7.0f }, { "abc", 0.0f } })
    {
        mouse.click (middle);
        auto* editor = button.getLabel().getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (button.getLabel().isVisible());
        // Selecting everything lets the typed text replace the current value instead of joining
        // it.
        editor->setHighlightedRegion ({ 0, editor->getTotalNumChars() });
        editor->insertTextAtCaret (typed);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! button.getLabel().isBeingEdited(); }));
        EXPECT_EQ (button.getValue(), expected) << typed;
        EXPECT_FALSE (button.getLabel().isVisible());
    }
    EXPECT_EQ (button.getText(), "0");
    EXPECT_EQ (shownCount, 3);
}

TEST_F (ButtonInWindow, DisabledIsDimmedAndDeaf)
{
    button.setValue (5.0f, false);
    const auto idle = brightestText (button);
    EXPECT_NEAR (idle, 0x48, 3);

    mouse.move (middle);
    EXPECT_NEAR (brightestText (button), 0xA9, 3) << "hovered";
    // Leaving the button ends the hover, so the dimming is measured from 0x48, not 0xA9.
    mouse.move ({ 200.0f, 200.0f });

    button.setEnabled (false);
    // Disabled text is blended at 60 percent over 0x2C: 44 + 0.6 * 28 = 60.8.
    EXPECT_NEAR (brightestText (button), 0x2C + 0.6 * (0x48 - 0x2C), 4);
    mouse.click (middle, {}, { 0.0f, -50.0f });
    EXPECT_EQ (button.getValue(), 5.0f);

    // While dragged the shadow goes: the button looks pressed.
    button.setEnabled (true);
    const auto atRest = render (button);
    mouse.press (middle);
    // This has to be rendered before the release, while the shadow at (30, 26) is gone.
    const auto pressed = render (button);
    mouse.release (middle);
    EXPECT_GT (atRest.getPixelAt (30, 26).getAlpha(), 0);
    EXPECT_EQ (pressed.getPixelAt (30, 26).getAlpha(), 0);
}
