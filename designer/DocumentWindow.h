#pragma once

#include "designer/DocumentComponent.h"

namespace Zo::Facewright
{

/** The window of one panel document, titled by the document's file name.
    It stands for the document's file, also after "Save As...". A single
    dropped ".xml" file is opened as another document. */
class DocumentWindow : public juce::DocumentWindow,
                       public juce::FileDragAndDropTarget
{
public:
    DocumentWindow (const juce::File& file, ApplicationInterface* application);
    ~DocumentWindow() override;

    /** The document's current file. */
    juce::File getFile() const { return document->getFile(); }
    DocumentComponent& getDocument() noexcept { return *document; }

    void closeButtonPressed() override;
    void activeWindowStatusChanged() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    ApplicationInterface* application;
    std::unique_ptr<DocumentComponent> document;
    juce::TooltipWindow tooltips { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentWindow)
};

/** True for a file whose extension is "xml", letters in any case. */
bool isPanelFile (const juce::File& file);

} // namespace Zo::Facewright
