/*
 * Binds JUCE buttons, combo boxes, sliders and labels to the properties of one node and checks
 * both directions of each binding. A widget's event writes the node at once, passing through the
 * limits of the property's definition; a write from outside waits in the queue until processAll
 * refreshes the widget. The node type is registered once for the suite, while each test gets its
 * own node, queue and controller. The later tests cover the ends of a binding: moving it to
 * another key, unbinding, a deleted widget, a deleted controller and a key the type does not
 * declare.
 */
#include "common/gui/binding/ValueTreeWidgetController.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/sliders/Knob.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3::Common::State;
using Zo::Pim::LambdaButton;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

const juce::Identifier nodeType { "BindingTestNode" };
// All of these except the last are properties of the type registered below. The last is left out
// on purpose, for the test of undeclared keys.
const juce::Identifier flag { "Flag" }, letter { "Letter" }, choice { "Choice" }, plain { "Plain" }, frequency { "Frequency" },
    count { "Count" }, stepped { "Stepped" }, digits { "Digits" }, gain { "Gain" }, level { "Level" }, undeclared { "Undeclared" };

// A button whose click can be fired without a window.
struct TestButton : LambdaButton
{
    // The using-declaration below makes the click callable from the tests. It takes effect within
    // the call, so no messages need pumping, unlike after triggerClick.
    TestButton() : LambdaButton ("test") {}
    using LambdaButton::clicked;
};

struct Binding : ::testing::Test
{
    // Runs once, before the first fixture object exists. That order matters because the node
    // member is created from this type.
    static void SetUpTestSuite()
    {
        NodeTypeRegistry::registerNodeType (nodeType, [] (NodeTypeDefinition& d) {
            d.properties[flag] = PropertyDefinition::makeBool (false);
            d.properties[letter] = PropertyDefinition::makeEnum ("a", { "a", "b", "c" });
            // The second list holds the names shown for the values at the same index, so y is
            // shown as Y. The enum above has no such list.
            d.properties[choice] = PropertyDefinition::makeEnum ("x", { "x", "y", "z" }, { "X", "Y", "Z" });
            d.properties[plain] = PropertyDefinition::makeText ("p");
            // The mid point is the value at half of the slider's track. A linear track from 20 to
            // 200 would have 110 there.
            d.properties[frequency] = PropertyDefinition::makeFloat32 (100.0f, 20.0f, 200.0f).withAttribute (Ids::MidPoint, 60.0);
            d.properties[count] = PropertyDefinition::makeInt32 (3, 0, 10);
            d.properties[stepped] = PropertyDefinition::makeFloat32 (0.0f, 0.0f, 100.0f, 5.0f);
            // Allows digits only and at most eight of them; the label test types more than that.
            d.properties[digits] = PropertyDefinition::makeText ("", "0123456789", 8);
            // Shown with one decimal, so 0 reads 0.0, and parsed without regard to the range. The
            // limits of -10 and 10 are applied when the value is stored.
            d.properties[gain] = PropertyDefinition::makeFloat32 (0.0f, -10.0f, 10.0f)
                                     .withDisplayText ([] (const juce::var& v) { return juce::String (static_cast<double> (v), 1); })
                                     .withTextParser ([] (const juce::String& t) { return juce::var (t.getDoubleValue()); });
            d.properties[level] = PropertyDefinition::makeFloat64 (0.0, 0.0, 10.0);
        });
    }

    // Bypasses the definition, as a value from an older session would.
    void store (const juce::Identifier& key, const juce::var& value) { node.getValueTree().setProperty (key, value, nullptr); }

    Node node { nodeType };
    UpdateQueue queue;
    // Held by pointer so that a test can destroy the controller while node, queue and widgets live
    // on. Declared last, it is also destroyed before the node and queue it was given.
    std::unique_ptr<ValueTreeWidgetController> controller = std::make_unique<ValueTreeWidgetController> (&queue, node);
};

