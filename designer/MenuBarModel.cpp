/*
 * Defines the designer's commands in one table and builds the menu bar from them. The free
 * functions answer questions about a command by its id, so that whoever registers the commands
 * gets names and default keys from the same table. The menus name commands by id and leave their
 * text, state and invocation to the command manager. Recent documents are no commands: they have
 * an id range of their own, which menuItemSelected turns back into an index and passes to the
 * application.
 */
#include "designer/MenuBarModel.h"

#include "designer/CommonData.h"

namespace Zo::Facewright
{
namespace
{
    using KP = juce::KeyPress;
    // JUCE maps commandModifier to Ctrl on Windows and Linux and to Cmd on macOS.
    constexpr auto ctrl = juce::ModifierKeys::commandModifier;
    constexpr auto shift = juce::ModifierKeys::shiftModifier;

    // One command; an empty key list means it has no default shortcut.
    struct Command
    {
        juce::CommandID id;
        const char* text;
        std::vector<KP> keys;
    };

    const std::vector<Command>& commandTable()
    {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid.
        static const std::vector<Command> table {
            { CommandIds::newDocument, "New", { KP ('n', ctrl, 0) } },
            { CommandIds::open, "Open...", { KP ('o', ctrl, 0) } },
            { CommandIds::save, "Save", { KP ('s', ctrl, 0) } },
            { CommandIds::saveAs, "Save As...", { KP ('s', ctrl | shift, 0) } },
            { CommandIds::preferences, "Preferences", { KP (',', ctrl, 0) } },
            { CommandIds::runTest, "Run Test", { KP ('r', ctrl, 0) } },
            { CommandIds::undo, "Undo", { KP ('z', ctrl, 0) } },
            { CommandIds::redo, "Redo", { KP ('z', ctrl | shift, 0) } },
            { CommandIds::deleteSelected, "Delete", { KP (KP::backspaceKey, 0, 0) } },
            { CommandIds::copy, "Copy", { KP ('c', ctrl, 0) } },
            { CommandIds::paste, "Paste", { KP ('v', ctrl, 0), KP ('v', ctrl | shift, 0) } },
            { CommandIds::moveLeft, "Move Left", { KP (KP::leftKey, 0, 0), KP (KP::leftKey, shift, 0) } },
            { CommandIds::moveRight, "Move Right", { KP (KP::rightKey, 0, 0), KP (KP::rightKey, shift, 0) } },
            { CommandIds::moveUp, "Move Up", { KP (KP::upKey, 0, 0), KP (KP::upKey, shift, 0) } },
            { CommandIds::moveDown, "Move Down", { KP (KP::downKey, 0, 0), KP (KP::downKey, shift, 0) } },
            { CommandIds::selectNext, "Select Next", { KP (KP::rightKey, ctrl, 0) } },
            { CommandIds::selectLast, "Select Last", { KP (KP::leftKey, ctrl, 0) } },
            { CommandIds::selectAll, "Select All", { KP ('a', ctrl, 0) } },
            { CommandIds::addCustomProperty, "Add custom property...", {} },
            { CommandIds::showInspector, "Show Inspector...", { KP ('i', ctrl, 0) } },
            { CommandIds::showColourConverter, "Show RGB to Hex Converter...", { KP ('g', ctrl, 0) } },
        };
        return table;
    }
} // namespace

juce::Array<juce::CommandID> getDesignerCommands()
{
    juce::Array<juce::CommandID> ids;
    for (const auto& command : commandTable())
        ids.add (command.id);
    return ids;
}

bool describeCommand (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    for (const auto& command : commandTable())
        if (command.id == id)
        {
            // The flags are 0, so the command starts out enabled and unticked. For an unknown id,
            // info is left untouched.
            info.setInfo (command.text, command.text, "General", 0);
            for (const auto& key : command.keys)
                info.addDefaultKeypress (key.getKeyCode(), key.getModifiers());
            return true;
        }
    return false;
}

bool needsDocument (juce::CommandID id)
{
    // Answers true for whatever is not New or Open: Preferences, the tool windows and ids outside
    // the table too. A new command that works without a document must be named here.
    return id != CommandIds::newDocument && id != CommandIds::open;
}

bool yieldsToTextEditor (juce::CommandID id)
{
    // Goes by id and not by key, so Paste yields with and without Shift.
    return id == CommandIds::undo || id == CommandIds::redo || id == CommandIds::copy || id == CommandIds::paste;
}

//==============================================================================
MenuBarModel::MenuBarModel (ApplicationInterface* app) : application (app)
{
    setApplicationCommandManagerToWatch (&commandManager);
}

MenuBarModel::~MenuBarModel()
{
    // The manager is a member and is destroyed before the base class, which must not be left
    // watching it.
    setApplicationCommandManagerToWatch (nullptr);
}

juce::StringArray MenuBarModel::getMenuBarNames()
{
    return { "File", "Edit" };
}

juce::PopupMenu MenuBarModel::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    auto* manager = &commandManager;
    if (topLevelMenuIndex == 0)
    {
        // The manager supplies the item's text and shortcut; a command not registered with it adds
        // no item.
        menu.addCommandItem (manager, CommandIds::newDocument);
        menu.addCommandItem (manager, CommandIds::open);

        juce::PopupMenu recent;
        auto& documents = CommonData::getInstance()->getRecentDocuments();
        // The cap keeps the ids within what menuItemSelected accepts: 0x2006 to 0x2069, clear of
        // the commands from 0x3000 on.
        for (int i = 0; i < juce::jmin (documents.getNumFiles(), CommandIds::maxRecent); ++i)
        {
            const auto file = documents.getFile (i);
            // Entries that are gone keep their index.
            if (file.existsAsFile())
                recent.addItem (CommandIds::recentBase + i, file.getFullPathName());
        }
        menu.addSubMenu ("Recent", recent);

        menu.addCommandItem (manager, CommandIds::save);
        menu.addCommandItem (manager, CommandIds::saveAs);
        menu.addSeparator();
        menu.addCommandItem (manager, CommandIds::preferences);
        menu.addSeparator();
        menu.addCommandItem (manager, CommandIds::runTest);
    }
    else if (topLevelMenuIndex == 1)
    {
        menu.addCommandItem (manager, CommandIds::undo);
        menu.addCommandItem (manager, CommandIds::redo);
        menu.addSeparator();
        menu.addCommandItem (manager, CommandIds::deleteSelected);
        menu.addSeparator();
        menu.addCommandItem (manager, CommandIds::copy);
        menu.addCommandItem (manager, CommandIds::paste);
        menu.addSeparator();
        menu.addCommandItem (manager, CommandIds::addCustomProperty);
        menu.addSeparator();
        menu.addCommandItem (manager, CommandIds::showInspector);
        menu.addCommandItem (manager, CommandIds::showColourConverter);
    }
    return menu;
}

void MenuBarModel::menuItemSelected (int menuItemID, int)
{
    // Ids of ordinary commands fall outside the range and are ignored here: New gives 0x2000 -
    // 0x2006 = -6, Undo gives 0x3000 - 0x2006 = 4090. The manager carries those out.
    const auto index = menuItemID - CommandIds::recentBase;
    if (index < 0 || index >= CommandIds::maxRecent || application == nullptr)
        return;
    const auto file = CommonData::getInstance()->getRecentDocuments().getFile (index);
    // An index past the end of the list gives an empty File. Whether the file still exists is not
    // checked again.
    if (file != juce::File())
        application->openDocument (file);
}

} // namespace Zo::Facewright
