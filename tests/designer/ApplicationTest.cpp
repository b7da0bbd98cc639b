/*
 * Drives a whole designer application through its menus, key mappings, document windows, saving,
 * closing and tool windows. A test makes an application through the fixture, acts on it by command
 * id, key press or direct call, then reads back windows, panel trees and files. Answers to dialogs
 * are queued on the scripted dialogs before the action that asks for them, and quit requests are
 * counted instead of ending the process. Recent documents live in process-wide common data rather
 * than in one application, so tests reach them through CommonData. Applications must go before the
 * dialogs and the base fixture they may still use.
 */
#include "designer/Application.h"
#include "tests/designer/DesignerTestSupport.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::Application;
namespace Ids = Zo::Facewright::CommandIds;
using KP = juce::KeyPress;

namespace
{
// The two initialisers run for their side effects, in this order, before a test body here starts.
// Their values are not read, hence the attribute.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

// JUCE maps this to Cmd on macOS and to Ctrl elsewhere, so the same table holds on both.
constexpr auto ctrl = juce::ModifierKeys::commandModifier;
constexpr auto shift = juce::ModifierKeys::shiftModifier;

/** A designer whose questions the test answers, with panel files in a
    scratch folder. */
struct Designer : DesignerTest
{
    void SetUp() override
    {
        // The base comes first and the dialogs second, so both are in place before a test can call
        // makeApp.
        DesignerTest::SetUp();
        dialogs = std::make_unique<ScriptedDialogs>();
    }
    void TearDown() override
    {
        // The reverse of SetUp: destroying an application closes its windows, which must happen
        // while the dialogs and the base fixture's state still exist.
        apps.clear();
        dialogs.reset();
        DesignerTest::TearDown();
    }

    // The array owns the application, so the returned reference holds until TearDown, even when
    // one test makes several.
    Application& makeApp (bool quitOnLastClose = false)
    {
        auto* app = apps.add (new Application (quitOnLastClose));
        // All applications of one test add to the same counter, so a test that makes more than one
        // has to reset it in between.
        app->requestQuit = [this] { ++quitRequests; };
        return *app;
    }

    // Writes a 300 by 200 panel with one label at X 1, Y 2; the key test counts on those numbers.
    // The id lets a test tell by content which file a window shows.
    juce::File panelFile (const juce::String& name, const juce::String& id = "p")
    {
        auto file = scratch.folder.getChildFile (name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return a file.
        EXPECT_TRUE (file.replaceWithText ("<Panel Id=\"" + id + "\" Width=\"300\" Height=\"200\"><Label Id=\"A\" X=\"1\" Y=\"2\" Width=\"30\" Height=\"20\"/></Panel>"));
        return file;
    }

    // Calls the application's perform directly, past the command manager, so neither the key
    // mappings nor the manager's own check of the disabled flag takes part. The default key is an
    // invalid key press.
    static bool perform (Application& app, juce::CommandID id, KP key = {})
    {
        juce::ApplicationCommandTarget::InvocationInfo info (id);
        info.keyPress = key;
        return app.perform (info);
    }

    // Lists the top level of a menu. The iterator does not descend by default, so a submenu gives
    // its own title and none of its items.
    static juce::StringArray menuTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (it.getItem().isSeparator ? "---" : it.getItem().text);
        return texts;
    }

