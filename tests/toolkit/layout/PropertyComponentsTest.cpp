/*
 * Checks the rows that show one property of a ValueTree node and let the user edit it, and the
 * functions that choose which kind of row an attribute gets. The row tests share one pattern:
 * build a node, put a row on it, act on its editor, then read what a Recorder was told. A row
 * reports an edit to its listeners and leaves the node alone; the editor changes again only when
 * somebody writes the node. Edits that travel through the message loop need pumping before their
 * result can be read. The later tests go through a table of node types and properties, with and
 * without a custom factory, and end by writing a pick into a live panel.
 */
#include "tests/support/MessageThread.h"
#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PropertyComponentRules.h"
#include "toolkit/layout/PropertyComponents.h"
#include "toolkit/layout/product/ProductSkin.h"

using namespace Zo::Testing::Layout;
namespace Ids = Zo::PimLayout::Ids;
namespace PC = Zo::PimLayout::PropertyComponents;

namespace
{
// Both constants exist for the side effects of their initialisers, which run during static
// initialisation, ahead of the tests. Within one source file that happens from top to bottom, so
// the GUI environment is requested before the message thread.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

/** Records what a row reports; may remove itself (or another) from the row
    while being told. */
struct Recorder : PC::Base::Listener
{
    void propertyValueChanged (PC::Base* row, const juce::var& value) override
    {
        // The call is logged before any removal, so a listener that leaves during its own call
        // still appears in the log.
        values.add (value);
        order.add (name);
        // Removes while the row is still walking its listeners, which is the case the ordering
        // test needs.
        if (removeOnCall != nullptr)
            row->removeListener (removeOnCall);
    }
    void propertyRemoveRequested (PC::Base* row) override
    {
        ++removals;
        if (onRemove)
            onRemove (row);
    }

    // Tag appended to the shared order list on each value report; it tells several recorders
    // apart.
    juce::String name;
    juce::Array<juce::var> values;
    // A reference, so that several recorders write into one list and their relative order can be
    // read from it. The list must outlive them.
    juce::StringArray& order;
    // Left null, the recorder stays registered; it may point to this recorder or to a different
    // listener of the same row.
    PC::Base::Listener* removeOnCall = nullptr;
    int removals = 0;
    // Optional action run after the count goes up. While it is empty, a removal request is counted
    // and nothing is removed.
    std::function<void (PC::Base*)> onRemove;

    explicit Recorder (juce::StringArray& sharedOrder, juce::String n = {}) : name (std::move (n)), order (sharedOrder) {}
};

// GoogleTest builds a new fixture for each test, so the order list and the recorder start out
// empty every time.
struct PropertyRows : LayoutTest
{
    // Declared ahead of the recorder that refers to it: members are destroyed in reverse order, so
    // the recorder goes first.
    juce::StringArray order;
    Recorder recorder { order, "a" };
};

// Covers both directions of the row: a click goes out as a report only, and a write to the node
// comes back as a new toggle state without a report.
TEST_F (PropertyRows, CheckboxShowsTheFlagAndReportsTheClickWithoutWriting)
{
    juce::ValueTree element ("PimKnob");
    element.setProperty (Ids::Visible, 1, nullptr);
    PC::Checkbox row (element, Ids::Visible, {});
    row.addListener (&recorder);
    row.addListener (&recorder);
    EXPECT_TRUE (row.getEditor().getToggleState());

    // triggerClick only posts a message, so the report arrives later and has to be pumped for.
    row.getEditor().triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ! recorder.values.isEmpty(); }));
    EXPECT_EQ (recorder.values, juce::Array<juce::var> { false }) << "one listener added twice is told once";
    EXPECT_EQ ((int) element[Ids::Visible], 1);

    // The property began as the integer 1 and is now written as a bool; the box has to read either
    // form as ticked.
    element.setProperty (Ids::Visible, false, nullptr);
    element.setProperty (Ids::Visible, true, nullptr);
    EXPECT_TRUE (row.getEditor().getToggleState());
    EXPECT_EQ (recorder.values.size(), 1) << "following the node reports nothing";

    // A change of the same name on a child is not this row's.
    juce::ValueTree child ("Child");
    // A ValueTree listener also hears about changes in the node's descendants, so matching the
    // property name is not enough: the row must check which node changed as well.
    element.appendChild (child, nullptr);
    child.setProperty (Ids::Visible, false, nullptr);
    EXPECT_TRUE (row.getEditor().getToggleState());
}

