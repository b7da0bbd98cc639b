/*
 * Shows the properties of the first selected tree as a scrolling column of rows, followed by
 * groups of rows for its child trees. An edit is written through the undo manager to the selected
 * trees and children that already have the property, while a row on a panel changes that panel
 * alone. Changes in the set of rows are picked up by listening to the first tree and handled by an
 * asynchronous rebuild, since a rebuild deletes rows that may still be inside a callback. The
 * outer component adds the type header and the viewport, and sets the column's width.
 */
#include "designer/PropertiesComponent.h"

#include "designer/CommonData.h"
#include "designer/Dialogs.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/WrapperFactory.h"

namespace Zo::Facewright
{
namespace PC = Zo::PimLayout::PropertyComponents;
namespace Ids = Zo::PimLayout::Ids;

namespace
{
    const juce::Identifier panelType ("Panel");
    const juce::Colour headingColour (0xffd3d3d3);

    bool isPanel (const juce::ValueTree& tree) { return tree.hasType (panelType); }
} // namespace

juce::Colour darkBackground (juce::LookAndFeel& lookAndFeel)
{
    return lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId).darker (0.4f);
}

void styleScrollBar (juce::ScrollBar& bar)
{
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff686869));
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff171819));
}

//==============================================================================
PropertiesContainer::PropertiesContainer() = default;

PropertiesContainer::~PropertiesContainer()
{
    // No rebuild may arrive once destruction has begun. The rows go while the container is still
    // whole, because each has it as listener and parent.
    cancelPendingUpdate();
    editedTree.removeListener (this);
    rows.clear();
}

void PropertiesContainer::setSelection (const juce::Array<juce::ValueTree>& trees)
{
    selection = trees;
    // The listener comes off before the assignment, since assigning to a ValueTree takes its
    // registered listeners along to the new tree. An empty selection leaves an invalid tree, which
    // gives no property rows.
    editedTree.removeListener (this);
    editedTree = selection.isEmpty() ? juce::ValueTree() : selection.getFirst();
    rebuild();
}

void PropertiesContainer::setUndoManager (juce::UndoManager* manager)
{
    undoManager = manager;
    for (auto* row : rows)
        row->setUndoManager (manager);
}

// Takes ownership of the row. Null is accepted and skipped, so results of the row factories can be
// passed in unchecked.
void PropertiesContainer::addRow (PC::Base* row)
{
    if (row == nullptr)
        return;
    addAndMakeVisible (row);
    rows.add (row);
    row->setUndoManager (undoManager);
    if (auto* data = CommonData::getInstance())
        row->setColourSwatches (&data->getSwatchColours());
    row->addListener (this);
}

// Deletes all rows at once, so it must not be called from inside a row's callback; use
// triggerAsyncUpdate there. Only this full rebuild makes rows for the edited tree's own
// properties, as rebuildChildRows merely keeps the existing ones.
void PropertiesContainer::rebuild()
{
    rows.clear();
    if (editedTree.isValid())
        for (int i = 0; i < editedTree.getNumProperties(); ++i)
            addRow (Zo::PimLayout::createPropertyComponent (editedTree, editedTree.getPropertyName (i)));
    sizeToRows();
    rebuildChildRows();
    // Added once: a listener is never registered twice.
    editedTree.addListener (this);
}