    std::unique_ptr<ScriptedDialogs> dialogs;
    juce::OwnedArray<Application> apps;
    Zo::Testing::ScratchFolder scratch;
    // Reset by hand within a test that loops over several applications.
    int quitRequests = 0;
};

struct CommandCase
{
    juce::CommandID id;
    const char* text;
    // The default keys in the order the command reports them; empty for a command without one.
    std::vector<KP> keys;
};

// The row order is part of the check, since row i is compared with the i-th id the application
// reports. Ids are plain numbers, so renumbering a constant in the program fails here. No key may
// stand in two rows, because each key is looked up and must lead back to its own row.
const std::vector<CommandCase> commandTable {
    { 0x2000, "New", { KP ('n', ctrl, 0) } },
    { 0x2001, "Open...", { KP ('o', ctrl, 0) } },
    { 0x2002, "Save", { KP ('s', ctrl, 0) } },
    { 0x2003, "Save As...", { KP ('s', ctrl | shift, 0) } },
    { 0x2004, "Preferences", { KP (',', ctrl, 0) } },
    { 0x2005, "Run Test", { KP ('r', ctrl, 0) } },
    { 0x3000, "Undo", { KP ('z', ctrl, 0) } },
    { 0x3001, "Redo", { KP ('z', ctrl | shift, 0) } },
    { 0x3002, "Delete", { KP (KP::backspaceKey, 0, 0) } },
    { 0x3003, "Copy", { KP ('c', ctrl, 0) } },
    { 0x3004, "Paste", { KP ('v', ctrl, 0), KP ('v', ctrl | shift, 0) } },
    { 0x3005, "Move Left", { KP (KP::leftKey, 0, 0), KP (KP::leftKey, shift, 0) } },
    { 0x3006, "Move Right", { KP (KP::rightKey, 0, 0), KP (KP::rightKey, shift, 0) } },
    { 0x3007, "Move Up", { KP (KP::upKey, 0, 0), KP (KP::upKey, shift, 0) } },
    { 0x3008, "Move Down", { KP (KP::downKey, 0, 0), KP (KP::downKey, shift, 0) } },
    { 0x3009, "Select Next", { KP (KP::rightKey, ctrl, 0) } },
    { 0x3010, "Select Last", { KP (KP::leftKey, ctrl, 0) } },
    { 0x3011, "Select All", { KP ('a', ctrl, 0) } },
    { 0x3012, "Add custom property...", {} },
    { 0x3013, "Show Inspector...", { KP ('i', ctrl, 0) } },
    { 0x3014, "Show RGB to Hex Converter...", { KP ('g', ctrl, 0) } },
};

TEST_F (Designer, TheCommandTableHasItsIdsTextsKeysAndCategory)
{
    auto& app = makeApp();
    juce::Array<juce::CommandID> ids;
    app.getAllCommands (ids);
    // Stops here on a mismatch, as the loop indexes both lists with the same i.
    ASSERT_EQ (ids.size(), (int) commandTable.size());
    auto* mappings = app.getCommandManager().getKeyMappings();
    for (size_t i = 0; i < commandTable.size(); ++i)
    {
        const auto& c = commandTable[i];
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ids[(int) i], c.id);
        juce::ApplicationCommandInfo info (c.id);
        app.getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.text);
        EXPECT_EQ (info.description, c.text);
        EXPECT_EQ (info.categoryName, "General");
        // Add custom property... has no keys, so its expected size is 0 and the inner loop is
        // skipped.
        ASSERT_EQ (info.defaultKeypresses.size(), (int) c.keys.size());
        for (size_t k = 0; k < c.keys.size(); ++k)
        {
            EXPECT_EQ (info.defaultKeypresses[(int) k], c.keys[k]);
            // Asks the command manager's mappings, not the command info, so this also shows that
            // the commands were registered with the manager.
            EXPECT_EQ (mappings->findCommandForKeyPress (c.keys[k]), c.id) << "the key is mapped";
        }
    }
    // 0 is JUCE's answer for a key that no command is mapped to.
    EXPECT_EQ (mappings->findCommandForKeyPress (KP (KP::deleteKey, 0, 0)), 0) << "no binding for Delete";
    // The ids go from 0x3009 straight to 0x3010, so 0x300A falls in the gap and must be turned
    // down.
    juce::ApplicationCommandTarget::InvocationInfo unknown (0x300A);
    EXPECT_FALSE (app.perform (unknown));
}

