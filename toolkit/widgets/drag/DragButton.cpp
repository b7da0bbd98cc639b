/*
 * Holds one number and changes it by dragging, typing, Ctrl-click or code. Drags and resets go
 * through setValue(), which limits the number, repaints, notifies and refreshes the label; typed
 * text goes through labelTextChanged(), which applies the same limits. The label stays hidden
 * until a plain click opens its editor, and paint() draws the text itself for as long as it is
 * hidden. mouseDown() records the value and position from which mouseDrag() computes each new
 * value.
 */
#include "toolkit/widgets/drag/DragButton.h"
#include "toolkit/widgets/sliders/CtrlClickReset.h"

#include <algorithm>
#include <cmath>

namespace Zo::Pim
{

DragButton::DragButton()
{
    label.setInputRestrictions ({}, 8);
    label.setColour (juce::TextEditor::textColourId, juce::Colour (0xFFFFFFFF));
    label.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFFFFFFFF));
    label.setColour (juce::CaretComponent::caretColourId, juce::Colour (0xFFFFFFFF));
    label.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFFA5A5A5));
    label.setColour (juce::Label::textColourId, textOffColour);
    label.setJustificationType (juce::Justification::centred);
    addChildComponent (label);
    label.addListener (this);
    label.setText (getText(), juce::dontSendNotification);
}

DragButton::~DragButton()
{
    label.removeListener (this);
}

juce::String DragButton::getText() const
{
    // A custom formatter supplies the whole text, so the decimal places and the plus sign do not
    // apply to it.
    if (valueToText)
        return valueToText (value);
    const auto text = juce::String (value, decimalPlaces, false);
    // With one decimal place 2.5 reads "+ 2.5"; zero and negative values get no sign added.
    return value > 0.0f && showPlusSign ? "+ " + text : text;
}

void DragButton::setValue (float newValue, bool notify)
{
    // No number at all shows the default, never "nan".
    if (std::isnan (newValue))
        newValue = std::isnan (defaultValue) ? minimum : defaultValue;
    // jmax keeps the upper limit from lying below the lower one: with a minimum of 10 and a
    // maximum of 5 the value becomes 10.
    value = juce::jlimit (minimum, juce::jmax (minimum, maximum), newValue);
    repaint();
    // The new value is already stored, so getValue() is current inside the callbacks. Setting an
    // equal value notifies again, as nothing is compared.
    if (notify)
        notifyListeners();
    label.setText (getText(), juce::dontSendNotification);
}

void DragButton::notifyListeners()
{
    if (onValueChange)
        onValueChange();
    const juce::Component::SafePointer<DragButton> alive (this);
    // i is unsigned and stays one above the index, so it can count down to 0 without wrapping. The
    // size check skips entries that went away during a call.
    for (auto i = listeners.size(); i > 0 && alive != nullptr; --i)
        if (i <= listeners.size())
            listeners[i - 1]->dragButtonValueChanged (*this);
}

void DragButton::setRange (float newMinimum, float newMaximum)
{
    minimum = newMinimum;
    maximum = newMaximum;
}

void DragButton::setRange (const juce::var& newMinimum, const juce::var& newMaximum)
{
    // The casts select the float overload; without them this function would call itself endlessly.
    setRange ((float) newMinimum, (float) newMaximum);
}

void DragButton::setDecimalPlaces (int places)
{
    decimalPlaces = places;
    repaint();
}
void DragButton::setShowPlusSign (bool show)
{
    showPlusSign = show;
    repaint();
}
void DragButton::setDrawBackground (bool draw)
{
    drawBackground = draw;
    repaint();
}
void DragButton::setDrawBorder (bool draw)
{
    drawBorder = draw;
    repaint();
}
void DragButton::setDrawShadow (bool draw)
{
    drawShadow = draw;
    repaint();
}
void DragButton::setDrawLight (bool draw)
{
    drawLight = draw;
    repaint();
}
void DragButton::setTextOnColour (juce::Colour c)
{
    textOnColour = c;
    repaint();
}
void DragButton::setBackgroundOffColour1 (juce::Colour c)
{
    backgroundOffColour1 = c;
    repaint();
}
void DragButton::setBackgroundOffColour2 (juce::Colour c)
{
    backgroundOffColour2 = c;
    repaint();
}
void DragButton::setBackgroundOnColour1 (juce::Colour c)
{
    backgroundOnColour1 = c;
    repaint();
}
void DragButton::setBackgroundOnColour2 (juce::Colour c)
{
    backgroundOnColour2 = c;
    repaint();
}

void DragButton::setTextOffColour (juce::Colour c)
{
    textOffColour = c;
    // The label has its own copy of the colour while paint() reads the member, so both change
    // together.
    label.setColour (juce::Label::textColourId, c);
    repaint();
}

void DragButton::setFont (const juce::Font& newFont)
{
    font = newFont;
    label.setFont (newFont);
    repaint();
}

void DragButton::addListener (Listener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void DragButton::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void DragButton::hideEditor()
{
    label.hideEditor (false);
}

void DragButton::mouseEnter (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    mouseOver = true;
    repaint();
}

void DragButton::mouseExit (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;
    mouseOver = false;
    repaint();
}

void DragButton::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    // The reset returns before dragging is set, so the moves and the release of this press are
    // ignored.
    if (resetOnCtrlClick && e.mods.isCtrlDown())
    {
        setValue (defaultValue, true);
        return;
    }
    valueAtDragStart = value;
    mouseDownPosition = e.position;
    dragging = true;
    moved = false;
    repaint();
}

void DragButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragging)
        return;
    // Once set, moved stays set until the next press: a drag that returns to its start does not
    // turn into a click.
    moved = moved || CtrlClickReset::hasTravelled (e);
    // Holding Ctrl during a drag freezes the value. The distance still counts from the press, so
    // on letting go the value jumps to where the pointer is.
    if (! moved || e.mods.isCtrlDown())
        return;

    // y grows downwards, so it is subtracted the other way round from x. At 0.3 per pixel, 10
    // pixels up and 5 right give 4.5; from a value of 2 that makes 6.5, cut to 6.
    const auto delta = ((mouseDownPosition.y - e.position.y) + (e.position.x - mouseDownPosition.x)) * sensibility;
    lastDragDelta = delta;
    const auto v = std::trunc (valueAtDragStart + delta);
    // The ends are cut to whole numbers as well, and setValue() then applies the true range: with
    // a minimum of 0.5, low is 0 and the stored value is 0.5.
    const auto low = std::trunc (minimum);
    const auto result = v < low ? low : juce::jmin (std::trunc (maximum), v);
    setValue (result, notifyWhileDragging);
}

void DragButton::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! dragging)
        return;
    dragging = false;
    repaint();

    const auto wasDragged = moved || CtrlClickReset::hasTravelled (e);
    // JUCE still reports the released button in the modifiers of a mouse-up, which is what makes
    // the left-button test work here.
    if (editable && ! wasDragged && e.mods.isLeftButtonDown() && ! e.mods.isCtrlDown() && ! e.mods.isRightButtonDown())
    {
        // The label is shown first, because a hidden component cannot take the keyboard focus.
        label.setVisible (true);
        label.showEditor();
        repaint();
    }
    // The value is already in place; it is set again only to send the one notification that the
    // drag held back.
    if (! notifyWhileDragging && wasDragged)
        setValue (value, true);
}

void DragButton::labelTextChanged (juce::Label*)
{
    const auto text = label.getText();
    // Without a custom parser, text that does not start with a number reads as 0. Fractions are
    // kept here, unlike in a drag: typing 2.5 stores 2.5 if the range allows it.
    const auto typed = textToValue ? textToValue (text) : text.getFloatValue();
    value = juce::jlimit (minimum, juce::jmax (minimum, maximum), typed);
    repaint();
    notifyListeners();
    // Puts the limited number back: typing 100 with a maximum of 60 leaves 60 in the label. No
    // notification is sent, or this method would be entered again.
    label.setText (getText(), juce::dontSendNotification);
    label.setVisible (false);
    repaint();
}

void DragButton::editorShown (juce::Label*, juce::TextEditor&)
{
    if (editorShownFunction)
        editorShownFunction (*this);
}

void DragButton::editorHidden (juce::Label*, juce::TextEditor&)
{
    // Also covers an editor closed without a change, when labelTextChanged() does not run. The
    // label has to be hidden for paint() to draw the value again.
    label.setVisible (false);
    mouseOver = false;
    repaint();
}

void DragButton::resized()
{
    label.setBounds (getLocalBounds());
}

void DragButton::paintBackground (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    // The shadow's 5 pixels are taken off even while pressed, so the body keeps its size. At a
    // height of 30 the body runs from 2 to 23.
    const auto h = drawShadow ? juce::jmax (0.0f, (float) getHeight() - 5.0f) : (float) getHeight();
    const juce::Rectangle<float> body (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f));

    if (drawShadow && ! dragging)
    {
        // The shadow starts 2 pixels inside the body's lower edge and is painted first, so the
        // body covers its upper end and no gap shows.
        const auto top = body.getBottom() - 2.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.3f), body.getCentreX(), top,
                                                 juce::Colours::transparentBlack, body.getCentreX(), top + 7.0f, false));
        g.fillRect (body.getX(), top, body.getWidth(), 7.0f);
    }

    juce::Path path;
    path.addRoundedRectangle (body, cornerRadius);

    if (drawBackground)
    {
        const auto top = dragging ? backgroundOnColour1 : backgroundOffColour1;
        const auto bottom = dragging ? backgroundOnColour2 : backgroundOffColour2;
        g.setGradientFill (juce::ColourGradient (top, 0.0f, body.getY(), bottom, 0.0f, body.getBottom(), false));
        g.fillPath (path);

        if (drawLight)
        {
            juce::Path light;
            light.addRoundedRectangle (body.getX(), body.getY(), body.getWidth(), juce::jmin (2.0f, body.getHeight()),
                                       cornerRadius, cornerRadius, true, true, false, false);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), 0.0f, body.getY(),
                                                     juce::Colours::white.withAlpha (0.07f), 0.0f, body.getY() + 2.0f, false));
            g.fillPath (light);
        }
    }

    if (drawBorder)
    {
        g.setColour (juce::Colours::black);
        g.strokePath (path, juce::PathStrokeType (1.5f));
    }
}

void DragButton::paint (juce::Graphics& g)
{
    paintBackground (g);
    if (label.isVisible())
        return;

    if (isEnabled())
        g.setColour (dragging || mouseOver ? textOnColour : textOffColour);
    else
        g.setColour (textOffColour.withAlpha (0.6f));

    auto area = getLocalBounds();
    // Centres the text on the body rather than on body and shadow together; jmin stops the height
    // from going below 0.
    if (drawShadow)
        area.setHeight (area.getHeight() - juce::jmin (area.getHeight(), 5));
    g.setFont (font);
    g.drawText (getText(), area, juce::Justification::centred, true);
}

} // namespace Zo::Pim
