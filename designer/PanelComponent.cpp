/*
 * Shows the elements of a panel tree as live widgets and lets the user select, move, resize, copy,
 * add and delete them. The tree is the master: edits go into it through the undo manager, and the
 * tree callbacks create or drop the wrappers that hold the widgets. A mouse gesture runs from
 * mouseMove, whose cursor picks the resize modes, through mouseDown, which records the start
 * bounds, to mouseDrag and mouseUp. Selection, drag items and wrappers refer to the same elements,
 * so removing a child clears it from all three.
 */
#include "designer/PanelComponent.h"

#include "designer/CommonData.h"
#include "toolkit/layout/LayoutIds.h"
#include "toolkit/layout/WrapperFactory.h"

#include <cmath>

namespace Zo::Facewright
{
namespace Ids = Zo::PimLayout::Ids;

namespace
{
    const juce::Colour selectionColour (0xffadd8e6);

    // The drag image of an element stands for it while it moves; one of a
    // huge element (a panel may size one at 100000 px a side) is taken at a
    // reduced scale, so that it never asks for more than about 16 MB.
    constexpr double maxDragSnapshotPixels = 2048.0 * 2048.0;

    // Scales both sides by the same factor so that the area meets the limit: 4096 x 4096 gives
    // 0.5, and 100000 x 100000 gives about 0.0205, an image of some 2048 pixels a side. The
    // product is taken in double because 10^10 does not fit an int.
    float dragSnapshotScale (const juce::Component& component)
    {
        const auto pixels = (double) component.getWidth() * (double) component.getHeight();
        return pixels <= maxDragSnapshotPixels ? 1.0f : (float) std::sqrt (maxDragSnapshotPixels / pixels);
    }
} // namespace

PanelComponent::PanelComponent (juce::ValueTree p, Zo::PimLayout::ResourceManager* rm) : panel (std::move (p)), resourceManager (rm)
{
    // From here on added children get their wrappers through valueTreeChildAdded; the ones already
    // present are handled by the loop below.
    panel.addListener (this);
    selection.addChangeListener (this);

    for (auto child : panel)
        addWrapperFor (child);

    sizeToPanel();
    lassoComponent.setColour (juce::LassoComponent<juce::ValueTree>::lassoFillColourId, selectionColour.withAlpha (0.3f));
}

PanelComponent::~PanelComponent()
{
    // The undo manager must still exist here, unless setUndoManager (nullptr) was called before.
    if (undoManager != nullptr)
        undoManager->removeChangeListener (this);
    selection.removeChangeListener (this);
    panel.removeListener (this);
    // The drag items point to wrappers, so they go first.
    dragItems.clear();
    wrappers.clear();
}

void PanelComponent::setUndoManager (juce::UndoManager* manager)
{
    if (undoManager != nullptr)
        undoManager->removeChangeListener (this);
    undoManager = manager;
    // Undo and redo make the manager broadcast a change, which changeListenerCallback answers with
    // a repaint.
    if (undoManager != nullptr)
        undoManager->addChangeListener (this);
}

void PanelComponent::addWrapperFor (juce::ValueTree& child)
{
    // An element for which no wrapper can be made stays in the tree but is not shown, and the
    // mouse cannot pick it.
    auto wrapper = Zo::PimLayout::createWrapper (child, resourceManager);
    if (wrapper == nullptr)
        return;
    // This component takes every mouse event: the widgets are edited, not used.
    if (auto* component = wrapper->getComponent())
        component->setInterceptsMouseClicks (false, false);
    // The index is passed on because a child need not be the last one: undoing a deletion or
    // sending an element to the back adds it further down. The wrappers array itself is in order
    // of creation, not of stacking.
    wrapper->addToParent (this, panel.indexOf (child));
    wrappers.add (wrapper.release());
}

void PanelComponent::sizeToPanel()
{
    // Without either property the component keeps its size; if just one is set, the other reads as
    // 0.
    if (panel.hasProperty (Ids::Width) || panel.hasProperty (Ids::Height))
        setBounds (getX(), getY(), (int) panel[Ids::Width], (int) panel[Ids::Height]);
}

void PanelComponent::beginTransaction()
{
    // Starts a new undo step; what is edited until the next call belongs to it. Without a manager
    // the edits still happen but cannot be undone.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

//==============================================================================
void PanelComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Property changes of the child elements arrive here too, so the panel itself is tested for.
    if (tree == panel && (property == Ids::Width || property == Ids::Height))
        setSize ((int) panel[Ids::Width], (int) panel[Ids::Height]);
}

void PanelComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == panel)
        addWrapperFor (child);
}

void PanelComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent != panel)
        return;
    // Counts down because remove (i) shifts the later entries.
    for (int i = wrappers.size(); --i >= 0;)
    {
        auto* wrapper = wrappers.getUnchecked (i);
        if (wrapper->getNode() != child)
            continue;
        // Keeps the selection free of elements that have left the panel. Code that takes a child
        // out and puts it back, such as restack, has to select it again.
        if (selection.isSelected (child))
            selection.deselect (child);
        // A gesture in progress must not keep a pointer to the wrapper.
        std::erase_if (dragItems, [wrapper] (const DragItem& item) { return item.wrapper == wrapper; });
        // The widget leaves this component before remove deletes the wrapper.
        wrapper->removeFromParent (this);
        wrappers.remove (i);
    }
}

//==============================================================================
Zo::PimLayout::Wrappers::Base* PanelComponent::getWrapperAt (int x, int y) const
{
    Zo::PimLayout::Wrappers::Base* best = nullptr;
    int bestIndex = -1;
    // Where widgets overlap, the one with the highest child index wins, as it is drawn in front:
    // of indices 0 and 3 under the pointer, 3 is returned. Wrappers without a component are passed
    // over.
    for (auto* wrapper : wrappers)
    {
        auto* component = wrapper->getComponent();
        if (component == nullptr || ! component->getBounds().contains (x, y))
            continue;
        const auto index = component->getParentComponent() != nullptr
                               ? component->getParentComponent()->getIndexOfChildComponent (component)
                               : -1;
        if (best == nullptr || index > bestIndex)
        {
            best = wrapper;
            bestIndex = index;
        }
    }
    return best;
}

Zo::PimLayout::Wrappers::Base* PanelComponent::findWrapper (const juce::ValueTree& element) const
{
    // ValueTrees compare equal when they refer to the same node, so a copy with the same contents
    // does not match.
    for (auto* wrapper : wrappers)
        if (wrapper->getNode() == element)
            return wrapper;
    return nullptr;
}

//==============================================================================
void PanelComponent::mouseMove (const juce::MouseEvent& e)
{
    // The cursor set here is more than a hint: mouseDown reads it back to choose between resizing
    // and moving.
    if (e.originalComponent != this)
        return;
    auto cursor = juce::MouseCursor::NormalCursor;
    const auto p = e.getPosition();
    if (auto* wrapper = getWrapperAt (p.x, p.y))
    {
        const auto bounds = wrapper->getBoundsFromNode();
        if (bounds.contains (p))
        {
            if (e.mods.isAltDown())
                cursor = juce::MouseCursor::CopyingCursor;
            else if (p.x > bounds.getRight() - 3)
                cursor = juce::MouseCursor::LeftRightResizeCursor;
            else if (p.y > bounds.getBottom() - 3)
                cursor = juce::MouseCursor::UpDownResizeCursor;
        }
    }
    setMouseCursor (cursor);
}

void PanelComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent != this)
        return;

    const auto p = e.getPosition();
    auto* wrapper = getWrapperAt (p.x, p.y);
    const auto cursor = getMouseCursor();

    // The lasso is what remains when no other case applies: a left press on empty ground, or one
    // with Shift held, also on an element.
    dragMode = lasso;
    if (e.mods.isLeftButtonDown())
    {
        if (e.mods.isAltDown())
            dragMode = duplicate;
        else if (cursor == juce::MouseCursor::LeftRightResizeCursor)
            dragMode = resizeWidth;
        else if (cursor == juce::MouseCursor::UpDownResizeCursor)
            dragMode = resizeHeight;
        else if (wrapper != nullptr && ! e.mods.isShiftDown())
            dragMode = move;
    }
    else if (e.mods.isRightButtonDown())
    {
        dragMode = popupMenu;
    }

    if (wrapper != nullptr)
    {
        // Has to come before the drag items are gathered, since the pressed element may be
        // selected just now. The result is true if it was selected already and a plain click
        // should decide on release.
        mouseDownResult = selection.addToSelectionOnMouseDown (wrapper->getNode(), e.mods);
        elementDragged = false;
    }

    if (dragMode == lasso)
    {
        addAndMakeVisible (lassoComponent);
        lassoComponent.beginLasso (e, this);
        return;
    }

    if (wrapper == nullptr)
        return;

    // Records the bounds of each selected widget at the press; mouseDrag works from these. The
    // image is made in every mode that gets here but is shown just when duplicating.
    dragItems.clear();
    for (const auto& element : selection)
    {
        auto* selected = findWrapper (element);
        auto* component = selected != nullptr ? selected->getComponent() : nullptr;
        if (component == nullptr)
            continue;
        auto image = std::make_unique<juce::ImageComponent>();
        image->setImage (component->createComponentSnapshot (component->getLocalBounds(), true, dragSnapshotScale (*component)));
        image->setInterceptsMouseClicks (false, false);
        dragItems.push_back ({ selected, component->getBounds(), std::move (image) });
    }
    // One step for the whole gesture: the many edits of a drag are undone together.
    beginTransaction();

    if (dragMode == duplicate)
    {
        for (auto& item : dragItems)
        {
            item.image->setBounds (item.startBounds);
            addAndMakeVisible (*item.image);
            item.image->toFront (false);
        }
    }
}

void PanelComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.originalComponent != this || ! e.mouseWasDraggedSinceMouseDown())
        return;

    // The distance from the press, not from the last event. Added to the start bounds it cannot
    // pile up rounding errors: an element at x = 20 dragged by 7.4 pixels lies at 27, however many
    // events came between.
    const auto dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    const auto dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);

    switch (dragMode)
    {
        case lasso:
            // The lasso is a child just while one is in progress.
            if (lassoComponent.getParentComponent() != nullptr)
            {
                lassoComponent.toFront (false);
                lassoComponent.dragLasso (e);
            }
            break;
        case move:
            elementDragged = true;
            for (auto& item : dragItems)
                item.wrapper->setBoundsToNode (item.startBounds.translated (dx, dy), undoManager);
            break;
        case duplicate:
            // Moves the images alone; the tree stays unchanged until mouseUp adds the copies.
            for (auto& item : dragItems)
                item.image->setBounds (item.startBounds.translated (dx, dy));
            break;
        case resizeWidth:
            // Every selected element grows by the same amount, not in proportion, and stays at
            // least 1 wide: a width of 60 dragged by -80 gives 1.
            for (auto& item : dragItems)
                item.wrapper->setBoundsToNode (item.startBounds.withWidth (juce::jmax (1, item.startBounds.getWidth() + dx)),
                                               undoManager);
            break;
        case resizeHeight:
            for (auto& item : dragItems)
                item.wrapper->setBoundsToNode (
                    item.startBounds.withHeight (juce::jmax (1, item.startBounds.getHeight() + dy)), undoManager);
            break;
        case popupMenu:
            break;
    }
}

void PanelComponent::mouseUp (const juce::MouseEvent& e)
{
    if (e.originalComponent != this)
        return;

    const auto p = e.getPosition();
    if (! e.mouseWasDraggedSinceMouseDown())
    {
        if (auto* wrapper = getWrapperAt (p.x, p.y))
        {
            // Makes the choice that mouseDown put off for an element that was selected already: a
            // plain click reduces the selection to it.
            if (mouseDownResult && ! elementDragged)
                selection.addToSelectionBasedOnModifiers (wrapper->getNode(), e.mods);
        }
        else
        {
            selection.deselectAll();
        }
    }

    if (dragMode == duplicate)
    {
        for (auto& item : dragItems)
        {
            // The copy is not in the tree yet, so its new position is set without undo; the append
            // alone is recorded, in the step begun by mouseDown. The bounds come from the image,
            // as the original has not moved.
            auto copy = item.wrapper->getNode().createCopy();
            const auto bounds = item.image->getBounds();
            copy.setProperty (Ids::X, bounds.getX(), nullptr);
            copy.setProperty (Ids::Y, bounds.getY(), nullptr);
            copy.setProperty (Ids::Width, bounds.getWidth(), nullptr);
            copy.setProperty (Ids::Height, bounds.getHeight(), nullptr);
            panel.appendChild (copy, undoManager);
        }
    }

    // Done before the menu opens, because a menu choice can delete the wrappers that these items
    // point to.
    dragItems.clear();
    elementDragged = false;

    if (dragMode == lasso && lassoComponent.getParentComponent() != nullptr)
    {
        lassoComponent.endLasso();
        removeChildComponent (&lassoComponent);
    }
    else if (dragMode == popupMenu)
    {
        // Comes last, as it waits for the user's choice and then edits the panel.
        showPopupMenu (p);
    }
}

