/*
 * Draws buttons and plain components from the properties of a layout node. Each constructor fills
 * in default properties, and apply casts the component to the widget it can draw, returns if the
 * cast fails, and otherwise installs a paint function. Colours, numbers and flags are read from
 * the node on each paint, while drawings and fonts are captured once in apply, so a change to
 * those needs another apply. The paint functions hold the modifier's this pointer, so the modifier
 * must live as long as the widget can paint.
 */
#include "toolkit/layout/product/PainterSupport.h"
#include "toolkit/layout/product/ProductSkin.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/layout/LambdaComponent.h"

namespace Zo::Tools::Facewright
{
using namespace Paint;

//==============================================================================
LambdaTopButtonModifier::LambdaTopButtonModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    const auto black = colourText (juce::Colours::black), white = colourText (juce::Colours::white);
    setDefault ("Text", "Hello");
    setDefault ("InsertText2", "Hello");
    setDefault ("Font", "Font");
    setDefault ("FontSize", "12");
    setDefault ("RoundedRectangle", "3");
    setDefault ("SVGPath", juce::String());
    setDefault ("SVGAndTextOffColor", black);
    setDefault ("SVGAndTextOnColor", white);
    setDefault ("ButtonOffColor", black);
    setDefault ("ButtonOnColor", white);
    setDefault ("SVGWidth", 10);
    setDefault ("SVGHeight", 10);
    setDefault ("SVGOffsetX", 0);
    setDefault ("SVGOffsetY", 0);
    setDefault ("SVGAlignmentX", 2);
    setDefault ("SVGAlignmentY", 2);
    setDefault ("TextPositionX", 0);
    setDefault ("TextPositionY", 0);
    setDefault ("Text2", false);
    setDefault ("Rectangle", true);
    setDefault ("TriangleRight", false);
    setDefault ("TriangleBottom", false);
    setDefault ("Triangle", false);
    setDefault ("MiniRect", false);
}

// Installs the button's paint function, which has two separate paths. With Rectangle off it fills
// a triangle and stops, and with Rectangle on it layers body, icon, label, button text and corner
// mark in that order, so later items cover earlier ones.
void LambdaTopButtonModifier::apply (juce::Component* component)
{
    auto* button = dynamic_cast<Zo::Pim::LambdaButton*> (component);
    if (button == nullptr)
        return;
    // The button owns the drawing from here on; the paint function only
    // borrows it, and lives no longer than the button.
    juce::Drawable* drawing = captureDrawing (node, resourceManager).release();
    // A null drawing is not handed over, and the paint function tests the same pointer again
    // before it draws the icon.
    if (drawing != nullptr)
        button->addOwnedDrawable (drawing);

    button->setPaintFunction ([this, drawing, font = captureFont (node, resourceManager)] (Zo::Pim::LambdaButton* b, juce::Graphics& g) {
        // A button counts as lit while pressed as well as when toggled on, so the on colours also
        // serve as press feedback.
        const bool lit = b->isDown() || b->getToggleState();
        // The triangle path ignores the enabled state and draws no icon or text. The first flag
        // set wins, in the order Triangle, TriangleRight, TriangleBottom; with none set the path
        // stays empty and nothing is filled.
        if (! flagOrTrue (node, "Rectangle"))
        {
            const auto w = (float) b->getWidth(), h = (float) b->getHeight();
            juce::Path triangle;
            auto fill = colour (node, "ButtonOffColor");
            // Triangle points left: on a 20 by 10 button its corners are (20, 0), (20, 10) and (0,
            // 5). TriangleRight points the other way.
            if (flagOrTrue (node, "Triangle"))
                triangle.addTriangle (w, 0.0f, w, h, 0.0f, h / 2.0f);
            else if (flagOrTrue (node, "TriangleRight"))
                triangle.addTriangle (0.0f, 0.0f, 0.0f, h, w - 1.0f, h / 2.0f);
            else if (flagOrTrue (node, "TriangleBottom"))
            {
                // Points down, and is the one triangle that takes the on colour when lit.
                triangle.addTriangle (0.0f, 0.0f, w, 0.0f, w / 2.0f, h);
                if (lit)
                    fill = colour (node, "ButtonOnColor");
            }
            g.setColour (fill);
            g.fillPath (triangle);
            return;
        }

        const auto area = insetArea (*b);
        if (! isDrawable (area))
            return;
        const bool enabled = b->isEnabled();
        const auto shape = connectedRoundedRectangle (*b, area, textNumber (node, "RoundedRectangle"));
        // Being disabled overrides the lit state for the body, which turns a fixed dark grey. The
        // icon further down still follows the lit state alone.
        g.setColour (! enabled ? juce::Colour (40, 40, 40) : colour (node, lit ? "ButtonOnColor" : "ButtonOffColor"));
        g.fillPath (shape);
        // The stroke is centred on the outline in the same colour, so it widens the body by one
        // pixel on each side.
        g.strokePath (shape, juce::PathStrokeType (2.0f));

        if (drawing != nullptr)
            drawIcon (g, *drawing, node, b->getWidth(), b->getHeight(), colour (node, lit ? "SVGAndTextOnColor" : "SVGAndTextOffColor"));

        // A disabled button keeps this grey and the plain Text label. InsertText2 replaces the
        // label only when the button is enabled, lit and has Text2 set.
        juce::Colour labelColour (90, 90, 90);
        auto label = text (node, "Text");
        if (enabled)
        {
            labelColour = colour (node, lit ? "SVGAndTextOnColor" : "SVGAndTextOffColor");
            if (lit && flagOrTrue (node, "Text2"))
                label = text (node, "InsertText2");
        }
        const int w = (int) area.getWidth(), h = (int) area.getHeight();
        g.setColour (labelColour);
        g.setFont (font);
        // TextPositionX and TextPositionY count from the button's own corner, not from the inset
        // area, although the box has the size of that area. The text is centred in the box, so
        // moving the box by 4 moves the text by 4.
        g.drawText (label, juce::Rectangle<int> ((int) number (node, "TextPositionX"), (int) number (node, "TextPositionY"), w, h),
                    juce::Justification::centred, true);
        // The component's own button text is drawn in addition to the label, in the same colour
        // and font but placed on the inset area.
        g.drawFittedText (b->getButtonText(), juce::Rectangle<int> ((int) area.getX(), (int) area.getY(), w, h),
                          juce::Justification::centred, 1);

        // Uses the label colour that is still set on the graphics context, so a colour change made
        // above this line would also recolour the mark.
        if (flagOrTrue (node, "MiniRect"))
            g.fillRect (5, 5, 10, 10);
    });
}

