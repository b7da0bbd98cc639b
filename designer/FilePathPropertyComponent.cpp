/*
 * Edits one path as a row and can pack the folder it names. Browsing, clearing and dropping all go
 * through setPath, which stores the path in the shared value and the user settings and updates the
 * export button. Export runs the other way: it reads the value, asks for a destination and lets
 * exportPack write the pack and report the outcome. Both choosers run asynchronously, so their
 * callbacks must cope with a row that has gone.
 */
#include "designer/FilePathPropertyComponent.h"

#include "designer/CommonData.h"
#include "toolkit/core/Pak.h"

namespace Zo::Facewright
{

FilePathPropertyComponent::FilePathPropertyComponent (juce::Value v, const juce::String& n, const juce::String& filter,
                                                      const juce::String& root)
    : value (std::move (v)), name (n), wildcard (filter), rootFolder (root)
{
    showMessage = [] (const juce::String& title, const juce::String& message) { juce::NativeMessageBox::showMessageBox (juce::MessageBoxIconType::NoIcon, title, message); };

    label.setText (name, juce::dontSendNotification);
    addAndMakeVisible (label);
    addAndMakeVisible (pathEditor);
    // The editor and the row share one value: what setPath stores appears in the editor, and typed
    // text reaches the value.
    pathEditor.getTextValue().referTo (value);
    for (auto* button : { &browseButton, &clearButton, &exportButton })
    {
        addAndMakeVisible (*button);
        button->addListener (this);
    }
    exportButton.setEnabled (namesSomething (value.toString()));
}

FilePathPropertyComponent::~FilePathPropertyComponent()
{
    for (auto* button : { &browseButton, &clearButton, &exportButton })
        button->removeListener (this);
}

// The tests run in this order so that a File is made only from a full path; an empty or relative
// path gives false.
bool FilePathPropertyComponent::namesSomething (const juce::String& path)
{
    return path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists();
}

void FilePathPropertyComponent::setPath (const juce::String& path)
{
    auto stored = path;
    // Both paths must be absolute to be related. With root /art, the path /art/skin is stored as
    // "skin"; without a root it is stored whole. The empty path from the clear button is not
    // absolute and is stored as it is.
    if (rootFolder.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File::isAbsolutePath (rootFolder))
        stored = juce::File (path).getRelativePathFrom (juce::File (rootFolder));

    value = stored;
    // There may be no settings; the value is then still set.
    if (auto* settings = CommonData::getInstance()->getUserSettings())
    {
        settings->setValue (name, value.toString());
        settings->saveIfNeeded();
    }
    // Tests the path as given, since namesSomething refuses a relative one.
    exportButton.setEnabled (namesSomething (path));
}

void FilePathPropertyComponent::buttonClicked (juce::Button* button)
{
    if (button == &browseButton)
        browse();
    else if (button == &clearButton)
        setPath ({});
    else if (button == &exportButton)
        chooseExportDestination();
}

void FilePathPropertyComponent::browse()
{
    const auto current = value.toString();
    // Kept as a member because the dialog outlives this call. A path that is not absolute gives
    // the chooser no starting place.
    chooser = std::make_unique<juce::FileChooser> ("Select directory",
                                                   juce::File::isAbsolutePath (current) ? juce::File (current) : juce::File(),
                                                   folderMode ? juce::String ("*") : wildcard);
    const auto flags = juce::FileBrowserComponent::openMode
                       | (folderMode ? juce::FileBrowserComponent::canSelectDirectories
                                     : juce::FileBrowserComponent::canSelectFiles);
    // The row may be deleted while the dialog is open, so the callback holds a SafePointer and
    // tests it. An empty result means cancelled and leaves the stored path alone; the repaint is
    // asked for either way.
    chooser->launchAsync (flags,
                          [safe = juce::Component::SafePointer<FilePathPropertyComponent> (this)] (const juce::FileChooser& fc) {
                              repaintAfterDialog (safe);
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->setPath (fc.getResult().getFullPathName());
                          });
}

void FilePathPropertyComponent::repaintAfterDialog (juce::Component::SafePointer<FilePathPropertyComponent> safe)
{
    // Not every X server tells the window below a closed dialog that it
    // shows again: without this it keeps the dialog's pixels until the
    // mouse moves over it.
    juce::MessageManager::callAsync ([safe] {
        if (safe != nullptr)
            if (auto* top = safe->getTopLevelComponent())
                top->repaint();
    });
}

void FilePathPropertyComponent::chooseExportDestination()
{
    chooser = std::make_unique<juce::FileChooser> (
        "Choose destination file", juce::File::getSpecialLocation (juce::File::userDesktopDirectory), "*.pak");
    // The chooser itself asks before an existing file is replaced; exportPack does not ask.
    const auto flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::warnAboutOverwriting;
    chooser->launchAsync (flags,
                          [safe = juce::Component::SafePointer<FilePathPropertyComponent> (this)] (const juce::FileChooser& fc) {
                              repaintAfterDialog (safe);
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->exportPack (fc.getResult());
                          });
}

bool FilePathPropertyComponent::exportPack (const juce::File& destination)
{
    const auto folderPath = value.toString();
    // An empty File stands for a path that is not absolute. It keeps the writer below from being
    // called and selects the reason given to the user.
    const auto folder = juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath) : juce::File();
    double progress = 0.0;
    juce::String whyNot;
    // The writer builds the pack beside the destination and moves it there
    // only when complete, so a failure leaves an earlier pack intact.
    const auto written = folder != juce::File()
                         && Zo::Pim::Pak::createFromFolderWithProgress (folder, destination, progress, &whyNot);
    if (folder == juce::File())
        whyNot = "\"" + folderPath + "\" is not a full folder path";

