/*
 * Checks how a node's properties become a scrolling list of rows under category headers, and how
 * the debug window picks what to show for a node. The registered type definition decides the rows;
 * the list builds them from a Node, and later edits reach them through the list's update queue,
 * run by its timer or by hand. Dragging the waveform out depends on the temporary file that the
 * audio row has after such an update. The window replaces its inspector when another node is shown
 * or picked in the tree, so tests fetch it again after each change.
 */
#include "analysis/records/DebugNodeWindow.h"
#include "analysis/records/PropertyListEditor.h"
#include "analysis/records/ValuePropertyEditors.h"
#include "tests/analysis/records/InspectorFixtures.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/toolkit/widgets/WindowMouse.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3::Common::State;
using namespace Zo::Testing::Inspector;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

/** Each row as its header text or its key. */
juce::StringArray describeRows (const PropertyListEditor& list)
{
    // A row that is not a PropertyEditor is taken for a header and put in brackets, so a test can
    // tell a header from a key with the same text.
    juce::StringArray rows;
    for (int i = 0; i < list.getNumRows(); ++i)
        if (auto* editor = dynamic_cast<PropertyEditor*> (list.getRow (i)))
            rows.add (editor->getKey().toString());
        else
            rows.add ("[" + list.getRow (i)->getName() + "]");
    return rows;
}

juce::Identifier registerType (const char* name, std::initializer_list<std::pair<const char*, PropertyDefinition>> properties)
{
    const juce::Identifier type { name };
    // The captured initializer_list does not own its elements; they live as long as the caller's
    // expression. The function must therefore run during registration and not be stored for later.
    NodeTypeRegistry::registerNodeType (type, [properties] (NodeTypeDefinition& d) {
        for (const auto& [key, definition] : properties)
            d.properties[juce::Identifier (key)] = definition;
    });
    return type;
}

// Fills in the description alone, with no source component and a zero position, so the tests that
// use it depend on nothing but the description.
juce::DragAndDropTarget::SourceDetails dragOf (const juce::var& description)
{
    return { description, nullptr, {} };
}
} // namespace

//==============================================================================
// Which rows a node type gets, and in which order.
TEST (PropertyListEditor, RowsPerCategoryInNaturalKeyOrder)
{
    using P = PropertyDefinition;
    // Natural order compares numbers by value and ignores case: "level2" comes before "Level10"
    // since 2 < 10, although plain text order would put "Level10" first.
    const auto userOnly = registerType ("InspectorUserOnly", { { "Level10", P::makeFloat32 (0.0f, 0.0f, 1.0f) },
                                                               { "level2", P::makeInt32 (0, 0, 9) },
                                                               { "Active", P::makeBool (false) } });
    // A definition without a type gets no row, yet its category still gets a header. A type that
    // was never registered gets neither.
    const auto voidOnly = registerType ("InspectorVoidOnly",
                                        { { "Nothing", P().withCategory (Ids::Categories::Internal) } });

    const std::pair<Node, juce::StringArray> cases[] = {
        { Node (userOnly), { "[User properties]", "Active", "level2", "Level10" } },
        { Node (everyTypeNode()),
          { "[Trimming properties]", "TrimLevel", "[User properties]", "key2", "Key10", "Mode",
            "[AudioEngine properties]", "Rate", "[Internal properties]", "Device", "Mic", "Recording" } },
        { Node (voidOnly), { "[Internal properties]" } },
        { Node (juce::ValueTree ("InspectorNeverRegistered")), {} },
    };
    for (const auto& [node, expected] : cases)
    {
        const PropertyListEditor list (node);
        EXPECT_EQ (describeRows (list).joinIntoString (", "), expected.joinIntoString (", ")) << node.getType().toString();
    }
}

