/*
 * Edits element trees through the rows of the properties panel and checks what reaches the trees,
 * the undo history and the list of rows. The fixture selects two elements; a test then changes a
 * value through a row or the container and reads the result back from the trees. Values are
 * written at once, but the rebuild that follows a row's own edit or removal waits for the message
 * loop, so a test that needs the rebuilt rows pumps messages first. Row pointers must be looked up
 * again after such a rebuild.
 */
#include "designer/PropertiesComponent.h"
#include "tests/designer/DesignerTestSupport.h"
#include "toolkit/layout/PropertyComponents.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::PropertiesComponent;
namespace PC = Zo::PimLayout::PropertyComponents;

namespace
{
// These initialisers run before main, in this order, and only for their side effects; the two
// values are never read.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

/** A label and a text button selected in that order on a panel, edited
    through an undo manager. */
struct Properties : DesignerTest
{
    void SetUp() override
    {
        DesignerTest::SetUp();
        panel = parsePanel (R"(<Panel Id="p" Width="400" Height="300">
            <Label Id="L" X="10" Y="10" Width="40" Height="40" LabelText="Hi" LabelTextColor="ff000000"/>
            <TextButton Id="B" X="100" Y="10" Width="40" Height="40"/>
        </Panel>)");
        label = panel.getChild (0);
        button = panel.getChild (1);
        properties.setSize (300, 600);
        properties.setUndoManager (&undo);
        // The order matters: the first element decides which rows are shown, and the button is
        // there to receive the same edits. Both have "X", but only the label has "LabelText".
        properties.setSelection ({ label, button });
    }

    PropertiesComponent properties;
    juce::UndoManager undo;
    juce::ValueTree panel, label, button;
    Zo::Facewright::PropertiesContainer& container() { return properties.getContainer(); }

    // The synchronous notification makes the row's callback run before setText returns, so callers
    // can check the trees on the next line. A failed ASSERT leaves only this helper, and the
    // calling test runs on.
    void edit (const juce::ValueTree& tree, const juce::Identifier& property, const juce::String& text)
    {
        auto* row = dynamic_cast<PC::String*> (container().findRow (tree, property));
        ASSERT_NE (row, nullptr) << property.toString();
        row->getEditor().setText (text, juce::sendNotificationSync);
    }
    // The condition is never true, so the message loop runs until the limit of 50 is used up.
    // Posted work gets its chance to run while the fixture still exists.
    static void settle()
    {
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 50);
    }
};

TEST_F (Properties, TheFirstSelectedElementsRowsEditEveryElementThatHasTheProperty)
{
    EXPECT_EQ (properties.getTypeLabel().getText(), "Label");
    EXPECT_EQ (container().getEditedTree(), label);
    // Rows are keyed by tree and property. The button gets none of its own, although it takes part
    // in the edits made through the label's rows.
    EXPECT_EQ (container().findRow (button, "X"), nullptr);
    ASSERT_NE (container().findRow (label, "LabelText"), nullptr);
    EXPECT_FALSE (button.hasProperty ("LabelText"));
    const auto& rows = container().getRows();
    // Rows are stacked without gaps, 30 high each, so row 1 starts at y = 30 and fills the panel's
    // width of 300.
    EXPECT_EQ (container().getHeight(), 30 * rows.size());
    EXPECT_EQ (rows[1]->getBounds(), juce::Rectangle<int> (0, 30, 300, 30));

    edit (label, "X", "25");
    EXPECT_EQ ((int) label["X"], 25);
    EXPECT_EQ ((int) button["X"], 25);
    edit (label, "LabelText", "Ho");
    EXPECT_EQ (label["LabelText"].toString(), "Ho");
    EXPECT_FALSE (button.hasProperty ("LabelText")) << "editing never creates a property";

    // Two edits made two steps, undone newest first: the text goes back to "Hi", then a single
    // undo returns the label's X to 10 and the button's to 100.
    undo.undo();
    EXPECT_EQ (label["LabelText"].toString(), "Hi");
    undo.undo();
    EXPECT_EQ ((int) label["X"], 10);
    EXPECT_EQ ((int) button["X"], 100) << "both writes were one step";
    settle();
}

TEST_F (Properties, WithNothingSelectedThePanelItselfIsEdited)
{
    // The panel tree itself is passed as the selection, so its rows replace the label's. Width
    // then changes on the panel alone, and the label keeps its 40.
    properties.setSelection ({ panel });
    EXPECT_EQ (properties.getTypeLabel().getText(), "Panel");
    edit (panel, "Width", "640");
    EXPECT_EQ ((int) panel["Width"], 640);
    EXPECT_EQ ((int) label["Width"], 40);
    container().addCustomProperty ("Gain");
    EXPECT_FALSE (panel.getChildWithName ("CustomProperties").isValid()) << "never on the panel root";
    settle();
}

