/*
 * Opens the designer's windows on a real panel, works them as a user would, and saves pictures of
 * them or checks that they survive. Snapshots are drawn from a component directly, while
 * screenshots capture the whole screen through an outside command and so need the windows to be
 * visible and painted. For that reason the tests pump messages after opening something and before
 * capturing it. The pack path goes into the preferences before any canvas or application is made.
 */
#include "designer/Application.h"
#include "designer/CanvasComponent.h"
#include "designer/InspectorWindow.h"
#include "designer/PanelComponent.h"
#include "designer/PreferencesPanel.h"
#include "designer/TestWindow.h"
#include "tests/designer/DesignerTestSupport.h"
#include "tests/support/ClickEverything.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PropertyComponents.h"
#include "toolkit/layout/product/ProductSkin.h"

#include <iostream>

using namespace Zo::Testing::Designer;
namespace PC = Zo::PimLayout::PropertyComponents;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

const juce::File output (QEL_DESIGNER_TEST_OUTPUT);

// A panel of the products with labels and buttons (the program's last page),
// or the test's own panel while the pack has none.
juce::File shownPanel()
{
    // The first choice depends on the source tree, so the tests may only rely on what they assert
    // about the panel, such as having more than one child.
    const auto done = juce::File (QEL_SOURCE_DIR).getChildFile ("resources/pack/Panels/Done.xml");
    return done.existsAsFile() ? done : juce::File (QEL_DESIGNER_TEST_DATA).getChildFile ("Demo.xml");
}

void savePng (const juce::Image& image, const juce::String& name)
{
    const auto file = output.getChildFile (name);
    // A FileOutputStream on an existing file starts writing at its end, so an old picture has to
    // go first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// Captures the root window of the display with the external "import" command. Where that can't be
// started the test is marked as skipped, but GTEST_SKIP returns only from this function and the
// caller carries on.
void screenshot (const juce::String& name)
{
    const auto file = output.getChildFile (name);
    // With the old file gone, the check at the end proves that this run wrote the picture.
    file.deleteFile();
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
        GTEST_SKIP() << "no import";
    import.waitForProcessToFinish (20000);
    EXPECT_TRUE (file.existsAsFile());
}

/** The designer's panel rows of one element, as the properties panel lists
    them. */
struct RowSheet : juce::Component
{
    // Lists the element's own properties first, then for each child a separator followed by the
    // child's properties as modifier rows. Rows are 24 high, so 8 of them give a sheet of 400 by
    // 192 with the third row at y = 48.
    RowSheet (juce::ValueTree element, juce::Array<juce::Colour>* swatches)
    {
        // An opaque component must fill its whole area itself, which paint does.
        setOpaque (true);
        for (int i = 0; i < element.getNumProperties(); ++i)
            add (Zo::PimLayout::createPropertyComponent (element, element.getPropertyName (i)), swatches);
        for (auto child : element)
        {
            rows.add (new PC::Separator ({}, {}));
            addAndMakeVisible (rows.getLast());
            for (int i = 0; i < child.getNumProperties(); ++i)
                add (Zo::PimLayout::createModifierPropertyComponent (child, child.getPropertyName (i)), swatches);
        }
        // The size is set before the rows are placed because their width is read from getWidth.
        setSize (400, rows.size() * 24);
        for (int i = 0; i < rows.size(); ++i)
            rows[i]->setBounds (0, i * 24, getWidth(), 24);
    }
    // The factory functions may return null for a property, which then takes no place in the
    // sheet. Other rows pass into the ownership of the array.
    void add (PC::Base* row, juce::Array<juce::Colour>* swatches)
    {
        if (row == nullptr)
            return;
        row->setColourSwatches (swatches);
        rows.add (row);
        addAndMakeVisible (row);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (30, 30, 30)); }

    // Owns the rows; adding them as child components only makes them visible and doesn't keep them
    // alive.
    juce::OwnedArray<PC::Base> rows;
};

