#pragma once

#include "toolkit/core/ValueFormatter.h"
#include "toolkit/widgets/drag/DrawableOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Pim
{

/** A juce::Slider (range, skew, drag modes, text box and double-click return
    value all unchanged) whose painting, drag and value reactions, hit test and
    mouse-down acceptance are installed functions that get the slider first.
    The formatter's text conversions, when set, replace the slider's own.
    A mouse-down function decides for the whole gesture: when it refuses the
    press, the drag and the release of that press are ignored too.
    Message thread only. */
class LambdaSlider : public juce::Slider,
                     public ValueFormatter,
                     public DrawableOwner
{
public:
    using SliderFunction = std::function<void (LambdaSlider*)>;
    using PaintFunction = std::function<void (LambdaSlider*, juce::Graphics&)>;
    using HitTestFunction = std::function<bool (LambdaSlider*, int, int)>;
    using MouseDownFunction = std::function<bool (LambdaSlider*, const juce::MouseEvent&)>;

    LambdaSlider();
    explicit LambdaSlider (const juce::String& name);
    ~LambdaSlider() override;

    void setPaintFunction (const PaintFunction& f);
    void setResizedFunction (const SliderFunction& f);
    void setStartedDraggingFunction (const SliderFunction& f) { startedDraggingFunction = f; }
    void setValueChangedFunction (const SliderFunction& f) { valueChangedFunction = f; }
    void setStoppedDraggingFunction (const SliderFunction& f) { stoppedDraggingFunction = f; }
    void setVisibilityChangedFunction (const SliderFunction& f) { visibilityChangedFunction = f; }
    void setHitTestFunction (const HitTestFunction& f) { hitTestFunction = f; }
    void setEnablementChangedFunction (const SliderFunction& f) { enablementChangedFunction = f; }
    void setMouseDownFunction (const MouseDownFunction& f) { mouseDownFunction = f; }

    void setRightClickEnabled (bool enabled) noexcept { rightClickEnabled = enabled; }
    bool isRightClickEnabled() const noexcept { return rightClickEnabled; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void colourChanged() override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;
    double getValueFromText (const juce::String& text) override;
    juce::String getTextFromValue (double value) override;

private:
    bool accepts (const juce::MouseEvent& e) const noexcept
    {
        return mouseDownAccepted && (rightClickEnabled || ! e.mods.isRightButtonDown());
    }

    SliderFunction startedDraggingFunction;
    SliderFunction valueChangedFunction;
    SliderFunction stoppedDraggingFunction;
    PaintFunction paintFunction;
    SliderFunction resizedFunction;
    SliderFunction visibilityChangedFunction;
    HitTestFunction hitTestFunction;
    SliderFunction enablementChangedFunction;
    MouseDownFunction mouseDownFunction;
    bool rightClickEnabled = true;
    bool mouseDownAccepted = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaSlider)
};

} // namespace Zo::Pim
