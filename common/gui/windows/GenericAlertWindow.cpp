/*
 * Lays out a small modal box around an optional panel and supplies the helpers that give such
 * windows their look, their flags and their close cross. The constructor sets the window flags
 * first, then the cross, then the panel, and hands the content to the window last, because the
 * window takes its size from it. The builder made there is kept, since the button setters later
 * look up their widgets through it.
 */
#include "common/gui/windows/GenericAlertWindow.h"
#include "toolkit/layout/Builder.h"

namespace Zo::Products::Qel3::Common::Components
{
void paintWindowBox (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    // The inset is half the 1.333 line width. The outline is drawn centred on its path, so its
    // outer edge falls on the bounds instead of being clipped by them.
    const auto inner = bounds.toFloat().reduced (0.6665f);
    const auto box = inner.withSize (juce::jmax (0.0f, inner.getWidth()), juce::jmax (0.0f, inner.getHeight()));
    g.setColour (juce::Colour (27, 27, 27));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (juce::Colour (179, 179, 179));
    g.drawRoundedRectangle (box, 5.0f, 1.333f);
}

void setUpBoxWindow (juce::DocumentWindow& window)
{
    window.setOpaque (false);
    window.setResizable (false, false);
    window.setDropShadowEnabled (false);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
}

// The button takes over the drawing while the painter keeps only a bare pointer to it, so the
// drawing must stay with the button as long as this painter does. Without the drawing the button
// paints nothing but still takes clicks. The action is called unchecked and must not be empty.
void setUpCloseCross (Pim::LambdaButton& button, ProductContext& context, std::function<void()> action)
{
    juce::Drawable* cross = nullptr;
    if (auto drawing = context.loadDrawable ("SVG/Cross.svg"))
    {
        drawing->replaceColour (juce::Colours::black, juce::Colour (179, 179, 179));
        cross = drawing.release();
        button.addOwnedDrawable (cross);
    }
    button.setPaintFunction ([cross] (Pim::LambdaButton* b, juce::Graphics& g) {
        if (cross != nullptr)
            cross->drawWithin (g, b->getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    });
    button.setClickFunction ([action = std::move (action)] (Pim::LambdaButton*) { action(); });
}

GenericAlertWindow::GenericAlertWindow (ProductContext& productContext, const juce::String& panelName)
    : Pim::DimmedWindow ({}, juce::Colours::transparentBlack, 0, false),
      context (productContext)
{
    setUpBoxWindow (*this);

    // The click deletes this window: nothing may touch it afterwards.
    setUpCloseCross (closeButton, context, [this] { closeModalWindow(); });
    content.addAndMakeVisible (closeButton);

    if (panelName.isNotEmpty())
    {
        builder = context.createPanelBuilder (&content, panelName);
        if (builder != nullptr)
            builder->build();
    }

    content.setPaintFunction ([] (Pim::LambdaComponent* c, juce::Graphics& g) { paintWindowBox (g, c->getLocalBounds()); });
    // The 32 is the 17 pixel cross plus a 15 pixel margin: in a box 449 wide it runs from 417 to
    // 434.
    content.setResizedFunction ([this] (Pim::LambdaComponent* c) { closeButton.setBounds (c->getWidth() - 32, 15, 17, 17); });

    // Sized after the resize function is in place, so this first layout already positions the
    // cross.
    if (panelName.isEmpty())
        content.setSize (defaultWidth, defaultHeight);

    setContentNonOwned (&content, true);
    // The cross was added before the panel was built, so it would otherwise lie beneath any widget
    // that the build adds to the content.
    closeButton.setAlwaysOnTop (true);
}

GenericAlertWindow::~GenericAlertWindow()
{
    // The content is a member: the window lets go of it before it goes.
    clearContentComponent();
}

void GenericAlertWindow::setCloseButtonVisible (bool shouldBeVisible)
{
    closeButton.setVisible (shouldBeVisible);
}

void GenericAlertWindow::closeButtonPressed()
{
    closeModalWindow();
}

void GenericAlertWindow::setButton0 (bool visible, const juce::String& text, std::function<void()> action)
{
    setButton ("Button0", visible, text, std::move (action));
}

void GenericAlertWindow::setButton1 (bool visible, const juce::String& text, std::function<void()> action)
{
    setButton ("Button1", visible, text, std::move (action));
}

// The text goes into the panel's element tree and the rest onto the widget itself. If the widget
// is not a LambdaButton, only the text changes.
void GenericAlertWindow::setButton (const juce::String& id, bool visible, const juce::String& text, std::function<void()> action)
{
    if (builder == nullptr || ! builder->contains (id))
        return;

    // The button's painter reads its text from this element at every paint.
    auto painter = builder->getNode (id).getChildWithName ("LambdaButton");
    if (painter.isValid())
        painter.setProperty ("Text", text, nullptr);

    if (auto* button = dynamic_cast<Pim::LambdaButton*> (builder->getComponent (id)))
    {
        button->setVisible (visible);
        // Replaces any earlier action; an empty one leaves a button that does nothing when
        // clicked.
        button->setClickFunction ([action = std::move (action)] (Pim::LambdaButton*) {
            if (action)
                action();
        });
        button->repaint();
    }
}
} // namespace Zo::Products::Qel3::Common::Components
