/*
 * Runs a row of toggle buttons that take no mouse input themselves: the row finds the button under
 * the pointer, and setButtonState() switches it and calls the listeners. The buttons' own toggle
 * states are the store of what is on. resized() passes the count, sizes and colours on to the
 * buttons, so the setters for these end by calling it.
 */
#include "toolkit/widgets/buttons/SlicerButton.h"

namespace Zo::Pim
{

void SlicerButtonLaf::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour, bool, bool)
{
    if (button.getWidth() < 2 || button.getHeight() < 2)
        return;
    g.setColour (colour);
    g.fillRect (button.getLocalBounds());
}

SlicerButton::SlicerButton()
{
    for (int i = 0; i < maxButtons; ++i)
    {
        auto* b = buttons.add (new juce::TextButton());
        b->setClickingTogglesState (true);
        // Presses pass through to the row. A button that took the press would also receive the
        // drag that follows, and the row could not carry it to its neighbours.
        b->setInterceptsMouseClicks (false, false);
        b->setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (b);
    }
}

SlicerButton::~SlicerButton()
{
    // lookAndFeel is declared after the buttons and so is destroyed before them; they have to let
    // go of it here.
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);
}

void SlicerButton::setNumberOfButtons (int n)
{
    // Buttons past the count are hidden, not deleted, and keep their state: going from 8 to 4 and
    // back to 8 shows the last four as they were.
    numButtons = juce::jlimit (0, maxButtons, n);
    resized();
}
void SlicerButton::setButtonWidth (int w)
{
    buttonWidth = w;
    resized();
}
void SlicerButton::setButtonHeight (int h)
{
    buttonHeight = h;
    resized();
}
void SlicerButton::setButtonSpacing (int s)
{
    buttonSpacing = s;
    resized();
}
void SlicerButton::setButtonColourOn (juce::Colour c)
{
    colourOn = c;
    resized();
}
void SlicerButton::setButtonColourOff (juce::Colour c)
{
    colourOff = c;
    resized();
}
void SlicerButton::setRectangleColour (juce::Colour c)
{
    rectangleColour = c;
    resized();
}
void SlicerButton::setRectangleStep (int step)
{
    // A step far outside the row would overflow its pixel position: the
    // nearest position of the row is marked instead.
    rectangleStep = juce::jlimit (0, maxButtons - 1, step);
    resized();
    repaint();
}
void SlicerButton::setShowBorder (bool show)
{
    showBorder = show;
    repaint();
}

void SlicerButton::setButtonState (int index, bool state, bool notify)
{
    if (! juce::isPositiveAndBelow (index, numButtons))
        return;
    buttons[index]->setToggleState (state, juce::dontSendNotification);
    resized();
    if (! notify)
        return;
    // Runs from the last added to the first and checks the size again, since a listener may remove
    // entries. If the call at 2 of three listeners removes two, index 1 is skipped and 0 is still
    // called.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners[i]->slicerButtonChanged (index, state, getComponentID());
}

bool SlicerButton::getButtonState (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, numButtons) && buttons[index]->getToggleState();
}

void SlicerButton::addListener (Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

int SlicerButton::buttonAt (juce::Point<int> p) const
{
    // The negative trims widen each target by 4 pixels to the right and below. At the default
    // sizes button 0 covers x 2 to 14 and answers up to 18; button 1 starts at 25.
    for (int i = 0; i < numButtons; ++i)
        if (buttons[i]->getBounds().withTrimmedRight (-4).withTrimmedBottom (-4).contains (p))
            return i;
    return -1;
}

// The state is set here, once, and not also through the button's own click:
// that click toggles asynchronously and would flip the state back after the
// listeners heard the new one.
void SlicerButton::mouseDown (const juce::MouseEvent& e)
{
    const int index = buttonAt (e.getPosition());
    // An index of -1 gives a null pointer here, which stands for a press beside the buttons.
    lastButton = buttons[index];
    if (lastButton == nullptr)
        return;
    // This is the state before the press. Pressing an off button stores false, and the drag then
    // turns on the off buttons it enters and leaves the others alone.
    dragValue = lastButton->getToggleState();
    setButtonState (index, ! dragValue, true);
}

void SlicerButton::mouseDrag (const juce::MouseEvent& e)
{
    const int index = buttonAt (e.getPosition());
    auto* b = buttons[index];
    if (b == nullptr || b == lastButton)
    {
        lastButton = b;
        return;
    }
    lastButton = b;
    if (b->getToggleState() == dragValue)
        setButtonState (index, ! dragValue, true);
}

void SlicerButton::mouseUp (const juce::MouseEvent&)
{
    lastButton = nullptr;
}

void SlicerButton::paint (juce::Graphics& g)
{
    // The same pitch as in resized(); the 4 is a margin of 2 pixels on either side of a button.
    // Both must change together.
    const int pitch = buttonWidth + buttonSpacing + 4;
    if (showBorder)
    {
        g.setColour (colourOn);
        for (int i = 0; i < numButtons; ++i)
            g.drawRect (i * pitch, 0, buttonWidth + 4, buttonHeight + 4, 1);
    }
    g.setColour (rectangleColour);
    g.fillRect (pitch * rectangleStep + 1, 1, buttonWidth + 2, buttonHeight + 2);
}

void SlicerButton::resized()
{
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* b = buttons[i];
        b->setVisible (i < numButtons);
        b->setBounds (i * (buttonSpacing + buttonWidth + 4) + 2, 2, buttonWidth, buttonHeight);
        const bool marked = i == rectangleStep;
        b->setColour (juce::TextButton::buttonColourId, marked ? rectangleColour : colourOff);
        b->setColour (juce::TextButton::buttonOnColourId, marked ? rectangleColour : colourOn);
    }
}

} // namespace Zo::Pim
