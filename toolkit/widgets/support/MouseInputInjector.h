#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** Re-sends the pointer's position to the window under it as mouse
    movement: at once when the pointer moved and, after an idle delay, on
    every tick while it stands still, so hover feedback works where the
    surrounding window does not pass mouse movement on. Message thread only. */
class MouseInputInjector : private juce::Timer
{
public:
    MouseInputInjector() = default;
    ~MouseInputInjector() override { stopTimer(); }

    /** hertz 0 or less means 30. */
    void start (int hertz);
    /** Also sets the idle repeat delay (negative: never repeat while idle). */
    void stop (int repeatDelayMs);
    void setRepeatDelay (int ms) noexcept { repeatDelay = ms; }
    void setTarget (juce::Component* component) { target = component; }

    void pressAt (juce::Component* component, const juce::Point<float>* screenPosition);
    void releaseAt (juce::Component* component, const juce::Point<float>* screenPosition);

    int getFrequency() const noexcept { return frequency; }
    int getTickInterval() const noexcept { return getTimerInterval(); }
    int getIdleTime() const noexcept { return idleTime; }
    juce::Component* getLastReceiver() const noexcept { return lastReceiver.get(); }

    /** One tick; sends what it sends and says whether it sent anything. */
    bool tick();

    /** Where the pointer is: the desktop's main mouse source unless
        replaced, as tests do on a display without a pointer to move. */
    std::function<juce::Point<float>()> pointerPosition;

private:
    void timerCallback() override { tick(); }
    bool send (juce::Component* component, juce::Point<float> screenPosition, juce::ModifierKeys mods);

    juce::Point<float> lastPosition;
    int idleTime = 0;
    juce::WeakReference<juce::Component> lastReceiver;
    juce::WeakReference<juce::Component> target;
    int frequency = 30;
    int repeatDelay = 500;
};

} // namespace Zo::Pim