// The node stores a zero-based position while combo box ids start at 1, since JUCE keeps id 0 for
// "nothing selected". Stored 2 is therefore id 3, "Stereo".
TEST_F (PropertyRows, ChoiceShowsTheStoredPositionAndReportsThePick)
{
    juce::ValueTree element ("PimLedMeterPeak");
    element.setProperty (Ids::Mode, 2, nullptr);
    PC::Choice row (element, Ids::Mode, { "Meter", "GRMeter", "Stereo", "StereoSpan" }, {});
    row.addListener (&recorder);
    EXPECT_EQ (row.getEditor().getText(), "Stereo");

    // Id 4 is "StereoSpan" and is reported as position 3. The synchronous notification delivers
    // the report before the call returns, so no pumping is needed.
    row.getEditor().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (recorder.values, juce::Array<juce::var> { 3 });
    EXPECT_EQ ((int) element[Ids::Mode], 2);

    // Position 9 would need id 10, but the four entries end at id 4.
    element.setProperty (Ids::Mode, 9, nullptr);
    EXPECT_EQ (row.getEditor().getSelectedId(), 0) << "an out-of-range value selects nothing";
    // Zero is a real position, shown through id 1, and must not be confused with the empty
    // selection just tested.
    element.setProperty (Ids::Mode, 0, nullptr);
    EXPECT_EQ (row.getEditor().getText(), "Meter");
    EXPECT_EQ (recorder.values.size(), 1);
}

// Follows one selector from the click that opens it, through its swatches and two picks, to its
// closing. Colours travel as hexadecimal ARGB strings in both directions.
TEST_F (PropertyRows, ColorPickerShowsTheColourAndReportsTheSelectorsPicks)
{
    juce::ValueTree element ("Label");
    element.setProperty (Ids::LabelTextColor, "ff000000", nullptr);
    // The row is handed a pointer to this list, and the selector edits the list itself, so it is
    // declared before the row and outlives it.
    juce::Array<juce::Colour> swatches { juce::Colours::red };
    PC::ColorPicker row (element, Ids::LabelTextColor, {});
    row.setColourSwatches (&swatches);
    row.addListener (&recorder);
    // The width decides what a click hits: at 400 the name covers x 0 to 149 and the swatch starts
    // at 150, so x = 10 lands on the name and x = 300 on the swatch.
    row.setSize (400, 24);
    EXPECT_EQ (row.getSwatch().findColour (juce::Label::backgroundColourId), juce::Colours::black);

    // A click on the name does nothing; one on the swatch opens the selector.
    row.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {}, 0, 0, 0, 0, 0,
                                   &row, &row, juce::Time::getCurrentTime(), { 10.0f, 10.0f },
                                   juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (row.getOpenSelector(), nullptr);
    row.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 300.0f, 10.0f }, {}, 0, 0, 0, 0,
                                   0, &row, &row, juce::Time::getCurrentTime(), { 300.0f, 10.0f },
                                   juce::Time::getCurrentTime(), 1, false));
    auto* selector = row.getOpenSelector();
    ASSERT_NE (selector, nullptr);
    EXPECT_EQ (selector->getName(), "Label Color");
    EXPECT_EQ (selector->getWidth(), 300);
    EXPECT_EQ (selector->getHeight(), 400);
    EXPECT_EQ (selector->getCurrentColour(), juce::Colours::black);

    // The swatches are the shared list: one past the end appends.
    EXPECT_EQ (selector->getNumSwatches(), 1);
    // Index 5 in a list of one appends, so green lands at index 1; index 0 replaces red with blue;
    // a negative index is ignored. Two entries remain.
    selector->setSwatchColour (5, juce::Colours::green);
    selector->setSwatchColour (0, juce::Colours::blue);
    selector->setSwatchColour (-1, juce::Colours::pink);
    EXPECT_EQ (swatches, (juce::Array<juce::Colour> { juce::Colours::blue, juce::Colours::green }));

    // Change messages are asynchronous and pending ones are merged into one, so each pick is
    // pumped through before the next. Otherwise the first colour could be lost.
    selector->setCurrentColour (juce::Colours::white);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return recorder.values.size() == 1; }));
    selector->setCurrentColour (juce::Colours::transparentBlack);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return recorder.values.size() == 2; }));
    // The hexadecimal text is not padded: transparent black has the ARGB value 0 and is reported
    // as "0", not as eight zeros.
    EXPECT_EQ (recorder.values, (juce::Array<juce::var> { "ffffffff", "0" }));
    EXPECT_EQ (row.getSwatch().findColour (juce::Label::backgroundColourId), juce::Colours::black)
        << "the swatch waits for the node";

    // Only this write repaints the swatch; the two picks before it were reports and left it black.
    element.setProperty (Ids::LabelTextColor, "ffffffff", nullptr);
    EXPECT_EQ (row.getSwatch().findColour (juce::Label::backgroundColourId), juce::Colours::white);

    // Closing the call-out box deletes the selector; the row outlives it.
    if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
    // The box closes through the message loop, so the row is polled. Its pointer must turn null
    // once the selector is gone, or a later use would reach a deleted component.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return row.getOpenSelector() == nullptr; }));
}

