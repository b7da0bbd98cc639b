#pragma once

#include "toolkit/widgets/sliders/SliderBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** The toolkit's rotary control: a slider turned by vertical drags (Shift
    for fine, velocity-sensitive dragging), that reacts only where a
    GenericKnobLookAndFeel says the knob or its text box is, can step
    through discrete values by clicks, returns to its reset value (0.0
    unless changed) on a Ctrl-click, and converts values, texts and
    proportions through installed functions. Message thread only. */
class Knob : public SliderBase
{
public:
    Knob();
    explicit Knob (const juce::String& componentName);

    void setEnableRightClick (bool enabled) noexcept { rightClickEnabled = enabled; }
    bool isContinuous() const { return getInterval() == 0.0; }
    bool isStepped() const { return ! isContinuous(); }
    /** -1 for a continuous knob, else the number of values it can take. */
    int getNumSteps() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool hitTest (int x, int y) override;

private:
    bool isOnKnob (juce::Point<int> p);

    bool downOnKnob = false;
    bool overKnob = false;
    bool rightClickEnabled = true;
    bool moved = false;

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

} // namespace Zo::Pim
