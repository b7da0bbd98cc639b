#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Pim
{

/** Returns a slider to its reset value when it is clicked with Ctrl held
    and released without moving: the reset gesture of the toolkit's knobs
    and sliders and of bound sliders.

    JUCE's own return value (setDoubleClickReturnValue) fires on a
    double-click or on the press itself when modifiers are given, so a
    Ctrl-drag would jump first; this listener waits for the release and
    counts a press as a click only while it stays within JUCE's 4-pixel
    drag threshold (a slow click is still a click). The value is set with
    a synchronous notification; nothing happens when the reset value lies
    outside the slider's range, for inc/dec-button sliders, or while the
    slider is disabled.

    Owned by whoever wants the gesture, usually the slider itself; it may
    outlive the slider. Message thread only. */
class CtrlClickReset : private juce::MouseListener
{
public:
    explicit CtrlClickReset (juce::Slider& slider, double resetValue = 0.0);
    ~CtrlClickReset() override;

    void setResetValue (double value) noexcept { resetValue = value; }
    double getResetValue() const noexcept { return resetValue; }

    /** Decides at the press whether this gesture may reset (for sliders
        that take presses only on their thumb); none: every press may. */
    using PressFilter = std::function<bool (const juce::MouseEvent&)>;
    void setPressFilter (PressFilter filter) { pressFilter = std::move (filter); }

    void setEnabled (bool shouldReset) noexcept { enabled = shouldReset; }
    bool isEnabled() const noexcept { return enabled; }

    /** Pixels a press may travel and still count as a click. */
    static constexpr float dragThreshold = 4.0f;

    /** True once a gesture has travelled the drag threshold from its press. */
    static bool hasTravelled (const juce::MouseEvent& e) noexcept
    {
        return e.position.getDistanceFrom (e.mouseDownPosition) >= dragThreshold;
    }

private:
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    juce::Component::SafePointer<juce::Slider> slider;
    double resetValue;
    bool enabled = true;
    PressFilter pressFilter;
    bool moved = false;
};

} // namespace Zo::Pim