using SeenAsUser = DesignerTest;

TEST_F (SeenAsUser, TheCanvasTheTestWindowAndTheRowsLookFinished)
{
    Zo::Tools::Facewright::registerCustomFactory();
    const juce::File pack (QEL_RESOURCE_PACK_FILE);
    ASSERT_TRUE (pack.existsAsFile()) << pack.getFullPathName();
    // Set before the canvas and the test window exist, so they are built with the pack already in
    // the preferences.
    preferences().setValue ("Pak 1", pack.getFullPathName());

    const auto xml = juce::parseXML (shownPanel());
    ASSERT_NE (xml, nullptr) << shownPanel().getFullPathName();
    auto panel = juce::ValueTree::fromXml (*xml);

    juce::UndoManager undo;
    juce::DocumentWindow document ("Demo.xml", juce::Colour (30, 30, 30), juce::DocumentWindow::allButtons);
    document.setUsingNativeTitleBar (true);
    auto* canvas = new Zo::Facewright::CanvasComponent();
    // The canvas is larger than the panel by 120 across and 80 down, so the picture shows some of
    // the area around it.
    canvas->setSize ((int) panel["Width"] + 120, (int) panel["Height"] + 80);
    // The window takes ownership of the canvas, hence the plain new, and fits its own size to it.
    // The canvas pointer is valid as long as the window.
    document.setContentOwned (canvas, true);
    canvas->setUndoManager (&undo);
    canvas->setPanel (panel);
    document.setTopLeftPosition (20, 20);
    document.setVisible (true);
    auto* surface = canvas->getPanelComponent();
    ASSERT_NE (surface, nullptr);

    Zo::Facewright::TestWindow test (panel, nullptr);
    // Placed 20 to the right of the document window, so that neither covers the other in the
    // screenshots.
    test.setTopLeftPosition (document.getRight() + 20, 20);

    // Select an element the way a user does: click it.
    juce::ValueTree selected;
    // The last matching element wins, since the loop doesn't stop at the first. A panel with
    // neither type fails the assertion below.
    for (auto child : panel)
        if (child.hasType ("PimLambdaButton") || child.hasType ("ComboBox"))
            selected = child;
    ASSERT_TRUE (selected.isValid());
    const auto centre = surface->findWrapper (selected)->getComponent()->getBounds().getCentre();
    // Start and end are the same point, which makes the gesture a click and not a drag.
    gesture (*surface, centre, centre);
    ASSERT_TRUE (surface->getSelection().isSelected (selected));
    // The condition is never true: this is a fixed wait that lets the windows appear and repaint
    // before they are captured.
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 500);

    savePng (canvas->createComponentSnapshot (canvas->getLocalBounds()), "DesignerCanvas.png");
    savePng (test.getTestComponent().createComponentSnapshot (test.getTestComponent().getLocalBounds()), "DesignerTestWindow.png");

    // The row sheets receive a pointer to this array, so it is declared before both of them and
    // outlives them.
    juce::Array<juce::Colour> swatches (Zo::Facewright::CommonData::getInstance()->getSwatchColours());
    RowSheet rows (selected, &swatches);
    savePng (rows.createComponentSnapshot (rows.getLocalBounds()), "DesignerRows.png");
    screenshot ("DesignerSelected.png");

    // The right-click menu, opened where the user clicked.
    juce::Array<juce::Identifier> types;
    auto menu = surface->createPopupMenu (selected, types);
    // The menu opens at the clicked point, converted to screen coordinates, as a target of one
    // pixel. The call returns at once, and the menu appears only while messages are pumped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
        juce::Rectangle<int> (1, 1).withPosition (surface->localPointToGlobal (centre))));
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 800);
    screenshot ("DesignerMenu.png");
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing is finished by the message loop too. Waiting until no modal component is left
    // keeps the menu out of the later pictures.
    EXPECT_TRUE (Zo::Testing::pumpMessagesUntil (
        [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));

    // A label's rows, and the colour selector a click on one of its swatches
    // opens.
    juce::ValueTree title;
    // Here the first label is kept, unlike the search above, which keeps the last match.
    for (auto child : panel)
        if (child.hasType ("Label") && ! title.isValid())
            title = child;
    ASSERT_TRUE (title.isValid());
    RowSheet labelRows (title, &swatches);
    savePng (labelRows.createComponentSnapshot (labelRows.getLocalBounds()), "DesignerLabelRows.png");
    for (auto* row : labelRows.rows)
        if (auto* picker = dynamic_cast<PC::ColorPicker*> (row))
        {
            juce::DocumentWindow rowWindow ("Properties", juce::Colour (30, 30, 30), 0);
            // Not owned by the window, because labelRows lives on the stack and would otherwise be
            // deleted twice.
            rowWindow.setContentNonOwned (&labelRows, true);
            rowWindow.setTopLeftPosition (20, 420);
            rowWindow.setVisible (true);
            picker->openSelector();
            Zo::Testing::pumpMessagesUntil ([] { return false; }, 800);
            screenshot ("DesignerColourSelector.png");
            // The selector is shown inside a call-out box, and it is the box that has to be
            // dismissed. The checks cover a selector that didn't open or has already closed.
            if (auto* selector = picker->getOpenSelector())
                if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
                    box->dismiss();
            Zo::Testing::pumpMessagesUntil ([] { return false; }, 200);
            // Takes the sheet out of the window before the window is destroyed. Only the first
            // colour row is tried, as the loop ends here.
            rowWindow.clearContentComponent();
            break;
        }
}

