/*
 * Gathers the designer's modal questions and error messages as replaceable functions in one shared
 * object. Callers fetch it with get and call a member; useDefaults puts the JUCE dialogs back
 * after a replacement. Both file choosers run through choose, where an empty File means cancelled.
 */
#include "designer/Dialogs.h"

namespace Zo::Facewright
{
namespace
{
    juce::File choose (const juce::String& title, bool saving)
    {
        // Without a desktop folder the chooser would offer "Desktop" as the
        // file name: the home folder serves then.
        auto start = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
        if (! start.isDirectory())
            start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
        juce::FileChooser chooser (title, start, "*.xml");
        if (! (saving ? chooser.browseForFileToSave (true) : chooser.browseForFileToOpen()))
            return {};
        auto file = chooser.getResult();
        // A panel is only ever opened as ".xml": a name typed without an
        // extension gets it.
        if (saving && ! file.hasFileExtension ("xml"))
        {
            // The extension is appended, not exchanged: "my.panel" becomes "my.panel.xml". Letter
            // case is ignored, so "A.XML" stays as it is.
            file = file.getSiblingFile (file.getFileName() + ".xml");
            // The chooser's own overwrite warning saw the name without the extension, so the
            // completed name needs its own question.
            if (file.exists()
                && ! juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                                         file.getFullPathName() + " already exists. Replace it?", "Replace", "Cancel"))
                return {};
        }
        return file;
    }
} // namespace

Dialogs& Dialogs::get()
{
    static Dialogs dialogs;
    // Runs once, so later calls keep any replaced function. It passes the object directly, because
    // useDefaults would call get again during this initialisation.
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
        // JUCE returns 1 for yes, 2 for no and 0 for cancel.
        return answer == 1 ? yes : answer == 2 ? no
                                               : cancel;
    };
    d.askPropertyName = [] (juce::String& name) {
        juce::AlertWindow window ("Add custom property", "Select property name", juce::MessageBoxIconType::NoIcon);
        window.addTextEditor ("Name", {}, {});
        window.addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        const auto result = window.runModalLoop();
        // The name is filled in on cancel as well, so callers must go by the result.
        name = window.getTextEditorContents ("Name");
        return result != 0;
    };
    d.showError = [] (const juce::String& title, const juce::String& message) {
        // Returns at once, without waiting for the user to dismiss the message.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };
}

} // namespace Zo::Facewright