TEST_F (Designer, CommandsNeedADocumentAndYieldToAFocusedTextEditor)
{
    auto& app = makeApp();
    // Asks for the command infos anew on each call, so the same lambda shows the state before a
    // document, with one, and with the text field focused.
    auto activeIds = [&app] {
        juce::Array<juce::CommandID> ids, active;
        app.getAllCommands (ids);
        for (auto id : ids)
        {
            juce::ApplicationCommandInfo info (id);
            app.getCommandInfo (id, info);
            if ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0)
                active.add (id);
        }
        return active;
    };
    // The comparison includes order: without a document just these two are left, in table order.
    EXPECT_EQ (activeIds(), (juce::Array<juce::CommandID> { Ids::newDocument, Ids::open }));

    app.newDocument();
    // All 21 rows of the command table are enabled once a document is open.
    EXPECT_EQ (activeIds().size(), 21);

    // A text field of the properties panel takes the focus.
    auto* window = app.getDocumentWindow (0);
    window->toFront (true);
    juce::TextEditor field;
    // The field lives on the stack and is destroyed before TearDown; a JUCE component takes itself
    // out of its parent when it dies, so the panel keeps no dangling child.
    window->getDocument().getProperties().addAndMakeVisible (field);
    field.setBounds (0, 0, 100, 20);
    // The window system grants focus asynchronously, so the request is repeated while messages are
    // pumped.
    Zo::Testing::pumpMessagesUntil ([&] {
        field.grabKeyboardFocus();
        return field.hasKeyboardFocus (false);
    });
    ASSERT_TRUE (field.hasKeyboardFocus (false)) << "no keyboard focus on this display";
    const auto active = activeIds();
    for (auto id : { Ids::undo, Ids::redo, Ids::copy, Ids::paste })
        EXPECT_FALSE (active.contains (id)) << std::hex << id;
    // 21 commands less the four above leave 17, so the rest, Delete and the arrow moves included,
    // stay enabled while text is edited.
    EXPECT_EQ (active.size(), 17);
}

TEST_F (Designer, FileAndEditMenusAndTheRecentDocuments)
{
    auto& app = makeApp();
    auto* model = dynamic_cast<Zo::Facewright::MenuBarModel*> (app.getMenuBarModel());
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->getMenuBarNames(), (juce::StringArray { "File", "Edit" }));
    EXPECT_EQ (menuTexts (model->getMenuForIndex (0, "File")),
               (juce::StringArray { "New", "Open...", "Recent", "Save", "Save As...", "---", "Preferences", "---", "Run Test" }));
    EXPECT_EQ (menuTexts (model->getMenuForIndex (1, "Edit")),
               (juce::StringArray { "Undo", "Redo", "---", "Delete", "---", "Copy", "Paste", "---", "Add custom property...", "---",
                                    "Show Inspector...", "Show RGB to Hex Converter..." }));

    // Added in the order A, Gone, C, and the list puts the newest first: C has index 0, Gone 1 and
    // A 2. Gone.xml is named but never created.
    const auto a = panelFile ("A.xml");
    const auto gone = scratch.folder.getChildFile ("Gone.xml");
    const auto c = panelFile ("C.xml");
    auto* data = Zo::Facewright::CommonData::getInstance();
    for (const auto& f : { a, gone, c })
        data->getRecentDocuments().addFile (f);

    juce::PopupMenu recent;
    // Kept in a named variable because the iterator refers to the menu; the submenu is copied out
    // before the menu goes away.
    const auto fileMenu = model->getMenuForIndex (0, "File");
    for (juce::PopupMenu::MenuItemIterator it (fileMenu); it.next();)
        if (it.getItem().text == "Recent")
            recent = *it.getItem().subMenu;
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (recent); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().text);
    // An item id is 0x2006 plus the list index. C is 0x2006 + 0, Gone would be 0x2007 and is left
    // out, and A is 0x2006 + 2 = 0x2008.
    const std::vector<std::pair<int, juce::String>> expected { { 0x2006, c.getFullPathName() }, { 0x2008, a.getFullPathName() } };
    EXPECT_EQ (items, expected) << "a gone entry keeps its index";

    // The way back: 0x2008 - 0x2006 = 2, which is A in the full list. Numbering just the visible
    // items would break this match.
    model->menuItemSelected (0x2008, 0);
    ASSERT_EQ (app.getNumDocumentWindows(), 1);
    EXPECT_EQ (app.getDocumentWindow (0)->getFile(), a);
}

