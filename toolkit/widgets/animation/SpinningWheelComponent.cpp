/*
 * startSpinning and stopSpinning switch visibility and the repaint timer together, so a stopped
 * wheel costs no timer callbacks.
 */
#include "toolkit/widgets/animation/SpinningWheelComponent.h"

namespace Zo::Pim
{

SpinningWheelComponent::SpinningWheelComponent (juce::Colour c, int intervalMs) : colour (c), interval (intervalMs)
{
    setLookAndFeel (&lookAndFeel);
    setVisible (false);
}

SpinningWheelComponent::~SpinningWheelComponent()
{
    stopTimer();
    // The look-and-feel is a member and dies before the Component base, so the base must drop its
    // pointer here.
    setLookAndFeel (nullptr);
}

void SpinningWheelComponent::startSpinning()
{
    setVisible (true);
    startTimer (interval);
}

void SpinningWheelComponent::stopSpinning()
{
    setVisible (false);
    stopTimer();
}

void SpinningWheelComponent::paint (juce::Graphics& g)
{
    lookAndFeel.drawSpinningWaitAnimation (g, colour, 0, 0, getWidth(), getHeight());
}

} // namespace Zo::Pim
