/*
 * Tests how a DynamicLabelHandler switches between a caption and the value of the control it is
 * attached to. The fixture uses one knob both as the control and as the source of the value text.
 * Mouse events, passed to the handler directly or sent through a window, decide which of the two
 * shows. An edit travels the other way, from the value label through textEdited into the knob,
 * whose formatted value then returns to the label.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/labels/DynamicLabel.h"
#include "toolkit/widgets/sliders/Knob.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = useGuiTestEnvironment();

// A knob that is its own value source, as the panel knobs are.
struct SourceKnob : Knob,
                    DynamicLabelHandler::Source
{
    // Notifies synchronously, so the knob's listeners have run by the time this returns.
    void textEdited (juce::Label& l) override { setValue (getValueFromText (l.getText()), juce::sendNotificationSync); }
    juce::String getValueText() override { return getTextFromValue (getValue()); }
};

// A panel with a captioned knob and another widget beside it.
struct Panel : ::testing::Test
{
    Panel()
    {
        panel.setBounds (0, 0, 300, 200);
        knob.setBounds (100, 40, 60, 60);
        knob.setValue (0.25, juce::dontSendNotification);
        other.setBounds (220, 40, 40, 40);
        panel.addAndMakeVisible (knob);
        panel.addAndMakeVisible (other);
        handler.setSource (&knob);
        handler.setLabelText ("Gain", 1);
        handler.setLabelOffset (0, 50);
        // Attached last, once the knob has a parent and bounds: the label joins that parent and is
        // centred 50 px below the knob's centre.
        handler.attachTo (&knob);
    }

    bool valueShown() { return handler.getDynamicLabel().getValueLabel().isVisible(); }

    juce::Component panel, other;
    SourceKnob knob;
    // Declared last so that it is destroyed first, while the knob it is attached to still exists.
    DynamicLabelHandler handler;
};
} // namespace

TEST_F (Panel, HoverTableDecidesWhenTheValueReplacesTheCaption)
{
    auto& label = handler.getDynamicLabel();
    EXPECT_EQ (label.getParentComponent(), &panel);
    EXPECT_EQ (panel.getIndexOfChildComponent (&label) + 1, panel.getIndexOfChildComponent (&knob)) << "just behind the control";
    EXPECT_EQ (label.getValueLabel().getText(), knob.getTextFromValue (0.25));
    EXPECT_FALSE (valueShown());

    enum Event
    {
        enter,
        move,
        exitEvent
    };
    enum Setup
    {
        plain,
        notAlternating,
        noCaption,
        disabled,
        labelTakesNoClicks,
        editing
    };
    enum Result
    {
        hidden,
        shown,
        // The event leaves the value label alone, so the row expects hidden after hidden and shown
        // after shown.
        unchanged
    };
    struct Case
    {
        Event event;
        Setup setup;
        juce::Component* from;
        Result result;
    };
    juce::Component* const fromKnob = &knob;
    juce::Component* const fromLabel = &label.getValueLabel();
    juce::Component* const fromOther = &other;
    // Without alternation the value stays hidden, and without a caption it stays shown. A disabled
    // knob hides it on enter and move. In the plain setup the knob and the value label both show
    // it on enter and hide it on exit, but only a move over the label shows it again. Events from
    // the other widget count only on exit, and an open editor keeps an exit from hiding the value.
    const std::vector<Case> cases {
        { enter, notAlternating, fromKnob, hidden },
        { move, notAlternating, fromKnob, hidden },
        { exitEvent, notAlternating, fromKnob, hidden },
        { enter, noCaption, fromOther, shown },
        { move, noCaption, fromKnob, shown },
        { exitEvent, noCaption, fromKnob, shown },
        { enter, disabled, fromKnob, hidden },
        { move, disabled, fromLabel, hidden },
        { exitEvent, disabled, fromKnob, unchanged },
        { enter, plain, fromKnob, shown },
        { move, plain, fromKnob, unchanged },
        { exitEvent, plain, fromKnob, hidden },
        { enter, plain, fromLabel, shown },
        { move, plain, fromLabel, shown },
        { exitEvent, plain, fromLabel, hidden },
        { enter, labelTakesNoClicks, fromLabel, hidden },
        { move, labelTakesNoClicks, fromLabel, hidden },
        { exitEvent, editing, fromLabel, unchanged },
        { enter, plain, fromOther, unchanged },
        { move, plain, fromOther, unchanged },
        { exitEvent, plain, fromOther, hidden },
    };

    int row = 0;
    for (const auto& c : cases)
    {
        // Each row runs from both starting states, which is what tells "unchanged" apart from a
        // fixed result.
        for (const bool before : { false, true })
        {
            // All four settings are written on each run, so none carries over from the row before.
            handler.setAlternatesWithValue (c.setup != notAlternating);
            handler.setLabelText (c.setup == noCaption ? "" : "Gain", 1);
            knob.setEnabled (c.setup != disabled);
            handler.setValueLabelInterceptsClicks (c.setup != labelTakesNoClicks);
            if (c.setup == editing)
                label.getValueLabel().showEditor();
            // Sets the starting state, where true means that the value shows. It comes after the
            // setup so that nothing there can alter the state before the event.
            label.setLabelVisible (before);

            const auto e = mouseAt (*c.from, { 2.0f, 2.0f }, {});
            if (c.event == enter)
                handler.mouseEnter (e);
            else if (c.event == move)
                handler.mouseMove (e);
            else
                handler.mouseExit (e);

            const auto expected = c.result == unchanged ? before : c.result == shown;
            EXPECT_EQ (valueShown(), expected) << "row " << row << " from " << (before ? "shown" : "hidden");
            // Closes the editor and discards its text, so the next run starts without one. With no
            // editor open it does nothing.
            label.getValueLabel().hideEditor (true);
        }
        ++row;
    }
}

TEST_F (Panel, LabelFollowsTheControlAndSizesItselfFromTheCaption)
{
    auto& label = handler.getDynamicLabel();
    // The knob's centre (130, 70) plus the offset (0, 50).
    EXPECT_EQ (label.getBounds().getCentre(), juce::Point<int> (130, 120));
    EXPECT_EQ (label.getWidth(), juce::jmax (60, label.getValueLabel().getFont().getStringWidth ("Gain")));
    EXPECT_EQ (label.getHeight(), 60);

    knob.setBounds (10, 20, 80, 40);
    // The new centre (50, 40) plus the same offset; the label moved without another attachTo.
    EXPECT_EQ (label.getBounds().getCentre(), juce::Point<int> (50, 90));
    knob.setVisible (false);
    EXPECT_FALSE (label.isVisible());
    knob.setVisible (true);
    EXPECT_TRUE (label.isVisible());

    handler.setLabelText ("A much longer caption for the knob", 1);
    EXPECT_GT (label.getWidth(), 60);
    handler.setLabelText ("", 1);
    // The lower limit is still 60 although the knob is now 80 wide, so it does not follow the
    // knob's current width.
    EXPECT_EQ (label.getWidth(), 60);
    handler.setLabelWidth (90);
    handler.setLabelHeight (12);
    // Centred on (50, 90): x = 50 - 45 = 5 and y = 90 - 6 = 84.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (5, 84, 90, 12));

    // A 180 x 90 caption image is drawn at a third of its size, centred.
    handler.setLabelWidth (0);
    handler.setLabelHeight (0);
    juce::Image caption (juce::Image::ARGB, 180, 90, true);
    caption.clear (caption.getBounds(), juce::Colours::orange);
    handler.setLabelImage (caption);
    // A width and height of 0 drop the fixed sizes, so the image decides: 180 / 3 = 60 and 90 / 3
    // = 30.
    EXPECT_EQ (handler.getLabelWidth(), 60);
    EXPECT_EQ (handler.getLabelHeight(), 30);
    EXPECT_EQ (label.getBounds().getCentre(), juce::Point<int> (50, 90));
    const auto image = render (label);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::orange);
    EXPECT_EQ (image.getPixelAt (58, 28), juce::Colours::orange);
    label.setSize (80, 40);
    const auto wider = render (label);
    // In the 80 x 40 label the 60 x 30 picture covers x from 10 to 70 and y from 5 to 35, so x = 5
    // falls beside it.
    EXPECT_TRUE (wider.getPixelAt (5, 20).isTransparent());
    EXPECT_EQ (wider.getPixelAt (40, 20), juce::Colours::orange);

    handler.detach();
    EXPECT_EQ (label.getParentComponent(), nullptr);
}

TEST_F (Panel, HoveringTheKnobShowsItsValueInARealWindow)
{
    OnDesktop shown (panel);
    WindowMouse mouse (panel);
    auto& label = handler.getDynamicLabel();
    // Starts on an empty spot, so that the next move enters the knob from outside.
    mouse.move ({ 5.0f, 5.0f });
    mouse.move ({ 130.0f, 60.0f });
    EXPECT_TRUE (valueShown());
    mouse.move ({ 200.0f, 180.0f });
    EXPECT_FALSE (valueShown()) << "leaving the knob restores the caption";

    // The value follows the knob; a drag shows it.
    knob.setValue (0.75, juce::dontSendNotification);
    // Called by hand because the knob was set without notifying anyone.
    handler.valueChanged();
    EXPECT_EQ (label.getValueLabel().getText(), knob.getTextFromValue (0.75));
    handler.dragStarted();
    EXPECT_TRUE (valueShown());
    mouse.move ({ 200.0f, 190.0f });

    // Disabled: hovering no longer shows the value.
    label.setLabelVisible (false);
    // The drag above left the value showing. It has just been hidden, so only this hover could
    // bring it back.
    knob.setEnabled (false);
    mouse.move ({ 130.0f, 60.0f });
    EXPECT_FALSE (valueShown());

    // A control without caption shows its value from the start.
    DynamicLabelHandler bare;
    SourceKnob second;
    second.setBounds (10, 10, 40, 40);
    panel.addAndMakeVisible (second);
    bare.setSource (&second);
    bare.attachTo (&second);
    EXPECT_TRUE (bare.getDynamicLabel().getValueLabel().isVisible());
    // The text is there straight after attaching, with no call to valueChanged.
    EXPECT_EQ (bare.getDynamicLabel().getValueLabel().getText(), second.getTextFromValue (second.getValue()));
}

TEST_F (Panel, ACommittedEditSetsTheControlAndReturnsToTheCaption)
{
    OnDesktop shown (panel);
    WindowMouse mouse (panel);
    // Parks the pointer away from the knob and its label, which the last check depends on.
    mouse.move ({ 290.0f, 190.0f });
    auto& valueLabel = handler.getDynamicLabel().getValueLabel();
    int editorsShown = 0;
    handler.setEditorShownFunction ([&] (juce::Component* c) { EXPECT_EQ (c, &knob); ++editorsShown; });
    handler.getDynamicLabel().setLabelVisible (true);
    valueLabel.showEditor();
    EXPECT_EQ (editorsShown, 1);
    EXPECT_TRUE (valueShown()) << "the value label stays up while it is edited";
    auto* editor = valueLabel.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("0.625", false);
    // False keeps the typed text: the commit reaches the knob through textEdited, and the label
    // then shows the knob's own formatting of 0.625.
    valueLabel.hideEditor (false);

    EXPECT_EQ (knob.getValue(), 0.625);
    EXPECT_EQ (valueLabel.getText(), knob.getTextFromValue (0.625));
    EXPECT_FALSE (valueShown()) << "the pointer is elsewhere: back to the caption";
}
