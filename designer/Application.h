#pragma once

#include "designer/ApplicationInterface.h"
#include "designer/DocumentWindow.h"
#include "designer/HexConverterWindow.h"
#include "designer/InspectorWindow.h"
#include "designer/MenuBarModel.h"
#include "designer/TestWindow.h"

namespace Zo::Facewright
{

/** The panel designer: any number of document windows, one per panel file,
    and at most one test, inspector and colour converter window; it answers
    the designer's 21 commands for the active document. Message thread only;
    choosers and questions are modal. */
class Application : public juce::ApplicationCommandTarget,
                    public ApplicationInterface
{
public:
    /** quitOnLastClose: closing the last document window quits the running
        JUCE application. */
    explicit Application (bool quitOnLastClose);
    ~Application() override;

    void newDocument() override;
    /** Only ".xml" files; a file already open (same path, exactly) brings
        its window to the front. */
    void openDocument (const juce::File& file) override;
    void closeDocument (DocumentWindow* window) override;
    void runTest (juce::ValueTree panel) override;
    void closeTestWindow() override;
    void showInspector (DocumentWindow* window) override;
    void closeInspector() override;
    void showColourConverter() override;
    void closeColourConverter() override;
    void setAutoSave (bool on) override;
    void refreshInspector() override;
    juce::MenuBarModel* getMenuBarModel() override { return menuBarModel.get(); }
    void lastDocumentClosed() override;

    /** The chooser "Please select your Xml file", then openDocument and the
        recent documents. */
    void openWithChooser();
    /** The "Save" command on a document. */
    bool saveDocument (DocumentWindow* window);

    /** The front-most document window, else the newest; null without one. */
    DocumentWindow* getActiveDocumentWindow() const;
    int getNumDocumentWindows() const noexcept { return documentWindows.size(); }
    DocumentWindow* getDocumentWindow (int index) const noexcept { return documentWindows[index]; }
    TestWindow* getTestWindow() const noexcept { return testWindow.get(); }
    InspectorWindow* getInspectorWindow() const noexcept { return inspectorWindow.get(); }
    HexConverterWindow* getColourConverter() const noexcept { return colourConverter.get(); }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return menuBarModel->getCommandManager(); }
    bool isAutoSaveOn() const noexcept { return autoSave; }

    /** What quitting on the last close does: asks the running JUCE
        application to quit. */
    std::function<void()> requestQuit;

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

private:
    DocumentWindow* openWindowFor (const juce::File& file);
    void cascadeWindow (DocumentWindow* window);
    /** Detaches the key mappings from a window while the command target is
        away, as every closing does. */
    template <typename Close>
    void closeWithoutTarget (juce::Component* window, Close&& close);

    juce::OwnedArray<DocumentWindow> documentWindows;
    std::unique_ptr<TestWindow> testWindow;
    std::unique_ptr<InspectorWindow> inspectorWindow;
    std::unique_ptr<HexConverterWindow> colourConverter;
    ApplicationInterface* services = this;
    bool autoSave = false;
    std::unique_ptr<MenuBarModel> menuBarModel;
    bool quitOnLastClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};

} // namespace Zo::Facewright