//==============================================================================
LambdaComponentPainterModifier::LambdaComponentPainterModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("StartColor", colourText (juce::Colours::red));
    // Start and end points are fractions of the component size, not pixels. The defaults run from
    // the top-left corner to the bottom-right one.
    setDefault ("StartX", 0);
    setDefault ("StartY", 0);
    setDefault ("EndColor", colourText (juce::Colour (0, 128, 0)));
    setDefault ("EndX", 1);
    setDefault ("EndY", 1);
    setDefault ("Radial", false);
    setDefault ("CornerRadius", 0);
}

void LambdaComponentPainterModifier::apply (juce::Component* component)
{
    auto* target = dynamic_cast<Zo::Pim::LambdaComponent*> (component);
    if (target == nullptr)
        return;
    target->setPaintFunction ([this] (Zo::Pim::LambdaComponent* c, juce::Graphics& g) {
        const auto w = (float) c->getWidth(), h = (float) c->getHeight();
        if (! isDrawable ({ w, h }))
            return;
        // Scaling by the current size keeps the gradient fitted after a resize: at 200 by 100 the
        // default end point (1, 1) becomes (200, 100). With Radial set, the start point is the
        // centre and the distance to the end point is the radius.
        g.setGradientFill (juce::ColourGradient (colour (node, "StartColor"), number (node, "StartX") * w, number (node, "StartY") * h,
                                                 colour (node, "EndColor"), number (node, "EndX") * w, number (node, "EndY") * h,
                                                 flag (node, "Radial")));
        // CornerRadius is in pixels and does not scale with the component, unlike the gradient
        // points.
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, number (node, "CornerRadius"));
    });
}

//==============================================================================
LambdaComponentSvgModifier::LambdaComponentSvgModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("SVGPath", juce::String());
    setDefault ("SVGOffColor", colourText (juce::Colours::black));
    setDefault ("SVGOnColor", colourText (juce::Colours::white));
    setDefault ("SVGWidth", 10);
    setDefault ("SVGHeight", 10);
    setDefault ("SVGOffsetX", 0);
    setDefault ("SVGOffsetY", 0);
    setDefault ("SVGAlignmentX", 2);
    setDefault ("SVGAlignmentY", 2);
}

void LambdaComponentSvgModifier::apply (juce::Component* component)
{
    auto* target = dynamic_cast<Zo::Pim::LambdaComponent*> (component);
    if (target == nullptr)
        return;
    // Ownership passes to the component, and the paint function keeps just the raw pointer. When
    // there is no drawing, the paint function is still installed but draws nothing.
    juce::Drawable* drawing = captureDrawing (node, resourceManager).release();
    if (drawing != nullptr)
        target->addOwnedDrawable (drawing);
    target->setPaintFunction ([this, drawing] (Zo::Pim::LambdaComponent* c, juce::Graphics& g) {
        if (drawing != nullptr)
            drawIcon (g, *drawing, node, c->getWidth(), c->getHeight(), colour (node, "SVGOnColor"));
    });
}

} // namespace Zo::Tools::Facewright
