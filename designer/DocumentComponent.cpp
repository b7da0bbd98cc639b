/*
 * Holds one panel file as a ValueTree, shows it in the canvas and the properties column, and
 * writes it back. loadDocument reads or creates the tree, hands it to the canvas and keeps a deep
 * copy; isModified compares the two. A change message from the undo manager refreshes the title,
 * and one from the canvas's selection refreshes the rows. Saving by hand, saving under a new name
 * and the auto-save timer all end in write, which renews the copy only after the file is written.
 */
#include "designer/DocumentComponent.h"

#include "designer/CommonData.h"
#include "designer/Dialogs.h"
#include "designer/PreferencesPanel.h"
#include "toolkit/core/BoundedXml.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/PanelRules.h"

namespace Zo::Facewright
{
namespace Ids = Zo::PimLayout::Ids;

namespace
{
    const juce::Identifier panelType ("Panel");
    constexpr int menuBarHeight = 24;
    constexpr int edgeWidth = 4;
    // The product's largest panel is under 10 KB; four hundred times that is
    // room for any panel a person draws, and no FIFO or device is read.
    constexpr juce::int64 maxDocumentBytes = 4 * 1024 * 1024;
} // namespace

//==============================================================================
FloatingToolWindow::FloatingToolWindow (const juce::String& title, juce::Component* ownedContent,
                                        std::unique_ptr<FloatingToolWindow>& o, int width, int height, int minWidth,
                                        int minHeight, int maxWidth, int maxHeight)
    : juce::DialogWindow (title, ownedContent->findColour (juce::ResizableWindow::backgroundColourId), true, true),
      owner (o)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setResizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // The window deletes the content from here on. With false it does not take its size from the
    // content; the next call sets the size.
    setContentOwned (ownedContent, false);
    centreAroundComponent (juce::Component::getCurrentlyFocusedComponent(), width, height);
    setVisible (true);
}

void FloatingToolWindow::closeButtonPressed()
{
    // This deletes the window itself, since owner refers to the pointer that holds it. Nothing may
    // touch a member after this line.
    owner.reset();
}

void FloatingToolWindow::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

//==============================================================================
DocumentComponent::DocumentComponent (const juce::File& f, ApplicationInterface* app)
    : juce::ComponentMovementWatcher (this), application (app), file (f)
{
    addAndMakeVisible (canvas);
    canvas.setUndoManager (&undoManager);

    addAndMakeVisible (properties);
    properties.setUndoManager (&undoManager);
    undoManager.addChangeListener (this);
    // Lays everything out again when the column reports new bounds, so that the canvas and the
    // edge follow a dragged width.
    properties.onBoundsChanged = [this] { resized(); };

    propertiesConstraint.setMinimumWidth (200);
    propertiesConstraint.setMaximumWidth (500);
    edgeResizer = std::make_unique<juce::ResizableEdgeComponent> (&properties, &propertiesConstraint,
                                                                  juce::ResizableEdgeComponent::leftEdge);
    addAndMakeVisible (*edgeResizer);
    edgeResizer->setAlwaysOnTop (true);

    menuBar = std::make_unique<juce::MenuBarComponent> (application != nullptr ? application->getMenuBarModel() : nullptr);
    addAndMakeVisible (*menuBar);

    // Runs resized, so the children are made first. The document is loaded last, as it fills the
    // canvas and the rows.
    setSize (1200, 800);
    loadDocument();
}

DocumentComponent::~DocumentComponent()
{
    // The timer and the callbacks into this object go first, while every member they use still
    // exists. The selection belongs to the canvas's panel component, so its listener must be
    // removed before the canvas is destroyed.
    stopTimer();
    properties.onBoundsChanged = nullptr;
    if (listenedSelection != nullptr)
        listenedSelection->removeChangeListener (this);
    undoManager.removeChangeListener (this);
    menuBar.reset();
    preferencesWindow.reset();
    // Declared before the column and the constrainer it points to, the edge would otherwise be
    // destroyed after them.
    edgeResizer.reset();
}

juce::String DocumentComponent::titleFor (const juce::File& f)
{
    return f.getFileNameWithoutExtension();
}