//==============================================================================
void PanelComponent::findLassoItemsInArea (juce::Array<juce::ValueTree>& items, const juce::Rectangle<int>& area)
{
    // Called by the lasso while it is dragged. Touching an element is enough; it need not lie
    // inside the area.
    for (auto* wrapper : wrappers)
        if (auto* component = wrapper->getComponent())
            if (component->getBounds().intersects (area))
                items.add (wrapper->getNode());
}

//==============================================================================
juce::PopupMenu PanelComponent::createPopupMenu (const juce::ValueTree& target, juce::Array<juce::Identifier>& types) const
{
    juce::PopupMenu menu;
    if (target.isValid())
    {
        menu.addItem (deleteItem, "Delete");
        menu.addSeparator();
        menu.addItem (toFrontItem, "To front");
        menu.addItem (toBackItem, "To back");
        menu.addSeparator();
    }
    // The id of an "Add" entry is its place in types counted from 1, since 0 means that the menu
    // was dismissed. The third type listed has id 3 and is types[2]. The ids of the three fixed
    // entries must stay outside this range.
    types.clear();
    for (const auto& category : Zo::PimLayout::getWidgetCategories())
    {
        juce::PopupMenu sub;
        for (const auto& type : Zo::PimLayout::getWidgetTypes (category))
        {
            types.add (type);
            sub.addItem (types.size(), "Add " + type.toString());
        }
        menu.addSubMenu (category.toString(), sub);
    }
    return menu;
}

void PanelComponent::showPopupMenu (juce::Point<int> position)
{
    juce::ValueTree target;
    if (auto* wrapper = getWrapperAt (position.x, position.y))
        target = wrapper->getNode();
    juce::Array<juce::Identifier> types;
    // The same types array has to go to performMenuResult, which looks the chosen id up in it. A
    // dismissed menu returns 0 and changes nothing.
    const auto result = createPopupMenu (target, types).show();
    performMenuResult (result, target, position, types);
}

void PanelComponent::performMenuResult (int result, juce::ValueTree target, juce::Point<int> position,
                                        const juce::Array<juce::Identifier>& types)
{
    if (result == deleteItem)
    {
        // Deletes the whole selection, not just the target; the right press that opened the menu
        // has already selected the target.
        deleteSelected();
    }
    else if ((result == toFrontItem || result == toBackItem) && target.isValid())
    {
        restack (target, result == toFrontItem);
    }
    else if (result >= 1 && result <= types.size())
    {
        juce::ValueTree element (types[result - 1]);
        if (! element.isValid())
            return;
        // Nothing makes the id unique: the user renames the element.
        element.setProperty (Ids::Id, "Widget1", nullptr);
        element.setProperty (Ids::X, position.x, nullptr);
        element.setProperty (Ids::Y, position.y, nullptr);
        element.setProperty (Ids::Width, 60, nullptr);
        element.setProperty (Ids::Height, 60, nullptr);
        element.setProperty (Ids::Visible, true, nullptr);
        // The properties were set before the element joined the panel, so its wrapper finds them
        // complete and undo has a single addition to take back.
        beginTransaction();
        panel.appendChild (element, undoManager);
        selection.deselectAll();
        selection.addToSelection (element);
    }
}

void PanelComponent::restack (juce::ValueTree target, bool toFront)
{
    // Kept in a variable, because the target has no parent once it is removed.
    auto parent = target.getParent();
    if (! parent.isValid())
        return;
    beginTransaction();
    // The tree callbacks drop the wrapper on removal and build a new one at the new index; -1
    // appends, which is the front. Since the removal also deselects the target, it is selected
    // again at the end.
    parent.removeChild (target, undoManager);
    parent.addChild (target, toFront ? -1 : 0, undoManager);
    selection.addToSelection (target);
}

