#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim::Widgets
{

/** An image dragged inside an area of its parent, the handle of a pad. Its
    place is published as two proportions (0 to 1) in juce::Values; the icon
    itself follows them every 41 ms while a drag runs. Listeners are called
    from the last added to the first. Message thread only. */
class DragIcon : public juce::Component,
                 private juce::Timer
{
public:
    enum DragAxes
    {
        horizontal = 0,
        vertical = 1,
        both = 2
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void dragIconDragStarted (DragIcon*) {}
        virtual void dragIconDragged (DragIcon*) {}
        virtual void dragIconDragEnded (DragIcon*) {}
    };

    DragIcon();
    ~DragIcon() override;

    void setImage (const juce::Image& newImage);
    const juce::Image& getImage() const noexcept { return image; }
    void setDragArea (juce::Rectangle<int> area);
    juce::Rectangle<int> getDragArea() const noexcept { return dragArea; }
    void setDragStartPosition (juce::Point<int> p) noexcept { dragStartPosition = p; }
    juce::Point<int> getDragStartPosition() const noexcept { return dragStartPosition; }
    void setDragAxes (int axes) noexcept { dragAxes = juce::jlimit (0, 2, axes); }
    int getDragAxes() const noexcept { return dragAxes; }
    juce::Value& getXValue() noexcept { return xValue; }
    juce::Value& getYValue() noexcept { return yValue; }
    bool isDragging() const noexcept { return dragging; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** One step of the 41 ms follow timer. */
    void timerCallback() override;

private:
    template <typename Call>
    void callListeners (Call&& call);

    juce::Image image;
    juce::Value xValue, yValue;
    int dragAxes = horizontal;
    juce::Rectangle<int> dragArea;
    juce::Point<int> dragStartPosition;
    bool dragging = false;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragIcon)
};

} // namespace Zo::Pim::Widgets
