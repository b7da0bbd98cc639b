#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Facewright
{

/** The questions the designer asks its user, each a replaceable function so
    that a program without a user (a test) can answer them. By default they
    are JUCE's modal choosers and boxes, run synchronously. Message thread. */
struct Dialogs
{
    enum CloseAnswer
    {
        cancel = 0,
        yes = 1,
        no = 2
    };

    /** "Please select your Xml file"; an empty file when cancelled. */
    std::function<juce::File()> chooseFileToOpen;
    /** "Please select the name and position of the panel"; an empty file
        when cancelled. */
    std::function<juce::File()> chooseFileToSave;
    /** "Would you like to save this document?" */
    std::function<CloseAnswer()> askToSaveOnClose;
    /** "Select property name": false when cancelled. */
    std::function<bool (juce::String& name)> askPropertyName;
    /** A failure the user must know about. */
    std::function<void (const juce::String& title, const juce::String& message)> showError;

    /** The process's dialogs; replace members to answer them otherwise. */
    static Dialogs& get();
    /** Puts JUCE's own dialogs back. */
    static void useDefaults();

private:
    static void setDefaults (Dialogs& dialogs);
};

} // namespace Zo::Facewright