TEST_F (Properties, ACustomPropertyGoesToEverySelectedElementInOneStep)
{
    const auto rowsBefore = container().getRows().size();
    container().addCustomProperty ("Gain");
    for (const auto& element : { label, button })
    {
        const auto custom = element.getChildWithName ("CustomProperties");
        ASSERT_TRUE (custom.isValid());
        EXPECT_TRUE (custom["Gain"].isInt());
        EXPECT_EQ ((int) custom["Gain"], 0);
    }
    const auto custom = label.getChildWithName ("CustomProperties");
    EXPECT_NE (container().findRow (custom, "Gain"), nullptr);
    EXPECT_EQ (container().getRows().size(), rowsBefore + 2) << "a separator and the new row";

    container().addCustomProperty ("not a name");
    EXPECT_FALSE (custom.hasProperty ("not a name")) << "it would make the saved panel unreadable";

    // One undo takes the new child off both elements, which also shows that the refused name left
    // no step on top of the first one.
    undo.undo();
    EXPECT_FALSE (label.getChildWithName ("CustomProperties").isValid());
    EXPECT_FALSE (button.getChildWithName ("CustomProperties").isValid());
    settle();
}

TEST_F (Properties, ARowsOwnEditOrRemovalRebuildsOnlyOnceItHasReturned)
{
    container().addCustomProperty ("Gain");
    auto custom = label.getChildWithName ("CustomProperties");

    // An edit of a custom property: the row stays alive through its callback.
    edit (custom, "Gain", "3");
    EXPECT_EQ (button.getChildWithName ("CustomProperties")["Gain"].toString(), "3");
    auto* row = dynamic_cast<PC::String*> (container().findRow (custom, "Gain"));
    ASSERT_NE (row, nullptr);
    // The value has already been written to both elements here; only the rebuild of the rows is
    // still waiting for the message loop.
    EXPECT_TRUE (container().isRebuildPending());
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([this] { return ! container().isRebuildPending(); }));

    // "X": the removal reaches the container while the row is still in its
    // click handler.
    row = dynamic_cast<PC::String*> (container().findRow (custom, "Gain"));
    // Looked up again because the rebuild may have replaced the row found earlier.
    ASSERT_NE (row, nullptr);
    ASSERT_NE (row->getRemoveButton(), nullptr);
    // The handler is called directly, so the checks below see the state right after it returns,
    // before any message has been handled.
    row->getRemoveButton()->onClick();
    EXPECT_FALSE (custom.hasProperty ("Gain"));
    EXPECT_FALSE (button.getChildWithName ("CustomProperties").hasProperty ("Gain"));
    // Only the pointer is compared, so the check would not touch the row even if it had been
    // deleted.
    EXPECT_TRUE (container().getRows().contains (row)) << "not deleted inside its own callback";
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([this] { return ! container().isRebuildPending(); }));
    EXPECT_EQ (container().findRow (custom, "Gain"), nullptr);

    // A single undo brings back "Gain" and not the state before the edit to "3". The handle in
    // custom still refers to the same node.
    undo.undo();
    EXPECT_TRUE (custom.hasProperty ("Gain")) << "the removal was its own step";
    settle();
}

TEST_F (Properties, AColourEditRebuildsNothing)
{
    PC::Base* picker = nullptr;
    for (auto* row : container().getRows())
        if (dynamic_cast<PC::ColorPicker*> (row) != nullptr)
            picker = row;
    ASSERT_NE (picker, nullptr) << "a label has colour rows";
    // The addresses of the rows are kept, since a rebuild would make new row objects even if the
    // list looked the same.
    juce::Array<PC::Base*> before;
    for (auto* row : container().getRows())
        before.add (row);

    // Stands in for the colour selector by reporting a new value for the row, here the last colour
    // row the loop found.
    container().propertyValueChanged (picker, juce::String ("ff00ff00"));
    EXPECT_EQ (label[picker->getProperty()].toString(), "ff00ff00");
    EXPECT_FALSE (container().isRebuildPending());
    settle();
    juce::Array<PC::Base*> after;
    for (auto* row : container().getRows())
        after.add (row);
    EXPECT_EQ (after, before);
}

TEST_F (Properties, TheScrollBarsNeverTakeTheFocus)
{
    auto& viewport = properties.getViewport();
    EXPECT_FALSE (viewport.getWantsKeyboardFocus());
    for (auto* bar : { &viewport.getVerticalScrollBar(), &viewport.getHorizontalScrollBar() })
    {
        EXPECT_FALSE (bar->getWantsKeyboardFocus());
        EXPECT_FALSE (bar->getMouseClickGrabsKeyboardFocus());
        EXPECT_EQ (bar->findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff686869));
    }
    // The viewport leaves the top 30 of the panel's 600 free and takes the other 570.
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (0, 30, 300, 570));
}

} // namespace
