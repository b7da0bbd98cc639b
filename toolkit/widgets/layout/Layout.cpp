/*
 * Shares an area along one axis among components, nested layouts, resizer bars and spacers. The
 * item list is the lasting record; the resizer is a working copy that refresh rebuilds from it, so
 * a changed item counts after refresh and shows after the next layOut. layOut stretches the
 * working copy to the area, sets bounds and descends into nested layouts. Dragging a bar writes
 * new preferred sizes back into the items, which is why they survive the next refresh and are what
 * saveState stores.
 */
#include "toolkit/widgets/layout/Layout.h"

namespace Zo::Pim
{

namespace
{
    // Stands for no limit across the axis; it still fits a 32-bit int.
    constexpr int unboundedSize = 2000000000;
    // Six 4-byte values per item, in the order saveState writes them: type, minimum, maximum,
    // preferred, order and component size.
    constexpr size_t recordBytes = 24;

    int rounded (double v) { return juce::roundToIntAccurate (v); }

    // Does no range check: checkState must have shown that 4 bytes are there.
    juce::int32 readInt (const juce::MemoryBlock& block, size_t offset)
    {
        return static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + offset));
    }

    void appendInt (juce::MemoryBlock& block, int value)
    {
        // A fixed byte order makes a saved state readable on any platform.
        const auto le = juce::ByteOrder::swapIfBigEndian (static_cast<juce::uint32> (value));
        block.append (&le, 4);
    }
} // namespace

Layout::Layout (int o) : orientation (o), resizer (std::make_unique<juce::StretchableObjectResizer>()) {}

Layout::~Layout()
{
    // Nested layouts are not owned, so they are left alone here.
    while (! ownedComponents.isEmpty())
        ownedComponents.removeLast();
}

//==============================================================================
void Layout::insertItem (int index, const Item& item)
{
    // Any index outside the list, such as the -1 passed by the add methods, appends. The item gets
    // its place at the next layOut, as refresh moves nothing.
    if (index < 0 || index >= items.size())
        items.add (item);
    else
        items.insert (index, item);
    refresh();
}

void Layout::addComponent (juce::Component* c, int minimumSize, int maximumSize, int preferredSize, int order,
                           bool takeOwnership, int componentSize)
{
    insertComponent (-1, c, minimumSize, maximumSize, preferredSize, order, takeOwnership, componentSize);
}

void Layout::insertComponent (int index, juce::Component* c, int minimumSize, int maximumSize, int preferredSize,
                              int order, bool takeOwnership, int componentSize)
{
    // Every component item is placed and listed: one without a component
    // would be dereferenced by both, so it is refused.
    jassert (c != nullptr);
    if (c == nullptr)
        return;
    if (takeOwnership)
        ownedComponents.add (c);
    insertItem (index, { takeOwnership ? ownedComponent : component, c, minimumSize, maximumSize, preferredSize, order,
                         componentSize });
}

void Layout::addLayout (Layout* l, int minimumSize, int maximumSize, int preferredSize, int order, int componentSize)
{
    insertLayout (-1, l, minimumSize, maximumSize, preferredSize, order, componentSize);
}

void Layout::insertLayout (int index, Layout* l, int minimumSize, int maximumSize, int preferredSize, int order,
                           int componentSize)
{
    // A layout inside itself would make layOut and the size queries recurse without end.
    jassert (l != nullptr && l != this);
    if (l == nullptr || l == this)
        return;
    insertItem (index, { layout, l, minimumSize, maximumSize, preferredSize, order, componentSize });
}

LayoutResizerBar* Layout::addResizerBar (int thickness, int componentSize)
{
    return insertResizerBar (-1, thickness, componentSize);
}

// Minimum, maximum and preferred size are all the thickness, so the bar keeps its size while its
// neighbours stretch. The layout owns the bar; the returned pointer is valid until the item is
// removed or the layout dies.
LayoutResizerBar* Layout::insertResizerBar (int index, int thickness, int componentSize)
{
    auto* bar = createResizerBar (thickness);
    ownedComponents.add (bar);
    insertItem (index, { ownedComponent, bar, thickness, thickness, thickness, 0, componentSize });
    return bar;
}

