/*
 * Puts one DocumentComponent in a desktop window and passes window events on to the application:
 * closing, becoming active and a dropped panel file. The window owns the document as a member and
 * shows it as content it does not own.
 */
#include "designer/DocumentWindow.h"

#include "designer/CommonData.h"

namespace Zo::Facewright
{

bool isPanelFile (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".xml");
}

DocumentWindow::DocumentWindow (const juce::File& file, ApplicationInterface* app)
    : juce::DocumentWindow (DocumentComponent::titleFor (file),
                            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, true),
      application (app),
      document (std::make_unique<DocumentComponent> (file, app))
{
    setUsingNativeTitleBar (true);
    // With true the window takes its size from the document, and the next line centres it at that
    // size.
    setContentNonOwned (document.get(), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, false);
    setVisible (true);
    document->updateTitle();
}

DocumentWindow::~DocumentWindow()
{
    // Members are destroyed before the base class, so the base must let go of the document first.
    clearContentComponent();
}

void DocumentWindow::closeButtonPressed()
{
    if (application != nullptr)
        application->closeDocument (this);
}

void DocumentWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    // Runs on losing focus too; only the window that became active refreshes the inspector.
    if (isActiveWindow() && application != nullptr)
        application->refreshInspector();
}

bool DocumentWindow::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && isPanelFile (juce::File (files[0]));
}

void DocumentWindow::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files) || application == nullptr)
        return;
    const juce::File file (files[0]);
    application->openDocument (file);
    CommonData::getInstance()->addRecentDocument (file);
}

} // namespace Zo::Facewright
