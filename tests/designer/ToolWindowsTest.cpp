/*
 * Checks the number converter and the inspector, the two tool windows beside the document. The
 * converter's static functions are tested by table, then its labels are edited to show that one
 * column fills the other. The inspector's fixture opens a small document in an application, feeds
 * mouse events straight to the inspector and reads the outcome from the panel tree and the
 * selection. The inspector works on a document owned by the application, so it has to be released
 * first.
 */
#include "designer/Application.h"
#include "designer/HexConverterWindow.h"
#include "designer/InspectorWindow.h"
#include "tests/designer/DesignerTestSupport.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::HexConverterComponent;
using Zo::Facewright::InspectorComponent;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

//==============================================================================
TEST (HexConverter, ConvertsBothWaysAsTheTableSays)
{
    // Results have at least two digits, so 5 becomes "05", and grow when needed: 300 = 1 * 256 + 2
    // * 16 + 12 gives "12c". Negative numbers appear as 32 bits. Leading blanks are skipped and
    // reading stops at the first non-digit, so " 12abc" counts as 12, and text without digits as
    // 0.
    const std::vector<std::pair<juce::String, juce::String>> decimalToHex {
        { "255", "ff" },
        { "5", "05" },
        { "0", "00" },
        { "300", "12c" },
        { "-1", "ffffffff" },
        { "text", "00" },
        { " 12abc", "0c" },
    };
    for (const auto& [in, out] : decimalToHex)
        EXPECT_EQ (HexConverterComponent::decimalToHex (in), out) << in;

    // The value is read as a signed 32-bit number: "ffffffff" is -1, and "1ffffffff" is too,
    // because only the low 32 bits remain. Case doesn't matter, and text without hex digits gives
    // 0.
    const std::vector<std::pair<juce::String, juce::String>> hexToDecimal {
        { "fff", "4095" },
        { "ffffffff", "-1" },
        { "FF", "255" },
        { "zz", "0" },
        { "1ffffffff", "-1" },
    };
    for (const auto& [in, out] : hexToDecimal)
        EXPECT_EQ (HexConverterComponent::hexToDecimal (in), out) << in;
}

TEST (HexConverter, ALabelEditFillsTheOtherColumnWithoutConvertingBack)
{
    HexConverterComponent converter;
    EXPECT_EQ (converter.getBounds(), juce::Rectangle<int> (0, 0, 300, 180));
    // Rows are 32 apart starting at y = 40, so row 1 is at 72 and row 3 at 40 + 3 * 32 = 136.
    EXPECT_EQ (converter.getDecimalLabel (3).getBounds(), juce::Rectangle<int> (20, 136, 80, 22));
    EXPECT_EQ (converter.getHexLabel (1).getBounds(), juce::Rectangle<int> (200, 72, 80, 22));

    converter.getDecimalLabel (1).setText (" 12abc", juce::sendNotificationSync);
    EXPECT_EQ (converter.getHexLabel (1).getText(), "0c");
    // A conversion back from "0c" would have replaced the typed text with "12".
    EXPECT_EQ (converter.getDecimalLabel (1).getText(), " 12abc") << "no conversion back";
    converter.getHexLabel (2).setText ("fff", juce::sendNotificationSync);
    EXPECT_EQ (converter.getDecimalLabel (2).getText(), "4095");
    EXPECT_EQ (converter.getHexLabel (2).getText(), "fff");
    EXPECT_EQ (converter.getHexLabel (0).getText(), "") << "other rows untouched";
}

//==============================================================================
/** An inspector on a document of four labels A..D (the last without an
    "Id"). */