// The selector lives in its call-out box and not in the row, so it can still send changes after
// the row has gone. None of them may reach the row or its listeners.
TEST_F (PropertyRows, ARowDeletedWhileItsSelectorIsOpenIsNotCalledAgain)
{
    juce::ValueTree element ("Label");
    // Held by pointer so that the row can be destroyed in the middle of the test.
    auto row = std::make_unique<PC::ColorPicker> (element, Ids::LabelTextColor, juce::String());
    row->addListener (&recorder);
    row->setSize (400, 24);
    row->openSelector();
    // The test does not own the selector; a SafePointer turns null by itself when the component is
    // deleted.
    juce::Component::SafePointer<PC::ColourSelectorWithSwatches> selector (row->getOpenSelector());
    ASSERT_NE (selector.getComponent(), nullptr);
    // No swatch list was given to this row, and the selector must cope with that by offering none.
    EXPECT_EQ (selector->getNumSwatches(), 0);
    row.reset();
    selector->setCurrentColour (juce::Colours::white);
    // The condition never holds, so this pumps until its limit and gives a stray callback the time
    // to show up.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 100);
    EXPECT_TRUE (recorder.values.isEmpty());
    // The open box is closed here, and its deletion awaited below, so that it does not linger into
    // the next test.
    if (selector != nullptr)
        if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    Zo::Testing::pumpMessagesUntil ([&] { return selector == nullptr; });
}

