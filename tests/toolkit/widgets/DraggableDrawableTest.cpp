/*
 * Drives DraggableDrawable and DragIcon with mouse events built by hand and checks the values,
 * positions, painted pictures and listener calls that result. The events go straight into the
 * handlers, so no window is opened. Moves that otherwise wait for a message or a timer are brought
 * about by updatePosition, by timerCallback or by pumping messages. The listener used for
 * DraggableDrawable joins its calls into one string, so a single comparison covers both their
 * order and their number.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "toolkit/widgets/drag/DraggableDrawable.h"
#include "toolkit/widgets/drag/DragIcon.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zo::Pim;

namespace
{
// Runs while the namespace-scope variables are initialised, before the test bodies create their
// components.
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Both points are local to c. The event counts as dragged as soon as they differ, so a press
// passes the same point twice. The left button is held unless other modifiers are given.
juce::MouseEvent mouse (juce::Component& c, juce::Point<float> downAt, juce::Point<float> at,
                        juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downAt, now, 1, at != downAt };
}

juce::Image filled (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

struct Log : DraggableDrawable::Listener
{
    void draggableDragStarted (DraggableDrawable*) override { calls += "start "; }
    void draggableValueChanged (DraggableDrawable*) override { calls += "value "; }
    void draggableDragEnded (DraggableDrawable*) override { calls += "end "; }
    void draggableMouseDown (DraggableDrawable*) override { calls += "down "; }
    void draggableRightClicked (DraggableDrawable*) override { calls += "right "; }
    // The delta is written in tenths, so 0.5 becomes "wheel5".
    void draggableWheelMoved (DraggableDrawable*, float delta) override { calls += "wheel" + std::to_string ((int) (delta * 10)) + " "; }
    std::string calls;
};
} // namespace

TEST (DraggableDrawable, CentreSitsAtTheProportionOfTheTravel)
{
    DraggableDrawable d;
    d.setNormalImage (filled (20, 10, juce::Colours::red));
    d.setDragArea ({ 100, 50, 200, 0 });
    d.setXValue (0.5f, juce::dontSendNotification);
    // At proportion 0 the 20 px wide picture has its left edge at 100 - 10 = 90, so the wait ends
    // once the new value has moved it. The centre then lies at 100 + 0.5 * 200 = 200, and the top
    // edge at 50 - 5 = 45.
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return d.getX() != 90; }));
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (190, 45, 20, 10));

    // A mapping between value and proportion: value 4 of 0..8 is the middle.
    d.setXMapping ([] (float p) { return p * 8.0f; }, [] (float v) { return v / 8.0f; });
    d.setPosition (4.0f, 0.0f);
    EXPECT_EQ (d.getX(), 190);
}

TEST (DraggableDrawable, DragsWithinTheTravelAndReportsOneStartAndEnd)
{
    juce::Component parent;
    DraggableDrawable d;
    parent.addAndMakeVisible (d);
    d.setNormalImage (filled (20, 10, juce::Colours::red));
    d.setDragArea ({ 100, 50, 200, 0 });
    d.updatePosition();
    Log log;
    d.addListener (&log);
    // The second registration adds nothing: the strings expected below hold each call once.
    d.addListener (&log);

    d.mouseDown (mouse (d, { 10, 5 }, { 10, 5 }));
    d.mouseUp (mouse (d, { 10, 5 }, { 10, 5 }));
    EXPECT_EQ (log.calls, "down ") << "a click without movement is no drag";

    log.calls.clear();
    d.mouseDown (mouse (d, { 10, 5 }, { 10, 5 }));
    // The centre starts at 100 and moves 50 px to 150, and (150 - 100) / 200 = 0.25. The next drag
    // goes far past the area and is held at 1.
    d.mouseDrag (mouse (d, { 10, 5 }, { 60, 5 }));
    EXPECT_FLOAT_EQ (d.getXValue(), 0.25f); // centre 90 + 50 of 200
    d.mouseDrag (mouse (d, { 10, 5 }, { 900, 5 }));
    EXPECT_FLOAT_EQ (d.getXValue(), 1.0f);
    d.mouseUp (mouse (d, { 10, 5 }, { 900, 5 }));
    EXPECT_EQ (log.calls, "down start value value end ");

    log.calls.clear();
    // A right press is reported by its own call and not as a plain mouse down.
    d.mouseDown (mouse (d, { 1, 1 }, { 1, 1 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.5f;
    d.mouseWheelMove (mouse (d, { 1, 1 }, { 1, 1 }, {}), wheel);
    EXPECT_EQ (log.calls, "right wheel5 ");
    EXPECT_TRUE (d.hasWheelMoved());
    EXPECT_FLOAT_EQ ((float) d.getWheelValueObject().getValue(), 0.5f);

    log.calls.clear();
    d.setXValue (0.1f, juce::dontSendNotification);
    // No messages are pumped before the check, so it covers only calls made inside the setters.
    d.setYValue (0.1f, juce::sendNotificationAsync);
    EXPECT_EQ (log.calls, "");
    d.setXValue (0.2f, juce::sendNotification);
    EXPECT_EQ (log.calls, "value ");
}

TEST (DraggableDrawable, TheActivePictureIsPaintedOnTop)
{
    DraggableDrawable d;
    d.setNormalImage (filled (20, 10, juce::Colours::red));
    d.setOverImage (filled (20, 10, juce::Colours::green));
    d.setDownImage (filled (30, 16, juce::Colours::blue));
    d.setDragArea ({ 100, 50, 200, 0 });

    // Paints into a cleared image of the component's current size. The centre pixel lies inside
    // the active picture whether that is the 20 x 10 or the 30 x 16 one.
    const auto centreColour = [&] {
        juce::Image image (juce::Image::ARGB, d.getWidth(), d.getHeight(), true);
        juce::Graphics g (image);
        d.paintEntireComponent (g, false);
        return image.getPixelAt (d.getWidth() / 2, d.getHeight() / 2);
    };
    EXPECT_EQ (centreColour(), juce::Colours::red);

    d.mouseEnter (mouse (d, { 1, 1 }, { 1, 1 }, {}));
    EXPECT_EQ (centreColour(), juce::Colours::green);

    d.mouseDown (mouse (d, { 5, 5 }, { 5, 5 }));
    d.mouseDrag (mouse (d, { 5, 5 }, { 8, 5 }));
    // Applies the new picture's size at once, without waiting for the message loop.
    d.updatePosition();
    EXPECT_EQ (d.getWidth(), 30) << "the down picture's size while dragging";
    EXPECT_EQ (centreColour(), juce::Colours::blue);
    d.mouseUp (mouse (d, { 5, 5 }, { 8, 5 }));
    // The exit is needed as well as the release, since the enter above brought in the over
    // picture.
    d.mouseExit (mouse (d, { 5, 5 }, { 8, 5 }, {}));
    d.updatePosition();
    EXPECT_EQ (d.getWidth(), 20);
    EXPECT_EQ (centreColour(), juce::Colours::red);
}

TEST (DragIcon, FollowsTheDragInsideTheArea)
{
    juce::Component parent;
    Widgets::DragIcon icon;
    parent.addAndMakeVisible (icon);
    icon.setImage (filled (20, 20, juce::Colours::white));
    icon.setDragArea ({ 0, 0, 200, 100 });
    icon.setBounds (0, 0, 20, 20);

    icon.mouseDown (mouse (icon, { 5, 5 }, { 5, 5 }));
    icon.mouseDrag (mouse (icon, { 5, 5 }, { 500, 5 }));
    EXPECT_DOUBLE_EQ ((double) icon.getXValue().getValue(), 1.0);
    // The drag sets the value and this call moves the icon. The icon's centre may reach the right
    // edge of the area, so x ends at 200 - 10 = 190.
    icon.timerCallback();
    EXPECT_EQ (icon.getX(), 190);

    icon.mouseDrag (mouse (icon, { 5, 5 }, { -500, 5 }));
    icon.timerCallback();
    EXPECT_DOUBLE_EQ ((double) icon.getXValue().getValue(), 0.0);
    EXPECT_EQ (icon.getX(), 0);
    icon.mouseUp (mouse (icon, { 5, 5 }, { -500, 5 }));

    // Not dragging: a value from outside does not move the icon.
    icon.getXValue() = 0.5;
    icon.timerCallback();
    EXPECT_EQ (icon.getX(), 0);

    // Both axes; an area no larger than half the image leaves no travel
    // along y and the value 0 there.
    icon.setDragAxes (Widgets::DragIcon::both);
    icon.setDragArea ({ 0, 0, 200, 10 });
    icon.mouseDown (mouse (icon, { 5, 5 }, { 5, 5 }));
    icon.mouseDrag (mouse (icon, { 5, 5 }, { 100, 50 }));
    EXPECT_DOUBLE_EQ ((double) icon.getYValue().getValue(), 0.0);
    // From x = 0 the pointer moved 100 - 5 = 95 px, out of a travel of 200 - 10 = 190.
    EXPECT_DOUBLE_EQ ((double) icon.getXValue().getValue(), 95.0 / 190.0);
    icon.timerCallback();
    EXPECT_EQ (icon.getY(), 0);
    icon.mouseUp (mouse (icon, { 5, 5 }, { 100, 50 }));
}

TEST (DragIcon, AListenerDeletingTheIconStopsTheOthers)
{
    struct Deleter : Widgets::DragIcon::Listener
    {
        void dragIconDragStarted (Widgets::DragIcon*) override { icon.reset(); }
        std::unique_ptr<Widgets::DragIcon> icon;
    };
    struct Counter : Widgets::DragIcon::Listener
    {
        void dragIconDragStarted (Widgets::DragIcon*) override { ++starts; }
        int starts = 0;
    };
    Deleter deleter;
    Counter counter;
    deleter.icon = std::make_unique<Widgets::DragIcon>();
    // A plain pointer is kept because deleter.icon is emptied during the mouseDown call. It must
    // not be used after that.
    auto* icon = deleter.icon.get();
    icon->addListener (&counter);
    icon->addListener (&deleter); // called first
    // Here the press alone reports the start. The listener added last is called first, so the icon
    // is gone before counter's turn and the round of calls has to end there.
    icon->mouseDown (mouse (*icon, { 1, 1 }, { 1, 1 }));
    EXPECT_EQ (deleter.icon, nullptr);
    EXPECT_EQ (counter.starts, 0);
}