// Each case stores a raw value, binds a button, compares its state and then clicks twice. The
// second click tells a toggle or cycle, which moves on, from a radio button, which writes the same
// value again.
TEST_F (Binding, ButtonsWriteWhatTheirKindReadsFromTheStoredValue)
{
    struct Case
    {
        const char* what;
        std::function<void (ValueTreeWidgetController&, LambdaButton*)> bind;
        juce::Identifier key;
        juce::var stored;
        bool shownOn;
        juce::var afterFirstClick, afterSecondClick;
    };
    const auto toggle = [] (ValueTreeWidgetController& c, LambdaButton* b) { c.bindToggleButton (b, flag); };
    // Returns a bind function for the given key. The key is captured by value, because the
    // reference parameter is gone when the function is called.
    const auto cycle = [] (const juce::Identifier& key) {
        return [key] (ValueTreeWidgetController& c, LambdaButton* b) { c.bindCycleButton (b, key); };
    };
    const auto radio = [] (ValueTreeWidgetController& c, LambdaButton* b) { c.bindRadioButton (b, level, 2); };

    // Cycling through a, b, c goes from c back to a and then to b; the unlisted w also leads to a.
    // Without a list the value q stays. The radio button stands for 2 and compares by number, so a
    // stored 2.0 lights it although it was bound with an int.
    for (const auto& c : { Case { "toggle on an int 1", toggle, flag, 1, true, false, true },
                           Case { "cycle wraps c to a", cycle (letter), letter, "c", false, "a", "b" },
                           Case { "cycle from an unlisted value", cycle (letter), letter, "w", false, "a", "b" },
                           Case { "cycle without AllowedValues", cycle (plain), plain, "q", false, "q", "q" },
                           Case { "radio on for 2.0", radio, level, 2.0, true, 2, 2 },
                           Case { "radio off for 3", radio, level, 3.0, false, 2, 2 } })
    {
        // Stored before binding, because the state is checked straight after the bind call with no
        // drain in between.
        store (c.key, c.stored);
        TestButton button;
        c.bind (*controller, &button);
        EXPECT_EQ (button.getToggleState(), c.shownOn) << c.what;
        button.clicked();
        EXPECT_EQ (node.getProperty (c.key), c.afterFirstClick) << c.what;
        button.clicked();
        EXPECT_EQ (node.getProperty (c.key), c.afterSecondClick) << c.what;
        // The button lives for one iteration only, so its binding is removed before it is
        // destroyed.
        controller->unbindButton (&button);
    }

    TestButton cycleButton;
    store (letter, "b");
    controller->bindCycleButton (&cycleButton, letter);
    EXPECT_EQ (cycleButton.getButtonText(), "b");
    cycleButton.clicked();
    EXPECT_EQ (cycleButton.getButtonText(), "c") << "the click shows the stored value at once";
}

TEST_F (Binding, ComboBoxListsTheNamesAndWritesTheValueAtTheSelectedIndex)
{
    juce::ComboBox combo;
    // The value y has index 1 in the list, which is the selection expected after binding.
    store (choice, "y");
    controller->bindComboBox (&combo, choice);

    ASSERT_EQ (combo.getNumItems(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (combo.getItemText (i), juce::String::charToString ((juce::juce_wchar) ('X' + i)));
        // Item ids start at 1 because JUCE keeps id 0 for no selection.
        EXPECT_EQ (combo.getItemId (i), i + 1);
    }
    EXPECT_EQ (combo.getSelectedItemIndex(), 1);

    combo.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (node.getProperty (choice), juce::var ("z"));

    // Written past the definition, since w is not an allowed value. The earlier choice z must not
    // stay selected after the drain.
    store (choice, "w");
    queue.processAll();
    EXPECT_EQ (combo.getSelectedItemIndex(), -1) << "an unlisted value shows no selection";

    juce::ComboBox untouched;
    // This item shows that the refused bind neither clears nor fills the box.
    untouched.addItem ("kept", 7);
    controller->bindComboBox (&untouched, plain);
    EXPECT_EQ (untouched.getNumItems(), 1) << "a key without AllowedValues binds nothing";
    EXPECT_EQ (controller->getUpdateFunction (&untouched), nullptr);
}

TEST_F (Binding, SliderTakesRangeSkewAndDecimalsFromTheDefinition)
{
    struct Changes : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++count; }
        int count = 0;
    } changes;
    juce::Slider slider;
    // Registered before the bind call, so a notification sent while the first value is shown would
    // be counted.
    slider.addListener (&changes);
    store (frequency, 60.0);
    controller->bindSlider (&slider, frequency);

    EXPECT_EQ (slider.getValue(), 60.0) << "shown before the bind call returns";
    EXPECT_EQ (changes.count, 0) << "showing the value is no change of the user's";
    EXPECT_EQ (slider.getMinimum(), 20.0);
    EXPECT_EQ (slider.getMaximum(), 200.0);
    // Half of the track gives the declared mid point 60 instead of 110, so the skew was taken
    // over. The tolerance allows for rounding in the power function.
    EXPECT_NEAR (slider.proportionOfLengthToValue (0.5), 60.0, 1e-9) << "mid point at half track";

    juce::Slider countSlider, steppedSlider;
    controller->bindSlider (&countSlider, count);
    controller->bindSlider (&steppedSlider, stepped);
    EXPECT_EQ (countSlider.getNumDecimalPlacesToDisplay(), 0);
    EXPECT_EQ (countSlider.getTextFromValue (3.0), "3");
    EXPECT_EQ (steppedSlider.getInterval(), 0.0) << "Interval 5 leaves the slider continuous";
    // Without a mid point the track stays linear.
    EXPECT_EQ (steppedSlider.getSkewFactor(), 1.0);

    // 250 lies above the declared maximum, so 200 is what reaches the node.
    slider.setValue (250.0, juce::sendNotificationSync);
    EXPECT_EQ (static_cast<double> (node.getProperty (frequency)), 200.0);
    slider.removeListener (&changes);
}

