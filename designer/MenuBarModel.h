#pragma once

#include "designer/ApplicationInterface.h"

namespace Zo::Facewright
{

/** The designer's 21 commands. There are no commands 0x300A to 0x300F. */
namespace CommandIds
{
    enum : juce::CommandID
    {
        newDocument = 0x2000,
        open = 0x2001,
        save = 0x2002,
        saveAs = 0x2003,
        preferences = 0x2004,
        runTest = 0x2005,
        undo = 0x3000,
        redo = 0x3001,
        deleteSelected = 0x3002,
        copy = 0x3003,
        paste = 0x3004,
        moveLeft = 0x3005,
        moveRight = 0x3006,
        moveUp = 0x3007,
        moveDown = 0x3008,
        selectNext = 0x3009,
        selectLast = 0x3010,
        selectAll = 0x3011,
        addCustomProperty = 0x3012,
        showInspector = 0x3013,
        showColourConverter = 0x3014
    };

    /** The first id of the "Recent" entries; entry i has recentBase + i. */
    constexpr int recentBase = 0x2006;
    constexpr int maxRecent = 100;
} // namespace CommandIds

/** Every command, in table order. */
juce::Array<juce::CommandID> getDesignerCommands();
/** Text (short name and description), category "General" and default keys
    of a command; the enabled state is the application's to set. False for
    an id that is not the designer's. */
bool describeCommand (juce::CommandID id, juce::ApplicationCommandInfo& info);
/** The commands that need an open document. */
bool needsDocument (juce::CommandID id);
/** The commands a focused text editor takes over. */
bool yieldsToTextEditor (juce::CommandID id);

/** The "File" and "Edit" menus of every document window; owns the designer's
    command manager. */
class MenuBarModel : public juce::MenuBarModel
{
public:
    explicit MenuBarModel (ApplicationInterface* application);
    ~MenuBarModel() override;

    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

private:
    ApplicationInterface* application;
    juce::ApplicationCommandManager commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBarModel)
};

} // namespace Zo::Facewright