void PropertiesContainer::rebuildChildRows()
{
    // Any rebuild asked for from inside a row's callback is done by this one.
    cancelPendingUpdate();
    // Going backwards keeps the remaining indices right while rows are removed. The validity test
    // is needed because an empty node equals an empty editedTree, and such rows would otherwise
    // stay. Rows of the edited tree survive in front, so the child rows appended below keep their
    // place.
    for (int i = rows.size(); --i >= 0;)
        if (rows.getUnchecked (i)->getNode() != editedTree || ! editedTree.isValid())
        {
            rows.getUnchecked (i)->removeListener (this);
            rows.remove (i);
        }

    if (editedTree.isValid() && ! isPanel (editedTree))
        for (auto child : editedTree)
        {
            // A child without properties gets no separator either. For example, 5 own properties
            // and two children with 2 and 0 properties give 5 + 1 + 2 rows, plus the closing
            // separator: 9, if the factories make a row for each property.
            if (child.getNumProperties() == 0)
                continue;
            addSeparator();
            for (int i = 0; i < child.getNumProperties(); ++i)
                addRow (Zo::PimLayout::createModifierPropertyComponent (child, child.getPropertyName (i)));
        }
    addSeparator();
    sizeToRows();
    // When as many rows were added as removed, the size is unchanged and setSize does not call
    // resized, which would leave the new rows without bounds.
    resized();
}

void PropertiesContainer::addSeparator()
{
    addRow (new PC::Separator ({}, {}));
}

void PropertiesContainer::sizeToRows()
{
    setSize (juce::jmax (0, getWidth()), rowHeight * rows.size());
}

void PropertiesContainer::handleAsyncUpdate()
{
    rebuildChildRows();
}

PC::Base* PropertiesContainer::findRow (const juce::ValueTree& tree, const juce::Identifier& property) const
{
    for (auto* row : rows)
        if (row->getNode() == tree && row->getProperty() == property)
            return row;
    return nullptr;
}

void PropertiesContainer::paint (juce::Graphics& g)
{
    g.fillAll (darkBackground (getLookAndFeel()));
}

void PropertiesContainer::resized()
{
    for (int i = 0; i < rows.size(); ++i)
        rows.getUnchecked (i)->setBounds (0, rowHeight * i, juce::jmax (0, getWidth()), rowHeight);
}

//==============================================================================
void PropertiesContainer::propertyValueChanged (PC::Base* row, const juce::var& newValue)
{
    // Opened once, before the loop, so that one undo reverts the edit in the whole selection.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    const auto id = row->getProperty();
    auto write = [this, &id, &newValue] (juce::ValueTree tree) {
        // This container is left out of the notification. Otherwise a write to a custom property
        // would reach valueTreePropertyChanged and start the rebuild that is held back below for
        // colour rows.
        tree.setPropertyExcludingListener (this, id, newValue, undoManager);
    };

    if (isPanel (row->getNode()))
        write (row->getNode());
    else
        for (auto tree : selection)
        {
            if (isPanel (tree))
                continue;
            // Matching is by property name alone, and a tree without the property does not gain
            // it.
            if (tree.hasProperty (id))
                write (tree);
            for (auto child : tree)
                if (child.hasProperty (id))
                    write (child);
        }

    // The colour selector the row opened stays on screen: nothing to rebuild.
    // Any other row is still inside its own notification, and the rebuild
    // may delete it: the rebuild waits for the message loop.
    if (dynamic_cast<PC::ColorPicker*> (row) == nullptr)
        triggerAsyncUpdate();
}

// No rebuild is requested here: removing the property from the edited tree's child is reported to
// valueTreePropertyChanged, which does it.
void PropertiesContainer::propertyRemoveRequested (PC::Base* row)
{
    // The row has begun the transaction.
    const auto id = row->getProperty();
    for (auto tree : selection)
    {
        if (isPanel (tree))
            continue;
        auto custom = tree.getChildWithName (Ids::CustomProperties);
        if (custom.isValid())
            custom.removeProperty (id, undoManager);
    }
}

void PropertiesContainer::addCustomProperty (const juce::String& text)
{
    const auto name = text.trim();
    // A name that cannot be an XML attribute would make the saved panel
    // unreadable.
    if (name.isEmpty() || ! juce::XmlElement::isValidXmlName (name))
        return;

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    for (auto tree : selection)
    {
        if (isPanel (tree))
            continue;
        // Creating the child and setting the value fall into the same transaction, so one undo
        // takes back both. The async updates these edits trigger are cancelled by the direct
        // rebuild below.
        auto custom = tree.getOrCreateChildWithName (Ids::CustomProperties, undoManager);
        custom.setProperty (name, 0, undoManager);
    }
    rebuild();
}