// The type of the node decides whether a row can be removed: a Label property has no remove
// button, while one on a CustomProperties node does.
TEST_F (PropertyRows, StringReportsEditsAndOnlyCustomPropertiesCanBeRemoved)
{
    juce::ValueTree element ("Label");
    element.setProperty (Ids::LabelText, "Hello", nullptr);
    PC::String plain (element, Ids::LabelText, "tip");
    plain.addListener (&recorder);
    EXPECT_EQ (plain.getEditor().getText(), "Hello");
    EXPECT_EQ (plain.getRemoveButton(), nullptr);
    // The report is read straight after this call, so a text edit has to be told before setText
    // returns.
    plain.getEditor().setText ("World", juce::sendNotification);
    EXPECT_EQ (recorder.values, juce::Array<juce::var> { "World" });
    EXPECT_EQ (element[Ids::LabelText].toString(), "Hello");

    juce::ValueTree custom (Ids::CustomProperties);
    custom.setProperty ("Colour", "red", nullptr);
    element.appendChild (custom, nullptr);
    PC::String removable (custom, "Colour", {});
    removable.setSize (300, 24);
    removable.addListener (&recorder);
    ASSERT_NE (removable.getRemoveButton(), nullptr);
    EXPECT_EQ (removable.getRemoveButton()->getButtonText(), "X");
    // In a row 24 high, the 20-pixel square leaves 2 pixels above and below.
    EXPECT_EQ (removable.getRemoveButton()->getBounds(), juce::Rectangle<int> (4, 2, 20, 20));
    EXPECT_EQ (removable.getRemoveButton()->findColour (juce::ComboBox::outlineColourId), juce::Colours::transparentBlack);

    // Without an undo manager the removal is still reported.
    removable.getRemoveButton()->triggerClick();
    // onRemove is still empty, so the request is only counted and "Colour" remains for the second
    // round.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return recorder.removals == 1; }));

    // With one, the removal begins an undo step of its own.
    juce::UndoManager undo;
    removable.setUndoManager (&undo);
    // The row only asks; the listener does the removal, here through the undo manager so that it
    // can be taken back.
    recorder.onRemove = [&] (PC::Base* row) { row->getNode().removeProperty (row->getProperty(), &undo); };
    // Leaves an earlier change in the undo manager's current step. If the click did not begin a
    // new step, the removal would join this one and a single undo would take back "Size" too.
    custom.setProperty ("Size", 3, &undo);
    removable.getRemoveButton()->triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return recorder.removals == 2; }));
    EXPECT_FALSE (custom.hasProperty ("Colour"));
    // Undoes one step: "Colour" returns and "Size", which belongs to the step before, stays.
    undo.undo();
    EXPECT_TRUE (custom.hasProperty ("Colour"));
    EXPECT_TRUE (custom.hasProperty ("Size"));
}

// The name takes up to 150 pixels and the editor gets the rest less one, never below zero. Width
// 400 gives 400 - 150 - 1 = 249; width 151 gives 151 - 150 - 1 = 0; at 100 the name takes
// everything.
TEST_F (PropertyRows, NameLabelAndEditorShareTheWidth)
{
    struct Case
    {
        int width, labelWidth, editorWidth;
    };
    for (auto c : { Case { 400, 150, 249 }, Case { 150, 150, 0 }, Case { 100, 100, 0 }, Case { 151, 150, 0 },
                    Case { 0, 0, 0 } })
    {
        juce::ValueTree element ("PimKnob");
        PC::Checkbox row (element, Ids::Visible, "help");
        row.setSize (c.width, 24);
        // Relies on the name label being the row's first child; the cast and the assertion catch a
        // change in that order.
        auto* label = dynamic_cast<juce::Label*> (row.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 1, c.labelWidth, 22)) << c.width;
        EXPECT_EQ (row.getEditor().getBounds(), juce::Rectangle<int> (c.labelWidth, 1, c.editorWidth, 22)) << c.width;
        EXPECT_EQ (label->getText(), "Visible");
        EXPECT_EQ (label->getTooltip(), "help");
        EXPECT_EQ (label->findColour (juce::Label::textColourId), juce::Colour (211, 211, 211));
    }
    juce::ValueTree element ("PimKnob");
    PC::Checkbox flat (element, Ids::Visible, {});
    // One pixel above and one below would leave a height of -1 here, which has to be clamped to 0.
    flat.setSize (200, 1);
    EXPECT_EQ (flat.getEditor().getHeight(), 0);
}

// Three recorders share one order list, so the joined string shows who was told and in which
// sequence across all four edits.
TEST_F (PropertyRows, ListenersAreToldLastAddedFirstAndMayLeaveDuringTheCall)
{
    Recorder second (order, "b"), third (order, "c");
    juce::ValueTree element ("Label");
    PC::String row (element, Ids::LabelText, {});
    row.addListener (&recorder);
    row.addListener (&second);
    row.addListener (&third);
    // The first listener told is also the one that leaves, so the list shrinks while two calls are
    // still due.
    third.removeOnCall = &third;
    row.getEditor().setText ("x", juce::sendNotification);
    EXPECT_EQ (order.joinIntoString (""), "cba") << "c leaving during its call skips no one";
    // Adds "ba" to "cba": c is gone and the other two keep their order. Each edit uses a new text,
    // so none can pass for no change.
    row.getEditor().setText ("y", juce::sendNotification);
    EXPECT_EQ (order.joinIntoString (""), "cbaba");

    // Everyone leaving during one walk: each is told once, then no one.
    second.removeOnCall = &second;
    recorder.removeOnCall = &recorder;
    row.getEditor().setText ("z", juce::sendNotification);
    EXPECT_EQ (order.joinIntoString (""), "cbababa");
    row.getEditor().setText ("w", juce::sendNotification);
    EXPECT_EQ (order.joinIntoString (""), "cbababa");
}

