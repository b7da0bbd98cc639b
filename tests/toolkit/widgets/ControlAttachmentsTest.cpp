/*
 * Checks that each kind of attachment keeps a widget and a plug-in parameter in step in both
 * directions. The fixture owns a stub processor and a parameter tree; a test builds a widget,
 * attaches it by parameter id, changes one side and reads the other. A listener standing in for
 * the host counts value changes and gestures, which shows up echoes and redundant sends. Changes
 * made on the message thread are checked at once, while those from other threads and posted clicks
 * need the message loop to turn first.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/StubAudioProcessor.h"
#include "tests/toolkit/widgets/WidgetTestSupport.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/attachments/ControlAttachments.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Zo::Pim;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The ranges matter to the tests: gain moves in steps of 0.5, mode has four choices where one
// button offers three states, and radio starts at -1, a value that matches no button.
juce::AudioProcessorValueTreeState::ParameterLayout parameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain",
                                                             juce::NormalisableRange<float> (0.0f, 10.0f, 0.5f), 5.0f));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                              juce::StringArray { "a", "b", "c", "d" }, 0));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "radio", 1 }, "Radio", -1, 3, 1));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "On", false));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "X",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}

// Counts what reaches the host: value changes and gestures.
struct HostSide : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++values; }
    // The conditional picks one of the two counters itself, not a copy, so the increment lands in
    // the member.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int values = 0, begins = 0, ends = 0;
};

struct Fixture : ::testing::Test
{
    // Has to come before the state, whose initialiser takes a reference to it; members are built
    // in the order they are declared.
    Zo::Testing::StubAudioProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "state", parameters() };
    HostSide host;

    // The pointer is dereferenced without a check, so the id must be one that parameters()
    // defines.
    juce::RangedAudioParameter& parameter (const char* id) { return *state.getParameter (id); }
    void setDenormalised (const char* id, float v)
    {
        // setValueNotifyingHost expects a value from 0 to 1, so the plain one is converted first:
        // a gain of 2.0 goes in as 0.2.
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }
    // Call this after building the attachment, so that the counters start from zero at the change
    // under test.
    void watch (const char* id) { parameter (id).addListener (&host); }
    void TearDown() override
    {
        // The listener is a member of the fixture and must be off the parameters before it is
        // destroyed. Removing it from a parameter it was not added to does no harm, so the loop
        // need not know what was watched.
        for (auto* p : processor.getParameters())
            p->removeListener (&host);
        // The modifiers are global to the process; a button left held by one test would change how
        // the sliders behave in the next.
        juce::ModifierKeys::currentModifiers = {};
    }
};

using ControlAttachments = Fixture;

// Counts the updates on their way to the slider, then passes them on. A call made while the base
// class is still being constructed cannot reach this override, so the count covers changes after
// construction.
struct CountingSliderAttachment : SliderAttachment
{
    using SliderAttachment::SliderAttachment;
    void setControlValue (float v) override
    {
        ++updates;
        SliderAttachment::setControlValue (v);
    }
    int updates = 0;
};

// Builds a left-button event in the component's own coordinates, for calling its mouse methods
// directly without a window. It counts as dragged as soon as the position differs from where the
// press began.
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> downAt, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, 1, at != downAt };
}
} // namespace

TEST_F (ControlAttachments, ParameterChangesShowAtOnceHereAndCollapsedFromOtherThreads)
{
    juce::Slider slider;
    CountingSliderAttachment attachment (state, "gain", slider);
    EXPECT_EQ (slider.getValue(), 5.0);
    EXPECT_EQ (slider.getMaximum(), 10.0);
    EXPECT_EQ (slider.getInterval(), 0.5);

    setDenormalised ("gain", 2.0f);
    EXPECT_EQ (slider.getValue(), 2.0) << "on the message thread: at once";
    EXPECT_EQ (attachment.updates, 1);

    // Each thread is joined before the next starts, so the order is fixed and 6.5 is the last
    // value. The message loop does not turn meanwhile, which leaves all three changes waiting
    // together.
    for (float v : { 3.0f, 4.0f, 6.5f })
        std::thread ([&, v] { setDenormalised ("gain", v); }).join();
    EXPECT_EQ (slider.getValue(), 2.0) << "not before the message loop turns";
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return attachment.updates > 1; }));
    // Turning the loop a little longer gives a second queued update the chance to arrive and break
    // the count below.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (attachment.updates, 2) << "three changes, one update";
    EXPECT_EQ (slider.getValue(), 6.5);
}

TEST_F (ControlAttachments, SliderSendsOnlyRealChangesAndNoRightButtonMoves)
{
    juce::Slider slider;
    SliderAttachment attachment (state, "gain", slider);
    watch ("gain");

    slider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (host.values, 0) << "the value the parameter already has";
    slider.setValue (7.0, juce::sendNotificationSync);
    EXPECT_EQ (host.values, 1);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("gain")->load(), 7.0f);

    // Sets the global modifier state by hand, as if the right button were held while the slider
    // moves.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    slider.setValue (9.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("gain")->load(), 7.0f);
}

TEST_F (ControlAttachments, DragsAreOneGestureEach)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 20);
    SliderAttachment sliderAttachment (state, "gain", slider);
    DraggableDrawable drawable;
    juce::Image dot (juce::Image::ARGB, 10, 10, true);
    drawable.setNormalImage (dot);
    // An area 100 px wide and 0 px high leaves the drawable free to move along x alone.
    drawable.setDragArea ({ 0, 0, 100, 0 });
    DraggableAttachment drawableAttachment (state, "x", drawable, true);
    EXPECT_FLOAT_EQ (drawable.getXValue(), 0.5f);
    watch ("gain");
    watch ("x");

    // The press is at the middle of the slider, where the value 5 already lies, so the rise
    // checked below comes from the moves to the right.
    slider.mouseDown (mouse (slider, { 100, 10 }, { 100, 10 }));
    for (float x : { 120.0f, 140.0f, 160.0f })
        slider.mouseDrag (mouse (slider, { 100, 10 }, { x, 10 }));
    slider.mouseUp (mouse (slider, { 100, 10 }, { 160, 10 }));
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);
    EXPECT_GT (state.getRawParameterValue ("gain")->load(), 5.0f);

    drawable.mouseDown (mouse (drawable, { 5, 5 }, { 5, 5 }));
    for (float x : { 15.0f, 25.0f })
        drawable.mouseDrag (mouse (drawable, { 5, 5 }, { x, 5 }));
    drawable.mouseUp (mouse (drawable, { 5, 5 }, { 25, 5 }));
    // The one listener watches both parameters and its counters are not reset, so the drawable's
    // gesture brings the total to 2.
    EXPECT_EQ (host.begins, 2);
    EXPECT_EQ (host.ends, 2);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("x")->load(), drawable.getXValue());
    EXPECT_NE (drawable.getXValue(), 0.5f);
}

TEST_F (ControlAttachments, ComboBoxItemKIsParameterValueK)
{
    juce::ComboBox combo;
    // Item ids start at 1 because a combo box uses 0 for no selection. Index k therefore has id k
    // + 1: value 1 shows as id 2, and choosing id 4 sends 3.
    combo.addItemList ({ "a", "b", "c", "d" }, 1);
    setDenormalised ("mode", 2.0f);
    ComboBoxAttachment attachment (state, "mode", combo);
    EXPECT_EQ (combo.getSelectedItemIndex(), 2);

    setDenormalised ("mode", 1.0f);
    EXPECT_EQ (combo.getSelectedId(), 2);
    combo.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (state.getRawParameterValue ("mode")->load(), 3.0f);
}

TEST_F (ControlAttachments, RadioValuesTruncateTowardZero)
{
    juce::Component group; // a radio group switches its siblings off
    juce::OwnedArray<juce::ToggleButton> owned;
    // Plain pointers for the attachment; the buttons belong to the owned array.
    juce::Array<juce::Button*> buttons;
    for (int i = 0; i < 4; ++i)
    {
        buttons.add (owned.add (new juce::ToggleButton (juce::String (i))));
        owned.getLast()->setRadioGroupId (7);
        group.addAndMakeVisible (owned.getLast());
    }
    RadioGroupAttachement attachment (state, "radio", buttons);
    EXPECT_TRUE (buttons[1]->getToggleState());
    watch ("radio");

    const auto onButton = [&] {
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->getToggleState())
                return i;
        return -1;
    };
    struct Case
    {
        float value;
        int on;
    };
    // The order of the cases counts. -1 and 4 match no button and leave the choice alone, so they
    // expect the button 3 that the case before them switched on. 2.9 gives 2 and -0.5 gives 0,
    // since the fraction is dropped.
    for (const auto& c : { Case { 2.9f, 2 }, Case { -0.5f, 0 }, Case { 3.0f, 3 }, Case { -1.0f, 3 }, Case { 4.0f, 3 } })
    {
        // Called directly, because an integer parameter would never pass on 2.9 or -0.5.
        attachment.setControlValue (c.value);
        EXPECT_EQ (onButton(), c.on) << c.value;
    }
    EXPECT_EQ (host.values, 0) << "switching buttons from the parameter does not echo";

    buttons[1]->triggerClick();
    // triggerClick only posts the click; it is delivered when the loop turns.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (state.getRawParameterValue ("radio")->load(), 1.0f);
}

TEST_F (ControlAttachments, DetachParksBothDirectionsAndAttachCatchesUp)
{
    juce::Slider slider;
    juce::ToggleButton button;
    SliderAttachment sliderAttachment (state, "gain", slider);
    ButtonAttachment buttonAttachment (state, "on", button);
    EXPECT_EQ (sliderAttachment.getControlValueSource(), &slider.getValueObject().getValueSource());

    sliderAttachment.detach();
    buttonAttachment.detach();
    setDenormalised ("gain", 8.0f);
    setDenormalised ("on", 1.0f);
    EXPECT_EQ (slider.getValue(), 5.0);
    EXPECT_FALSE (button.getToggleState());
    slider.setValue (1.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("gain")->load(), 8.0f);

    sliderAttachment.attach();
    buttonAttachment.attach();
    // On attaching, the parameter wins: the slider takes its 8.0 and the 1.0 set while detached is
    // dropped.
    EXPECT_EQ (slider.getValue(), 8.0);
    EXPECT_TRUE (button.getToggleState());
    button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (state.getRawParameterValue ("on")->load(), 0.0f);
}

TEST_F (ControlAttachments, LabelsShowTheParameterTextAndReadWhatIsTyped)
{
    juce::Label fixed, editable;
    editable.setEditable (true);
    LabelAttachement fixedAttachment (state, "gain", fixed);
    LabelAttachement editableAttachment (state, "gain", editable);
    EXPECT_EQ (fixed.getText(), parameter ("gain").getText (parameter ("gain").getValue(), 128));

    editable.setText ("3", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("gain")->load(), 3.0f);
    // The typed "3" is replaced by the parameter's own text for that value, and the second label
    // on the same parameter follows.
    EXPECT_EQ (editable.getText(), parameter ("gain").getText (parameter ("gain").getValue(), 128));
    EXPECT_EQ (fixed.getText(), editable.getText());

    fixed.setText ("9", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("gain")->load(), 3.0f) << "not editable: no listener";
}

TEST_F (ControlAttachments, MissingParametersLeaveTheWidgetsAlone)
{
    juce::Slider slider;
    slider.setRange (0.0, 2.0);
    slider.setValue (1.5);
    juce::Label label;
    label.setEditable (true);
    label.setText ("text", juce::dontSendNotification);
    juce::ToggleButton button;
    {
        // The inner block ends the attachments before the final checks, so their destruction is
        // covered too. With no parameter behind them, the widgets keep their own range, value and
        // text.
        SliderAttachment sliderAttachment (state, "missing", slider);
        LabelAttachement labelAttachment (state, "missing", label);
        ButtonAttachment buttonAttachment (state, "missing", button);
        slider.setValue (0.5, juce::sendNotificationSync);
        label.setText ("typed", juce::sendNotificationSync);
        button.setToggleState (true, juce::sendNotificationSync);
        sliderAttachment.detach();
        sliderAttachment.attach();
    }
    EXPECT_EQ (slider.getMaximum(), 2.0);
    EXPECT_EQ (slider.getValue(), 0.5);
    EXPECT_EQ (label.getText(), "typed");
}

TEST_F (ControlAttachments, CtrlClickReturnsTheSliderToTheParametersDefault)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 30);
    SliderAttachment attachment (state, "gain", slider);
    setDenormalised ("gain", 8.0f);
    Zo::Testing::OnDesktop shown (slider);
    Zo::Testing::WindowMouse mouse (slider);

    // Pressing on the thumb, at the position of the current 8.0, rules out a jump of the value
    // caused by the press itself.
    const juce::Point<float> thumb ((float) slider.getPositionOfValue (8.0), 15.0f);
    mouse.click (thumb, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (slider.getValue(), 5.0);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("gain")->load(), 5.0f);

    // A right-button drag moves the slider but not the parameter.
    mouse.click ({ (float) slider.getPositionOfValue (5.0), 15.0f }, {}, { 60.0f, 0.0f }, nullptr, true);
    EXPECT_FLOAT_EQ (state.getRawParameterValue ("gain")->load(), 5.0f);
}

TEST_F (ControlAttachments, MultipleStatesButtonShowsTheStateOfTheValue)
{
    MultipleStatesButton button;
    button.setBounds (0, 0, 40, 40);
    for (int value : { 0, 1, 2 })
    {
        juce::DrawableRectangle picture;
        picture.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 10, 10)));
        picture.setFill (juce::Colour::fromHSV ((float) value / 3.0f, 1.0f, 1.0f, 1.0f));
        button.addState (value, &picture);
    }
    setDenormalised ("mode", 2.0f);
    MultipleStatesButtonAttachement attachment (state, "mode", button);
    EXPECT_EQ (button.getCurrentIndex(), 2);
    watch ("mode");

    // The parameter has four choices but the button has states for 0, 1 and 2, so 3 leaves index 2
    // showing.
    setDenormalised ("mode", 3.0f); // no state has it
    EXPECT_EQ (button.getCurrentIndex(), 2);
    setDenormalised ("mode", 1.0f);
    EXPECT_EQ (button.getCurrentIndex(), 1);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The two are the changes to 3 and to 1 made above; the loop was turned first so that a late
    // echo would be counted.
    EXPECT_EQ (host.values, 2) << "the button's echo sends nothing";

    button.nextState(); // as a click does
    // The button's change arrives through the message loop, so the test waits for it: state 1
    // moves on to 2.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return state.getRawParameterValue ("mode")->load() == 2.0f; }));
}