// Only files directly in the temporary folder count: with /tmp as that folder, /tmp/a.xml is
// temporary and /tmp/x/a.xml is not.
bool DocumentComponent::isTemporary (const juce::File& f)
{
    // Paths are compared as the file system does: exactly.
    return f.getParentDirectory().getFullPathName()
           == juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
}

//==============================================================================
void DocumentComponent::loadDocument()
{
    unreadable = {};
    if (! file.existsAsFile())
    {
        // The properties are set without the undo manager, so that undo cannot take a new panel
        // apart. The copy taken at the end makes the new document count as unmodified although no
        // file exists yet.
        panelTree = juce::ValueTree (panelType);
        panelTree.setProperty (Ids::Id, "panel1", nullptr);
        panelTree.setProperty (Ids::Width, 600, nullptr);
        panelTree.setProperty (Ids::Height, 400, nullptr);
    }
    else
    {
        // A document may be anyone's: it is read through the bounded reader,
        // and what it asks for is bounded before a widget is made from it. A
        // panel that cannot be read opens empty; the user is told why, and
        // nothing is written over the file (see write).
        juce::String why;
        const auto xml = Zo::Pim::parseBoundedXmlFile (file, maxDocumentBytes, Zo::Pim::defaultMaxXmlDepth, &why);
        if (xml == nullptr || ! (panelTree = juce::ValueTree::fromXml (*xml)).isValid())
        {
            // XML that parsed but gave no valid tree has no reason from the reader, so one is
            // supplied here.
            if (xml != nullptr)
                why = "it holds no panel";
            unreadable = "The panel " + file.getFullPathName() + " could not be read: "
                         + (why.isNotEmpty() ? why : juce::String ("the file is empty or cannot be opened")) + ".";
            if (Dialogs::get().showError)
                Dialogs::get().showError ("Open failed", unreadable);
            // On the first load both the tree and its copy are still invalid here: isModified
            // answers false and write refuses.
            return;
        }
        // Done before the copy is taken, so whatever the bounding changes belongs to the loaded
        // state and is not an edit.
        Zo::PimLayout::boundPanelTree (panelTree);
    }

    // The listener leaves the old selection before setPanel, which may replace the component that
    // holds it.
    if (listenedSelection != nullptr)
        listenedSelection->removeChangeListener (this);
    listenedSelection = nullptr;
    if (panelTree.hasType (panelType))
        canvas.setPanel (panelTree);

    refreshProperties();
    if (auto* panelComponent = canvas.getPanelComponent())
    {
        listenedSelection = &panelComponent->getSelection();
        listenedSelection->addChangeListener (this);
    }
    // A deep copy is needed: assigning a ValueTree shares its data, and the two would then never
    // differ.
    savedCopy = panelTree.createCopy();
}

bool DocumentComponent::save()
{
    return write (true);
}

// The one place that writes the file. The flag is true for a save the user asked for and false for
// the timer, which stays silent when there is no tree and after the first of several failures in a
// row.
bool DocumentComponent::write (bool reportEveryFailure)
{
    if (! panelTree.isValid())
    {
        if (reportEveryFailure && Dialogs::get().showError)
            Dialogs::get().showError ("Nothing to save", unreadable.isNotEmpty() ? unreadable + " It is left as it is."
                                                                                 : juce::String ("The document holds no panel."));
        return false;
    }
    const auto xml = panelTree.createXml();
    const bool written = xml != nullptr && xml->writeTo (file);
    if (! written)
    {
        // The edits are still only here: the document stays modified, so
        // that closing it asks again. Auto-save tells once per failing run,
        // not every ten seconds.
        if ((reportEveryFailure || ! writeFailed) && Dialogs::get().showError)
            Dialogs::get().showError ("Save failed", "The panel could not be written to " + file.getFullPathName());
        writeFailed = true;
        return false;
    }
    // A success ends the failing run, so the next auto-save failure is told again.
    writeFailed = false;
    savedCopy = panelTree.createCopy();
    updateTitle();
    return true;
}

