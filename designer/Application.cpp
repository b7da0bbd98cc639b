/*
 * Turns the designer's commands into work on the front-most document and owns the windows this
 * takes. A command reaches perform, which finds the active document and hands the call to it, to
 * its panel component or to one of the window methods. Each window is given the `services` pointer
 * to this object and can call back through it. The command manager belongs to the menu bar model,
 * so the model must exist before getCommandManager is used and must outlive the document windows.
 * Closing a single document, inspector or converter window goes through closeWithoutTarget, which
 * keeps commands away meanwhile.
 */
#include "designer/Application.h"

#include "designer/CommonData.h"
#include "designer/Dialogs.h"

namespace Zo::Facewright
{

Application::Application (bool quit) : quitOnLastClose (quit)
{
    requestQuit = [] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };
    menuBarModel = std::make_unique<MenuBarModel> (services);
    auto& manager = getCommandManager();
    // Registration calls back into getAllCommands and getCommandInfo, so the members these read
    // must already be built; with no document open yet, commands that need one start inactive.
    manager.registerAllCommandsForTarget (this);
    manager.setFirstCommandTarget (this);
}

Application::~Application()
{
    auto& manager = getCommandManager();
    // The manager lets go of this object first, so no command can start here while the windows are
    // being deleted. The windows hold the manager's key mappings as a listener and therefore go
    // before the model that owns it.
    manager.setFirstCommandTarget (nullptr);
    testWindow.reset();
    inspectorWindow.reset();
    documentWindows.clear();
    // The converter is deleted after the model: it holds nothing of it.
    auto converter = std::move (colourConverter);
    menuBarModel.reset();
    converter.reset();
}

//==============================================================================
void Application::newDocument()
{
    // createTempFile only picks an unused name in the temporary folder and creates nothing, so the
    // new document has a path from the start.
    auto* window = openWindowFor (juce::File::createTempFile (".xml"));
    window->addKeyListener (getCommandManager().getKeyMappings());
}

void Application::openDocument (const juce::File& file)
{
    if (! isPanelFile (file))
        return;
    // Letter case makes two files on Linux: paths are compared exactly.
    for (auto* window : documentWindows)
        if (window->getFile().getFullPathName() == file.getFullPathName())
        {
            window->toFront (true);
            return;
        }
    auto* window = openWindowFor (file);
    window->addKeyListener (getCommandManager().getKeyMappings());
    refreshInspector();
}

DocumentWindow* Application::openWindowFor (const juce::File& file)
{
    // The window's constructor runs before the array contains it; code called from there does not
    // find it among the open documents.
    auto* window = documentWindows.add (new DocumentWindow (file, services));
    window->getDocument().setDocumentAutoSave (autoSave);
    cascadeWindow (window);
    return window;
}

void Application::cascadeWindow (DocumentWindow* window)
{
    // Moves a new window that would hide an older one: all four edges must lie within 2 pixels, so
    // a window of another size at the same corner does not count. A window at (200, 150) exactly
    // over another goes to (160, 120). The bounds are read again in each pass because an earlier
    // match may have moved the window.
    for (int i = documentWindows.size(); --i >= 0;)
    {
        auto* other = documentWindows.getUnchecked (i);
        if (other == window)
            continue;
        const auto a = window->getBounds();
        const auto b = other->getBounds();
        if (std::abs (a.getX() - b.getX()) < 3 && std::abs (a.getY() - b.getY()) < 3 && std::abs (a.getRight() - b.getRight()) < 3
            && std::abs (a.getBottom() - b.getBottom()) < 3)
            window->setTopLeftPosition (a.getX() - 40, a.getY() - 30);
    }
}

// Runs `close` while the manager has no first target and the window no key mappings. This matters
// because closing can show a modal question, whose message loop would otherwise let commands start
// here halfway through. The window may be null, and it is not touched after `close`, which may
// have deleted it.
template <typename Close>
void Application::closeWithoutTarget (juce::Component* window, Close&& close)
{
    auto& manager = getCommandManager();
    manager.setFirstCommandTarget (nullptr);
    if (window != nullptr)
        window->removeKeyListener (manager.getKeyMappings());
    close();
    manager.setFirstCommandTarget (this);
}

