/*
 * Shows an optional icon, a title and a message on a layer placed behind the panel's other
 * children. The setters store a value and repaint the content; paintText reads the stored values
 * and asks layOutText for fresh rectangles at each paint, so the setters may be called in any
 * order.
 */
#include "common/gui/windows/AlertWindow.h"

namespace Zo::Products::Qel3::Common::Components
{
AlertWindow::AlertWindow (ProductContext& productContext)
    : GenericAlertWindow (productContext, "Alert.xml")
{
    textArea.setPaintFunction ([this] (Pim::LambdaComponent*, juce::Graphics& g) { paintText (g); });
    textArea.setBounds (getContent().getLocalBounds());
    // The panel's buttons lie above it and take the clicks.
    textArea.setInterceptsMouseClicks (false, false);
    getContent().addAndMakeVisible (textArea);
    textArea.toBack();
}

AlertWindow::~AlertWindow()
{
    message.clear();
    title.clear();
    icon.reset();
    // The text area is a member and goes before the base class does, so it leaves the panel while
    // both still exist.
    getContent().removeChildComponent (&textArea);
}

void AlertWindow::setTitleColour (juce::Colour colour)
{
    titleColour = colour;
    getContent().repaint();
}

void AlertWindow::setTitle (const juce::String& text)
{
    title = text;
    getContent().repaint();
}

void AlertWindow::setMessage (const juce::String& text)
{
    message = text;
    getContent().repaint();
}

void AlertWindow::setMessageFontHeight (float height)
{
    messageFontHeight = height;
    getContent().repaint();
}

void AlertWindow::setIcon (std::unique_ptr<juce::Drawable> newIcon)
{
    icon = std::move (newIcon);
    getContent().resized();
    getContent().repaint();
}

// Works down from a top margin of 18; without an icon its row shrinks from 45 to 1. In an area 300
// wide at the origin the title is at y 68 and the message at 95, or at 24 and 51 without an icon.
AlertWindow::TextLayout AlertWindow::layOutText (juce::Rectangle<float> area, bool withIcon)
{
    const auto top = area.getY() + 18.0f;
    const auto iconHeight = withIcon ? 45.0f : 1.0f;
    TextLayout layout;
    layout.icon = { area.getX() + area.getWidth() / 2.0f - 22.5f, top, 45.0f, 45.0f };
    layout.title = { area.getX(), top + iconHeight + 5.0f, area.getWidth(), 20.0f };
    layout.message = juce::Rectangle<float> (area.getX() + 20.0f, top + iconHeight + 32.0f, juce::jmax (area.getWidth() - 40.0f, 0.0f), 90.0f)
                         .toNearestInt();
    return layout;
}

void AlertWindow::paintText (juce::Graphics& g)
{
    const auto layout = layOutText (textArea.getLocalBounds().toFloat(), icon != nullptr);
    if (icon != nullptr)
        icon->drawWithin (g, layout.icon, juce::RectanglePlacement::centred, 1.0f);

    g.setFont (context.getRegularFont().withHeight (21.0f));
    g.setColour (titleColour);
    g.drawText (title, layout.title, juce::Justification::centred, true);

    g.setFont (context.getRegularFont().withHeight (messageFontHeight));
    g.setColour (juce::Colour (179, 179, 179));
    // Four lines at the default height of 21 take 84 of the 90 pixels reserved; the scale of 1
    // keeps JUCE from squeezing the letters.
    g.drawFittedText (message, layout.message, juce::Justification::centred, 4, 1.0f);
}
} // namespace Zo::Products::Qel3::Common::Components