LayoutResizerBar* Layout::createResizerBar (int thickness)
{
    return new LayoutResizerBar (*this, thickness);
}

void Layout::addSpacer (int minimumSize, int maximumSize, int preferredSize, int order)
{
    insertSpacer (-1, minimumSize, maximumSize, preferredSize, order);
}

void Layout::insertSpacer (int index, int minimumSize, int maximumSize, int preferredSize, int order)
{
    insertItem (index, { spacer, nullptr, minimumSize, maximumSize, preferredSize, order, -1 });
}

//==============================================================================
int Layout::findItem (void* target) const
{
    for (int i = 0; i < items.size(); ++i)
        if (items.getReference (i).target == target)
            return i;
    return -1;
}

void Layout::eraseItem (int index, bool deleteOwned)
{
    // A copy, because the entry is gone once remove has run while its type and target are still
    // needed. Callers refresh afterwards.
    const auto item = items[index];
    items.remove (index);
    if (item.type == ownedComponent)
        ownedComponents.removeObject (static_cast<juce::Component*> (item.target), deleteOwned);
}

// Drops every item that holds the component. If the layout owns it, it is deleted here and the
// caller's pointer dangles; otherwise it lives on and stays in its parent component.
void Layout::removeItem (juce::Component* c)
{
    if (c == nullptr)
        return;
    // Backwards, so that erasing does not shift items still to be looked at.
    for (int i = items.size(); --i >= 0;)
    {
        const auto& item = items.getReference (i);
        if (item.target == c && (item.type == component || item.type == ownedComponent))
            eraseItem (i, true);
    }
    refresh();
}

// Hands back the components the removed layout places but does not own, so the caller can take
// them out of their parent. The removed layout itself is not deleted.
juce::Array<juce::Component*> Layout::removeItem (Layout* l)
{
    bool found = false;
    for (int i = items.size(); --i >= 0;)
        if (items.getReference (i).type == layout && items.getReference (i).target == l)
        {
            items.remove (i);
            found = true;
        }
    refresh();
    return found && l != nullptr ? l->getComponents (false) : juce::Array<juce::Component*>();
}

// Returns what outlives the removal: a component that is not owned, or all components of a nested
// layout, its owned ones included. An owned component is deleted instead, so the result is then
// empty.
juce::Array<juce::Component*> Layout::removeItemAt (int index)
{
    juce::Array<juce::Component*> result;
    if (! juce::isPositiveAndBelow (index, items.size()))
        return result;

    const auto item = items[index];
    if (item.type == component)
        result.add (item.getComponent());
    else if (item.type == layout && item.getLayout() != nullptr)
        result = item.getLayout()->getComponents (true);
    eraseItem (index, true);
    refresh();
    return result;
}

//==============================================================================
void Layout::setItemOrder (juce::Component* c, int order) { setItemOrderAt (findItem (c), order); }
void Layout::setItemOrder (Layout* l, int order) { setItemOrderAt (findItem (l), order); }

// A failed search passes -1 here and changes nothing. The new order takes effect at the next
// layOut, unlike a new minimum or maximum, which is laid out at once.
void Layout::setItemOrderAt (int index, int order)
{
    if (! juce::isPositiveAndBelow (index, items.size()))
        return;
    items.getReference (index).order = order;
    refresh();
}

void Layout::setItemMinimumSize (juce::Component* c, int size) { setItemMinimumSizeAt (findItem (c), size); }
void Layout::setItemMinimumSize (Layout* l, int size) { setItemMinimumSizeAt (findItem (l), size); }

void Layout::setItemMinimumSizeAt (int index, int size)
{
    if (! juce::isPositiveAndBelow (index, items.size()))
        return;
    items.getReference (index).minimumSize = size;
    refresh();
    layOut();
}