    if (showMessage)
    {
        if (written)
            showMessage ("Export complete", "The operation was successful");
        else
            showMessage ("Export failed", "The folder " + folderPath + " could not be written as a pack to "
                                              + destination.getFullPathName() + (whyNot.isNotEmpty() ? ": " + whyNot : juce::String()));
    }
    return written;
}

// Laid out from the right. At 600 x 24 the export button starts at 500, the clear button at 500 -
// 4 - 24 = 472 and the browse button at 444; the editor fills 50 to 440. In a row too narrow for
// that its width stops at 0.
void FilePathPropertyComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    label.setBounds (0, 0, 50, h);
    exportButton.setBounds (w - 100, 0, 100, h);
    clearButton.setBounds (exportButton.getX() - 4 - h, 0, h, h);
    browseButton.setBounds (clearButton.getX() - 4 - h, 0, h, h);
    pathEditor.setBounds (label.getRight(), 0, juce::jmax (0, browseButton.getX() - 4 - label.getRight()), h);
}

// Drawn over the children, so that the tint covers the whole row and not just the gaps between
// them.
void FilePathPropertyComponent::paintOverChildren (juce::Graphics& g)
{
    if (draggingOver)
        g.fillAll (juce::Colour (0xff008000).withAlpha (0.1f));
}

bool FilePathPropertyComponent::isInterestedInFileDrag (const juce::StringArray&)
{
    // Every file drag is accepted, so filesDropped has to check what arrives.
    return true;
}

void FilePathPropertyComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    draggingOver = true;
    repaint();
}

void FilePathPropertyComponent::fileDragExit (const juce::StringArray&)
{
    draggingOver = false;
    repaint();
}

void FilePathPropertyComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // Only the first file counts. In folder mode a dropped /art/skin/knob.png stores /art/skin,
    // while a dropped folder stores itself.
    if (! files.isEmpty() && juce::File::isAbsolutePath (files[0]))
    {
        const juce::File dropped (files[0]);
        if (folderMode)
            setPath ((dropped.isDirectory() ? dropped : dropped.getParentDirectory()).getFullPathName());
        else
            setPath (dropped.getFullPathName());
    }
    // A drop need not be followed by fileDragExit, so the tint is cleared here as well, whether or
    // not a path was stored.
    draggingOver = false;
    repaint();
}

} // namespace Zo::Facewright