TEST_F (Binding, CtrlClickReturnsToTheDefaultButNotCtrlDragNorDoubleClick)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 300, 30);
    // With snapping on, pressing the mouse would itself move the slider, and a plain click could
    // not be told from a reset.
    slider.setSliderSnapsToMousePosition (false);
    controller->bindSlider (&slider, frequency);

    Zo::Testing::OnDesktop shown (slider);
    Zo::Testing::WindowMouse mouse (slider);
    const juce::Point<float> at (150.0f, 15.0f);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);

    // Every step starts from 30, which differs from the default of 100, so a reset is visible. The
    // drain brings the slider to the same value before the mouse acts on it.
    node.setProperty (frequency, 30.0);
    queue.processAll();
    mouse.click (at, ctrl);
    EXPECT_EQ (static_cast<double> (node.getProperty (frequency)), 100.0) << "Ctrl-click writes the default";

    node.setProperty (frequency, 30.0);
    queue.processAll();
    // The third argument moves the mouse 60 pixels while the button is down. The slider may end on
    // any value but the default.
    mouse.click (at, ctrl, { 60.0f, 0.0f });
    EXPECT_NE (static_cast<double> (node.getProperty (frequency)), 100.0) << "Ctrl-drag is no reset";

    node.setProperty (frequency, 30.0);
    queue.processAll();
    mouse.doubleClick (at);
    EXPECT_EQ (static_cast<double> (node.getProperty (frequency)), 30.0) << "a double-click returns nothing";

    // The toolkit's knob keeps its one gesture, now returning to the default.
    Zo::Pim::Knob knob;
    controller->bindSlider (&knob, count);
    // The controller must use the reset object the knob already has. A second one would make two
    // handlers answer the same click.
    EXPECT_EQ (controller->getCtrlClickReset (&knob), &knob.getCtrlClickReset());
    // The default of the bound property is 3, and binding has passed it on to the knob's own
    // gesture.
    EXPECT_EQ (knob.getCtrlClickReset().getResetValue(), 3.0);
}