TEST_F (Designer, KeysReachTheActiveDocument)
{
    auto& app = makeApp();
    const auto file = panelFile ("Keys.xml");
    app.openDocument (file);
    auto& document = app.getDocumentWindow (0)->getDocument();
    // A value tree is a handle to shared data, so this variable shows every later edit without
    // being fetched again.
    auto element = document.getPanelTree().getChild (0);
    document.getSelection()->selectOnly (element);
    auto* mappings = app.getCommandManager().getKeyMappings();
    auto* window = app.getDocumentWindow (0);

    // True means a command took the key. The window is passed as the component where the key press
    // came from.
    EXPECT_TRUE (mappings->keyPressed (KP (KP::leftKey, shift, 0), window));
    // Shift moves by ten: 1 - 10 = -9. The plain arrow below moves by one: 2 + 1 = 3.
    EXPECT_EQ ((int) element["X"], -9);
    EXPECT_TRUE (mappings->keyPressed (KP (KP::downKey, 0, 0), window));
    EXPECT_EQ ((int) element["Y"], 3);
    EXPECT_TRUE (mappings->keyPressed (KP ('z', ctrl, 0), window));
    // Undo takes back just the last move; X is still -9 at the paste check below, so each move is
    // an undo step of its own.
    EXPECT_EQ ((int) element["Y"], 2);

    // Ctrl+V appends a copy; Ctrl+Shift+V gives the one selected element the
    // copied bounds only.
    EXPECT_TRUE (mappings->keyPressed (KP ('c', ctrl, 0), window));
    EXPECT_TRUE (mappings->keyPressed (KP ('v', ctrl, 0), window));
    ASSERT_EQ (document.getPanelTree().getNumChildren(), 2);
    auto copy = document.getPanelTree().getChild (1);
    // X is set to 100 so that the pasted bounds show when they bring back -9, and the Id is
    // changed so that a paste of more than the bounds would show too.
    copy.setProperty ("X", 100, nullptr);
    copy.setProperty ("Id", "Copy", nullptr);
    document.getSelection()->selectOnly (copy);
    EXPECT_TRUE (mappings->keyPressed (KP ('v', ctrl | shift, 0), window));
    EXPECT_EQ (document.getPanelTree().getNumChildren(), 2);
    EXPECT_EQ ((int) copy["X"], -9);
    EXPECT_EQ (copy["Id"].toString(), "Copy");

    // The pasted element is still the selected one, so one delete brings the count from two to
    // one.
    EXPECT_TRUE (mappings->keyPressed (KP (KP::backspaceKey, 0, 0), window));
    EXPECT_EQ (document.getPanelTree().getNumChildren(), 1);
}

TEST_F (Designer, OpeningAnOpenFileRaisesItAndMovesItFirstInRecent)
{
    auto& app = makeApp();
    const auto a = panelFile ("A.xml"), b = panelFile ("B.xml");
    // Each open command takes the next file. The third is already open, so two windows remain, and
    // the recent order goes from A, to B A, to A B.
    dialogs->filesToOpen = { a, b, a };
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (perform (app, Ids::open));
    EXPECT_EQ (app.getNumDocumentWindows(), 2);
    EXPECT_EQ (Zo::Facewright::CommonData::getInstance()->getRecentDocuments().getFile (0), a);

    app.openDocument (scratch.folder.getChildFile ("Notes.txt"));
    EXPECT_EQ (app.getNumDocumentWindows(), 2) << "only .xml files open";
}

TEST_F (Designer, PathsThatDifferOnlyInCaseAreTwoDocuments)
{
    auto& app = makeApp();
    // Needs a case-sensitive file system; otherwise the second write would replace the first file
    // and both names would mean one document.
    const auto upper = panelFile ("Panel.xml", "upper");
    const auto lower = panelFile ("panel.xml", "lower");
    app.openDocument (upper);
    app.openDocument (lower);
    ASSERT_EQ (app.getNumDocumentWindows(), 2);
    // The content proves that the second window loaded its own file rather than showing the first
    // again.
    EXPECT_EQ (app.getDocumentWindow (1)->getDocument().getPanelTree()["Id"].toString(), "lower");
    using Zo::Facewright::DocumentComponent;
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A document is temporary when it lies directly in the temp folder. The comparison is exact in
    // case, and a subfolder does not count, as the next two lines show.
    EXPECT_TRUE (DocumentComponent::isTemporary (temp.getChildFile ("x.xml")));
    EXPECT_FALSE (DocumentComponent::isTemporary (juce::File (temp.getFullPathName().toUpperCase()).getChildFile ("x.xml")));
    EXPECT_FALSE (DocumentComponent::isTemporary (temp.getChildFile ("Sub").getChildFile ("x.xml")));
}