// Rows of their own heights, one under the other across the list's width;
// the content is as tall as all of them.
TEST (PropertyListEditor, RowsAreStackedInAContentOfTheirHeight)
{
    // At the default height of 600 the rows, 580 in total, fit without a scroll bar, so they span
    // the full width of 400.
    PropertyListEditor list { Node (everyTypeNode()) };
    EXPECT_EQ (list.getLocalBounds(), juce::Rectangle<int> (400, 600));

    // Headers are 30 high, slider and enum rows 40, text and bool rows 50, value rows 80. The
    // order is that of the previous test: 30 + 40 for trimming, 30 + 50 + 50 + 40 for user, 30 +
    // 40 for the engine, 30 + 3 * 80 for internal, which makes 580.
    const std::vector<int> heights { 30, 40, 30, 50, 50, 40, 30, 40, 30, 80, 80, 80 };
    ASSERT_EQ (list.getNumRows(), (int) heights.size());
    int y = 0;
    for (int i = 0; i < list.getNumRows(); ++i)
    {
        EXPECT_EQ (list.getRow (i)->getBounds(), juce::Rectangle<int> (0, y, 400, heights[(size_t) i])) << i;
        y += heights[(size_t) i];
    }
    EXPECT_EQ (list.getContent().getBounds(), juce::Rectangle<int> (0, 0, 400, y));

    // Shorter than its rows: they leave room for the scroll bar.
    list.setSize (400, 300);
    const auto width = 400 - list.getViewport().getScrollBarThickness();
    EXPECT_EQ (list.getContent().getHeight(), y);
    EXPECT_EQ (list.getContent().getWidth(), width);
    EXPECT_EQ (list.getRow (list.getNumRows() - 1)->getBounds(), juce::Rectangle<int> (0, y - 80, width, 80));
}

// An edit from anywhere reaches the rows on the list's own timer.
TEST (PropertyListEditor, RowsFollowTheNodeOnTheListsTimer)
{
    Node node (everyTypeNode());
    const PropertyListEditor list (node);
    BoolPropertyEditor* row = nullptr;
    // Searches by type, so the test does not depend on where the sort order puts the row.
    for (int i = 0; i < list.getNumRows() && row == nullptr; ++i)
        row = dynamic_cast<BoolPropertyEditor*> (list.getRow (i));
    ASSERT_NE (row, nullptr);

    node.setProperty ("Key10", true);
    // The queue is not run by hand here; pumping messages lets the list's timer do it, and the
    // wait is bounded so that a timer that never fires fails the test.
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil ([row] { return row->getButton().getToggleState(); }, 2000));
}

// Only a description naming an existing ".wav" file leaves the window, as a
// copy.
TEST (PropertyListEditor, OnlyAnExistingWavFileIsDraggedOut)
{
    const Zo::Testing::ScratchFolder scratch;
    // The upper case extension shows that case is ignored. The content is no complete wave, so the
    // decision rests on the name and on the file being there.
    const auto wav = scratch / "take.WAV";
    wav.replaceWithText ("RIFF");
    const auto other = scratch / "take.txt";
    other.replaceWithText ("text");

    PropertyListEditor list { Node (everyTypeNode()) };
    // Each refusal fails for one reason: a wav that does not exist, a file with another extension,
    // a bare name that is not a full path, and a description that is void.
    const std::pair<juce::var, bool> cases[] = {
        { wav.getFullPathName(), true },
        { (scratch / "missing.wav").getFullPathName(), false },
        { other.getFullPathName(), false },
        { "take.wav", false },
        { juce::var(), false },
    };
    for (const auto& [description, dropped] : cases)
    {
        juce::StringArray files;
        // Starts as true so that the false checked for an accepted file must have been set by the
        // call; false means that the receiver may copy the file but not move it.
        bool canMove = true;
        EXPECT_EQ (list.shouldDropFilesWhenDraggedExternally (dragOf (description), files, canMove), dropped)
            << description.toString();
        EXPECT_EQ (files, dropped ? juce::StringArray (wav.getFullPathName()) : juce::StringArray()) << description.toString();
        if (dropped)
        {
            EXPECT_FALSE (canMove);
        }
    }
}

