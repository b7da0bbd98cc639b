#pragma once

#include "toolkit/widgets/drag/DrawableOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Pim
{

/** A button that draws nothing and does nothing by itself: painting, the click
    action, state, bounds, visibility and enablement reactions and the hit test
    are installed functions that get the button first. The paint function
    reads the state from the button (isOver, isDown, getToggleState).
    Right-button presses can be kept from reaching it. Message thread only. */
class LambdaButton : public juce::Button,
                     public DrawableOwner
{
public:
    using PaintFunction = std::function<void (LambdaButton*, juce::Graphics&)>;
    using ButtonFunction = std::function<void (LambdaButton*)>;
    using HitTestFunction = std::function<bool (LambdaButton*, int, int)>;

    explicit LambdaButton (const juce::String& name);
    ~LambdaButton() override;

    void setPaintFunction (const PaintFunction& f);
    void setClickFunction (const ButtonFunction& f) { clickFunction = f; }
    void setStateChangedFunction (const ButtonFunction& f) { stateChangedFunction = f; }
    void setResizedFunction (const ButtonFunction& f);
    void setVisibilityChangedFunction (const ButtonFunction& f) { visibilityChangedFunction = f; }
    void setHitTestFunction (const HitTestFunction& f) { hitTestFunction = f; }
    void setEnablementChangedFunction (const ButtonFunction& f) { enablementChangedFunction = f; }

    void setRightClickEnabled (bool enabled) noexcept { rightClickEnabled = enabled; }
    bool isRightClickEnabled() const noexcept { return rightClickEnabled; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void resized() override;
    void moved() override;
    void colourChanged() override;

protected:
    void clicked() override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    void buttonStateChanged() override;

private:
    bool ignores (const juce::MouseEvent& e) const noexcept { return ! rightClickEnabled && e.mods.isRightButtonDown(); }

    PaintFunction paintFunction;
    ButtonFunction clickFunction;
    ButtonFunction stateChangedFunction;
    ButtonFunction resizedFunction;
    ButtonFunction visibilityChangedFunction;
    HitTestFunction hitTestFunction;
    ButtonFunction enablementChangedFunction;
    bool rightClickEnabled = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaButton)
};

} // namespace Zo::Pim
