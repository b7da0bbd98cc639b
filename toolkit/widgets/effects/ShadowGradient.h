#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** A one-sided shadow: one colour whose alpha falls from one edge as
    1 - p^power across the component. Directions: 0 from the top edge, 1 from
    the bottom, 2 from the left, 3 from the right. It takes no clicks and is
    buffered to an image. Message thread only. */
class ShadowGradient : public juce::Component
{
public:
    ShadowGradient (int direction, float power, juce::Colour colour);

    void setDirection (int newDirection);
    /** Kept within 0.0001..4. */
    void setPower (float newPower);
    void setShadowColour (juce::Colour newColour);

    float getPower() const noexcept { return power; }
    const juce::ColourGradient& getGradient() const noexcept { return gradient; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildGradient();

    int direction;
    float power;
    juce::Colour shadowColour;
    juce::ColourGradient gradient;
    int builtWidth = -1, builtHeight = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShadowGradient)
};

} // namespace Zo::Pim