// At a height of 9 the middle is y = 4. The line is one pixel thick, so y = 3 and y = 5 stay
// transparent, and it stops one pixel short of each side: x runs from 1 to 38 in a width of 40.
TEST_F (PropertyRows, SeparatorDrawsOneLineAcrossTheMiddle)
{
    // A separator edits nothing, so an invalid node and an empty property name have to be
    // accepted.
    PC::Separator row ({}, {});
    row.setSize (40, 9);
    EXPECT_EQ (row.getNumChildComponents(), 0);
    const auto image = render (row);
    const juce::Colour line (53, 62, 67);
    EXPECT_EQ (image.getPixelAt (1, 4), line);
    EXPECT_EQ (image.getPixelAt (38, 4), line);
    EXPECT_EQ (image.getPixelAt (0, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (39, 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 3).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 5).getAlpha(), 0);
}

//==============================================================================
enum class Factory
{
    // Installs a null custom factory, which leaves the built-in editors to answer alone.
    none,
    product
};

// One expectation for the table below. The entries are filled in by position, so a case that needs
// only the modifier flag must still spell out the help text, entries, pick and -1 ahead of it.
struct EditorCase
{
    const char* type;
    const char* property;
    const char* kind; // "check", "colour", "text", "choice" or "none"
    // Also checked when left empty: such a row must have no help text.
    const char* helpText = "";
    const char* entries = ""; // "|"-joined, for choices
    const char* pick = "";    // an entry to pick ...
    // Stays at -1 when a case picks nothing, which skips the reporting check.
    int reported = -1;        // ... and the value it reports
    // Selects which function creates the row: the one for modifier nodes or the one for elements.
    bool modifier = false;
    Factory factory = Factory::none;
};

// Compared character for character with the row's help text, so the two must be changed together.
const char* comboHelp = "Insert a list of menu items using a comma separator. If a single item is made by multiple words, "
                        "wrap them in double quotes (ie: ciccio, pasticcio, \"ciccio pasticcio\"";
// The order matters because the position is what gets stored: "centred" is the ninth entry and so
// is reported as 8, which is not JUCE's own flag value.
const char* justifications = "left|right|top|bottom|bottomLeft|bottomRight|topLeft|topRight|centred|centredLeft|centredRight|"
                             "centredTop|centredBottom|horizontallyCentred|horizontallyJustified|verticallyCentred";

