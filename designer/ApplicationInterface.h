#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Facewright
{

class DocumentWindow;

/** What the designer's windows may ask of the application. Every window gets
    a pointer when it is made and never owns it; the application outlives
    every window it creates. The order of the operations is part of the
    interface. */
class ApplicationInterface
{
public:
    virtual ~ApplicationInterface() = default;

    virtual void newDocument() = 0;
    virtual void openDocument (const juce::File& file) = 0;
    virtual void closeDocument (DocumentWindow* window) = 0;
    virtual void runTest (juce::ValueTree panel) = 0;
    virtual void closeTestWindow() = 0;
    /** Null shows the inspector without a document. */
    virtual void showInspector (DocumentWindow* window) = 0;
    virtual void closeInspector() = 0;
    virtual void showColourConverter() = 0;
    virtual void closeColourConverter() = 0;
    virtual void setAutoSave (bool on) = 0;
    virtual void refreshInspector() = 0;
    virtual juce::MenuBarModel* getMenuBarModel() = 0;
    virtual void lastDocumentClosed() = 0;
};

} // namespace Zo::Facewright
