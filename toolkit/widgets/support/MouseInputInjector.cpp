/*
 * On each timer tick the pointer is read, a receiver is chosen and a mouse event goes to the
 * native peer of that receiver's top-level window. The last position and the idle time decide
 * whether a tick sends, and the last receiver is remembered so that it can be told when the
 * pointer leaves. Presses and releases take the same route through send() but leave that state
 * alone.
 */
#include "toolkit/widgets/support/MouseInputInjector.h"

namespace Zo::Pim
{

namespace
{
    juce::Point<float> currentPointer()
    {
        return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    }

    void sendThroughPeer (juce::Component& window, juce::Point<float> position, juce::ModifierKeys mods)
    {
        if (auto* peer = window.getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }
} // namespace

void MouseInputInjector::start (int hertz)
{
    frequency = hertz > 0 ? hertz : 30;
    // Integer division: 30 Hz gives an interval of 33 ms.
    startTimer (1000 / frequency);
}

void MouseInputInjector::stop (int repeatDelayMs)
{
    repeatDelay = repeatDelayMs;
    idleTime = 0;
    stopTimer();
}

bool MouseInputInjector::send (juce::Component* component, juce::Point<float> screenPosition, juce::ModifierKeys mods)
{
    // Nothing is sent unless the window is on the desktop and it or one of its children has the
    // keyboard focus.
    auto* window = component != nullptr ? component->getTopLevelComponent() : nullptr;
    if (window == nullptr || window->getPeer() == nullptr || ! window->hasKeyboardFocus (true))
        return false;
    // The peer expects coordinates relative to its window, not the screen.
    const auto position = window->getLocalPoint (nullptr, screenPosition);
    sendThroughPeer (*window, position, mods);
    return true;
}

bool MouseInputInjector::tick()
{
    const auto position = pointerPosition ? pointerPosition() : currentPointer();
    auto mods = juce::ModifierKeys::getCurrentModifiers();
    if (position == lastPosition)
    {
        if (repeatDelay < 0)
            return false;
        // At 30 Hz with a delay of 500, 15 idle ticks make 495 and stay silent; the 16th makes 528
        // and sends. The sum is kept, so later idle ticks send too.
        idleTime += 1000 / frequency;
        if (idleTime < repeatDelay)
            return false;
        // An idle repeat is sent as hovering, even while the left button is held.
        mods = mods.withoutFlags (juce::ModifierKeys::leftButtonModifier);
    }
    else
    {
        idleTime = 0;
        lastPosition = position;
    }

    // A target that is set and still alive replaces the search under the pointer.
    juce::Component* chosen = target.get();
    if (chosen == nullptr)
        chosen = juce::Desktop::getInstance().findComponentAt (position.roundToInt());
    if (chosen == nullptr)
    {
        // The pointer left every component: let the last one see it leave.
        if (auto* last = lastReceiver.get())
        {
            // Cleared first, so the leave event goes out once.
            lastReceiver = nullptr;
            if (auto* window = last->getTopLevelComponent(); window != nullptr && window->getPeer() != nullptr)
            {
                // A point outside the window makes JUCE see the pointer leave its components.
                sendThroughPeer (*window, { -1.0f, -1.0f }, mods);
                return true;
            }
        }
        return false;
    }
    lastReceiver = chosen;
    return send (chosen, position, mods);
}

void MouseInputInjector::pressAt (juce::Component* component, const juce::Point<float>* screenPosition)
{
    if (component == nullptr)
        return;
    send (component, screenPosition != nullptr ? *screenPosition : (pointerPosition ? pointerPosition() : currentPointer()),
          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

void MouseInputInjector::releaseAt (juce::Component* component, const juce::Point<float>* screenPosition)
{
    if (component == nullptr)
        return;
    // Without button flags, the peer takes the event as a release of an earlier press.
    send (component, screenPosition != nullptr ? *screenPosition : (pointerPosition ? pointerPosition() : currentPointer()),
          juce::ModifierKeys());
}

} // namespace Zo::Pim