void Application::closeDocument (DocumentWindow* window)
{
    // The array is searched for the pointer value alone, so a pointer to a window that is already
    // deleted is turned away without being read.
    if (window == nullptr || ! documentWindows.contains (window))
        return;
    closeWithoutTarget (window, [this, window] {
        auto& document = window->getDocument();
        if (document.isModified())
        {
            // Without a question function the answer is cancel, so a modified document stays open.
            // "No" goes straight on to the deletion; "yes" does so only when saveAs returns true.
            const auto answer = Dialogs::get().askToSaveOnClose ? Dialogs::get().askToSaveOnClose() : Dialogs::cancel;
            // A window that stays open keeps its keys.
            if (answer == Dialogs::cancel || (answer == Dialogs::yes && ! document.saveAs()))
            {
                window->addKeyListener (getCommandManager().getKeyMappings());
                return;
            }
        }
        // The inspector was handed a raw pointer to a document window, so it is given null before
        // removeObject deletes this one.
        if (inspectorWindow != nullptr)
            inspectorWindow->setDocumentWindow (nullptr);
        documentWindows.removeObject (window);
        if (documentWindows.isEmpty())
            lastDocumentClosed();
    });
}

void Application::runTest (juce::ValueTree panel)
{
    // One test window serves every run: a second run replaces its panel. Passing a ValueTree by
    // value copies only the handle, not the nodes.
    if (testWindow != nullptr)
        testWindow->setPanel (panel);
    else
        testWindow = std::make_unique<TestWindow> (panel, services);
    testWindow->toFront (true);
}

void Application::closeTestWindow()
{
    // This class adds no key mappings to the test window, so a plain reset is enough.
    testWindow.reset();
}

void Application::showInspector (DocumentWindow* window)
{
    if (inspectorWindow != nullptr)
        inspectorWindow->setDocumentWindow (window);
    else
    {
        inspectorWindow = std::make_unique<InspectorWindow> (window, services);
        inspectorWindow->toFront (true);
    }
    // JUCE ignores a listener that is already attached, so repeated calls do not make a key act
    // twice. The last toFront leaves the keyboard focus alone; only a newly made inspector asks
    // for it.
    inspectorWindow->addKeyListener (getCommandManager().getKeyMappings());
    inspectorWindow->toFront (false);
}

void Application::closeInspector()
{
    closeWithoutTarget (inspectorWindow.get(), [this] { inspectorWindow.reset(); });
}

void Application::showColourConverter()
{
    if (colourConverter == nullptr)
        colourConverter = std::make_unique<HexConverterWindow> (services);
    colourConverter->toFront (true);
    colourConverter->addKeyListener (getCommandManager().getKeyMappings());
    colourConverter->toFront (false);
}

void Application::closeColourConverter()
{
    closeWithoutTarget (colourConverter.get(), [this] { colourConverter.reset(); });
}

void Application::setAutoSave (bool on)
{
    autoSave = on;
    // Switching on also writes the open documents at once; switching off writes nothing. Windows
    // opened later take the setting from openWindowFor.
    for (auto* window : documentWindows)
    {
        window->getDocument().setDocumentAutoSave (on);
        if (on)
            window->getDocument().save();
    }
}

void Application::refreshInspector()
{
    // Never opens an inspector, only points an open one at the active document, or at none when
    // the last is gone.
    if (inspectorWindow != nullptr)
        showInspector (getActiveDocumentWindow());
}

void Application::lastDocumentClosed()
{
    if (quitOnLastClose && requestQuit)
        requestQuit();
}

//==============================================================================
void Application::openWithChooser()
{
    // A cancelled chooser and a missing chooser function both give the empty File, which ends the
    // call.
    const auto file = Dialogs::get().chooseFileToOpen ? Dialogs::get().chooseFileToOpen() : juce::File();
    if (file == juce::File())
        return;
    openDocument (file);
    CommonData::getInstance()->addRecentDocument (file);
}