bool DocumentComponent::saveAs()
{
    const auto chosen = Dialogs::get().chooseFileToSave ? Dialogs::get().chooseFileToSave() : juce::File();
    if (chosen == juce::File())
        return false;
    // The document becomes the new file only once it is written there: a
    // failed write keeps the window's title and the recent list on the file
    // that still holds the document.
    const auto original = file;
    // write takes its target from this member, so it must change before the save and be put back
    // if that fails.
    file = chosen;
    if (! save())
    {
        file = original;
        return false;
    }
    CommonData::getInstance()->addRecentDocument (file);
    updateTitle();
    return true;
}

bool DocumentComponent::saveOrSaveAs()
{
    // A successful saveAs adds the file to the recent documents itself.
    if (isTemporary (file))
        return saveAs();
    const bool saved = save();
    if (saved)
        CommonData::getInstance()->addRecentDocument (file);
    return saved;
}

// Compares content, not history: undoing back to the saved state makes the document unmodified
// again. When either tree is invalid, it is modified only if the other is valid.
bool DocumentComponent::isModified() const
{
    if (! panelTree.isValid() || ! savedCopy.isValid())
        return panelTree.isValid() != savedCopy.isValid();
    return ! panelTree.isEquivalentTo (savedCopy);
}

void DocumentComponent::setDocumentAutoSave (bool on)
{
    if (on)
        startTimer (autoSaveIntervalMs);
    else
        stopTimer();
}

// The set belongs to the panel component, so the pointer must not be kept beyond that component's
// life, for example over another loadDocument.
juce::SelectedItemSet<juce::ValueTree>* DocumentComponent::getSelection() const
{
    if (auto* panelComponent = canvas.getPanelComponent())
        return &panelComponent->getSelection();
    return nullptr;
}

//==============================================================================
void DocumentComponent::updateTitle()
{
    // There is no window while the constructor runs. The peer and visibility callbacks below call
    // this again once the document is in one.
    auto* window = findParentComponentOfClass<juce::DocumentWindow>();
    if (window == nullptr)
        return;
    window->setName (titleFor (file) + (isModified() ? "*" : ""));
    if (auto* peer = window->getPeer())
        peer->setRepresentedFile (file);
}

void DocumentComponent::refreshProperties()
{
    juce::Array<juce::ValueTree> trees;
    if (auto* selection = getSelection())
        trees = selection->getItemArray();
    // With nothing selected the rows show the panel itself.
    if (trees.isEmpty())
        trees.add (panelTree);
    properties.setSelection (trees);
}

void DocumentComponent::showPreferences()
{
    if (preferencesWindow != nullptr)
    {
        preferencesWindow->toFront (true);
        return;
    }
    auto* panel = new PreferencesPanel (application);
    // The window takes over the panel and gets a reference to this very pointer, which its close
    // button empties; the test above then allows a new window.
    preferencesWindow = std::make_unique<FloatingToolWindow> ("Preferences", panel, preferencesWindow, 600, 280, 600, 280, 2000,
                                                              1680);
}

//==============================================================================
void DocumentComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// Example at 1200 x 800 with a column that has no width yet: the menu bar takes 24, leaving 776;
// the column gets 1200 / 4 = 300 and starts at 900, the edge lies at 896 to 900, and the canvas is
// 900 wide. The edge covers the canvas's last 4 pixels, which is why it is kept on top.
void DocumentComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto top = juce::jmin (h, menuBarHeight);
    if (menuBar != nullptr)
        menuBar->setBounds (0, 0, w, top);

    // The column keeps its width when the window grows, so the canvas takes the gain; in a window
    // narrower than the column it is cut to the window.
    auto p = properties.getWidth();
    if (p == 0)
        p = w / 4;
    p = juce::jmin (p, w);
    const auto rest = h - top;
    if (properties.isVisible())
        properties.setBounds (w - p, top, p, rest);
    if (edgeResizer != nullptr)
        edgeResizer->setBounds (w - p - edgeWidth, top, edgeWidth, rest);
    canvas.setBounds (0, top, w - p, rest);
}

void DocumentComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &undoManager)
        updateTitle();
    else if (source == listenedSelection)
        refreshProperties();
}

void DocumentComponent::timerCallback()
{
    write (false);
}

void DocumentComponent::componentPeerChanged()
{
    updateTitle();
}

void DocumentComponent::componentVisibilityChanged()
{
    updateTitle();
}

} // namespace Zo::Facewright
