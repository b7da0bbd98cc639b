#pragma once

#include "tests/support/MessageThread.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Testing
{

/** The font the widget tests measure with, so that glyph positions do not
    depend on what the machine would pick as its default. */
inline juce::Font pinnedFont (float height = 14.0f)
{
    return juce::Font ("DejaVu Sans", height, juce::Font::plain);
}

/** Sends mouse input to a window on the desktop through its peer, as the
    windowing system would: JUCE's mouse source then counts clicks, applies
    its 4-pixel drag threshold and calls handlers and mouse listeners. Each
    gesture gets its own synthetic time, far from the previous one, so that
    separate clicks never make a double-click unless asked to. */
class WindowMouse
{
public:
    explicit WindowMouse (juce::Component& window) : top (window) {}

    /** Positions are in the coordinates of `relativeTo` (the window itself
        when null); keys are the keyboard modifiers held throughout. */
    void click (juce::Point<float> at, juce::ModifierKeys keys = {}, juce::Point<float> dragBy = {},
                juce::Component* relativeTo = nullptr, bool rightButton = false)
    {
        time += 2000;
        press (at, keys, relativeTo, rightButton);
        if (dragBy != juce::Point<float>())
            for (int step = 1; step <= 4; ++step)
                drag (at + dragBy * ((float) step / 4.0f), keys, relativeTo, rightButton);
        release (at + dragBy, keys, relativeTo);
    }

    void doubleClick (juce::Point<float> at, juce::ModifierKeys keys = {}, juce::Component* relativeTo = nullptr)
    {
        time += 2000;
        press (at, keys, relativeTo);
        release (at, keys, relativeTo);
        press (at, keys, relativeTo);
        release (at, keys, relativeTo);
    }

    void move (juce::Point<float> at, juce::ModifierKeys keys = {}, juce::Component* relativeTo = nullptr)
    {
        send (at, keys, relativeTo);
    }

    void press (juce::Point<float> at, juce::ModifierKeys keys = {}, juce::Component* relativeTo = nullptr, bool rightButton = false)
    {
        send (at, keys, relativeTo);
        send (at, withButton (keys, rightButton), relativeTo);
    }

    void drag (juce::Point<float> at, juce::ModifierKeys keys = {}, juce::Component* relativeTo = nullptr, bool rightButton = false)
    {
        send (at, withButton (keys, rightButton), relativeTo);
    }

    void release (juce::Point<float> at, juce::ModifierKeys keys = {}, juce::Component* relativeTo = nullptr)
    {
        send (at, keys.withoutMouseButtons(), relativeTo);
        juce::ModifierKeys::currentModifiers = {};
    }

private:
    static juce::ModifierKeys withButton (juce::ModifierKeys keys, bool rightButton)
    {
        return keys.withFlags (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    }

    void send (juce::Point<float> at, juce::ModifierKeys mods, juce::Component* relativeTo)
    {
        auto* peer = top.getPeer();
        jassert (peer != nullptr);
        const auto inWindow = relativeTo != nullptr ? top.getLocalPoint (relativeTo, at) : at;
        time += 20;
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inWindow, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
    }

    juce::Component& top;
    juce::int64 time = 100000;
};

/** Gives the component the keyboard focus and waits until JUCE reports it.
    Test processes share one X server, and another one may take the input
    focus meanwhile: the grab is repeated until it holds. */
inline bool takeKeyboardFocus (juce::Component& c)
{
    return pumpMessagesUntil ([&c] {
        if (! c.hasKeyboardFocus (false))
            c.grabKeyboardFocus();
        return c.hasKeyboardFocus (false);
    },
                              5000);
}

/** A component shown in a window of its own for the length of a test. */
struct OnDesktop
{
    explicit OnDesktop (juce::Component& c) : component (c)
    {
        component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        component.setVisible (true);
    }
    ~OnDesktop() { component.removeFromDesktop(); }
    juce::Component& component;
};

} // namespace Zo::Testing