//==============================================================================
void PanelComponent::nudge (const juce::KeyPress& key)
{
    if (selection.getNumSelected() == 0)
        return;
    beginTransaction();

    juce::Point<int> step;
    if (key.isKeyCode (juce::KeyPress::leftKey))
        step = { -1, 0 };
    else if (key.isKeyCode (juce::KeyPress::rightKey))
        step = { 1, 0 };
    else if (key.isKeyCode (juce::KeyPress::upKey))
        step = { 0, -1 };
    else if (key.isKeyCode (juce::KeyPress::downKey))
        step = { 0, 1 };
    // Shift turns a step of 1 into 10: Shift and Left take x from 25 to 15.
    if (key.getModifiers().isShiftDown())
        step *= 10;
    // A key that is not an arrow leaves the step at zero.
    if (step.isOrigin())
        return;

    // Each call is an undo step of its own that covers all selected elements.
    for (auto element : selection)
    {
        element.setProperty (Ids::X, (int) element[Ids::X] + step.x, undoManager);
        element.setProperty (Ids::Y, (int) element[Ids::Y] + step.y, undoManager);
    }
}

void PanelComponent::selectNext (bool forward)
{
    if (selection.getNumSelected() == 0)
        return;
    const auto first = selection.getSelectedItem (0);
    const auto parent = first.getParent();
    // An index before the first or after the last child gives an invalid tree, so the selection
    // stays put at both ends and does not wrap round. With several elements selected, the first
    // one selected is the starting point.
    const auto sibling = parent.getChild (parent.indexOf (first) + (forward ? 1 : -1));
    if (sibling.isValid() && findWrapper (sibling) != nullptr)
        selection.selectOnly (sibling);
}

void PanelComponent::selectAll()
{
    // Goes by the wrappers, so elements that are not shown are left out.
    for (auto* wrapper : wrappers)
        selection.addToSelection (wrapper->getNode());
}

void PanelComponent::copySelection()
{
    // With nothing selected the clipboard keeps what it has.
    if (selection.getNumSelected() > 0)
        CommonData::getInstance()->setClipboard (selection.getItemArray());
}

void PanelComponent::paste()
{
    // The command does not say which of its keys was pressed, so Shift is read from the keyboard.
    paste (juce::ModifierKeys::getCurrentModifiers());
}

void PanelComponent::paste (juce::ModifierKeys modifiers)
{
    const auto clipboard = CommonData::getInstance()->getClipboard();
    if (clipboard.isEmpty())
        return;
    beginTransaction();

    // With Shift, one copied and one selected element, just the position and size are carried
    // over. With any other count Shift makes no difference and the elements are added.
    if (modifiers.isShiftDown() && clipboard.size() == 1 && selection.getNumSelected() == 1)
    {
        auto target = selection.getSelectedItem (0);
        const auto& source = clipboard.getReference (0);
        for (const auto* property : { &Ids::X, &Ids::Y, &Ids::Width, &Ids::Height })
            target.setProperty (*property, source[*property], undoManager);
        return;
    }

    // A tree can have just one parent, so each paste adds fresh copies and the clipboard can be
    // pasted again. Copies keep their position and Id.
    for (const auto& element : clipboard)
        panel.appendChild (element.createCopy(), undoManager);
}

void PanelComponent::deleteSelected()
{
    if (selection.getNumSelected() == 0)
        return;
    beginTransaction();

    // Collected first, because each removal calls valueTreeChildRemoved, which takes the element
    // out of the selection; that must not happen while the selection is being walked through.
    juce::Array<juce::ValueTree> doomed;
    for (const auto& element : selection)
        if (findWrapper (element) != nullptr)
            doomed.add (element);
    for (auto& element : doomed)
        element.getParent().removeChild (element, undoManager);
}

//==============================================================================
void PanelComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff808080));
}

void PanelComponent::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children so that the widgets do not hide the frames. Elements without a
    // wrapper or component get none.
    g.setColour (selectionColour.withAlpha (0.7f));
    for (const auto& element : selection)
        if (auto* wrapper = findWrapper (element))
            if (auto* component = wrapper->getComponent())
                g.drawRect (component->getBounds(), 2);
}

void PanelComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The frames are not components of their own, so a changed selection or an undo shows up
    // through this repaint.
    if (source == &selection || source == undoManager)
        repaint();
}

} // namespace Zo::Facewright