// The kind depends on type and property together: "Visible" is a checkbox on a PimKnob but a text
// row on a Panel. Some pairs appear with both factories, such as PaintFunction, which offers only
// "Empty" without the product factory and seven entries with it.
const EditorCase editorCases[] = {
    // Toolkit elements.
    { "PimImageButton", "AlphaThreshold", "text", "Insert a value between 0.0 and 1.0" },
    { "PimImageButton", "OpacityDisabled", "text", "Insert a value between 0.0 and 1.0" },
    { "PimImageButton", "ButtonOffPath", "text" },
    { "PimImageButton", "ClickingToggleState", "check" },
    { "PimKnob", "Visible", "check" },
    { "PimKnob", "Id", "text" },
    { "PimKnob", "X", "text" },
    { "PimKnob", "StepType", "choice", "", "Descending|Ascending", "Ascending", 1 },
    { "PimSlider", "SliderStyle", "choice", "", "Vertical|Horizontal", "Horizontal", 1 },
    { "PimSlider", "DragSensitivity", "text" },
    { "PimLambdaButton", "PaintFunction", "choice", "", "Empty" },
    { "PimLambdaButton", "PaintFunction", "choice", "",
      "Empty|LambdaButtonGlowPainter|LambdaButtonArrowQel3|LambdaButtonNextBackQel3|LambdaImageButtonQel3|LambdaButton|"
      "LambdaTopButton",
      "LambdaTopButton", 6, false, Factory::product },
    { "PimLambdaButton", "ConnectedOnBottom", "check" },
    { "PimMeterPeak", "LookAndFeel", "choice", "", "Empty" },
    { "PimMeterPeak", "TextStyle", "choice", "", "NoText|TextTop|TextBottom|TextLeft|TextRight" },
    { "PimLedMeterPeak", "Mode", "choice", "", "Meter|GRMeter|Stereo|StereoSpan", "Stereo", 2 },
    { "PimCentredLabel", "EditorCaretColor", "colour" },
    { "PimCentredLabel", "LabelFontSize", "text" },
    { "PimDelayGraph", "BandDivisorColour", "colour" },
    { "PimMultipleStatesImageButton", "Visible", "check" },
    // JUCE elements and the styled combo box.
    { "Label", "LabelTextJustification", "choice", "", justifications, "centred", 8 },
    { "Label", "EditorOutlineColor", "colour" },
    { "ImageButton", "ButtonNormalImage", "text", "Use an absolute path" },
    { "ImageButton", "AlphaThreshold", "text" },
    { "ImageButton", "TriggerMode", "check" },
    { "ImageComponent", "ImagePath", "text", "Use a relative path" },
    { "ComboBox", "ComboOptions", "text", comboHelp },
    { "Slider", "SliderTextBoxStyle", "choice", "", "NoTextBox|TextBoxLeft|TextBoxRight|TextBoxAbove|TextBoxBelow" },
    { "ToggleButton", "ButtonToggleState", "check" },
    { "PimComboBox", "PopupCustomTexts", "text",
      "Optional alternative names to be displayed in the Popup.If a single item is made by multiple words, wrap them in "
      "double quotes (ie: ciccio, pasticcio, \"ciccio pasticcio\"" },
    { "PimComboBox", "ComboSVGOptions", "text", "Alternate list of menu items. These should be SVG paths." },
    { "PimComboBox", "OutLineColor", "colour" },
    { "PimComboBox", "ArrowX", "text" },
    { "Panel", "Width", "text" },
    { "Panel", "Visible", "text" },
    { "Unknown", "Visible", "none" },
    { "Unknown", "Visible", "none", "", "", "", -1, false, Factory::product },
    // Built-in modifiers.
    { "PimKnobLookAndFeel", "KnobType", "choice",
      "If continuous, the knob will use FirstFrame LastFrame NumFrames. If stateful, FrameIndexes will be used instead",
      "continuous|stateful", "stateful", 1, true },
    { "PimKnobLookAndFeel", "KnobImageName", "text",
      "Image filename has to be <filename_XX.png> where XX has to be a 2 digits number referring to the frame number", "",
      "", -1, true },
    { "PimKnobLookAndFeel", "NumFrames", "text", "Insert an integer value. It is used when KnobType is continuous", "", "",
      -1, true },
    { "PimKnobLookAndFeel", "AlphaThreshold", "text", "", "", "", -1, true },
    { "PimSliderLookAndFeel", "SliderImagePath", "text", "Use a relative path", "", "", -1, true },
    { "PimDynamicSlider", "LabelColor", "colour", "", "", "", -1, true },
    { "PimDynamicSlider", "KnobLabelOnTop", "check", "", "", "", -1, true, Factory::product },
    { "PimDynamicSlider", "LabelTextJustification", "choice", "", justifications, "", -1, true },
    { "PimDynamicSlider", "LabelWidth", "text", "", "", "", -1, true },
    { "CustomProperties", "Anything", "text", "", "", "", -1, true },
    { "SomeModifier", "Anything", "none", "", "", "", -1, true },
    { "SomeModifier", "Anything", "none", "", "", "", -1, true, Factory::product },
    // The product's painters.
    { "LambdaTopButton", "Triangle", "check", "", "", "", -1, true, Factory::product },
    { "LambdaTopButton", "ButtonOnColor", "colour", "", "", "", -1, true, Factory::product },
    { "LambdaTopButton", "RoundedRectangle", "text", "", "", "", -1, true, Factory::product },
    { "LambdaTopButton", "Unnamed", "none", "", "", "", -1, true, Factory::product },
    { "LambdaComponentPainter", "EndY", "text", "", "", "", -1, true, Factory::product },
    { "LambdaComponentPainter", "Radial", "check", "", "", "", -1, true, Factory::product },
    { "LambdaSliderPainter", "Anything", "text", "", "", "", -1, true, Factory::product },
    { "LambdaSliderPainterQel3", "Anything", "none", "", "", "", -1, true, Factory::product },
    { "LambdaMeterImage", "BackgroundColours", "colour", "", "", "", -1, true, Factory::product },
    { "LambdaMeterDynamicRange", "ColorMeter", "colour", "", "", "", -1, true, Factory::product },
    { "LambdaButtonNextBackQel3", "LeftArrow", "check", "", "", "", -1, true, Factory::product },
};

