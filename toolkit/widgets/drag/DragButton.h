/*
 * Keeps the value, the drag state and the settings of a number field in one component. Changes
 * enter through setValue(), the mouse handlers or the label's callbacks, and leave through
 * onValueChange first and the listeners after it. The range, the default and the drag settings are
 * only stored when set, and take effect at the next change or press. The optional functions
 * replace the built-in conversion between number and text.
 */
#pragma once

#include "toolkit/widgets/labels/CentredLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Zo::Pim
{

/** A compact numeric control drawn as a rounded button showing its value:
    dragging up or right raises the value in whole units, down or left
    lowers it; a plain click opens an in-place editor (when editable); a
    Ctrl-click can return it to its default. Message thread only. */
class DragButton : public juce::Component,
                   public juce::SettableTooltipClient,
                   private juce::Label::Listener
{
public:
    // Listeners are held as plain pointers and not owned, so one must be removed before it is
    // destroyed.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void dragButtonValueChanged (DragButton& button) = 0;
    };

    DragButton();
    ~DragButton() override;

    float getValue() const noexcept { return value; }
    /** Limits the value to the range; notify calls onValueChange and the listeners. */
    void setValue (float newValue, bool notify);
    /** Does not re-limit the current value. */
    void setRange (float minimum, float maximum);
    void setRange (const juce::var& minimum, const juce::var& maximum);

    // At 0.3 a move of 10 pixels changes the value by 3. A negative number reverses the direction.
    void setSensibility (float valuePerPixel) noexcept { sensibility = valuePerPixel; }
    // Not limited here; setValue() limits it when it is used, on a reset or in place of a NaN.
    void setDefaultValue (float v) noexcept { defaultValue = v; }
    void setDecimalPlaces (int places);
    void setShowPlusSign (bool show);
    void setEditable (bool shouldBeEditable) noexcept { editable = shouldBeEditable; }
    // When this is off, a Ctrl press neither moves the value while Ctrl is held nor opens the
    // editor.
    void setResetOnCtrlClick (bool shouldReset) noexcept { resetOnCtrlClick = shouldReset; }
    // When this is off, the value and its drawing still follow the drag, and the listeners are
    // called once on release.
    void setNotifyWhileDragging (bool shouldNotify) noexcept { notifyWhileDragging = shouldNotify; }

    void setDrawBackground (bool draw);
    void setDrawBorder (bool draw);
    void setDrawShadow (bool draw);
    void setDrawLight (bool draw);
    void setCornerRadius (float radius) noexcept { cornerRadius = radius; }
    void setFont (const juce::Font& newFont);
    void setTextOffColour (juce::Colour colour);
    void setTextOnColour (juce::Colour colour);
    void setBackgroundOffColour1 (juce::Colour colour);
    void setBackgroundOffColour2 (juce::Colour colour);
    void setBackgroundOnColour1 (juce::Colour colour);
    void setBackgroundOnColour2 (juce::Colour colour);

    std::function<void()> onValueChange;
    // This and the text-to-value function should be inverses: what this one writes into the label
    // is the text the user edits and the other one reads back.
    void setValueToTextFunction (std::function<juce::String (float)> f) { valueToText = std::move (f); }
    void setTextToValueFunction (std::function<float (const juce::String&)> f) { textToValue = std::move (f); }
    void setEditorShownFunction (std::function<void (DragButton&)> f) { editorShownFunction = std::move (f); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    /** Closes the in-place editor, keeping what was typed. */
    void hideEditor();
    /** The value as drawn. */
    juce::String getText() const;
    CentredLabel& getLabel() noexcept { return label; }
    // True from the accepted press until the release, even if the pointer has not moved yet.
    bool isDragging() const noexcept { return dragging; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    // The text is drawn fainter while disabled, so a change of state needs a new paint.
    void enablementChanged() override { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void labelTextChanged (juce::Label* changed) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void notifyListeners();
    void paintBackground (juce::Graphics& g);

    std::vector<Listener*> listeners;
    float lastDragDelta = 0.0f;
    // Fixed at the press, with the whole distance added each time. Adding single pixels to an
    // already truncated value would lose them: at 0.3 each step from 0 would be cut back to 0,
    // while 4 pixels counted together give 1.
    float valueAtDragStart = 0.0f;
    float value = 0.0f;
    float defaultValue = 0.0f;
    juce::Point<float> mouseDownPosition;
    // dragging means that a press is held; moved means that it has travelled far enough not to
    // count as a click.
    bool dragging = false;
    bool moved = false;
    bool mouseOver = false;
    bool showPlusSign = true;
    bool editable = false;
    bool resetOnCtrlClick = false;
    bool notifyWhileDragging = true;
    int decimalPlaces = 0;
    float sensibility = 0.3f;
    float minimum = -60.0f, maximum = 60.0f;
    bool drawBackground = true, drawBorder = true, drawShadow = true, drawLight = true;
    float cornerRadius = 4.0f;
    std::function<juce::String (float)> valueToText;
    std::function<float (const juce::String&)> textToValue;
    std::function<void (DragButton&)> editorShownFunction;
    CentredLabel label;
    juce::Font font;
    juce::Colour textOffColour { 0xFF484848 }, textOnColour { 0xFFA9A9A9 };
    juce::Colour backgroundOffColour1 { 0xFF2C2C2C }, backgroundOffColour2 { 0xFF252525 };
    juce::Colour backgroundOnColour1 { 0xFF212121 }, backgroundOnColour2 { 0xFF1F1F1F };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragButton)
};

} // namespace Zo::Pim