TEST_F (SeenAsUser, TheDesignersWindowsLookFinished)
{
    Zo::Tools::Facewright::registerCustomFactory();
    preferences().setValue ("Pak 1", juce::File (QEL_RESOURCE_PACK_FILE).getFullPathName());
    ScriptedDialogs dialogs;
    Zo::Facewright::Application app (false);
    app.openDocument (shownPanel());
    ASSERT_EQ (app.getNumDocumentWindows(), 1);
    auto* window = app.getDocumentWindow (0);
    auto& document = window->getDocument();
    auto panel = document.getPanelTree();
    // The element at index 1 is selected next, so the panel needs at least two.
    ASSERT_GT (panel.getNumChildren(), 1);
    document.getSelection()->selectOnly (panel.getChild (1));
    // The new selection reaches the properties through the message loop. Until the type label
    // changes, the panel itself is being edited, and a custom property is never added to the panel
    // root.
    Zo::Testing::pumpMessagesUntil ([&] { return document.getProperties().getTypeLabel().getText() != "Panel"; });
    document.getProperties().getContainer().addCustomProperty ("Gain");

    app.showInspector (window);
    app.showColourConverter();
    auto& converter = app.getColourConverter()->getConverter();
    // Fills one row from each side: decimal 242 gives "f2" in row 0, and hex "65" gives 101 in row
    // 1.
    converter.getDecimalLabel (0).setText ("242", juce::sendNotificationSync);
    converter.getHexLabel (1).setText ("65", juce::sendNotificationSync);
    document.showPreferences();
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 500);

    auto snapshot = [] (juce::Component& c, const juce::String& name) {
        savePng (c.createComponentSnapshot (c.getLocalBounds()), name);
    };
    snapshot (document, "DesignerDocument.png");
    snapshot (*app.getInspectorWindow(), "DesignerInspector.png");
    snapshot (*app.getColourConverter(), "DesignerConverter.png");
    // Only the content is drawn here, without the frame of its window.
    snapshot (*document.getPreferencesWindow()->getContentComponent(), "DesignerPreferences.png");
    screenshot ("DesignerWindows.png");
}