void Layout::setItemMaximumSize (juce::Component* c, int size) { setItemMaximumSizeAt (findItem (c), size); }

void Layout::setItemMaximumSize (Layout* l, int size)
{
    const int index = findItem (l);
    if (index < 0)
        return;
    auto& item = items.getReference (index);
    item.maximumSize = size;
    // The component size moves with the preferred size to keep their difference. With preferred
    // 300, component size 320 and a new maximum of 200, they become 200 and 220.
    const int before = item.preferredSize;
    if (item.preferredSize < item.minimumSize)
        item.preferredSize = item.minimumSize;
    else if (item.preferredSize > size)
        item.preferredSize = size;
    if (item.componentSize > 0)
        item.componentSize += item.preferredSize - before;
    refresh();
    layOut();
}

void Layout::setItemMaximumSizeAt (int index, int size)
{
    if (! juce::isPositiveAndBelow (index, items.size()))
        return;
    items.getReference (index).maximumSize = size;
    refresh();
    layOut();
}

//==============================================================================
void Layout::layOut (int ix, int iy, int iw, int ih)
{
    layOut (static_cast<float> (ix), static_cast<float> (iy), static_cast<float> (iw), static_cast<float> (ih));
}

void Layout::layOut (juce::Rectangle<int> area) { layOut (area.getX(), area.getY(), area.getWidth(), area.getHeight()); }
void Layout::layOut (juce::Rectangle<float> area) { layOut (area.getX(), area.getY(), area.getWidth(), area.getHeight()); }
void Layout::layOut() { layOut (x, y, width, height); }

void Layout::layOut (float nx, float ny, float nw, float nh)
{
    // An empty area is ignored: the last area and sizes stay and listeners are not told.
    if (nw == 0.0f || nh == 0.0f)
        return;

    // Listeners are called before the new area is stored, so getArea still gives them the old one.
    // They are also told when the area is the same, with areaChanged false.
    const bool areaChanged = nx != x || ny != y || nw != width || nh != height;
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
            continue;
        listeners.getUnchecked (i)->layoutAboutToChange (*this, areaChanged, nx, ny, nw, nh);
    }

    x = nx;
    y = ny;
    width = nw;
    height = nh;
    // Orientation 1 stacks the items downwards and shares out the height; otherwise the width is
    // shared. Item limits hold, so the items can end short of the area or run past it.
    resizer->resizeToFit (orientation == 1 ? height : width);

    const auto R = [] (float v) { return static_cast<float> (juce::roundToIntAccurate (v)); };
    // The running position stays unrounded, so rounding errors do not add up: sizes 33.4, 33.4 and
    // 33.2 start at 0, 33 and 67, where adding rounded sizes would put the third at 66.
    float p = orientation == 1 ? y : x;
    for (int i = 0; i < items.size(); ++i)
    {
        const auto& item = items.getReference (i);
        const float s = static_cast<float> (resizer->getItemSize (i));
        switch (item.type)
        {
            case layout:
                if (auto* l = item.getLayout())
                {
                    if (orientation == 1)
                        l->layOut (R (x), R (p), R (width), R (s));
                    else
                        l->layOut (R (p), R (y), R (s), R (height));
                    p += s;
                }
                break;
            case component:
            case ownedComponent:
            {
                // How much the component exceeds its slot, split evenly over both sides. A bar
                // with preferred size 4 and component size 10 at position 100 gets u = 6 and
                // covers 97 to 107, while the next item still starts at 104. Without a component
                // size it fills the slot.
                const float u = item.componentSize > 0 ? static_cast<float> (item.componentSize - item.preferredSize) : 0.0f;
                auto* c = item.getComponent();
                if (orientation == 1)
                    c->setBounds (rounded (x), rounded (p - u * 0.5f), rounded (width), rounded (s + u));
                else
                    c->setBounds (rounded (p - u * 0.5f), rounded (y), rounded (s + u), rounded (height));
                p += s;
                break;
            }
            default:
                p += s;
                break;
        }
    }
    laidOut = true;
}

