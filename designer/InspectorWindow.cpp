/*
 * Lists the child elements of a document's panel as rows, selects them by mouse and reorders them
 * by dragging. The rows share the document's selection set: the mouse handlers change it, and a
 * row repaints when the set reports a change. A press selects at once or leaves the choice to the
 * release, a drag places the bar and the drop index, and the release moves the elements. The move
 * edits the tree, whose callbacks rebuild the rows. The previous document must still exist when
 * setDocument is called, as the old rows unregister from its selection.
 */
#include "designer/InspectorWindow.h"

#include "designer/DocumentWindow.h"
#include "designer/PropertiesComponent.h"
#include "toolkit/layout/LayoutIds.h"

namespace Zo::Facewright
{
namespace Ids = Zo::PimLayout::Ids;

namespace
{
    const juce::Colour dropColour (0xffadd8e6);
    const juce::Colour textColour (0xffd3d3d3);
    const juce::Colour separatorColour (0xff353e43);
} // namespace

//==============================================================================
InspectorItem::InspectorItem (juce::ValueTree e, juce::SelectedItemSet<juce::ValueTree>* s) : element (std::move (e)), selection (s)
{
    // A ValueTree listener belongs to this one object, not to the shared node, so it must be
    // removed through the same member.
    element.addListener (this);
    if (selection != nullptr)
        selection->addChangeListener (this);
}

InspectorItem::~InspectorItem()
{
    if (selection != nullptr)
        selection->removeChangeListener (this);
    element.removeListener (this);
}

juce::String InspectorItem::getText() const
{
    return element.getType().toString() + " - " + element[Ids::Id].toString();
}

void InspectorItem::paint (juce::Graphics& g)
{
    if (selection != nullptr && selection->isSelected (element))
        g.fillAll (juce::Colours::white.withAlpha (0.2f));
    g.setColour (textColour);
    g.setFont (14.0f);
    g.drawText (getText(), juce::Rectangle<int> (10, 0, getWidth() - 20, getHeight()), juce::Justification::centredLeft, true);
    g.setColour (separatorColour);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void InspectorItem::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes in nested children are reported here too, hence the test for the element itself.
    if (tree == element && property == Ids::Id)
        repaint();
}

//==============================================================================
InspectorComponent::InspectorComponent (DocumentComponent* doc)
{
    setSize (300, 1600);
    dropIndicator.setInterceptsMouseClicks (false, false);
    dropIndicator.setPaintFunction ([] (Zo::Pim::LambdaComponent*, juce::Graphics& g) { g.fillAll (dropColour); });
    addChildComponent (dropIndicator);
    setDocument (doc);
}

InspectorComponent::~InspectorComponent()
{
    rows.clear();
    panel.removeListener (this);
}

void InspectorComponent::setDocument (DocumentComponent* doc)
{
    // The old rows go first, as their destructors still use the old selection. The listener comes
    // off before panel is reassigned and goes onto the new tree afterwards. With a null document
    // the tree is invalid and the list stays empty.
    rows.clear();
    panel.removeListener (this);
    document = doc;
    panel = doc != nullptr ? doc->getPanelTree() : juce::ValueTree();
    undoManager = doc != nullptr ? &doc->getUndoManager() : nullptr;
    selection = doc != nullptr ? doc->getSelection() : nullptr;
    panel.addListener (this);
    refresh();
}

void InspectorComponent::refresh()
{
    rows.clear();
    for (auto child : panel)
    {
        auto* row = rows.add (new InspectorItem (child, selection));
        addAndMakeVisible (row);
        // This brings a row's mouse events to the handlers below, with the row as
        // originalComponent and the position relative to the row.
        row->addMouseListener (this, false);
    }
    // The new rows were added in front of the bar and would cover it.
    dropIndicator.toFront (false);
    // The 3 extra pixels leave room for the 2-pixel bar under the last row: three rows give 123.
    // setSize calls resized only when the size changes, so new rows at an unchanged size need the
    // explicit call.
    setSize (getWidth(), rowHeight * rows.size() + 3);
    resized();
}

void InspectorComponent::resized()
{
    for (int i = 0; i < rows.size(); ++i)
        rows.getUnchecked (i)->setBounds (0, rowHeight * i, getWidth(), rowHeight);
}

void InspectorComponent::placeDropIndicator (int y)
{
    if (rows.isEmpty())
    {
        dropIndicator.setBounds (0, 0, 0, 0);
        return;
    }
    // The upper half of a row puts the bar on its top edge, the lower half on its bottom edge: in
    // the first row, y = 10 gives 0 and y = 30 gives 40.
    for (auto* row : rows)
    {
        const auto t = row->getY();
        const auto h = row->getHeight();
        if (t <= y && y < t + h / 2)
        {
            dropIndicator.setBounds (0, t, row->getWidth(), 2);
            return;
        }
        if (t + h / 2 <= y && y < t + h)
        {
            dropIndicator.setBounds (0, t + h, row->getWidth(), 2);
            return;
        }
    }
    auto* edge = y < 0 ? rows.getFirst() : rows.getLast();
    dropIndicator.setBounds (0, y < 0 ? edge->getY() : edge->getBottom(), edge->getWidth(), 2);
}

int InspectorComponent::rowOf (const juce::MouseEvent& e) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (e.originalComponent == rows.getUnchecked (i))
            return i;
    return -1;
}

void InspectorComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto clicked = rowOf (e);
    if (clicked < 0 || selection == nullptr)
        return;
    const auto element = rows[clicked]->getElement();

    if (e.mods.isShiftDown())
    {
        // The range runs from the last selected element, or from the first row if nothing is
        // selected, and is added to what is selected already. An anchor that has no row counts as
        // row 0.
        const auto anchor = selection->getNumSelected() > 0 ? selection->getItemArray().getLast() : rows.getFirst()->getElement();
        int a = 0;
        for (int i = 0; i < rows.size(); ++i)
            if (rows.getUnchecked (i)->getElement() == anchor)
                a = i;
        for (int i = juce::jmin (a, clicked); i <= juce::jmax (a, clicked); ++i)
            if (! selection->isSelected (rows.getUnchecked (i)->getElement()))
                selection->addToSelection (rows.getUnchecked (i)->getElement());
        mouseDownResult = false;
    }
    else if (selection->isSelected (element))
    {
        // Pressing a selected row changes nothing yet, because a drag has to take the whole
        // selection along. mouseUp makes the choice if no drag followed; after a right press the
        // selection stays as it is.
        mouseDownResult = ! e.mods.isRightButtonDown();
    }
    else
    {
        if (e.mods.isCommandDown())
            selection->addToSelection (element);
        else
            selection->selectOnly (element);
        mouseDownResult = false;
    }
    dragging = false;
    dropIndicator.setVisible (false);
}

void InspectorComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (rowOf (e) < 0 || ! e.mouseWasDraggedSinceMouseDown())
        return;
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
    {
        // Repeats the drag callback every 50 ms, so that scrolling goes on while the pointer rests
        // near an edge.
        juce::Desktop::getInstance().beginDragAutoRepeat (50);
        const auto p = e.getEventRelativeTo (viewport).getPosition();
        viewport->autoScroll (p.x, p.y, 40, 30);
    }
    dragging = true;
    placeDropIndicator (e.getEventRelativeTo (this).getPosition().y);
    // The drop index is the row whose top edge carries the bar: a bar at 40 gives 1. With three
    // rows a bar at 120 matches none, and 3 remains, meaning the end.
    dropIndex = rows.size();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.getUnchecked (i)->getY() == dropIndicator.getY())
        {
            dropIndex = i;
            break;
        }
    dropIndicator.setVisible (true);
}

void InspectorComponent::mouseUp (const juce::MouseEvent& e)
{
    const auto clicked = rowOf (e);
    if (clicked < 0 || selection == nullptr)
        return;
    const auto element = rows[clicked]->getElement();
    if (mouseDownResult && ! dragging)
    {
        if (e.mods.isShiftDown())
            selection->addToSelection (element);
        else if (e.mods.isCommandDown())
        {
            if (selection->isSelected (element))
                selection->deselect (element);
            else
                selection->addToSelection (element);
        }
        else
            selection->selectOnly (element);
    }
    dropIndicator.setVisible (false);
    if (dragging)
    {
        dragging = false;
        // Reordering rebuilds the rows, the one this event came from too.
        moveSelectionToDropIndex();
    }
}