struct Inspector : DesignerTest
{
    void SetUp() override
    {
        DesignerTest::SetUp();
        file = scratch.folder.getChildFile ("Four.xml");
        // The fourth element is a text button without an "Id". It appears as an empty string in
        // the lists below, so the starting order reads "A,B,C,".
        ASSERT_TRUE (file.replaceWithText (R"(<Panel Id="p" Width="400" Height="300">
            <Label Id="A" X="0" Y="0" Width="10" Height="10"/>
            <Label Id="B" X="20" Y="0" Width="10" Height="10"/>
            <Label Id="C" X="40" Y="0" Width="10" Height="10"/>
            <TextButton X="60" Y="0" Width="10" Height="10"/>
        </Panel>)"));
        app = std::make_unique<Zo::Facewright::Application> (false);
        app->openDocument (file);
        document = &app->getDocumentWindow (0)->getDocument();
        inspector = std::make_unique<InspectorComponent> (document);
    }
    // The inspector goes before the application because it was given a pointer to a document that
    // the application owns.
    void TearDown() override
    {
        inspector.reset();
        app.reset();
        DesignerTest::TearDown();
    }

    juce::String order() const
    {
        juce::StringArray ids;
        for (auto child : document->getPanelTree())
            ids.add (child["Id"].toString());
        return ids.joinIntoString (",");
    }
    // Sorted, so the result doesn't depend on the order in which elements were selected. An empty
    // id comes first: B and the text button give ",B".
    juce::String selected() const
    {
        juce::StringArray ids;
        for (const auto& e : *document->getSelection())
            ids.add (e["Id"].toString());
        ids.sort (false);
        return ids.joinIntoString (",");
    }

    /** Press on a row, optionally drag to a y of the inspector, release. */
    void rowGesture (int rowIndex, std::optional<int> dropY = {}, juce::ModifierKeys held = {})
    {
        auto& row = *inspector->getRow (rowIndex);
        // The vertical middle of a row, which is 40 high, in the row's own coordinates.
        const juce::Point<int> from { 10, 20 };
        const auto down = juce::ModifierKeys (held.getRawFlags() | juce::ModifierKeys::leftButtonModifier);
        inspector->mouseDown (mouseEvent (row, from, from, down, false));
        auto to = from;
        if (dropY)
        {
            // The events are relative to the row, so the drop position is converted: -15 in the
            // inspector becomes -95 for row 2, which starts at y = 80.
            to = { 10, *dropY - row.getY() };
            inspector->mouseDrag (mouseEvent (row, to, from, down, true));
        }
        inspector->mouseUp (mouseEvent (row, to, from, held, dropY.has_value()));
    }

    Zo::Testing::ScratchFolder scratch;
    juce::File file;
    std::unique_ptr<Zo::Facewright::Application> app;
    // Borrowed from the application's window and valid only while app lives.
    Zo::Facewright::DocumentComponent* document = nullptr;
    std::unique_ptr<InspectorComponent> inspector;
};

TEST_F (Inspector, RowsListTheElementsAndFollowTheTree)
{
    ASSERT_EQ (inspector->getNumRows(), 4);
    // Four rows of 40 plus 3 below them. The 3 remain with fewer rows: 123 for three and 3 for
    // none.
    EXPECT_EQ (inspector->getHeight(), 163);
    EXPECT_EQ (inspector->getRow (2)->getBounds(), juce::Rectangle<int> (0, 80, 300, 40));
    EXPECT_EQ (inspector->getRow (0)->getText(), "Label - A");
    EXPECT_EQ (inspector->getRow (3)->getText(), "TextButton - ") << "no Id";

    auto panel = document->getPanelTree();
    // Removed straight from the tree, without an undo manager. The row is gone by the next line,
    // with no messages pumped in between.
    panel.removeChild (3, nullptr);
    EXPECT_EQ (inspector->getNumRows(), 3);
    EXPECT_EQ (inspector->getHeight(), 123);

    inspector->setDocument (nullptr);
    EXPECT_EQ (inspector->getNumRows(), 0);
    EXPECT_EQ (inspector->getHeight(), 3);
}

TEST_F (Inspector, ClicksSelectAndShiftSelectsARange)
{
    rowGesture (0);
    EXPECT_EQ (selected(), "A");
    // The range runs from the row clicked before, A, to this one and includes both ends.
    rowGesture (2, {}, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (selected(), "A,B,C");
    rowGesture (1);
    EXPECT_EQ (selected(), "B") << "a click on a selected row selects it alone";
    // The command key adds the row to the selection and leaves B selected.
    rowGesture (3, {}, juce::ModifierKeys::commandModifier);
    EXPECT_EQ (selected(), ",B");
}

TEST_F (Inspector, DraggingRowsReordersTheElementsInOneStep)
{
    auto& undo = document->getUndoManager();
    struct Case
    {
        const char* name;
        int row, dropY;
        const char* order;
    };
    // The nearest row edge decides. Row 0 dropped at 110 lies in the lower half of the third row
    // (80 to 119), so A lands between C and the fourth. Row 1 dropped at 45 or 65 meets its own
    // upper or lower edge and stays where it is.
    const Case cases[] {
        { "lower half of the third row: before the fourth", 0, 2 * 40 + 30, "B,C,A," },
        { "onto the selected row itself", 1, 1 * 40 + 5, "A,B,C," },
        { "directly below the selected row", 1, 1 * 40 + 25, "A,B,C," },
        { "below the last row: to the end", 0, 4 * 40 + 10, "B,C,,A" },
        { "above the first row", 2, -15, "C,A,B," },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared for each case, so canUndo below speaks only of this drag.
        undo.clearUndoHistory();
        // Fetched before the drag, because afterwards the index may belong to another element.
        const auto dragged = document->getPanelTree().getChild (c.row);
        rowGesture (c.row, c.dropY);
        EXPECT_EQ (order(), c.order);
        EXPECT_TRUE (document->getSelection()->isSelected (dragged)) << "still selected";
        EXPECT_FALSE (inspector->getDropIndicator().isVisible());
        // A drop that changes nothing may leave nothing to undo. Otherwise the undo also restores
        // the starting order that the next case relies on.
        if (undo.canUndo())
        {
            undo.undo();
            EXPECT_EQ (order(), "A,B,C,");
            EXPECT_FALSE (undo.canUndo()) << "one undo step";
        }
    }
}

TEST_F (Inspector, TheDropBarSitsAtRowEdges)
{
    // The bar goes to the nearest edge, a multiple of 40, and a tie moves down: 19 gives 0, 20
    // gives 40. Positions outside are held to the first and last edge, so 500 gives 4 * 40 = 160
    // and -5 gives 0.
    const std::vector<std::pair<int, int>> yToBar { { 0, 0 }, { 19, 0 }, { 20, 40 }, { 59, 40 }, { 60, 80 }, { 500, 160 }, { -5, 0 } };
    for (const auto& [y, top] : yToBar)
    {
        inspector->placeDropIndicator (y);
        EXPECT_EQ (inspector->getDropIndicator().getBounds(), juce::Rectangle<int> (0, top, 300, 2)) << y;
    }
}

} // namespace
