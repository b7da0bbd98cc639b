#include "designer/Dialogs.h"

namespace Zo::Facewright
{
namespace
{
    juce::File choose (const juce::String& title, bool saving)
    {
        juce::FileChooser chooser (title, juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.xml");
        const bool chosen = saving ? chooser.browseForFileToSave (true) : chooser.browseForFileToOpen();
        return chosen ? chooser.getResult() : juce::File();
    }
} // namespace

Dialogs& Dialogs::get()
{
    static Dialogs dialogs;
    static const bool initialised = (setDefaults (dialogs), true);
    juce::ignoreUnused (initialised);
    return dialogs;
}

void Dialogs::useDefaults()
{
    setDefaults (get());
}

void Dialogs::setDefaults (Dialogs& d)
{
    d.chooseFileToOpen = [] { return choose ("Please select your Xml file", false); };
    d.chooseFileToSave = [] { return choose ("Please select the name and position of the panel", true); };
    d.askToSaveOnClose = [] {
        const auto answer = juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "Save",
                                                                   "Would you like to save this document?");
        return answer == 1 ? yes : answer == 2 ? no
                                               : cancel;
    };
    d.askPropertyName = [] (juce::String& name) {
        juce::AlertWindow window ("Add custom property", "Select property name", juce::MessageBoxIconType::NoIcon);
        window.addTextEditor ("Name", {}, {});
        window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        const auto result = window.runModalLoop();
        name = window.getTextEditorContents ("Name");
        return result != 0;
    };
    d.showError = [] (const juce::String& title, const juce::String& message) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };
}

} // namespace Zo::Facewright
