/*
 * Tests one row of the pack preferences: how a path gets in by drop, typing, clearing or a call,
 * where it is stored, and how the folder it names is exported as a pack file. A path can live in
 * the shared juce::Value, in the preferences and in the text editor, and the tests pin which
 * actions update which. Exported packs are read back with the toolkit's own reader. Messages go to
 * a list, so that no box waits for a click.
 */
#include "designer/FilePathPropertyComponent.h"
#include "tests/designer/DesignerTestSupport.h"
#include "toolkit/core/Pak.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::FilePathPropertyComponent;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

/** A row for "Pak 1" whose message boxes are recorded instead of shown. */
struct PathRow : DesignerTest
{
    void SetUp() override
    {
        DesignerTest::SetUp();
        // Built after the base has cleared the preferences, so no path from an earlier test can
        // show up. "Pak 1" is both the label's text and the preferences key.
        row = std::make_unique<FilePathPropertyComponent> (value, "Pak 1", "*", "");
        row->showMessage = [this] (const juce::String& title, const juce::String& message) { messages.add (title + ": " + message); };
    }
    void TearDown() override
    {
        // The row goes before the base deletes the common data in which it stores its path.
        row.reset();
        DesignerTest::TearDown();
    }

    static void write (const juce::File& file, const juce::String& text)
    {
        // The folders must exist before the file can be written. A failed assertion leaves this
        // helper only, not the test that called it.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // The test's view of the row's path: drops, typing and clearing all show up here, while typing
    // does not reach the preferences.
    juce::Value value;
    std::unique_ptr<FilePathPropertyComponent> row;
    juce::StringArray messages;
    Zo::Testing::ScratchFolder scratch;
};

TEST_F (PathRow, TheRowIsLaidOutFromTheRight)
{
    // Worked from the right with gaps of 4: the export button starts at 500 - 100 = 400, clear at
    // 400 - 4 - 25 = 371, browse at 371 - 4 - 25 = 342. The editor fills what is left after the
    // label, from 50 to 338.
    row->setSize (500, 25);
    EXPECT_EQ (row->getLabel().getBounds(), juce::Rectangle<int> (0, 0, 50, 25));
    EXPECT_EQ (row->getLabel().getText(), "Pak 1");
    EXPECT_EQ (row->getExportButton().getBounds(), juce::Rectangle<int> (400, 0, 100, 25));
    EXPECT_EQ (row->getClearButton().getBounds(), juce::Rectangle<int> (371, 0, 25, 25));
    EXPECT_EQ (row->getBrowseButton().getBounds(), juce::Rectangle<int> (342, 0, 25, 25));
    EXPECT_EQ (row->getPathEditor().getBounds(), juce::Rectangle<int> (50, 0, 288, 25));
    EXPECT_FALSE (row->getExportButton().isEnabled()) << "an empty path exports nothing";
}

TEST_F (PathRow, PathsAreStoredDroppedFilesStandForTheirFolderAndClearEmpties)
{
    const auto folder = scratch.folder.getChildFile ("Pack");
    write (folder.getChildFile ("Images/A.png"), "x");

    // Dropping a file stores the folder it lies in, both in the value and in the preferences.
    row->filesDropped ({ folder.getChildFile ("Images/A.png").getFullPathName() }, 0, 0);
    EXPECT_EQ (value.toString(), folder.getChildFile ("Images").getFullPathName());
    EXPECT_EQ (preferences().getValue ("Pak 1"), folder.getChildFile ("Images").getFullPathName());
    EXPECT_TRUE (row->getExportButton().isEnabled());

    // Entering sets the drag state and the drop must clear it, or the row would go on looking like
    // a drop target.
    row->fileDragEnter ({ folder.getFullPathName() }, 0, 0);
    EXPECT_TRUE (row->isDraggingOver());
    row->filesDropped ({ folder.getFullPathName() }, 0, 0);
    EXPECT_FALSE (row->isDraggingOver());
    EXPECT_EQ (value.toString(), folder.getFullPathName()) << "a folder stands for itself";

    // Typing changes neither the preferences nor the export button.
    row->getPathEditor().setText ("/typed/elsewhere", true);
    EXPECT_EQ (value.toString(), "/typed/elsewhere");
    EXPECT_EQ (preferences().getValue ("Pak 1"), folder.getFullPathName());
    EXPECT_TRUE (row->getExportButton().isEnabled());

    row->getClearButton().triggerClick();
    // The click arrives through the message loop, so the test waits for the value to empty before
    // checking the rest.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return value.toString().isEmpty(); }));
    EXPECT_TRUE (preferences().containsKey ("Pak 1"));
    // The default tells an empty stored path from a missing key: clearing keeps the key.
    EXPECT_EQ (preferences().getValue ("Pak 1", "(missing)"), "");
    EXPECT_FALSE (row->getExportButton().isEnabled());

    // Stored at once: a new common data reads it back.
    row->setPath (folder.getFullPathName());
    // Deleting the common data drops the settings held in memory; the next call to preferences()
    // makes a new instance that has to read the file.
    shutDownCommonData();
    EXPECT_EQ (preferences().getValue ("Pak 1"), folder.getFullPathName());
}

TEST_F (PathRow, ARootFolderMakesPathsRelative)
{
    juce::Value relativeValue;
    // A second row with its own value and key, given the scratch folder as root. A path inside it
    // is stored without that part, in the value and in the preferences alike.
    FilePathPropertyComponent relative (relativeValue, "Pak 2", "*", scratch.folder.getFullPathName());
    const auto inside = scratch.folder.getChildFile ("Packs/Main");
    inside.createDirectory();
    relative.setPath (inside.getFullPathName());
    EXPECT_EQ (relativeValue.toString(), "Packs/Main");
    EXPECT_EQ (preferences().getValue ("Pak 2"), "Packs/Main");
}

TEST_F (PathRow, ExportWritesAPackTheReaderListsWithTheSameEntries)
{
    const auto folder = scratch.folder.getChildFile ("Resources");
    write (folder.getChildFile ("Panels/Main.xml"), "<Panel/>");
    write (folder.getChildFile ("Images/Logo.png"), "not really a picture");
    write (folder.getChildFile (".hidden"), "left out");
    row->setPath (folder.getFullPathName());

    // The folder Out does not exist yet, so the export has to create it.
    const auto destination = scratch.folder.getChildFile ("Out/Qel3.pak");
    EXPECT_TRUE (row->exportPack (destination));
    EXPECT_EQ (messages, juce::StringArray { "Export complete: The operation was successful" });

    Zo::Pim::Pak pak (destination);
    ASSERT_TRUE (pak.hasValidIndex());
    // A set, so that the order of entries in the pack does not matter. Names are relative to the
    // exported folder and use forward slashes.
    std::set<std::string> names;
    for (const auto& [name, entry] : pak.getIndex())
        names.insert (name);
    EXPECT_EQ (names, (std::set<std::string> { "Images/Logo.png", "Panels/Main.xml" }));
    auto stream = pak.createInputStream ("Panels/Main.xml");
    ASSERT_NE (stream, nullptr);
    EXPECT_EQ (stream->readEntireStreamAsString(), "<Panel/>");
}

TEST_F (PathRow, AFailedExportSaysSoAndLeavesTheEarlierPackAlone)
{
    const auto folder = scratch.folder.getChildFile ("Resources");
    write (folder.getChildFile ("Panels/Main.xml"), "<Panel/>");
    row->setPath (folder.getFullPathName());

    // A destination whose folder is a file cannot be written.
    const auto blocker = scratch.folder.getChildFile ("NotAFolder");
    write (blocker, "file");
    const auto unwritable = blocker.getChildFile ("Qel3.pak");
    // The message must name both the source folder and the destination, so that the user can tell
    // which of them was the trouble.
    EXPECT_FALSE (row->exportPack (unwritable));
    ASSERT_EQ (messages.size(), 1);
    EXPECT_TRUE (messages[0].startsWith ("Export failed: ")) << messages[0];
    EXPECT_TRUE (messages[0].contains (folder.getFullPathName())) << messages[0];
    EXPECT_TRUE (messages[0].contains (unwritable.getFullPathName())) << messages[0];
    EXPECT_FALSE (unwritable.exists());

    // An earlier pack survives an export whose folder went away.
    const auto destination = scratch.folder.getChildFile ("Qel3.pak");
    // Makes a good pack first, whose bytes are then compared with those found after the failed
    // export to the same place.
    ASSERT_TRUE (row->exportPack (destination));
    juce::MemoryBlock before;
    ASSERT_TRUE (destination.loadFileAsData (before));
    folder.deleteRecursively();
    EXPECT_FALSE (row->exportPack (destination));
    EXPECT_TRUE (messages[messages.size() - 1].startsWith ("Export failed: "));
    juce::MemoryBlock after;
    ASSERT_TRUE (destination.loadFileAsData (after));
    EXPECT_EQ (before, after);
    // A failed export must not leave a partly written *.part file beside the destination either.
    EXPECT_EQ (destination.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.part", juce::File::FollowSymlinks::no).size(), 0);
}

} // namespace