int Layout::roundedSize (int index) const
{
    return index < resizer->getNumItems() ? rounded (resizer->getItemSize (index)) : 0;
}

// Moves an item by resizing those before and after it, within the total they now take up. With
// sizes 200, 4 and 196, and a last item limited to 50 to 300, moving item 1 is held between 400 -
// 4 - 300 = 96 and 400 - 54 = 346. The first item is refused, as nothing before it could give way.
void Layout::setItemPosition (int index, int position)
{
    if (index < 1 || index >= items.size())
        return;

    const int last = items.size() - 1;
    int total = 0;
    for (int i = 0; i <= last; ++i)
        total += roundedSize (i);
    const int own = roundedSize (index);

    const int lowest = total - own - getMaximumSizeOfRange (index + 1, last);
    const int highest = total - getMinimumSizeOfRange (index, last);
    if (position < lowest)
        position = lowest;
    else if (position > highest)
        position = highest;

    // The items before may stop at their own limits, so the rest is computed from what they really
    // took, not from the position asked for. Both calls read current sizes from the resizer, so
    // refresh has to wait until they are done.
    const int before = resizeItems (0, index - 1, position);
    resizeItems (index + 1, last, total - own - before);
    refresh();
    layOut();
}

// Fits the range into target starting from the current sizes, and returns the sum reached, which
// limits and rounding can keep from target. An empty range, as after the last item, gives 0.
int Layout::resizeItems (int first, int last, int target)
{
    if (last < first)
        return 0;
    juce::StretchableObjectResizer temporary;
    for (int i = first; i <= last; ++i)
    {
        const auto& item = items.getReference (i);
        temporary.addItem (roundedSize (i), item.minimumSize, item.maximumSize, item.order);
    }
    temporary.resizeToFit (target);
    int sum = 0;
    for (int i = first; i <= last; ++i)
    {
        auto& item = items.getReference (i);
        const int newSize = rounded (temporary.getItemSize (i - first));
        // Keeps the component's excess over its slot unchanged, as layOut derives it from these
        // two values.
        if (item.componentSize > 0)
            item.componentSize += newSize - item.preferredSize;
        item.preferredSize = newSize;
        sum += newSize;
    }
    return sum;
}

//==============================================================================
int Layout::getItemPosition (int index) const
{
    if (! juce::isPositiveAndBelow (index, resizer->getNumItems()))
        return -1;
    int position = 0;
    for (int i = 0; i < index; ++i)
        position += roundedSize (i);
    return position;
}

bool Layout::getItemCurrentSize (int index, int& size, int& componentSize) const
{
    // Sizes come from the resizer; after a refresh without layOut they are the preferred sizes
    // again.
    if (! juce::isPositiveAndBelow (index, resizer->getNumItems()))
        return false;
    size = roundedSize (index);
    const int c = items[index].componentSize;
    componentSize = c > 0 ? c : -1;
    return true;
}

bool Layout::getItem (int index, Item& item) const
{
    if (index >= items.size())
        return false;
    // A negative index succeeds with a zeroed item; an index past the end fails and leaves the
    // caller's item as it was.
    item = index < 0 ? Item { 0, nullptr, 0, 0, 0, 0, 0 } : items[index];
    return true;
}

int Layout::indexOf (juce::Component* c) const { return findItem (c); }
int Layout::indexOf (Layout* l) const { return findItem (l); }

juce::Rectangle<int> Layout::getArea() const
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (width), juce::roundToInt (height) };
}

// Sums along the axis and takes the largest nested need across it. Side by side, a component with
// minimum 100 and a nested layout with item minimum 80 that itself needs 120 by 60 give 220 by 60.
// Plain components add nothing across, as they state no such size.
juce::Rectangle<int> Layout::getMinimumSize() const
{
    int along = 0, across = 0;
    for (const auto& item : items)
    {
        if (auto* l = item.getLayout())
        {
            const auto m = l->getMinimumSize();
            along += std::max (item.minimumSize, orientation == 1 ? m.getHeight() : m.getWidth());
            across = std::max (across, orientation == 1 ? m.getWidth() : m.getHeight());
        }
        else if (item.type != layout)
        {
            along += item.minimumSize;
        }
    }
    return orientation == 1 ? juce::Rectangle<int> (0, 0, across, along) : juce::Rectangle<int> (0, 0, along, across);
}