//==============================================================================
void PropertiesContainer::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    // The listener also hears changes in subtrees. Here a property change can mean that one was
    // added or removed, also by undo or redo, so the rows must be made again.
    if (tree.hasType (Ids::CustomProperties))
        triggerAsyncUpdate();
}

void PropertiesContainer::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // Additions deeper in the tree are reported too, but only direct children have rows.
    if (parent == editedTree)
        triggerAsyncUpdate();
}

void PropertiesContainer::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == editedTree)
        triggerAsyncUpdate();
}

//==============================================================================
PropertiesComponent::NoKeyStealingViewport::NoKeyStealingViewport()
{
    // The juce::Viewport constructor turns keyboard focus on, so it has to be turned off
    // afterwards.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

juce::ScrollBar* PropertiesComponent::NoKeyStealingViewport::createScrollBarComponent (bool isVertical)
{
    auto* bar = new juce::ScrollBar (isVertical);
    bar->setWantsKeyboardFocus (false);
    bar->setMouseClickGrabsKeyboardFocus (false);
    styleScrollBar (*bar);
    return bar;
}

PropertiesComponent::PropertiesComponent()
{
    typeHeading.setText ("Type", juce::dontSendNotification);
    typeHeading.setJustificationType (juce::Justification::centredRight);
    typeName.setJustificationType (juce::Justification::centredLeft);
    for (auto* label : { &typeHeading, &typeName })
    {
        label->setColour (juce::Label::textColourId, headingColour);
        addAndMakeVisible (*label);
    }

    viewport.setScrollBarsShown (true, false, true, false);
    viewport.setViewedComponent (&container, false);
    // The base constructor made its scroll bars before the override of createScrollBarComponent
    // could take effect; making them again brings in the styled ones that leave the focus alone.
    viewport.recreateScrollbars();
    addAndMakeVisible (viewport);
}

PropertiesComponent::~PropertiesComponent()
{
    // The viewport does not own the container, so it lets go of it before either member is
    // destroyed.
    viewport.setViewedComponent (nullptr, false);
}

void PropertiesComponent::setSelection (const juce::Array<juce::ValueTree>& trees)
{
    container.setSelection (trees);
    // The container keeps its own width when it counts its rows, so the width is supplied here and
    // in resized, and the height is left as the rows set it.
    container.setSize (getWidth(), container.getHeight());
    typeName.setText (trees.isEmpty() ? juce::String() : trees.getFirst().getType().toString(), juce::dontSendNotification);
}

void PropertiesComponent::setUndoManager (juce::UndoManager* manager)
{
    container.setUndoManager (manager);
}

void PropertiesComponent::addCustomProperty()
{
    juce::String name;
    // The callback may be unset, and a false result means no name was given; both leave the
    // selection untouched.
    if (Dialogs::get().askPropertyName && Dialogs::get().askPropertyName (name))
        container.addCustomProperty (name);
}

void PropertiesComponent::paint (juce::Graphics& g)
{
    g.fillAll (darkBackground (getLookAndFeel()));
}

void PropertiesComponent::resized()
{
    const auto width = getWidth();
    typeHeading.setBounds (0, 0, 150, PropertiesContainer::rowHeight);
    // Below a width of 150 the name gets width 0 instead of a negative one: 120 would give -30.
    typeName.setBounds (150, 0, juce::jmax (0, width - 150), PropertiesContainer::rowHeight);
    container.setSize (width, container.getHeight());
    viewport.setBounds (0, PropertiesContainer::rowHeight, width, juce::jmax (0, getHeight() - PropertiesContainer::rowHeight));
    if (onBoundsChanged)
        onBoundsChanged();
}

void PropertiesComponent::moved()
{
    if (onBoundsChanged)
        onBoundsChanged();
}

} // namespace Zo::Facewright