TEST_F (Designer, NewDocumentsCascadeAndTheLastCloseQuitsOnlyWhenAsked)
{
    for (const bool quitOnLastClose : { false, true })
    {
        // The application of the first round is still alive and shares this counter.
        quitRequests = 0;
        auto& app = makeApp (quitOnLastClose);
        app.newDocument();
        app.newDocument();
        ASSERT_EQ (app.getNumDocumentWindows(), 2);
        const auto first = app.getDocumentWindow (0)->getBounds();
        // The second window is offset up and to the left: with the first at 500, 300 the next one
        // is at 460, 270, in the same size.
        EXPECT_EQ (app.getDocumentWindow (1)->getBounds(), first.translated (-40, -30));
        EXPECT_EQ (app.getDocumentWindow (0)->getDocument().getBounds(), juce::Rectangle<int> (0, 0, 1200, 800));
        EXPECT_TRUE (Zo::Facewright::DocumentComponent::isTemporary (app.getDocumentWindow (0)->getFile()));

        // The later window goes first, so index 0 still means the first window afterwards. With
        // one window left, no quit may be requested in either mode.
        app.closeDocument (app.getDocumentWindow (1));
        EXPECT_EQ (quitRequests, 0);
        app.closeDocument (app.getDocumentWindow (0));
        EXPECT_EQ (app.getNumDocumentWindows(), 0);
        EXPECT_EQ (quitRequests, quitOnLastClose ? 1 : 0);
    }
}

TEST_F (Designer, SaveAsksForANameOnlyForATemporaryDocument)
{
    auto& app = makeApp();
    app.newDocument();
    auto* window = app.getDocumentWindow (0);
    const auto named = scratch.folder.getChildFile ("Named.xml");
    // A single answer is queued. A second question would raise savesAsked to 2 and fail the check
    // further down.
    dialogs->filesToSave = { named };

    EXPECT_TRUE (perform (app, Ids::save));
    EXPECT_EQ (dialogs->savesAsked, 1);
    EXPECT_TRUE (named.existsAsFile());
    EXPECT_EQ (window->getFile(), named) << "the window follows the document's file";

    // Edited through the document's undo manager, as a user's change would be. The new width must
    // reach Named.xml without another question.
    window->getDocument().getPanelTree().setProperty ("Width", 640, &window->getDocument().getUndoManager());
    EXPECT_TRUE (perform (app, Ids::save));
    EXPECT_EQ (dialogs->savesAsked, 1);
    EXPECT_TRUE (named.loadFileAsString().contains ("640"));

    // The window took over the new path, so opening that path finds the window instead of making a
    // second one.
    app.openDocument (named);
    EXPECT_EQ (app.getNumDocumentWindows(), 1) << "the saved-as file is this window's";
}

TEST_F (Designer, TheCloseQuestionDecidesWhetherTheWindowCloses)
{
    auto& app = makeApp();
    app.openDocument (panelFile ("Edited.xml"));
    auto& document = app.getDocumentWindow (0)->getDocument();
    // Goes through the undo manager, so the document has a change for the close question to be
    // about.
    document.getPanelTree().setProperty ("Width", 500, &document.getUndoManager());

    // One answer is used for each close attempt, in order. No file is queued for saving, so the
    // chooser opened by the Yes comes back empty.
    dialogs->closeAnswers = { Zo::Facewright::Dialogs::cancel, Zo::Facewright::Dialogs::yes };
    app.closeDocument (app.getDocumentWindow (0));
    EXPECT_EQ (app.getNumDocumentWindows(), 1) << "Cancel";
    // The document already has a named file, yet Yes opens the chooser. A cancelled chooser must
    // keep the window open, or the edit would be lost.
    app.closeDocument (app.getDocumentWindow (0));
    EXPECT_EQ (dialogs->savesAsked, 1) << "Yes always asks where to save";
    EXPECT_EQ (app.getNumDocumentWindows(), 1) << "the chooser was cancelled";

    const auto copy = scratch.folder.getChildFile ("Copy.xml");
    // Now both an answer and a target are there, so the save succeeds and the window may close.
    // The document reference above must not be used after that.
    dialogs->filesToSave = { copy };
    dialogs->closeAnswers = { Zo::Facewright::Dialogs::yes };
    app.closeDocument (app.getDocumentWindow (0));
    EXPECT_EQ (app.getNumDocumentWindows(), 0);
    EXPECT_TRUE (copy.loadFileAsString().contains ("500"));
}