juce::Rectangle<int> Layout::getMaximumSize() const
{
    // Negative sizes mean that an empty layout sets no limit; a parent layout then uses the item's
    // own maximum and leaves the other axis alone.
    if (items.isEmpty())
        return { 0, 0, -1, -1 };

    int along = 0, across = unboundedSize;
    for (const auto& item : items)
    {
        if (auto* l = item.getLayout())
        {
            const auto m = l->getMaximumSize();
            const int ownAlong = orientation == 1 ? m.getHeight() : m.getWidth();
            const int ownAcross = orientation == 1 ? m.getWidth() : m.getHeight();
            along += ownAlong < 0 ? item.maximumSize : std::min (item.maximumSize, ownAlong);
            if (ownAcross >= 0 && ownAcross < across)
                across = ownAcross;
        }
        else if (item.type != layout)
        {
            along += item.maximumSize;
        }
    }
    return orientation == 1 ? juce::Rectangle<int> (0, 0, across, along) : juce::Rectangle<int> (0, 0, along, across);
}

// A range that starts after its end gives 0, which setItemPosition relies on when it moves the
// last item.
int Layout::getMinimumSizeOfRange (int first, int last) const
{
    int sum = 0;
    for (int i = std::max (0, first); i <= last && i < items.size(); ++i)
        sum += items.getReference (i).minimumSize;
    return sum;
}

int Layout::getMaximumSizeOfRange (int first, int last) const
{
    int sum = 0;
    for (int i = std::max (0, first); i <= last && i < items.size(); ++i)
        sum += items.getReference (i).maximumSize;
    return sum;
}

// Own items are searched before nested ones, and the result is the layout that directly holds the
// component, or null if none does.
Layout* Layout::findLayoutOf (juce::Component* c)
{
    for (const auto& item : items)
        if ((item.type == component || item.type == ownedComponent) && item.target == c)
            return this;
    for (const auto& item : items)
        if (auto* l = item.getLayout())
            if (auto* found = l->findLayoutOf (c))
                return found;
    return nullptr;
}

juce::Array<juce::Component*> Layout::getComponents (bool includeOwned) const
{
    juce::Array<juce::Component*> result;
    for (const auto& item : items)
    {
        if (item.type == component || (includeOwned && item.type == ownedComponent))
            result.addIfNotAlreadyThere (item.getComponent());
        else if (auto* l = item.getLayout())
            result.addArray (l->getComponents (includeOwned));
    }
    return result;
}

// Starts again from the preferred sizes, dropping whatever stretching the last layOut did.
void Layout::refresh()
{
    auto fresh = std::make_unique<juce::StretchableObjectResizer>();
    for (const auto& item : items)
        fresh->addItem (item.preferredSize, item.minimumSize, item.maximumSize, item.order);
    resizer = std::move (fresh);
}

//==============================================================================
void Layout::saveState (juce::MemoryBlock& block) const
{
    // The item count comes first, then the items' records, then the nested layouts' states in item
    // order. Two plain items take 4 + 2 * 24 = 52 bytes. Targets are not stored, so a state fits
    // just a layout built the same way.
    appendInt (block, items.size());
    for (const auto& item : items)
        for (int v : { item.type, item.minimumSize, item.maximumSize, item.preferredSize, item.order, item.componentSize })
            appendInt (block, v);
    for (const auto& item : items)
        if (auto* l = item.getLayout())
            l->saveState (block);
}