// Turns the dynamic type of a row into the word used in the table.
const char* kindOf (PC::Base* row)
{
    // Tested first, because every cast of a null pointer fails and a refused attribute would end
    // up as "other".
    if (row == nullptr)
        return "none";
    if (dynamic_cast<PC::Checkbox*> (row) != nullptr)
        return "check";
    if (dynamic_cast<PC::ColorPicker*> (row) != nullptr)
        return "colour";
    if (dynamic_cast<PC::String*> (row) != nullptr)
        return "text";
    if (dynamic_cast<PC::Choice*> (row) != nullptr)
        return "choice";
    // Matches no kind in the table, so a row of an unexpected type fails its case.
    return "other";
}

struct EditorTables : LayoutTest
{
};

// Runs each table case from a clean start: install its factory, create the row on a new node, then
// compare kind, help text, property, node and, for choices, the entries and one pick.
TEST_F (EditorTables, EveryAttributeGetsItsKindHelpTextAndEntries)
{
    for (const auto& c : editorCases)
    {
        const auto what = juce::String (c.type) + "." + c.property
                          + (c.factory == Factory::product ? " (product factory)" : "");
        // Done for every case, the null one included, so that a product factory from an earlier
        // case cannot answer for a later one.
        Interface::installCustomFactory (c.factory == Factory::product
                                             ? std::make_unique<Zo::Tools::Facewright::MyCustomFactory>()
                                             : nullptr);
        juce::ValueTree node { juce::Identifier (c.type) };
        std::unique_ptr<PC::Base> row (c.modifier ? createModifierPropertyComponent (node, c.property)
                                                  : createPropertyComponent (node, c.property));
        // An assertion, so the first wrong kind ends the whole run, while the checks below let the
        // remaining cases continue. The text is compared, not the pointers.
        ASSERT_STREQ (kindOf (row.get()), c.kind) << what;
        // The kind has matched by now, so a null row here is an expected "none" with nothing more
        // to examine.
        if (row == nullptr)
            continue;
        EXPECT_EQ (row->getHelpText(), c.helpText) << what;
        EXPECT_EQ (row->getProperty().toString(), c.property) << what;
        // ValueTree equality asks whether both handles share the same underlying node; an equal
        // copy would fail.
        EXPECT_EQ (row->getNode(), node) << what << ": the row edits the node itself";

        auto* choice = dynamic_cast<PC::Choice*> (row.get());
        if (choice == nullptr)
            continue;
        auto& box = choice->getEditor();
        juce::StringArray entries;
        for (int i = 0; i < box.getNumItems(); ++i)
        {
            entries.add (box.getItemText (i));
            // Ids must run on from 1 without gaps, since the stored position is the id less one.
            EXPECT_EQ (box.getItemId (i), i + 1) << what;
        }
        EXPECT_EQ (entries.joinIntoString ("|"), c.entries) << what;

        if (c.reported >= 0)
        {
            juce::StringArray order;
            Recorder recorder (order);
            row->addListener (&recorder);
            // "LambdaTopButton" sits at index 6, so id 7 is selected and 6 must be reported.
            box.setSelectedId (entries.indexOf (c.pick) + 1, juce::sendNotificationSync);
            EXPECT_EQ (recorder.values, juce::Array<juce::var> { c.reported }) << what;
        }
    }
}

