#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** The busy indicator: JUCE's spinning-wait animation in one colour,
    repainted on a timer while spinning and hidden otherwise. The animation
    moves one bar every 100 ms whatever the repaint interval. Message thread
    only. */
class SpinningWheelComponent : public juce::Component,
                               private juce::Timer
{
public:
    SpinningWheelComponent (juce::Colour colour, int intervalMs);
    ~SpinningWheelComponent() override;

    void startSpinning();
    void stopSpinning();
    bool isSpinning() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { repaint(); }

    juce::LookAndFeel_V2 lookAndFeel;
    juce::Colour colour;
    int interval;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpinningWheelComponent)
};

} // namespace Zo::Pim