// Walks the block as readState will, changing no item, and requires the same counts and item types
// throughout the tree. Lengths are compared before the records are read, so a short block fails
// instead of being read past its end.
bool Layout::checkState (const juce::MemoryBlock& block, size_t& offset) const
{
    if (offset + 4 > block.getSize() || readInt (block, offset) != items.size())
        return false;
    offset += 4;
    if (offset + recordBytes * static_cast<size_t> (items.size()) > block.getSize())
        return false;
    for (int i = 0; i < items.size(); ++i)
        if (readInt (block, offset + recordBytes * static_cast<size_t> (i)) != items.getReference (i).type)
            return false;
    offset += recordBytes * static_cast<size_t> (items.size());
    for (const auto& item : items)
        if (auto* l = item.getLayout())
            if (! l->checkState (block, offset))
                return false;
    return true;
}

void Layout::readState (const juce::MemoryBlock& block, size_t& offset)
{
    // Relies on checkState having passed: the count and each record's type, its first 4 bytes, are
    // skipped as already matched.
    offset += 4;
    for (auto& item : items)
    {
        item.minimumSize = readInt (block, offset + 4);
        item.maximumSize = readInt (block, offset + 8);
        item.preferredSize = readInt (block, offset + 12);
        item.order = readInt (block, offset + 16);
        item.componentSize = readInt (block, offset + 20);
        offset += recordBytes;
    }
    for (const auto& item : items)
        if (auto* l = item.getLayout())
            l->readState (block, offset);
    refresh();
}

// Checking the whole tree first means that a mismatch deep in a nested layout leaves everything
// unchanged. Nothing is moved on success; the caller has to run layOut.
bool Layout::restoreState (const juce::MemoryBlock& block)
{
    size_t offset = 0;
    if (! checkState (block, offset))
        return false;
    offset = 0;
    readState (block, offset);
    return true;
}

void Layout::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Layout::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

//==============================================================================
LayoutResizerBar::LayoutResizerBar (Layout& l, int t) : layout (l), thickness (t)
{
    setOpaque (false);
    // Lets paint follow the hover and pressed states without mouse code for it here.
    setRepaintsOnMouseActivity (true);
    setMouseCursor (layout.getOrientation() != 0 ? juce::MouseCursor::UpDownResizeCursor
                                                 : juce::MouseCursor::LeftRightResizeCursor);
    // Colours set on the component take precedence over those of the look and feel, so other
    // colours have to be set on the bar after construction.
    setColour (barColourId, juce::Colour (0xffff0000));
    setColour (barMouseOverColourId, juce::Colour (0x66ff0000));
    setColour (barDraggingColourId, juce::Colour (0xb2ff0000));
}

void LayoutResizerBar::mouseDown (const juce::MouseEvent&)
{
    // The start is kept for the whole drag, and mouseDrag adds the full distance to it: from 196,
    // a distance of 30 asks for 226. After a stop at a limit the bar therefore meets the pointer
    // again on the way back.
    const int index = layout.indexOf (this);
    if (index >= 0)
        mouseDownPosition = layout.getItemPosition (index);
}

void LayoutResizerBar::mouseDrag (const juce::MouseEvent& e)
{
    const int index = layout.indexOf (this);
    if (index < 0)
        return;
    const int newPosition = mouseDownPosition + (layout.getOrientation() == 0 ? e.getDistanceFromDragStartX() : e.getDistanceFromDragStartY());
    if (newPosition == layout.getItemPosition (index))
        return;
    layout.setItemPosition (index, newPosition);
    // This layout is already placed; the parent gets the chance to redo what depends on it.
    if (auto* parent = getParentComponent())
        parent->resized();
}

void LayoutResizerBar::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
    {
        // Width and height can exceed the thickness when the item has a component size, so the
        // drawing code gets both.
        lf->drawLayoutResizerBar (g, getWidth(), getHeight(), thickness, layout.getOrientation() == 0, isMouseOver(),
                                  isMouseButtonDown());
        return;
    }
    // Pressed is tested before hovered, as both usually hold during a drag.
    g.fillAll (findColour (isMouseButtonDown() ? barDraggingColourId
                           : isMouseOver()     ? barMouseOverColourId
                                               : barColourId));
}

} // namespace Zo::Pim
