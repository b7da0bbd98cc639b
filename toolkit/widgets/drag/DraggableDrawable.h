/*
 * Lets the user move a picture and exposes its place as two numbers. The state sits in four
 * juce::Value objects, which outside code can reach by reference and bind to a source of its own.
 * The class is itself a Value::Listener, so a change in a Value it is registered with comes back
 * through valueChanged, after the change itself, since juce::Value notifies asynchronously. Mouse
 * callbacks are the other input, and the Listener interface is the way out.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Zo::Pim
{

/** A drawable dragged by the mouse inside a rectangle of its parent. Its
    centre along each axis is the model: a horizontal and a vertical value,
    each the proportion of the travel, optionally mapped through a pair of
    functions. It also carries an auxiliary and a wheel value. Listeners are
    called from the last added to the first. Message thread only. */
class DraggableDrawable : public juce::Component,
                          public juce::Value::Listener
{
public:
    // The drag and value callbacks are pure virtual and must be implemented; the others have empty
    // bodies and can be left out. Each callback passes the drawable, so one listener can serve
    // several of them.
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void draggableDragStarted (DraggableDrawable*) = 0;
        virtual void draggableValueChanged (DraggableDrawable*) = 0;
        virtual void draggableDragEnded (DraggableDrawable*) = 0;
        virtual void draggableMouseDown (DraggableDrawable*) {}
        virtual void draggableAuxValueChanged (DraggableDrawable*) {}
        virtual void draggableRightClicked (DraggableDrawable*) {}
        virtual void draggableWheelMoved (DraggableDrawable*, float /*delta*/) {}
    };

    using Mapping = std::function<float (float)>;

    DraggableDrawable();
    ~DraggableDrawable() override;

    void setNormalImage (const juce::Image& image);
    void setOverImage (const juce::Image& image);
    void setDownImage (const juce::Image& image);
    void setNormalDrawable (const juce::Drawable& drawable);
    void setOverDrawable (const juce::Drawable& drawable);
    void setDownDrawable (const juce::Drawable& drawable);

    void setDragArea (juce::Rectangle<int> area);
    juce::Rectangle<int> getDragArea() const noexcept { return dragArea; }
    // The two functions work in opposite directions and need to undo each other. For a range of 0
    // to 100 the first would return p * 100 and the second v / 100, so that 0.25 becomes 25 and
    // comes back as 0.25.
    void setXMapping (Mapping proportionToValue, Mapping valueToProportion);
    void setYMapping (Mapping proportionToValue, Mapping valueToProportion);

    void setXValue (float value, juce::NotificationType notification);
    void setYValue (float value, juce::NotificationType notification);
    void setAuxValue (float value, juce::NotificationType notification);
    void setWheelValue (float value, juce::NotificationType notification);
    void setPosition (float x, float y);

    // Reads the present content of the Value, so a change made through a shared source is seen
    // here at once, before the asynchronous callback arrives.
    float getXValue() const { return static_cast<float> (xValue.getValue()); }
    float getYValue() const { return static_cast<float> (yValue.getValue()); }
    float getAuxValue() const { return static_cast<float> (auxValue.getValue()); }
    // These return the live objects, not copies: calling referTo on one binds this drawable to
    // another source.
    juce::Value& getXValueObject() noexcept { return xValue; }
    juce::Value& getYValueObject() noexcept { return yValue; }
    juce::Value& getAuxValueObject() noexcept { return auxValue; }
    juce::Value& getWheelValueObject() noexcept { return wheelValue; }
    bool hasWheelMoved() const noexcept { return wheelMoved; }
    // Only stores the flag; no listener is told.
    void setWheelMoved (bool moved) noexcept { wheelMoved = moved; }
    bool isDragging() const noexcept { return dragging; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override;

    void updatePosition();
    void updateDrawables();

private:
    juce::Drawable* getActiveDrawable() const;
    void replace (std::unique_ptr<juce::Drawable>& slot, std::unique_ptr<juce::Drawable> drawable);
    template <typename Call>
    void callListeners (Call&& call);

    juce::Value xValue { juce::var (0.0f) };
    juce::Rectangle<int> dragArea;
    // Raw pointers that are not owned: a listener has to be removed before it is destroyed.
    juce::Array<Listener*> listeners;
    Mapping xProportionToValue, xValueToProportion, yProportionToValue, yValueToProportion;
    juce::Point<float> mouseDownPosition;
    bool dragging = false;
    juce::Value yValue { juce::var (0.0f) };
    juce::Value auxValue { juce::var (0.0f) };
    juce::Value wheelValue { juce::var (0.0f) };
    // Owned here; getActiveDrawable hands out a plain pointer that must not be deleted or kept
    // past a replacement.
    std::unique_ptr<juce::Drawable> normalDrawable, overDrawable, downDrawable;
    bool mouseOver = false;
    bool wheelMoved = false;
    bool movedSincePress = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableDrawable)
};

} // namespace Zo::Pim