// Dragging the waveform starts a drag of the temporary file, and none while
// there is no such file.
TEST (PropertyListEditor, TheWaveformIsDraggedOnlyWithItsFile)
{
    static const auto type = registerType ("InspectorAudioOnly", { { "Take", PropertyDefinition::makeAudioBuffer() } });
    Node node (type);
    PropertyListEditor list (node);
    // Row 0 is the category header, so the single property stands at index 1.
    auto* row = dynamic_cast<AudioBufferPropertyEditor*> (list.getRow (1));
    ASSERT_NE (row, nullptr);
    const Zo::Testing::OnDesktop shown (list);
    Zo::Testing::WindowMouse mouse (list);
    auto& waveform = row->getWaveform();

    // Returns whether a drag was active while the button was still down. This has to be read
    // before the release, which ends the drag; the wait after it lets the drag finish, so the next
    // call starts from rest.
    const auto dragAcross = [&] {
        mouse.press ({ 10.0f, 20.0f }, {}, &waveform);
        mouse.drag ({ 60.0f, 20.0f }, {}, &waveform);
        mouse.drag ({ 80.0f, 22.0f }, {}, &waveform);
        const auto active = list.isDragAndDropActive();
        mouse.release ({ 80.0f, 22.0f }, {}, &waveform);
        Zo::Testing::pumpMessagesUntil ([&list] { return ! list.isDragAndDropActive(); }, 2000);
        return active;
    };

    // The same gesture is made once without the file and once with it, so the file alone accounts
    // for the different result.
    ASSERT_FALSE (row->getTemporaryWavFile().exists());
    EXPECT_FALSE (dragAcross());

    juce::AudioBuffer<float> audio (1, 4800);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        audio.setSample (0, i, 0.5f * std::sin (0.01f * (float) i));
    node.setProperty ("Take", juce::var (new RefCountedAudioBuffer (std::move (audio), 48000.0)));
    // Runs the queue now instead of waiting for the timer, because the temporary file is written
    // when the row takes in the new value.
    list.getUpdateQueue().processAll();
    ASSERT_TRUE (row->getTemporaryWavFile().existsAsFile());
    EXPECT_TRUE (dragAcross());
}

//==============================================================================
// The window shows the node type's own inspector when it has one, else the
// property list; the tree's items show their nodes.
TEST (DebugNodeWindow, ShowsTheTypesOwnInspectorOrTheList)
{
    static const juce::Identifier own { "InspectorOwnView" };
    static const juce::Identifier declining { "InspectorDecliningView" };
    NodeTypeRegistry::registerNodeType (own, [] (NodeTypeDefinition& d) {
        d.properties[juce::Identifier ("On")] = PropertyDefinition::makeBool (false);
        d.makeInspector = [] (const Node& node) {
            // The view is built as a Label but handed back as a Component pointer, which gives the
            // lambda the return type that the definition expects.
            auto view = std::make_unique<juce::Label>();
            view->setName ("own view of " + node.getType().toString());
            return std::unique_ptr<juce::Component> (std::move (view));
        };
    });
    NodeTypeRegistry::registerNodeType (declining, [] (NodeTypeDefinition& d) {
        d.properties[juce::Identifier ("On")] = PropertyDefinition::makeBool (false);
        // A null result means that the type offers no view for this node, and the window then
        // falls back to the property list.
        d.makeInspector = [] (const Node&) { return std::unique_ptr<juce::Component>(); };
    });

    Node root (everyTypeNode());
    root.addChild (Node (own));
    root.addChild (Node (declining));
    DebugNodeWindow window ("Inspector", root);
    // The root's type has no inspector of its own, so the window starts with the list.
    EXPECT_NE (dynamic_cast<PropertyListEditor*> (window.getInspector()), nullptr);

    window.showNode (root.getChild (0));
    ASSERT_NE (window.getInspector(), nullptr);
    EXPECT_EQ (window.getInspector()->getName(), "own view of InspectorOwnView");
    EXPECT_TRUE (window.getInspector()->isVisible());

    window.showNode (root.getChild (1));
    // Points into the window's current inspector and is used only until the selection below
    // replaces it.
    const auto* list = dynamic_cast<PropertyListEditor*> (window.getInspector());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (describeRows (*list).joinIntoString (", "), "[User properties], On");

    // The tree lists the children; picking one shows it.
    auto* rootItem = window.getTreeView().getRootItem();
    ASSERT_NE (rootItem, nullptr);
    ASSERT_EQ (rootItem->getNumSubItems(), 2);
    // The window still shows child 1, so the view of child 0 can only come from this selection.
    rootItem->getSubItem (0)->setSelected (true, true);
    EXPECT_EQ (window.getInspector()->getName(), "own view of InspectorOwnView");
    // The component around tree and inspector is exactly as wide as both together.
    EXPECT_EQ (window.getInspector()->getParentComponent()->getWidth(),
               DebugNodeWindow::treeWidth + window.getInspector()->getWidth());
}