void InspectorComponent::moveSelectionToDropIndex()
{
    if (selection == nullptr || ! panel.isValid())
        return;
    juce::Array<juce::ValueTree> moved;
    for (const auto& element : *selection)
    {
        const auto index = panel.indexOf (element);
        if (index < 0)
            continue;
        // A bar on either edge of a selected row calls off the whole move. With the element at
        // index 1 selected, drop indices 1 and 2 do nothing.
        if (index == dropIndex || index == dropIndex - 1)
            return;
        moved.add (element);
    }
    if (moved.isEmpty())
        return;
    // The selection is in the order of the clicks; the moved elements keep their order in the
    // panel instead.
    std::sort (moved.begin(), moved.end(),
               [this] (const juce::ValueTree& a, const juce::ValueTree& b) { return panel.indexOf (a) < panel.indexOf (b); });

    // The target is not among the moved elements, since the loop above returned in that case, so
    // it is found in order. With A B C D, B and D selected and drop index 0, order is A C, the
    // target is A, and the result is B D A C.
    const auto target = dropIndex < panel.getNumChildren() ? panel.getChild (dropIndex) : juce::ValueTree();
    juce::Array<juce::ValueTree> order;
    for (auto child : panel)
        if (! moved.contains (child))
            order.add (child);
    auto insertAt = target.isValid() ? order.indexOf (target) : order.size();
    for (const auto& element : moved)
        order.insert (insertAt++, element);

    // Puts the removals and additions below into one undo step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    auto tree = panel;
    auto* undo = undoManager;
    auto* items = selection;
    // Taking each child out and appending it, in the wanted order, leaves the panel in that order
    // after one pass. Each step calls back into refresh, so no row pointer may be held across this
    // loop.
    for (auto element : order)
    {
        tree.removeChild (element, undo);
        tree.appendChild (element, undo);
    }
    // Removing an element can deselect it, as PanelComponent does with its own selection, so the
    // moved ones are selected again.
    for (const auto& element : moved)
        if (! items->isSelected (element))
            items->addToSelection (element);
}

void InspectorComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // The listener also hears of changes deeper in the tree; those do not alter the rows. The same
    // test guards the next two callbacks.
    if (parent == panel)
        refresh();
}

void InspectorComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == panel)
        refresh();
}

void InspectorComponent::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (parent == panel)
        refresh();
}

//==============================================================================
InspectorWindow::InspectorWindow (Facewright::DocumentWindow* window, ApplicationInterface* app)
    : juce::DocumentWindow ("Inspector", darkBackground (juce::LookAndFeel::getDefaultLookAndFeel()), juce::DocumentWindow::allButtons,
                            true),
      application (app),
      inspector (std::make_unique<InspectorComponent> (nullptr))
{
    setUsingNativeTitleBar (true);
    viewport.setScrollBarsShown (true, false);
    // The viewport does not own the inspector, the unique_ptr does; the destructor therefore
    // detaches it first.
    viewport.setViewedComponent (inspector.get(), false);
    styleScrollBar (viewport.getVerticalScrollBar());
    styleScrollBar (viewport.getHorizontalScrollBar());
    viewport.setSize (300, 600);
    setContentNonOwned (&viewport, true);
    setDocumentWindow (window);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, false);
    setVisible (true);
}

InspectorWindow::~InspectorWindow()
{
    clearContentComponent();
    viewport.setViewedComponent (nullptr, false);
}

void InspectorWindow::setDocumentWindow (Facewright::DocumentWindow* window)
{
    documentWindow = window;
    inspector->setDocument (window != nullptr ? &window->getDocument() : nullptr);
    // A new document changes the number of rows and with it the need for a scroll bar, so the
    // width is fitted again.
    resized();
}

void InspectorWindow::resized()
{
    juce::DocumentWindow::resized();
    // Takes the width left beside the scroll bar and keeps the height, which refresh derives from
    // the rows.
    if (inspector != nullptr)
        inspector->setBounds (inspector->getX(), inspector->getY(), viewport.getMaximumVisibleWidth(), inspector->getHeight());
}

void InspectorWindow::closeButtonPressed()
{
    if (application != nullptr)
        application->closeInspector();
}

} // namespace Zo::Facewright
