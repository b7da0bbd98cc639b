/*
 * Keeps an arrangement along one axis as a list of Item records, with a draggable bar component to
 * go with it. Callers fill the list through the add and insert calls, then pass a rectangle to one
 * of the layOut overloads. Since an item can point at another Layout, arrangements can form a
 * tree. A LayoutResizerBar holds a reference to one Layout and reads the orientation from it, so
 * the bar must not be used after that Layout is gone.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Zo::Pim
{

class LayoutResizerBar;

/** A row (orientation 0) or column (1) of components, nested layouts,
    draggable bars and spacers inside a rectangle. Sizes along the axis are
    shared out by juce::StretchableObjectResizer from each item's minimum,
    maximum, preferred size and order; across the axis every item fills the
    area. Message thread only. */
class Layout
{
public:
    enum ItemType
    {
        component = 0,
        ownedComponent = 1,
        layout = 2,
        spacer = 3
    };

    struct Item
    {
        int type = component;
        // The accessors cast this straight back to juce::Component or Layout, so store it from
        // exactly that pointer type. A LayoutResizerBar has to be converted to juce::Component*
        // first, as a cast from void* cannot adjust the address. Copying an Item copies the
        // pointer, not the object.
        void* target = nullptr;
        int minimumSize = 0;
        int maximumSize = 0;
        int preferredSize = 0;
        int order = 0;
        int componentSize = 0;

        // Null for layouts and spacers, so a loop over items has to test the result; for a spacer
        // getLayout gives null as well.
        juce::Component* getComponent() const noexcept
        {
            return type == component || type == ownedComponent ? static_cast<juce::Component*> (target) : nullptr;
        }
        Layout* getLayout() const noexcept { return type == layout ? static_cast<Layout*> (target) : nullptr; }
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void layoutAboutToChange (Layout& layout, bool areaChanged, float x, float y, float width,
                                          float height) = 0;
    };

    explicit Layout (int orientation);
    ~Layout();

    /** A null component is refused (nothing is added). */
    void addComponent (juce::Component* component, int minimumSize, int maximumSize, int preferredSize, int order,
                       bool takeOwnership = false, int componentSize = 0);
    void insertComponent (int index, juce::Component* component, int minimumSize, int maximumSize, int preferredSize,
                          int order, bool takeOwnership = false, int componentSize = 0);
    /** A null layout is refused. */
    void addLayout (Layout* layout, int minimumSize, int maximumSize, int preferredSize, int order, int componentSize = 0);
    void insertLayout (int index, Layout* layout, int minimumSize, int maximumSize, int preferredSize, int order,
                       int componentSize = 0);
    LayoutResizerBar* addResizerBar (int thickness, int componentSize = 0);
    LayoutResizerBar* insertResizerBar (int index, int thickness, int componentSize = 0);
    LayoutResizerBar* createResizerBar (int thickness);
    void addSpacer (int minimumSize, int maximumSize, int preferredSize, int order);
    void insertSpacer (int index, int minimumSize, int maximumSize, int preferredSize, int order);

    // A bare nullptr does not compile here, as it fits the Component and the Layout overload
    // equally well.
    void removeItem (juce::Component* component);
    juce::Array<juce::Component*> removeItem (Layout* layout);
    juce::Array<juce::Component*> removeItemAt (int index);

    void setItemOrder (juce::Component* component, int order);
    void setItemOrder (Layout* layout, int order);
    void setItemOrderAt (int index, int order);
    void setItemMinimumSize (juce::Component* component, int size);
    void setItemMinimumSize (Layout* layout, int size);
    void setItemMinimumSizeAt (int index, int size);
    void setItemMaximumSize (juce::Component* component, int size);
    void setItemMaximumSize (Layout* layout, int size);
    void setItemMaximumSizeAt (int index, int size);

    // The four arguments must agree in type: layOut (0, 0, 10.5f, 20) is ambiguous, as the int and
    // the float overload each fit some arguments better.
    void layOut (float x, float y, float width, float height);
    void layOut (int x, int y, int width, int height);
    void layOut (juce::Rectangle<int> area);
    void layOut (juce::Rectangle<float> area);
    void layOut();

    void setItemPosition (int index, int position);

    int getItemPosition (int index) const;
    bool getItemCurrentSize (int index, int& size, int& componentSize) const;
    bool getItem (int index, Item& item) const;
    int getNumItems() const noexcept { return items.size(); }
    int indexOf (juce::Component* component) const;
    int indexOf (Layout* layout) const;
    juce::Rectangle<int> getArea() const;
    int getOrientation() const noexcept { return orientation; }
    bool isLaidOut() const noexcept { return laidOut; }
    juce::Rectangle<int> getMinimumSize() const;
    juce::Rectangle<int> getMaximumSize() const;
    int getMinimumSizeOfRange (int first, int last) const;
    int getMaximumSizeOfRange (int first, int last) const;
    Layout* findLayoutOf (juce::Component* component);
    juce::Array<juce::Component*> getComponents (bool includeOwned) const;

    void refresh();

    void saveState (juce::MemoryBlock& block) const;
    bool restoreState (const juce::MemoryBlock& block);

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    void insertItem (int index, const Item& item);
    int resizeItems (int first, int last, int target);
    int roundedSize (int index) const;
    int findItem (void* target) const;
    void eraseItem (int index, bool deleteOwned);
    // Being const, this can walk a block without changing the items. Here and in readState the
    // offset is a reference, so a nested layout can go on where the enclosing one stopped.
    bool checkState (const juce::MemoryBlock& block, size_t& offset) const;
    void readState (const juce::MemoryBlock& block, size_t& offset);

    int orientation;
    juce::Array<Item> items;
    // Deletes what it still holds when the Layout is destroyed, so nothing else may delete a
    // component kept here.
    juce::OwnedArray<juce::Component> ownedComponents;
    // The JUCE class can take items but not drop them, so starting over with a changed list needs
    // a new object.
    std::unique_ptr<juce::StretchableObjectResizer> resizer;
    float x = 0, y = 0, width = 0, height = 0;
    bool laidOut = false;
    // Plain pointers, neither owned nor watched: a listener must be taken out before it is
    // destroyed.
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE (Layout)
};

/** The bar between two items of a Layout that the user drags to move space
    from one side to the other. */
class LayoutResizerBar : public juce::Component
{
public:
    enum ColourIds
    {
        barColourId = 0x20000800,
        barMouseOverColourId = 0x20000801,
        barDraggingColourId = 0x20000802
    };

    struct LookAndFeelMethods
    {
        virtual ~LookAndFeelMethods() = default;
        virtual void drawLayoutResizerBar (juce::Graphics&, int width, int height, int thickness, bool isVerticalBar,
                                           bool isMouseOver, bool isMouseDragging) = 0;
    };

    LayoutResizerBar (Layout& layout, int thickness);

    // Only stores the number; it neither repaints nor changes the sizes the Layout holds for its
    // items.
    void setThickness (int newThickness) { thickness = newThickness; }
    int getThickness() const noexcept { return thickness; }
    // Tells the direction of the layout, not of the bar: in a column the bar lies between an upper
    // and a lower item.
    bool isInVerticalLayout() const { return layout.getOrientation() == 1; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    Layout& layout;
    int mouseDownPosition = 0;
    int thickness;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutResizerBar)
    JUCE_DECLARE_NON_COPYABLE (LayoutResizerBar)
};

} // namespace Zo::Pim
