/*
 * Declares a component that is configured with functions instead of being subclassed: each
 * callback override has a matching hook, which a setter or a direct assignment fills. Since the
 * hook receives the component, one function can serve several components without capturing any of
 * them. The hooks are kept until replaced or until the component dies, so whatever they capture by
 * reference must live as long.
 */
#pragma once

#include "toolkit/widgets/drag/DrawableOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Pim
{

/** A component whose painting, layout, mouse, key and hit-test behaviour are
    installed as functions rather than written in a subclass. Every hook gets
    the component first; an empty hook falls back to juce::Component's
    behaviour (nothing drawn, wheel, key and modifier events passed on).
    It can own drawables (parsed SVGs its painter uses) for its lifetime.
    Message thread only. */
class LambdaComponent : public juce::Component,
                        public DrawableOwner
{
public:
    using GraphicsFunction = std::function<void (LambdaComponent*, juce::Graphics&)>;
    using ComponentFunction = std::function<void (LambdaComponent*)>;
    using MouseFunction = std::function<void (LambdaComponent*, const juce::MouseEvent&)>;
    using MouseWheelFunction = std::function<void (LambdaComponent*, const juce::MouseEvent&, const juce::MouseWheelDetails&)>;
    using KeyPressedFunction = std::function<bool (LambdaComponent*, const juce::KeyPress&)>;
    using KeyStateFunction = std::function<bool (LambdaComponent*, bool)>;
    using ModifierKeysFunction = std::function<void (LambdaComponent*, const juce::ModifierKeys&)>;
    using HitTestFunction = std::function<bool (LambdaComponent*, int, int)>;

    LambdaComponent() = default;
    // Frees the drawables in its body because members are destroyed before base classes: left to
    // the base, the drawables would outlive the hooks.
    ~LambdaComponent() override;

    // The hooks are public: assigning one directly skips the repaint or the
    // immediate layout call that the setters add.
    GraphicsFunction paintFunction;
    // Drawn after the children, so it can cover them, unlike paintFunction, whose drawing lies
    // beneath them.
    GraphicsFunction paintOverChildrenFunction;
    ComponentFunction resizedFunction;
    MouseFunction mouseMoveFunction;
    MouseFunction mouseEnterFunction;
    MouseFunction mouseExitFunction;
    MouseFunction mouseDownFunction;
    MouseFunction mouseDragFunction;
    MouseFunction mouseUpFunction;
    MouseFunction mouseDoubleClickFunction;
    MouseWheelFunction mouseWheelFunction;
    // Returns true when the key was used up, which ends its way through the parents; the key state
    // hook follows the same rule.
    KeyPressedFunction keyPressedFunction;
    KeyStateFunction keyStateChangedFunction;
    ModifierKeysFunction modifierKeysFunction;
    ComponentFunction visibilityChangedFunction;
    // Receives a point relative to the component's top left corner. Returning false lets the mouse
    // through to what lies behind, so this hook also decides whether the mouse hooks are reached
    // at that point.
    HitTestFunction hitTestFunction;
    ComponentFunction enablementChangedFunction;

    // Copies the function with its captures, so later changes to the caller's own function object
    // have no effect here. An empty function removes the hook.
    void setPaintFunction (const GraphicsFunction& f);
    void setPaintOverChildrenFunction (const GraphicsFunction& f);
    void setResizedFunction (const ComponentFunction& f);
    // This setter and those below just store the function; it is first used at the next matching
    // event.
    void setMouseMoveFunction (const MouseFunction& f) { mouseMoveFunction = f; }
    void setMouseEnterFunction (const MouseFunction& f) { mouseEnterFunction = f; }
    void setMouseExitFunction (const MouseFunction& f) { mouseExitFunction = f; }
    void setMouseDownFunction (const MouseFunction& f) { mouseDownFunction = f; }
    void setMouseDragFunction (const MouseFunction& f) { mouseDragFunction = f; }
    void setMouseUpFunction (const MouseFunction& f) { mouseUpFunction = f; }
    void setMouseDoubleClickFunction (const MouseFunction& f) { mouseDoubleClickFunction = f; }
    void setMouseWheelMoveFunction (const MouseWheelFunction& f) { mouseWheelFunction = f; }
    void setKeyPressedFunction (const KeyPressedFunction& f) { keyPressedFunction = f; }
    void setKeyStateChangedFunction (const KeyStateFunction& f) { keyStateChangedFunction = f; }
    void setModifierKeysChangedFunction (const ModifierKeysFunction& f) { modifierKeysFunction = f; }
    // Not called for the present state: a caller that depends on the current visibility has to
    // apply it once itself. The same holds for the enablement hook.
    void setVisibilityChangedFunction (const ComponentFunction& f) { visibilityChangedFunction = f; }
    void setHitTestFunction (const HitTestFunction& f) { hitTestFunction = f; }
    void setEnablementChangedFunction (const ComponentFunction& f) { enablementChangedFunction = f; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaComponent)
};

} // namespace Zo::Pim