bool Application::saveDocument (DocumentWindow* window)
{
    return window != nullptr && window->getDocument().saveOrSaveAs();
}

DocumentWindow* Application::getActiveDocumentWindow() const
{
    if (documentWindows.isEmpty())
        return nullptr;
    // Going from the front backwards skips the inspector and other tools, so a command given while
    // one of them has the focus still finds the document beneath. If no document window is on the
    // desktop, the newest serves.
    auto& desktop = juce::Desktop::getInstance();
    // The desktop lists its windows from the back to the front.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* window = dynamic_cast<DocumentWindow*> (desktop.getComponent (i)); window != nullptr && documentWindows.contains (window))
            return window;
    return documentWindows.getLast();
}

//==============================================================================
void Application::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    commands.addArray (getDesignerCommands());
}

void Application::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (! describeCommand (commandID, result))
        return;
    const bool noDocument = documentWindows.isEmpty() && needsDocument (commandID);
    // While a text editor has the focus, the commands named by yieldsToTextEditor are inactive, so
    // typing or editing text there does not change the panel as well.
    const bool textEditorFocused = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    result.setActive (! noDocument && ! (textEditorFocused && yieldsToTextEditor (commandID)));
}

bool Application::perform (const InvocationInfo& info)
{
    // These two commands come first because they must work with no document open.
    switch (info.commandID)
    {
        case CommandIds::newDocument:
            newDocument();
            return true;
        case CommandIds::open:
            openWithChooser();
            return true;
        default:
            break;
    }

    // False tells the manager that the command is not handled here. From this point the result is
    // true even if nothing could be done, as with no window or no panel component.
    if (! getDesignerCommands().contains (info.commandID))
        return false;
    auto* window = getActiveDocumentWindow();
    if (window == nullptr)
        return true;
    auto& document = window->getDocument();
    auto* surface = document.getPanelComponent();

    switch (info.commandID)
    {
        case CommandIds::save:
            saveDocument (window);
            break;
        case CommandIds::saveAs:
            document.saveAs();
            break;
        case CommandIds::preferences:
            document.showPreferences();
            break;
        case CommandIds::runTest:
            runTest (document.getPanelTree());
            break;
        case CommandIds::undo:
            document.getUndoManager().undo();
            break;
        case CommandIds::redo:
            document.getUndoManager().redo();
            break;
        case CommandIds::addCustomProperty:
            document.getProperties().addCustomProperty();
            break;
        case CommandIds::showInspector:
            showInspector (window);
            break;
        case CommandIds::showColourConverter:
            showColourConverter();
            break;
        default:
            // The remaining commands act on the panel component, which a document may lack; the
            // ones above do not need it.
            if (surface == nullptr)
                break;
            switch (info.commandID)
            {
                case CommandIds::deleteSelected:
                    surface->deleteSelected();
                    break;
                case CommandIds::copy:
                    surface->copySelection();
                    break;
                case CommandIds::paste:
                    // A paste chosen from a menu carries no valid key press; only one from the
                    // keyboard has modifiers to pass on.
                    if (info.keyPress.isValid())
                        surface->paste (info.keyPress.getModifiers());
                    else
                        surface->paste();
                    break;
                case CommandIds::moveLeft:
                case CommandIds::moveRight:
                case CommandIds::moveUp:
                case CommandIds::moveDown:
                    // The four moves share one call: the direction is not taken from the command
                    // but left to nudge, which gets the key press.
                    surface->nudge (info.keyPress);
                    break;
                case CommandIds::selectNext:
                    surface->selectNext (true);
                    break;
                case CommandIds::selectLast:
                    surface->selectNext (false);
                    break;
                case CommandIds::selectAll:
                    surface->selectAll();
                    break;
                default:
                    break;
            }
            break;
    }
    return true;
}

} // namespace Zo::Facewright
