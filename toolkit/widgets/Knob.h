#pragma once

#include "toolkit/core/ValueFormatter.h"
#include "toolkit/widgets/CtrlClickReset.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** The toolkit's rotary control: a slider turned by vertical drags (Shift
    for fine, velocity-sensitive dragging), that reacts only where a
    GenericKnobLookAndFeel says the knob or its text box is, can step
    through discrete values by clicks, returns to its reset value (0.0
    unless changed) on a Ctrl-click, and converts values, texts and
    proportions through installed functions. Message thread only. */
class Knob : public juce::Slider,
             public ValueFormatter
{
public:
    Knob();
    explicit Knob (const juce::String& componentName);

    void setEnableRightClick (bool enabled) noexcept { rightClickEnabled = enabled; }
    void setClickToStep (bool shouldStep) noexcept { clickToStep = shouldStep; }
    /** true: a click steps up (wrapping at the maximum); false: down. */
    void setStepType (bool stepUp) noexcept { stepType = stepUp; }
    void setChangeNotificationOnlyOnRelease (bool onlyOnRelease);
    bool getChangeNotificationOnlyOnRelease() const noexcept { return notifyOnlyOnRelease; }

    bool isContinuous() const { return getInterval() == 0.0; }
    bool isStepped() const { return ! isContinuous(); }
    /** -1 for a continuous knob, else the number of values it can take. */
    int getNumSteps() const;

    /** The Ctrl-click gesture; its reset value can be replaced. */
    CtrlClickReset& getCtrlClickReset() noexcept { return ctrlClickReset; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;

    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

private:
    bool isOnKnob (juce::Point<int> p);
    void stepValue();

    bool downOnKnob = false;
    bool overKnob = false;
    bool rightClickEnabled = true;
    bool notifyOnlyOnRelease = false;
    bool clickToStep = false;
    bool stepType = false;
    bool moved = false;
    CtrlClickReset ctrlClickReset { *this, 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};

/** The value text box of a knob; edits in a CentredTextEditor restricted
    to its maximum length (0: none) and allowed characters (empty: any). */
class KnobLabel : public juce::Label
{
public:
    KnobLabel() = default;

    void setMaxLength (int length) noexcept { maxLength = length; }
    int getMaxLength() const noexcept { return maxLength; }
    void setAllowedCharacters (const juce::String& characters) { allowedCharacters = characters; }
    const juce::String& getAllowedCharacters() const noexcept { return allowedCharacters; }

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    int maxLength = 10;
    juce::String allowedCharacters;
};

/** Sets a slider up as the toolkit's knobs and sliders are: range 0..1,
    continuous, velocity dragging on Shift only (JUCE's default would also
    swap on Ctrl, which belongs to the reset gesture). */
void setUpToolkitSlider (juce::Slider& slider, juce::Slider::SliderStyle style, int textBoxWidth, int textBoxHeight);

} // namespace Zo::Pim