TEST_F (Binding, LabelEditsAreLimitedParsedAndShownAsStored)
{
    juce::Label digitsLabel, gainLabel;
    // An editor opens only on an editable label. The gain label below needs none, as its text is
    // set directly.
    digitsLabel.setEditable (true);
    controller->bindLabel (&digitsLabel, digits);
    digitsLabel.showEditor();
    ASSERT_NE (digitsLabel.getCurrentTextEditor(), nullptr);
    // The letter is dropped, which leaves 1234567890, and the limit of eight cuts that to
    // 12345678.
    digitsLabel.getCurrentTextEditor()->insertTextAtCaret ("12a34567890");
    EXPECT_EQ (digitsLabel.getCurrentTextEditor()->getText(), "12345678");
    // False means the editor's text is kept, not discarded, so closing it counts as an edit and
    // writes the node.
    digitsLabel.hideEditor (false);
    EXPECT_EQ (node.getProperty (digits), juce::var ("12345678"));

    controller->bindLabel (&gainLabel, gain);
    EXPECT_EQ (gainLabel.getText(), "0.0");
    // The text is parsed to 50, limited to 10 when stored and shown again as 10.0. No drain is
    // needed, because the edited label refreshes itself.
    gainLabel.setText ("50", juce::sendNotificationSync);
    EXPECT_EQ (static_cast<double> (node.getProperty (gain)), 10.0);
    EXPECT_EQ (gainLabel.getText(), "10.0") << "the constrained value is shown right after the edit";
}

TEST_F (Binding, OutsideWritesRefreshOncePerDrain)
{
    juce::Slider slider;
    int refreshes = 0;
    // The first function shows a stored value in the slider, the second reads the slider for
    // storing. Counting in the first one counts refreshes.
    controller->bindSliderWith (
        &slider, gain, [&refreshes] (juce::Slider* s, const juce::var& v) {
            ++refreshes;
            // Silent, so that showing a value does not count as an edit and write the node again.
            s->setValue (v, juce::dontSendNotification); },
        [] (juce::Slider* s, const juce::var&) { return juce::var (s->getValue()); });
    // Binding already shows the value once, so the count starts afresh here.
    refreshes = 0;

    // Ten writes from 0.5 to 5.0 leave one pending refresh, which reads the value as it is at the
    // drain: 10 * 0.5 = 5.
    for (int i = 1; i <= 10; ++i)
        node.setProperty (gain, i * 0.5);
    EXPECT_EQ (refreshes, 0) << "nothing before the drain";
    queue.processAll();
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (slider.getValue(), 5.0);
    // Nothing was written since the last drain, so nothing is refreshed.
    queue.processAll();
    EXPECT_EQ (refreshes, 1);
}

TEST_F (Binding, RebindingMovesTheOneBindingToTheNewKey)
{
    juce::ComboBox combo;
    int reads = 0;
    // Binds the same box to the given key. The reader returns y whatever is selected and counts
    // its calls; the writer picks the second item for b or y, so a refresh from either key would
    // show.
    const auto bind = [&] (const juce::Identifier& key) {
        controller->bindComboBoxWith (
            &combo, key, [] (juce::ComboBox* c, const juce::var& v) { c->setSelectedItemIndex (v == juce::var ("b") || v == juce::var ("y") ? 1 : 0, juce::dontSendNotification); },
            [&reads] (juce::ComboBox*, const juce::var&) {
                ++reads;
                return juce::var ("y");
            });
    };
    combo.addItem ("first", 1);
    combo.addItem ("second", 2);
    // Three calls for one widget: the second changes the key and the third repeats it. Neither may
    // leave a further listener behind.
    bind (letter);
    bind (choice);
    bind (choice);

    // Were the box registered once per bind call, this one selection would be read two or three
    // times.
    combo.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (reads, 1) << "one listener registration";
    EXPECT_EQ (node.getProperty (choice), juce::var ("y"));

    // Puts the box on the first item without an event. A leftover binding to the old key would
    // then jump to the second item, as b maps there.
    combo.setSelectedItemIndex (0, juce::dontSendNotification);
    node.setProperty (letter, "b");
    queue.processAll();
    EXPECT_EQ (combo.getSelectedItemIndex(), 0) << "the old key no longer refreshes";
    EXPECT_EQ (controller->getUpdateFunction (&combo)->getKeys(), juce::Array<juce::Identifier> { choice });
}