TEST_F (Designer, OnlyOneDroppedXmlFileIsAccepted)
{
    auto& app = makeApp();
    app.newDocument();
    auto* window = app.getDocumentWindow (0);
    // The extension is matched without regard to case, unlike whole paths: B.XML is accepted.
    const auto a = panelFile ("A.xml"), b = panelFile ("B.XML");
    EXPECT_FALSE (window->isInterestedInFileDrag ({ a.getFullPathName(), b.getFullPathName() }));
    EXPECT_FALSE (window->isInterestedInFileDrag ({ scratch.folder.getChildFile ("x.png").getFullPathName() }));
    EXPECT_TRUE (window->isInterestedInFileDrag ({ b.getFullPathName() }));

    // The drop handler makes its own check and does not count on the drag query having been asked
    // first; two files open nothing.
    window->filesDropped ({ a.getFullPathName(), b.getFullPathName() }, 0, 0);
    EXPECT_EQ (app.getNumDocumentWindows(), 1);
    window->filesDropped ({ b.getFullPathName() }, 0, 0);
    // The new document plus B.XML.
    EXPECT_EQ (app.getNumDocumentWindows(), 2);
    EXPECT_EQ (Zo::Facewright::CommonData::getInstance()->getRecentDocuments().getFile (0), b);
}

TEST_F (Designer, ToolWindowsAreMadeOnceAndFollowTheActiveDocument)
{
    auto& app = makeApp();
    app.openDocument (panelFile ("A.xml"));
    app.openDocument (panelFile ("B.xml"));
    auto* first = app.getDocumentWindow (0);
    auto* second = app.getDocumentWindow (1);

    app.showInspector (first);
    auto* inspector = app.getInspectorWindow();
    ASSERT_NE (inspector, nullptr);
    app.showInspector (second);
    // The same window object is pointed at the other document; there is no second inspector.
    EXPECT_EQ (app.getInspectorWindow(), inspector);
    EXPECT_EQ (inspector->getDocumentWindow(), second);
    EXPECT_EQ (inspector->getName(), "Inspector");
    EXPECT_EQ (inspector->getViewport().getBounds().getWidth(), 300);

    app.closeDocument (second);
    // The inspector outlives the document it showed, so it must let go of the pointer before that
    // window is deleted.
    EXPECT_EQ (inspector->getDocumentWindow(), nullptr) << "detached from the closed window";
    EXPECT_EQ (inspector->getInspector().getNumRows(), 0);

    // The second document is closed, so the command acts on the first one.
    EXPECT_TRUE (perform (app, Ids::runTest));
    auto* test = app.getTestWindow();
    ASSERT_NE (test, nullptr);
    EXPECT_TRUE (perform (app, Ids::runTest));
    // A repeated run reuses the open test window.
    EXPECT_EQ (app.getTestWindow(), test);

    EXPECT_TRUE (perform (app, Ids::showColourConverter));
    ASSERT_NE (app.getColourConverter(), nullptr);
    EXPECT_EQ (app.getColourConverter()->getName(), "RGB to HEX");
    // 300 by 180 is the size of the content; the window adds its title bar and border.
    EXPECT_EQ (app.getColourConverter()->getContentComponent()->getBounds().getWidth(), 300);
    EXPECT_EQ (app.getColourConverter()->getContentComponent()->getBounds().getHeight(), 180);
    app.getColourConverter()->closeButtonPressed();
    // The close button makes the application drop the window at once, so a pointer taken earlier
    // must not be used after it. The same goes for the inspector below.
    EXPECT_EQ (app.getColourConverter(), nullptr);
    inspector->closeButtonPressed();
    EXPECT_EQ (app.getInspectorWindow(), nullptr);
}

} // namespace
