/*
 * Exercises the designer's document windows end to end: opening, editing, saving, renaming,
 * layout, preferences and auto-save. Each test drives a real Application whose questions go to
 * ScriptedDialogs, so answers are queued before the call that asks, and errors and counters are
 * read after it. Documents are edited through their value tree, mostly with their undo manager,
 * and the result is read from the window title, the file on disk or component bounds. The dialogs
 * and the common data are shared by the whole process, so the order of set-up and tear-down
 * matters.
 */
#include "designer/Application.h"
#include "designer/PreferencesPanel.h"
#include "tests/designer/DesignerTestSupport.h"
#include "tests/support/SpecialFiles.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::Application;
using Zo::Facewright::DocumentComponent;

namespace
{
// Both constants exist for the call in their initialiser, which prepares the GUI and the message
// thread before the tests run. Nothing reads the values, hence maybe_unused.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

/** Documents in windows of a designer that does not quit; questions are
    answered by the test. */
struct Documents : DesignerTest
{
    // The base goes first because it deletes the common data and the preferences file, which must
    // not happen under a live application. The dialogs come before the application so that
    // whatever it asks is already answered by the test.
    void SetUp() override
    {
        DesignerTest::SetUp();
        dialogs = std::make_unique<ScriptedDialogs>();
        app = std::make_unique<Application> (false);
    }
    void TearDown() override
    {
        // Windows close while the scripted answers are still installed; destroying the dialogs
        // puts the default ones back. The common data is deleted last, once no document can be
        // using it.
        app.reset();
        dialogs.reset();
        DesignerTest::TearDown();
    }

    // Takes the document from the last window, so it relies on a new window being appended to the
    // application's list. The reference is good only while that window stays open.
    DocumentComponent& open (const juce::File& file)
    {
        app->openDocument (file);
        return app->getDocumentWindow (app->getNumDocumentWindows() - 1)->getDocument();
    }
    DocumentComponent& openNew()
    {
        app->newDocument();
        return app->getDocumentWindow (app->getNumDocumentWindows() - 1)->getDocument();
    }
    /** The window's title once the undo manager's change message is
        through. */
    static juce::String title (DocumentComponent& document)
    {
        // The condition is never true, so messages are pumped for the whole time limit. Waiting
        // for a particular title would not work, as some callers expect the title to stay as it
        // is.
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 30);
        return document.findParentComponentOfClass<juce::DocumentWindow>()->getName();
    }
    juce::File write (const juce::String& name, const juce::String& text)
    {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        auto file = scratch.folder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // TearDown empties both pointers before the members are destroyed. So scratch, though declared
    // last and destroyed first, still outlives the documents whose files lie in it.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<Application> app;
    Zo::Testing::ScratchFolder scratch;
};

TEST_F (Documents, AMissingFileIsANewPanelAndEditsMarkTheTitle)
{
    // The file is not created first: opening a path where nothing exists gives a default panel of
    // 600 x 400 that counts as unmodified.
    auto& document = open (scratch.folder.getChildFile ("Fresh.xml"));
    auto panel = document.getPanelTree();
    EXPECT_TRUE (panel.hasType ("Panel"));
    EXPECT_EQ (panel["Id"].toString(), "panel1");
    EXPECT_EQ ((int) panel["Width"], 600);
    EXPECT_EQ ((int) panel["Height"], 400);
    ASSERT_NE (document.getPanelComponent(), nullptr);
    EXPECT_EQ (document.getPanelComponent()->getBounds().getWidth(), 600);
    EXPECT_FALSE (document.isModified());
    EXPECT_EQ (title (document), "Fresh");
    EXPECT_EQ (document.getProperties().getTypeLabel().getText(), "Panel") << "nothing selected";

    // A new transaction before each edit keeps it a separate undo step, so the undo below takes
    // back the width and nothing else.
    auto& undo = document.getUndoManager();
    undo.beginNewTransaction();
    panel.setProperty ("Width", 700, &undo);
    EXPECT_EQ (title (document), "Fresh*");
    // Modified means different from the saved state, not edited at some time: undoing the one edit
    // removes the star without a save.
    undo.undo();
    EXPECT_EQ (title (document), "Fresh") << "undone back to the saved state";

    undo.beginNewTransaction();
    panel.setProperty ("Height", 300, &undo);
    ASSERT_TRUE (document.save());
    EXPECT_EQ (title (document), "Fresh");
    // The width is 600 because the change to 700 was undone; the height of 300 is the one edit
    // that reaches the file. The check also pins the CRLF line ending after the XML declaration.
    const auto text = document.getFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<Panel Id=\"panel1\" Width=\"600\" Height=\"300\"/>")) << text;
}

