#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Facewright
{

/** A row of the preferences that edits a path kept in the preferences file
    under the row's name: the name, the path, "..." to browse, "X" to clear,
    "Export Pak" to write the folder as a resource pack. Files dropped on
    the row are stored too (in folder mode, a file stands for its folder).
    Message thread only; the export blocks it until the pack is written. */
class FilePathPropertyComponent : public juce::Component,
                                  public juce::FileDragAndDropTarget,
                                  public juce::Button::Listener
{
public:
    /** Folder mode is on; a non-empty root folder makes stored paths
        relative to it. */
    FilePathPropertyComponent (juce::Value value, const juce::String& name, const juce::String& wildcard,
                               const juce::String& rootFolder);
    ~FilePathPropertyComponent() override;

    /** Stores the path (relative to the root folder when there is one) in the
        value and the preferences and enables "Export Pak" when it names
        something that exists. */
    void setPath (const juce::String& path);

    /** Writes the folder the value names as a pack into the destination and
        tells the user how it went: "Export complete" only when the pack was
        written; else "Export failed" naming the folder and the destination,
        an earlier pack there left as it was. */
    bool exportPack (const juce::File& destination);

    /** How the outcome of an export is shown: a native box by default. */
    std::function<void (const juce::String& title, const juce::String& message)> showMessage;

    juce::Value& getValue() noexcept { return value; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextEditor& getPathEditor() noexcept { return pathEditor; }
    juce::Label& getLabel() noexcept { return label; }
    bool isDraggingOver() const noexcept { return draggingOver; }

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    static bool namesSomething (const juce::String& path);
    void browse();
    void chooseExportDestination();
    static void repaintAfterDialog (juce::Component::SafePointer<FilePathPropertyComponent> safe);

    juce::Value value;
    juce::String name;
    bool folderMode = true;
    bool draggingOver = false;
    juce::String wildcard;
    juce::String rootFolder;
    juce::Label label;
    juce::TextButton browseButton { "..." }, clearButton { "X" }, exportButton { "Export Pak" };
    juce::TextEditor pathEditor;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePathPropertyComponent)
};

} // namespace Zo::Facewright
