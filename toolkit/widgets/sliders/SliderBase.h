#pragma once

#include "toolkit/core/ValueFormatter.h"
#include "toolkit/widgets/sliders/CtrlClickReset.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** What the toolkit's knob and slider share: values, texts and proportions
    converted through installed functions, a click that steps through
    discrete values with wrap-around, the Ctrl-click return to the reset
    value (0.0 unless changed) and velocity dragging with Shift. Message
    thread only. */
class SliderBase : public juce::Slider,
                   public ValueFormatter
{
public:
    SliderBase (SliderStyle style, int textBoxWidth, int textBoxHeight);

    void setClickToStep (bool shouldStep) noexcept { clickToStep = shouldStep; }
    /** true: a click steps up (wrapping at the maximum); false: down. */
    void setStepType (bool stepUp) noexcept { stepType = stepUp; }
    void setChangeNotificationOnlyOnRelease (bool onlyOnRelease);
    bool getChangeNotificationOnlyOnRelease() const noexcept { return notifyOnlyOnRelease; }

    /** The Ctrl-click gesture; its reset value can be replaced. */
    CtrlClickReset& getCtrlClickReset() noexcept { return ctrlClickReset; }

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

protected:
    /** A click without a drag or Ctrl on a stepped control steps it. */
    bool clickSteps (const juce::MouseEvent& e, bool moved) const;
    void stepValue();

    CtrlClickReset ctrlClickReset { *this, 0.0 };

private:
    bool notifyOnlyOnRelease = false;
    bool clickToStep = false;
    bool stepType = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderBase)
};

} // namespace Zo::Pim