TEST_F (Documents, AFailedSaveKeepsTheEditsAndTellsTheUser)
{
    // A file inside something that is not a folder cannot be written.
    const auto blocker = write ("Blocker", "not a folder");
    // getChildFile only builds a path, so this names something below an ordinary file. Nothing
    // exists there, so it opens as a new panel that can be edited.
    const auto file = blocker.getChildFile ("Panel.xml");
    auto& document = open (file);
    auto& undo = document.getUndoManager();
    document.getPanelTree().setProperty ("Width", 123, &undo);

    EXPECT_FALSE (document.save());
    EXPECT_TRUE (document.isModified());
    EXPECT_EQ (title (document), "Panel*");
    ASSERT_EQ (dialogs->errors.size(), 1);
    EXPECT_TRUE (dialogs->errors[0].startsWith ("Save failed")) << dialogs->errors[0];
    EXPECT_TRUE (dialogs->errors[0].contains (file.getFullPathName()));

    // No close answer is queued, so ScriptedDialogs returns cancel and the window has to stay
    // open.
    app->closeDocument (app->getDocumentWindow (0));
    EXPECT_EQ (dialogs->closeQuestions, 1) << "the edits are not lost silently";
    EXPECT_EQ (app->getNumDocumentWindows(), 1);
}

TEST_F (Documents, AFailedSaveAsKeepsTheOriginalNameUntilAWriteSucceeds)
{
    // Opened as a user opens a file, through the chooser: that road puts it
    // first in the recent list (openDocument alone does not).
    const auto original = write ("Original.xml", "<Panel Id=\"p\" Width=\"100\" Height=\"50\"/>");
    // Queued before openWithChooser, which takes it from the front of the list; with an empty
    // queue the chooser would return an empty file.
    dialogs->filesToOpen.add (original);
    app->openWithChooser();
    ASSERT_EQ (app->getNumDocumentWindows(), 1);
    auto& document = app->getDocumentWindow (0)->getDocument();
    auto& recent = Zo::Facewright::CommonData::getInstance()->getRecentDocuments();
    ASSERT_EQ (document.getFile(), original);
    ASSERT_EQ (recent.getFile (0), original);
    document.getPanelTree().setProperty ("Width", 123, &document.getUndoManager());

    const auto unwritable = write ("Blocker", "not a folder").getChildFile ("Copy.xml");
    // The document may take the new name only after the write has worked. Until then the file, the
    // title with its star and the first recent entry all stay with the original.
    dialogs->filesToSave.add (unwritable);
    EXPECT_FALSE (document.saveAs());
    EXPECT_EQ (document.getFile(), original);
    EXPECT_EQ (title (document), "Original*");
    EXPECT_EQ (recent.getFile (0), original) << "the unwritten name is not offered";
    EXPECT_TRUE (dialogs->errors.joinIntoString ("\n").contains (unwritable.getFullPathName())) << dialogs->errors.joinIntoString ("\n");

    const auto copy = scratch.folder.getChildFile ("Copy.xml");
    // The same unsaved edit now goes to a writable place, and this time file, title and recent
    // list change together.
    dialogs->filesToSave.add (copy);
    EXPECT_TRUE (document.saveAs());
    EXPECT_EQ (document.getFile(), copy);
    EXPECT_EQ (title (document), "Copy");
    EXPECT_EQ (recent.getFile (0), copy);
    // The width of 123 was written to the copy alone, so the original still holds 100.
    EXPECT_TRUE (original.loadFileAsString().contains ("Width=\"100\"")) << "the original is untouched";
}

