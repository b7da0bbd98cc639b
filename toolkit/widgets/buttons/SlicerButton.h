#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

/** The slicer buttons' look: a flat fill in the button's colour, no outline,
    nothing for buttons under 2 x 2 pixels. */
class SlicerButtonLaf : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
};

/** A row of up to eight toggle buttons switched by clicking and by dragging
    across them (a drag paints the state the press gave), one position
    marked by a highlight rectangle. Listeners hear each change with the
    component ID. Message thread only. */
class SlicerButton : public juce::Component
{
public:
    static constexpr int maxButtons = 8;

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void slicerButtonChanged (int buttonIndex, bool state, const juce::String& componentId) = 0;
    };

    SlicerButton();
    ~SlicerButton() override;

    /** Kept within 0..8. */
    void setNumberOfButtons (int n);
    int getNumberOfButtons() const noexcept { return numButtons; }
    void setButtonWidth (int w);
    void setButtonHeight (int h);
    void setButtonSpacing (int s);
    void setButtonColourOn (juce::Colour c);
    void setButtonColourOff (juce::Colour c);
    void setRectangleColour (juce::Colour c);
    void setRectangleStep (int step);
    void setShowBorder (bool show);

    /** Ignored for an index without a button. */
    void setButtonState (int index, bool state, bool notify);
    bool getButtonState (int index) const noexcept;
    juce::TextButton* getButton (int index) const noexcept { return buttons[index]; }

    void addListener (Listener* l);
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    int buttonAt (juce::Point<int> p) const;

    juce::Array<Listener*> listeners;
    int numButtons = 8;
    int buttonWidth = 13, buttonHeight = 13;
    int buttonSpacing = 6;
    int rectangleStep = 0;
    bool dragValue = false;
    bool showBorder = true;
    juce::OwnedArray<juce::TextButton> buttons;
    juce::TextButton* lastButton = nullptr;
    SlicerButtonLaf lookAndFeel;
    juce::Colour colourOn, colourOff, rectangleColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlicerButton)
};

} // namespace Zo::Pim