// Calls the product factory directly. A custom factory is asked before the built-in editors, so it
// has to return null for what they handle or it would replace them.
TEST_F (EditorTables, TheProductFactoryLeavesTheRuntimesOwnEditorsAlone)
{
    Zo::Tools::Facewright::MyCustomFactory factory;
    for (const auto& [type, property] : { std::pair { "PimDynamicSlider", "LabelColor" },
                                          std::pair { "PimKnobLookAndFeel", "KnobType" },
                                          std::pair { "CustomProperties", "Anything" } })
    {
        std::unique_ptr<PC::Base> row (factory.createModifierPropertyComponent (juce::ValueTree (type), property));
        EXPECT_EQ (row, nullptr) << type;
    }
    std::unique_ptr<PC::Base> element (factory.createPropertyComponent (juce::ValueTree ("PimKnob"), Ids::Visible));
    EXPECT_EQ (element, nullptr);
}

// Shows the order of lookup: a row from the custom factory wins, and a null from it means the
// built-in editors decide.
TEST_F (EditorTables, TheCustomFactoryIsAskedFirstAndItsRefusalFallsThrough)
{
    struct Asking : TestFactory
    {
        PC::Base* createPropertyComponent (juce::ValueTree element, const juce::Identifier& property) override
        {
            asked.add (property.toString());
            // Answers with a checkbox and its own help text where the built-in row for Id is a
            // text row, so the result shows who made it.
            if (property == Ids::Id)
                return new PC::Checkbox (element, property, "custom");
            return nullptr;
        }
        juce::StringArray asked;
    };
    auto factory = std::make_unique<Asking>();
    // Ownership moves away in the next line. The reference stays usable as long as the factory
    // remains installed.
    auto& ref = *factory;
    Interface::installCustomFactory (std::move (factory));

    std::unique_ptr<PC::Base> custom (createPropertyComponent (juce::ValueTree ("PimKnob"), Ids::Id));
    std::unique_ptr<PC::Base> builtIn (createPropertyComponent (juce::ValueTree ("PimKnob"), Ids::StepType));
    // Both properties were put to the factory once each, including the one it refused.
    EXPECT_EQ (ref.asked, (juce::StringArray { "Id", "StepType" }));
    ASSERT_NE (custom, nullptr);
    EXPECT_EQ (custom->getHelpText(), "custom");
    EXPECT_NE (dynamic_cast<PC::Choice*> (builtIn.get()), nullptr);
}

// Takes a pick all the way round: the row reports it, a listener writes it, and both the built
// label and the row follow the node.
TEST_F (EditorTables, APickedJustificationReachesTheWidgetOnceWritten)
{
    BuiltPanel panel (R"(<Panel Width="200" Height="100"><Label Id="L" X="0" Y="0" Width="100" Height="20"/></Panel>)");
    // A ValueTree is a handle to shared data, so writes through this one reach the node the panel
    // was built on.
    auto node = panel.builder.getNode ("L");
    std::unique_ptr<PC::Base> row (createPropertyComponent (node, Ids::LabelTextJustification));
    auto* choice = dynamic_cast<PC::Choice*> (row.get());
    ASSERT_NE (choice, nullptr);

    // Does the part that rows leave to others: storing the reported value.
    struct Writer : PC::Base::Listener
    {
        void propertyValueChanged (PC::Base* r, const juce::var& value) override
        {
            // The row sees this write while it is still telling its listeners. Following the node
            // reports nothing, so the call does not go round in a loop.
            r->getNode().setProperty (r->getProperty(), value, nullptr);
        }
        void propertyRemoveRequested (PC::Base*) override {}
    } writer;
    row->addListener (&writer);
    // Id 9 is the ninth entry, "centred", stored as 8; the label must then translate that position
    // into JUCE's centred justification.
    choice->getEditor().setSelectedId (9, juce::sendNotificationSync);
    EXPECT_EQ ((int) node[Ids::LabelTextJustification], 8);
    EXPECT_EQ (panel.get<juce::Label> ("L")->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (choice->getEditor().getText(), "centred");
}

} // namespace