TEST_F (Documents, UnreadableFilesGiveNoSurfaceAndOtherRootsNoSurfaceButProperties)
{
    const auto brokenFile = write ("Broken.xml", "this is not XML");
    // A window opens even for a file that can't be parsed, but its tree is invalid and there is no
    // panel to draw.
    auto& broken = open (brokenFile);
    EXPECT_FALSE (broken.getPanelTree().isValid());
    EXPECT_EQ (broken.getPanelComponent(), nullptr);
    EXPECT_FALSE (broken.isModified());
    // The user is told, at the opening and at a save, and the file is kept.
    ASSERT_EQ (dialogs->errors.size(), 1);
    EXPECT_TRUE (dialogs->errors[0].startsWith ("Open failed")) << dialogs->errors[0];
    EXPECT_TRUE (dialogs->errors[0].contains (brokenFile.getFullPathName())) << dialogs->errors[0];
    // With no valid tree a save must refuse, or it would replace the user's file with nothing. The
    // refusal adds a second error to the one from opening.
    EXPECT_FALSE (broken.save()) << "nothing to write";
    ASSERT_EQ (dialogs->errors.size(), 2);
    EXPECT_TRUE (dialogs->errors[1].contains ("could not be read")) << dialogs->errors[1];
    EXPECT_EQ (brokenFile.loadFileAsString(), "this is not XML");

    // This is well-formed XML with a root other than Panel: the tree is kept and its type shown in
    // the properties, yet no surface is made.
    auto& other = open (write ("Other.xml", "<Window Width=\"10\"/>"));
    EXPECT_EQ (other.getPanelComponent(), nullptr);
    EXPECT_EQ (other.getProperties().getTypeLabel().getText(), "Window");
}

// What stands where a document should: each gives no surface at once,
// without blocking, reading without end or recursing past the stack.
TEST_F (Documents, HostileFilesGiveNoSurfaceWithoutHanging)
{
    // Repeats a piece of text n times. The parameter open hides the fixture's method of that name
    // inside this lambda only.
    const auto deep = [] (const juce::String& open, int n) { return juce::String::repeatedString (open, n); };
    // The elements of the first case are never closed. The last case is well-formed, with 5 * 1024
    // * 1024 characters in one attribute, so its size is what must get it rejected.
    std::vector<std::pair<juce::String, juce::File>> cases = {
        { "nested 200000 deep", write ("Deep.xml", "<Panel>" + deep ("<a>", 200000)) },
        { "a stray quote before deep nesting", write ("Quote.xml", "<Panel><a\"" + deep ("<b>", 200000) + "\"/></Panel>") },
        { "beyond the size limit", write ("Huge.xml", "<Panel Pad=\"" + deep ("x", 5 * 1024 * 1024) + "\"/>") },
    };
    // Reading a FIFO can wait for a writer that never comes, and /dev/zero has no end, so a plain
    // read of the whole file would hang here. The number in the name keeps the two from colliding.
    for (const auto kind : { Zo::Testing::SpecialFile::Fifo, Zo::Testing::SpecialFile::LinkToDevZero })
    {
        const auto at = scratch.folder.getChildFile (juce::String ("Special") + juce::String ((int) kind) + ".xml");
        Zo::Testing::plantSpecialFile (kind, at, scratch.folder.getChildFile ("behind"));
        cases.push_back ({ Zo::Testing::describe (kind), at });
    }
    for (const auto& [what, file] : cases)
    {
        auto& document = open (file);
        EXPECT_FALSE (document.getPanelTree().isValid()) << what;
        EXPECT_EQ (document.getPanelComponent(), nullptr) << what;
    }
}

TEST_F (Documents, TheLayoutKeepsThePropertiesBetween200And500Pixels)
{
    auto& document = openNew();
    auto& properties = document.getProperties();
    // The document is 1200 x 800: the menu bar takes 24 pixels, leaving 776 for the canvas and the
    // properties, which start out 300 wide.
    EXPECT_EQ (document.getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, 1200, 24));
    EXPECT_EQ (properties.getBounds(), juce::Rectangle<int> (900, 24, 300, 776));
    EXPECT_EQ (document.getCanvas().getBounds(), juce::Rectangle<int> (0, 24, 900, 776));

    auto& edge = document.getEdgeResizer();
    // Each drag starts from the width the one before left. From 300, dragging 400 to the left
    // would give 700, held at 500; 600 to the right would give -100, held at 200; 50 to the left
    // then gives 250.
    for (const auto& [dx, width] : { std::pair { -400, 500 }, std::pair { 600, 200 }, std::pair { -50, 250 } })
    {
        gesture (edge, { 2, 100 }, { 2 + dx, 100 });
        EXPECT_EQ (properties.getWidth(), width) << dx;
        EXPECT_EQ (properties.getRight(), 1200);
        EXPECT_EQ (document.getCanvas().getWidth(), 1200 - width);
        EXPECT_EQ (edge.getX(), 1200 - width - 4);
    }
}