// The close button calls the close callback, and does nothing without one.
TEST (DebugNodeWindow, CloseButtonCallsTheCallback)
{
    DebugNodeWindow window ("Inspector", Node (everyTypeNode()));
    // Pressed once before a callback is set: this must do nothing, and the final count of 1 shows
    // that it was not remembered and called later.
    window.closeButtonPressed();
    int closed = 0;
    window.setCloseCallback ([&closed] { ++closed; });
    window.closeButtonPressed();
    EXPECT_EQ (closed, 1);
}

// "NodeInspector.png" in the working folder for a person to look at: the
// window on a node with a one-second sweep in its audio property.
TEST (DebugNodeWindow, Picture)
{
    Node root (everyTypeNode());
    juce::AudioBuffer<float> sweep (2, 48000);
    for (int i = 0; i < sweep.getNumSamples(); ++i)
    {
        const auto t = (double) i / 48000.0;
        // The frequency rises exponentially as 20 * 1000^t, from 20 Hz at t = 0 to 20000 Hz at t =
        // 1. The phase is its integral times 2 pi, hence the division by log (1000); putting the
        // momentary frequency straight into sin would give the wrong pitch.
        const auto phase = juce::MathConstants<double>::twoPi * 20.0 * (std::pow (1000.0, t) - 1.0) / std::log (1000.0);
        // Fades in and out over 1 / 50 = 0.02 seconds: at t = 0.01 the factor is 0.5, and from
        // 0.02 to 0.98 it stays at 1.
        const auto fade = std::min (1.0, std::min (t, 1.0 - t) * 50.0);
        sweep.setSample (0, i, (float) (0.5 * fade * std::sin (phase)));
        sweep.setSample (1, i, (float) (0.3 * fade * std::sin (phase)));
    }
    root.setProperty ("Recording", juce::var (new RefCountedAudioBuffer (std::move (sweep), 48000.0)));
    root.setProperty ("Key10", true);

    DebugNodeWindow window ("Node inspector - InspectorEveryType", root);
    window.setVisible (true);
    // The condition is never met, so messages are pumped for the whole time and timers get to
    // update the rows and the waveform before the snapshot.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 300);
    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile ("NodeInspector.png");
    // The output stream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

    // The header rows are orange across the list, the waveform is drawn.
    const auto* list = dynamic_cast<PropertyListEditor*> (window.getInspector());
    ASSERT_NE (list, nullptr);
    // Converts a point halfway down the 30 high header into the window's coordinates, which are
    // those of the snapshot. The check comes after the picture is written, so there is a file to
    // look at even when it fails.
    const auto header = window.getLocalPoint (list->getRow (0), juce::Point<int> (300, 15));
    EXPECT_EQ (image.getPixelAt (header.x, header.y).toString(), juce::Colour (242, 101, 34).toString());
}
