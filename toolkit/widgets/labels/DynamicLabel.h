#pragma once

#include "toolkit/widgets/labels/CentredLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Zo::Pim
{

/** The caption of a knob or slider (an image drawn at a third of its
    pixel size, or a text) centred on the control it is attached to, with
    a hidden value label that covers the caption with the control's value
    when shown. Message thread only. */
class DynamicLabel : public juce::Component,
                     private juce::ComponentListener
{
public:
    DynamicLabel();
    ~DynamicLabel() override;

    void setImage (const juce::Image& image) { captionImage = image; }
    const juce::Image& getImage() const noexcept { return captionImage; }
    void setText (const juce::String& text) { captionText = text; }
    const juce::String& getText() const noexcept { return captionText; }
    void setNumLines (int lines) noexcept { numLines = lines; }
    int getNumLines() const noexcept { return numLines; }

    /** Follows the component's moves, size and visibility; none to stop. */
    void setAttachedComponent (juce::Component* component);
    juce::Component* getAttachedComponent() const noexcept { return attached.getComponent(); }
    /** The label's centre is the attached component's centre moved by this. */
    void setOffset (int x, int y);
    void updatePosition();

    CentredLabel& getValueLabel() noexcept { return valueLabel; }
    void setLabelVisible (bool visible);
    void setAlternatesWithValue (bool alternates) noexcept { alternatesWithValue = alternates; }
    bool getAlternatesWithValue() const noexcept { return alternatesWithValue; }
    bool isEmpty() const { return ! captionImage.isValid() && captionText.isEmpty(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { updatePosition(); }
    void componentVisibilityChanged (juce::Component& component) override { setVisible (component.isVisible()); }

    juce::Image captionImage;
    juce::String captionText;
    int numLines = 1;
    CentredLabel valueLabel;
    juce::Component::SafePointer<juce::Component> attached;
    juce::Point<int> offset;
    bool alternatesWithValue = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicLabel)
};

/** Owns a DynamicLabel, attaches it beside a control, and decides from
    the mouse over the control and over the label when the value replaces
    the caption: hovering or dragging the control shows the value, leaving
    restores the caption; a control without caption always shows its
    value. The value text comes from a Source, which also takes edited text
    back. Message thread only; the control and the source outlive it. */
class DynamicLabelHandler : public juce::MouseListener,
                            private juce::Label::Listener
{
public:
    class Source
    {
    public:
        virtual ~Source() = default;
        /** The user committed an edit of the value label. */
        virtual void textEdited (juce::Label& valueLabel) = 0;
        virtual juce::String getValueText() = 0;
    };

    DynamicLabelHandler();
    ~DynamicLabelHandler() override;

    void setSource (Source* newSource) noexcept { source = newSource; }
    void attachTo (juce::Component* control);
    void detach();
    juce::Component* getAttachedComponent() const noexcept { return control.getComponent(); }

    void dragStarted();
    void valueChanged();

    void setLabelImage (const juce::Image& image);
    void setLabelText (const juce::String& text, int numLines);
    void setLabelWidth (int width);
    void setLabelHeight (int height);
    int getLabelWidth() const;
    int getLabelHeight() const;
    void setLabelOffset (int x, int y) { label.setOffset (x, y); }
    void setLabelColour (juce::Colour colour);
    void setLabelBackgroundColour (juce::Colour colour);
    void setLabelFont (const juce::Font& font) { label.getValueLabel().setFont (font); }
    void setLabelJustification (juce::Justification justification) { label.getValueLabel().setJustificationType (justification); }
    void setLabelOnTop (bool onTop);
    void setAlternatesWithValue (bool alternates) { label.setAlternatesWithValue (alternates); }
    void setValueLabelInterceptsClicks (bool intercepts) { label.getValueLabel().setInterceptsMouseClicks (intercepts, intercepts); }
    void setEditorShownFunction (std::function<void (juce::Component*)> f) { editorShownFunction = std::move (f); }
    void setValueEditorFactory (CentredLabel::EditorFactory factory) { label.getValueLabel().setCreateEditorFunction (std::move (factory)); }
    void hideValueEditor() { label.getValueLabel().hideEditor (false); }

    DynamicLabel& getDynamicLabel() noexcept { return label; }

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

private:
    enum class Reaction
    {
        hide,
        show,
        clicksDecide,
        nothing
    };
    Reaction reactionTo (const juce::MouseEvent& e, Reaction fromControl, Reaction fromLabel, Reaction disabled, Reaction other) const;
    void apply (Reaction reaction);
    bool isPointerOverLabel() const;
    void updateSize();

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;

    juce::Component::SafePointer<juce::Component> control;
    Source* source = nullptr;
    DynamicLabel label;
    std::function<void (juce::Component*)> editorShownFunction;
    int labelWidth = 0, labelHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicLabelHandler)
};

} // namespace Zo::Pim