TEST_F (Binding, UnboundDeletedOrOrphanedWidgetsWriteNothing)
{
    juce::Slider slider;
    juce::Label label;
    TestButton button;
    controller->bindSlider (&slider, gain);
    controller->bindLabel (&label, gain);
    controller->bindToggleButton (&button, flag);
    controller->unbindSlider (&slider);
    controller->unbindLabel (&label);
    controller->unbindButton (&button);

    // The gain still has its default 0 and the flag is still false after these three events, so no
    // hook of the unbound widgets writes.
    slider.setValue (4.0, juce::sendNotificationSync);
    label.setText ("3", juce::sendNotificationSync);
    button.clicked();
    EXPECT_EQ (static_cast<double> (node.getProperty (gain)), 0.0);
    EXPECT_EQ (node.getProperty (flag), juce::var (false));

    // A widget deleted while bound is skipped by later refreshes.
    auto doomed = std::make_unique<juce::Slider>();
    controller->bindSlider (doomed.get(), gain);
    // Deleted without being unbound. The write and drain that follow would reach the dead slider
    // if its binding were not skipped.
    doomed.reset();
    node.setProperty (gain, 2.0);
    queue.processAll();

    // A widget that outlives its controller keeps hooks that do nothing.
    juce::Slider orphan;
    controller->bindSlider (&orphan, gain);
    // Only the controller goes; node and slider stay. The slider's event then runs without it, and
    // the gain keeps the 2 written above.
    controller.reset();
    orphan.setValue (-3.0, juce::sendNotificationSync);
    EXPECT_EQ (static_cast<double> (node.getProperty (gain)), 2.0);
}

TEST_F (Binding, AnUndeclaredKeyLeavesTheControlInertAndLogsIt)
{
    // Collects the messages, so that they can be counted and read after the binding calls.
    struct Log : juce::Logger
    {
        juce::StringArray lines;
        void logMessage (const juce::String& m) override { lines.add (m); }
    } log;
    juce::Logger::setCurrentLogger (&log);

    TestButton toggle, cycle, radio, custom;
    juce::Slider slider, customSlider;
    juce::ComboBox combo, customCombo;
    juce::Label label, customLabel;
    // Start values for the widgets; the later edits must still change them as usual.
    slider.setValue (4.0);
    label.setText ("before", juce::dontSendNotification);

    EXPECT_NO_THROW ({
        controller->bindToggleButton (&toggle, undeclared);
        controller->bindCycleButton (&cycle, undeclared);
        controller->bindRadioButton (&radio, undeclared, 1);
        controller->bindButton (&custom, undeclared, {}, {});
        controller->bindSlider (&slider, undeclared);
        controller->bindSliderWith (&customSlider, undeclared, {}, {});
        controller->bindComboBox (&combo, undeclared);
        controller->bindComboBoxWith (&customCombo, undeclared, {}, {});
        controller->bindLabel (&label, undeclared);
        controller->bindLabelWith (&customLabel, undeclared, {}, {});
    });
    // JUCE keeps a bare pointer to the logger, and this one is a local object. It is taken out
    // before the checks, which also keeps later messages out of the count.
    juce::Logger::setCurrentLogger (nullptr);

    // The list's type is written out because the pointers have different widget types, from which
    // none could be deduced.
    for (const juce::Component* widget : std::initializer_list<const juce::Component*> {
             &toggle, &cycle, &radio, &custom, &slider, &customSlider, &combo, &customCombo, &label, &customLabel })
        EXPECT_EQ (controller->getUpdateFunction (widget), nullptr) << widget->getName();
    // One message for each of the ten bind calls above. The first must name both the key and the
    // node's type.
    EXPECT_EQ (log.lines.size(), 10);
    EXPECT_TRUE (log.lines[0].contains ("Undeclared")) << log.lines[0];
    EXPECT_TRUE (log.lines[0].contains (nodeType.toString())) << log.lines[0];

    // The widgets do what they did before, and write nothing.
    EXPECT_NO_THROW ({
        toggle.clicked();
        radio.clicked();
        slider.setValue (6.0, juce::sendNotificationSync);
        label.setText ("typed", juce::sendNotificationSync);
    });
    // The slider still takes the value the test sets, though it is not bound. The node must not
    // have gained the undeclared property from any of the events.
    EXPECT_DOUBLE_EQ (slider.getValue(), 6.0);
    EXPECT_EQ (combo.getNumItems(), 0);
    EXPECT_FALSE (node.getValueTree().hasProperty (undeclared));
}
} // namespace