TEST_F (Documents, PreferencesOpenOnceAndShowTheStoredPacks)
{
    // Stored before the preferences window exists, because the rows are expected to show it as
    // soon as they are built. "Pak 2" belongs to the second row, index 1 below.
    preferences().setValue ("Pak 2", scratch.folder.getFullPathName());
    auto& document = openNew();
    document.showPreferences();
    auto* window = document.getPreferencesWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Preferences");
    EXPECT_EQ (window->getContentComponent()->getWidth(), 600);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 280);
    document.showPreferences();
    EXPECT_EQ (document.getPreferencesWindow(), window) << "raised, not made again";

    auto* panel = dynamic_cast<Zo::Facewright::PreferencesPanel*> (window->getContentComponent());
    ASSERT_NE (panel, nullptr);
    ASSERT_EQ (panel->getNumPackRows(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel->getPackRow (i)->getValue().toString(), i == 1 ? scratch.folder.getFullPathName() : juce::String()) << i;
    EXPECT_EQ (panel->getPackRow (0)->getBounds(), juce::Rectangle<int> (10, 50, 580, 25));
    EXPECT_EQ (panel->getEnableToggle().getBounds(), juce::Rectangle<int> (60, 225, 25, 25));

    // Closing has to clear the document's pointer as well, so that a later call makes a new window
    // instead of raising one that is gone.
    window->closeButtonPressed();
    EXPECT_EQ (document.getPreferencesWindow(), nullptr);
}

TEST_F (Documents, TickingAutoSaveSavesEveryDocumentAndAReopenedPanelStartsUnticked)
{
    auto& first = openNew();
    auto& second = open (write ("Second.xml", "<Panel Id=\"s\" Width=\"10\" Height=\"10\"/>"));
    // Leaves the second document with unsaved edits, so that ticking the box in the first one's
    // window can be seen to save it too.
    second.getPanelTree().setProperty ("Width", 20, &second.getUndoManager());
    ASSERT_FALSE (first.getFile().existsAsFile());

    first.showPreferences();
    auto* panel = dynamic_cast<Zo::Facewright::PreferencesPanel*> (first.getPreferencesWindow()->getContentComponent());
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (panel->getEnableToggle().getToggleState());
    // triggerClick only posts the click, so the message loop must run before its effect can be
    // checked.
    panel->getEnableToggle().triggerClick();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return app->isAutoSaveOn(); }));

    EXPECT_TRUE (first.getFile().existsAsFile()) << "a new document is written to its temporary file";
    EXPECT_FALSE (second.isModified());
    for (auto* document : { &first, &second })
    {
        EXPECT_TRUE (document->isTimerRunning());
        EXPECT_EQ (document->getTimerInterval(), 10000);
    }
    // Every ten seconds, changed or not.
    first.getFile().deleteFile();
    // Called directly to spare the test a ten-second wait. Nothing was edited since the last save,
    // so the deleted file coming back shows that unmodified documents are written as well.
    first.timerCallback();
    EXPECT_TRUE (first.getFile().existsAsFile());

    first.getPreferencesWindow()->closeButtonPressed();
    first.showPreferences();
    // The earlier panel went with its window, so the pointer must be fetched again. The new toggle
    // does not reflect the application's state: it is unticked while auto-save stays on.
    panel = dynamic_cast<Zo::Facewright::PreferencesPanel*> (first.getPreferencesWindow()->getContentComponent());
    EXPECT_FALSE (panel->getEnableToggle().getToggleState());
    EXPECT_TRUE (app->isAutoSaveOn());

    auto& later = openNew();
    EXPECT_TRUE (later.isTimerRunning()) << "documents opened later save too";
    // Switching off reaches documents that are already open and stops their timers.
    app->setAutoSave (false);
    EXPECT_FALSE (first.isTimerRunning());
}

} // namespace
