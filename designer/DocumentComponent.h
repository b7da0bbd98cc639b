#pragma once

#include "designer/ApplicationInterface.h"
#include "designer/CanvasComponent.h"
#include "designer/PropertiesComponent.h"

namespace Zo::Facewright
{

/** A small dialog window of the designer that closes on Escape; its close
    button deletes it through the owner's pointer, which is left empty. */
class FloatingToolWindow : public juce::DialogWindow
{
public:
    FloatingToolWindow (const juce::String& title, juce::Component* ownedContent, std::unique_ptr<FloatingToolWindow>& owner,
                        int width, int height, int minWidth, int minHeight, int maxWidth, int maxHeight);

    void closeButtonPressed() override;
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<FloatingToolWindow>& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingToolWindow)
};

/** One open panel document and its view: the menu bar, the canvas with the
    editing surface and the properties column, tied together. The panel tree
    is edited in place through the document's undo manager; the document is
    modified while the tree differs from the copy taken at the last load or
    save, which the window title shows with "*". Message thread only. */
class DocumentComponent : public juce::Component,
                          public juce::ChangeListener,
                          public juce::Timer,
                          public juce::ComponentMovementWatcher
{
public:
    DocumentComponent (const juce::File& file, ApplicationInterface* application);
    ~DocumentComponent() override;

    /** A missing file gives a new panel "panel1" of 600 x 400; a file that
        does not parse gives no tree and no editing surface. */
    void loadDocument();
    /** Writes the panel tree (JUCE's default XML format). A failed write
        leaves the document modified and tells the user; false then, and
        when there is nothing to write. */
    bool save();
    /** Asks for a file and saves there; true when a file was chosen and
        written. */
    bool saveAs();
    /** saveAs for a document in the temporary folder, else save (and the
        file goes to the recent documents). */
    bool saveOrSaveAs();
    bool isModified() const;

    void updateTitle();
    void refreshProperties();
    void showPreferences();
    void setDocumentAutoSave (bool on);

    juce::ValueTree getPanelTree() const { return panelTree; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    /** Null while there is no editing surface. */
    juce::SelectedItemSet<juce::ValueTree>* getSelection() const;
    PanelComponent* getPanelComponent() const { return canvas.getPanelComponent(); }
    const juce::File& getFile() const noexcept { return file; }
    CanvasComponent& getCanvas() noexcept { return canvas; }
    PropertiesComponent& getProperties() noexcept { return properties; }
    juce::ResizableEdgeComponent& getEdgeResizer() noexcept { return *edgeResizer; }
    juce::MenuBarComponent& getMenuBar() noexcept { return *menuBar; }
    FloatingToolWindow* getPreferencesWindow() const noexcept { return preferencesWindow.get(); }

    /** The file's name without its extension. */
    static juce::String titleFor (const juce::File& file);
    static bool isTemporary (const juce::File& file);

    static constexpr int autoSaveIntervalMs = 10000;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override;
    void componentVisibilityChanged() override;

private:
    bool write (bool reportEveryFailure);

    ApplicationInterface* application;
    // The surface and the rows unregister from the undo manager when they
    // go: it outlives them.
    juce::UndoManager undoManager;
    std::unique_ptr<juce::ResizableEdgeComponent> edgeResizer;
    juce::ComponentBoundsConstrainer propertiesConstraint;
    CanvasComponent canvas;
    PropertiesComponent properties;
    std::unique_ptr<FloatingToolWindow> preferencesWindow;
    juce::File file;
    juce::ValueTree panelTree;
    juce::ValueTree savedCopy;
    std::unique_ptr<juce::MenuBarComponent> menuBar;
    juce::SelectedItemSet<juce::ValueTree>* listenedSelection = nullptr;
    bool writeFailed = false;
    // Why the file could not be read as a panel; empty when it could.
    juce::String unreadable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DocumentComponent)
};

} // namespace Zo::Facewright