// A user who clicks every visible, enabled control of each of the
// designer's windows once (the document with its properties, the test
// window, the inspector, the colour converter, the preferences): the
// designer lives and every window still answers.
TEST_F (SeenAsUser, EveryControlOfEveryWindowSurvivesAClick)
{
    Zo::Tools::Facewright::registerCustomFactory();
    preferences().setValue ("Pak 1", juce::File (QEL_RESOURCE_PACK_FILE).getFullPathName());
    ScriptedDialogs dialogs;
    Zo::Facewright::Application app (false);
    // A copy: the clicks type into the panel's properties and may save it.
    Zo::Testing::ScratchFolder scratch;
    const auto panelFile = scratch / "Clicked.xml";
    // The copy is asserted because everything after it works on that file, and the source panel
    // must stay as it is.
    ASSERT_TRUE (shownPanel().copyFileTo (panelFile));
    app.openDocument (panelFile);
    ASSERT_EQ (app.getNumDocumentWindows(), 1);
    auto* documentWindow = app.getDocumentWindow (0);
    auto& document = documentWindow->getDocument();
    auto panel = document.getPanelTree();
    ASSERT_GT (panel.getNumChildren(), 1);
    // An element selected: the properties list its rows.
    document.getSelection()->selectOnly (panel.getChild (1));
    // All five windows are open before the first click, so the clicks in one of them also happen
    // with the others present.
    app.runTest (panel);
    app.showInspector (documentWindow);
    app.showColourConverter();
    document.showPreferences();
    Zo::Testing::pumpMessagesUntil ([] { return false; }, 300);

    // Each window is looked up through a function and not kept as a pointer, because a click may
    // close it or put another in its place.
    struct Window
    {
        const char* name;
        std::function<juce::Component*()> find;
    };
    // The casts give both branches one return type. The two entries that go through document
    // window 0 first check that there is one, so a closed document yields null and a failed
    // assertion instead of a bad access.
    const Window windows[] = {
        { "document", [&] { return app.getNumDocumentWindows() > 0 ? (juce::Component*) app.getDocumentWindow (0) : nullptr; } },
        { "test window", [&] { return (juce::Component*) app.getTestWindow(); } },
        { "inspector", [&] { return (juce::Component*) app.getInspectorWindow(); } },
        { "colour converter", [&] { return (juce::Component*) app.getColourConverter(); } },
        { "preferences",
          [&] {
              return app.getNumDocumentWindows() > 0 ? (juce::Component*) app.getDocumentWindow (0)->getDocument().getPreferencesWindow()
                                                     : nullptr;
          } },
    };
    for (const auto& w : windows)
    {
        auto* window = w.find();
        // Looked up when its turn comes, so a later window that was closed by clicks in an earlier
        // one is reported here by name.
        ASSERT_NE (window, nullptr) << w.name;
        ASSERT_TRUE (window->isOnDesktop()) << w.name;
        Zo::Testing::ClickEverything user (*window);
        // The inspector's rows take clicks (they select); the canvas takes
        // the clicks and drags meant for its widgets (select, move).
        user.ownControl = [] (juce::Component& c, Zo::Testing::ClickEverything::Gesture& gesture) {
            // The gesture is set for whatever component is asked about; the return value alone
            // says whether it is an inspector row.
            gesture = Zo::Testing::ClickEverything::Gesture::click;
            return dynamic_cast<Zo::Facewright::InspectorItem*> (&c) != nullptr;
        };
        user.editingSurface = [] (juce::Component& c) { return dynamic_cast<Zo::Facewright::PanelComponent*> (&c) != nullptr; };
        user.run();
        EXPECT_TRUE (user.failures.isEmpty()) << w.name << ": " << user.failures.joinIntoString ("\n");
        // Without this, a window in which nothing could be clicked would pass with an empty list
        // of failures.
        EXPECT_GT (user.clicked.size(), 0u) << w.name;
        std::cout << w.name << ": " << user.summary() << std::endl;
        // Only addresses are compared. A closed window gives null and a reopened one would
        // normally give another address; either stops the test before the next window.
        ASSERT_EQ (w.find(), window) << w.name << ": a click closed the window";
    }
}

} // namespace
