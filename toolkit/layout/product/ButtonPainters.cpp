/*
 * Paints LambdaButtons in several styles, each a modifier that writes its default attributes in
 * the constructor and installs a paint function in apply. The paint function captures the modifier
 * and reads texts, colours and positions from its node at every paint, so an edit shows at the
 * next repaint. Fonts and images are captured once in apply and stay the same until apply runs
 * again. Since the function holds a pointer to the modifier, it must be cleared from the button
 * before it can paint without that modifier.
 */
#include "toolkit/layout/product/PainterSupport.h"
#include "toolkit/layout/product/ProductSkin.h"
#include "toolkit/widgets/buttons/LambdaButton.h"
#include "toolkit/widgets/effects/GlowEffect.h"

namespace Zo::Tools::Facewright
{
using namespace Paint;
using Zo::Pim::LambdaButton;

namespace
{
    // Shared by several painters: a resting button has light text on dark grey, a lit one dark
    // text on light grey.
    const juce::Colour restingGrey (46, 46, 46), litGrey (188, 188, 188);
    const juce::Colour restingText (168, 168, 168), litText (20, 20, 20);

    // Held down and toggled on look the same to the painters; only the glow painter tells them
    // apart, for its side bars.
    bool isLit (const juce::Button& b) { return b.isDown() || b.getToggleState(); }

    using DefaultWriter = std::function<void (const juce::Identifier&, const juce::var&)>;

    // A free function has no modifier to call setDefault on, so the caller hands in a writer bound
    // to its own.
    void writeTextAndFont (const juce::String& fontSize, const DefaultWriter& setDefault)
    {
        setDefault ("Text", "Hello");
        setDefault ("Font", "Font");
        setDefault ("FontSize", fontSize);
    }

    // The arrow box is in the button's own coordinates, with its top left corner at (15, 20).
    void writeArrowBox (const DefaultWriter& setDefault)
    {
        setDefault ("ArrowX", 15);
        setDefault ("ArrowY", 20);
        setDefault ("ArrowWidth", 20);
        setDefault ("ArrowHeight", 20);
    }
} // namespace

// Captures this, so it can be used only inside a member function. The helpers call the writer
// before they return and do not keep it.
#define QEL_DEFAULT_WRITER [this] (const juce::Identifier& id, const juce::var& v) { setDefault (id, v); }

//==============================================================================
LambdaButtonGlowPainterModifier::LambdaButtonGlowPainterModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    setDefault ("Text", "Hello");
    setDefault ("GlowColor", colourText (juce::Colour (255, 130, 42)));
}

void LambdaButtonGlowPainterModifier::apply (juce::Component* component)
{
    // On any other kind of widget the modifier stays attached but paints nothing.
    auto* button = dynamic_cast<LambdaButton*> (component);
    if (button == nullptr)
        return;
    button->setPaintFunction ([this] (LambdaButton* b, juce::Graphics& g) {
        const auto area = insetArea (*b);
        if (! isDrawable (area))
            return;
        const bool lit = isLit (*b);
        const auto glowColour = colour (node, "GlowColor");

        const auto shape = connectedRoundedRectangle (*b, area, 3.0f);
        g.setColour (lit ? litGrey : restingGrey);
        g.fillPath (shape);
        g.setColour (juce::Colours::black);
        g.strokePath (shape, juce::PathStrokeType (2.0f));

        // The label is drawn offscreen at the physical scale so that its glow
        // is blurred over real pixels, not stretched ones; a button of a
        // pack's asking, tens of thousands of pixels a side, is drawn at a
        // lower scale rather than asking for gigabytes at every paint.
        const auto scale = Zo::Pim::GlowEffect::scaleWithinPixelBudget (area.getWidth(), area.getHeight(),
                                                                        g.getInternalContext().getPhysicalPixelScaleFactor());
        const int imageWidth = (int) (area.getWidth() * scale), imageHeight = (int) (area.getHeight() * scale);
        // The casts cut down to whole pixels: an area of 100 by 40 at scale 2 gives 200 by 80, but
        // a side that ends up below one pixel gives 0 and the label is skipped.
        if (imageWidth > 0 && imageHeight > 0)
        {
            // The last argument clears the image to transparent, so that only the text has any
            // alpha for the glow to spread from.
            juce::Image label (juce::Image::ARGB, imageWidth, imageHeight, true);
            {
                // The inner block destroys this Graphics, so the text is finished before the image
                // is copied or drawn.
                juce::Graphics lg (label);
                lg.setColour (lit ? litText : restingText);
                // The height is in image pixels: a button 40 high gets 12, or 24 at scale 2, which
                // drawing into the area brings back to 12.
                lg.setFont (juce::Font ((float) b->getHeight() * 0.3f * scale));
                lg.drawText (text (node, "Text"),
                             juce::Rectangle<float> (area.getX(), area.getY(), area.getWidth() * scale, area.getHeight() * scale),
                             juce::Justification::centred, true);
            }
            if (lit)
            {
                Zo::Pim::GlowEffect glow;
                glow.setBlurGain (1.0f);
                // The radius grows with the scale as well, so 4 becomes 8 at scale 2 and the glow
                // looks equally wide on every display.
                glow.setGlowProperties ((int) (4.0f * scale), glowColour);
                glow.setIterations (3);
                // Image objects share their pixels when copied by assignment. The effect reads the
                // source while writing to the label, so it needs pixels of its own.
                auto source = label.createCopy();
                juce::Graphics lg (label);
                glow.applyEffect (source, lg, 1.0f, 1.0f);
            }
            g.drawImage (label, area);
        }

        if (b->getToggleState())
        {
            // Runs from transparent at the top through the glow colour halfway down to transparent
            // at the bottom. It varies only vertically, so one gradient serves both bars.
            juce::ColourGradient bars (juce::Colours::transparentBlack, area.getX(), area.getY(),
                                       juce::Colours::transparentBlack, area.getX(), area.getBottom(), false);
            bars.addColour (0.5, glowColour);
            g.setGradientFill (bars);
            g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), 1.0f, area.getHeight()));
            g.fillRect (juce::Rectangle<float> (area.getRight() - 1.0f, area.getY(), 1.0f, area.getHeight()));
        }
    });
}

//==============================================================================
LambdaButtonArrowModifierQel3::LambdaButtonArrowModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    writeTextAndFont ("12", QEL_DEFAULT_WRITER);
    writeArrowBox (QEL_DEFAULT_WRITER);
}

void LambdaButtonArrowModifierQel3::apply (juce::Component* component)
{
    auto* button = dynamic_cast<LambdaButton*> (component);
    if (button == nullptr)
        return;
    // The font is resolved here, once, while the text and the arrow box are read at each paint.
    button->setPaintFunction ([this, font = captureFont (node, resourceManager)] (LambdaButton* b, juce::Graphics& g) {
        const auto area = insetArea (*b);
        if (! isDrawable (area))
            return;
        const bool lit = isLit (*b);
        g.setColour (lit ? litGrey : restingGrey);
        g.fillPath (connectedRoundedRectangle (*b, area, 3.0f));

        const auto x = number (node, "ArrowX"), y = number (node, "ArrowY");
        const auto w = number (node, "ArrowWidth"), h = number (node, "ArrowHeight");
        // A zero or negative width or height switches the arrow off and leaves the rest of the
        // button as it is.
        if (w > 0.0f && h > 0.0f)
        {
            juce::Path arrow;
            // Points right and fills the right half of the box: the defaults give (25, 20), (35,
            // 30) and (25, 40).
            arrow.addTriangle (x + w / 2.0f, y, x + w, y + h / 2.0f, x + w / 2.0f, y + h);
            const juce::PathStrokeType stroke (2.0f);
            g.setColour (juce::Colour (177, 177, 177));
            g.fillPath (arrow);
            g.strokePath (arrow, stroke);
            if (lit)
            {
                g.setColour (juce::Colour (27, 27, 27));
                g.fillPath (arrow);
                g.strokePath (arrow, stroke);
            }
        }

        g.setFont (font);
        g.setColour (lit ? litText : restingText);
        // The box starts 17.5 pixels further right but keeps the full width, so the centred text
        // sits that much right of the middle.
        g.drawText (text (node, "Text"),
                    juce::Rectangle<int> ((int) (area.getX() + 17.5f), (int) (area.getY() + 1.0f), (int) area.getWidth(), (int) area.getHeight()),
                    juce::Justification::centred, true);
    });
}

//==============================================================================
LambdaButtonNextBackModifierQel3::LambdaButtonNextBackModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    writeTextAndFont ("FontSize", QEL_DEFAULT_WRITER);
    writeArrowBox (QEL_DEFAULT_WRITER);
    setDefault ("TextX", 15);
    setDefault ("TextY", 20);
    setDefault ("LeftArrow", false);
    setDefault ("CornersRadius", 20);
}

void LambdaButtonNextBackModifierQel3::apply (juce::Component* component)
{
    auto* button = dynamic_cast<LambdaButton*> (component);
    if (button == nullptr)
        return;
    button->setPaintFunction ([this, font = captureFont (node, resourceManager)] (LambdaButton* b, juce::Graphics& g) {
        // A side joined to a neighbour gives up no pixel. A free-standing button of 100 by 40 has
        // w = 98 and h = 34, so the frame is 96 by 32 and ends at x = 98, y = 34.
        const float w = (float) juce::jmax (0, b->getWidth() - (b->isConnectedOnLeft() ? 0 : 1) - (b->isConnectedOnRight() ? 0 : 1));
        const float h = (float) juce::jmax (0, b->getHeight() - 6);
        const juce::Rectangle<float> frame (2.0f, 2.0f, w - 2.0f, h - 2.0f);
        // The clamps above stop at 0, so on a tiny button the frame's sides can still be as low as
        // -2.
        if (! isDrawable (frame))
            return;
        const auto r = number (node, "CornersRadius");

        const bool enabled = b->isEnabled();
        const auto lineColour = enabled ? juce::Colour (177, 177, 177) : juce::Colour (70, 70, 70);
        // A disabled button shows no hover wash. The wash has an alpha of 51 out of 255, a fifth,
        // and goes down before the outline so that the line stays on top.
        if (enabled && (b->isMouseOver() || b->isOver()))
        {
            g.setColour (juce::Colour (211, 211, 211).withAlpha ((juce::uint8) 51));
            g.fillRoundedRectangle (frame, r);
        }
        // Stays the current colour for the outline, the text and the chevron, so all three dim
        // together when the button is disabled.
        g.setColour (lineColour);
        g.drawRoundedRectangle (frame, r, 2.2f);

        g.setFont (font);
        // The box is moved, not shrunk: with w = 98 and TextX = 15 the text is centred at x = 64.
        g.drawText (text (node, "Text"), juce::Rectangle<int> ((int) number (node, "TextX"), (int) number (node, "TextY"), (int) w, (int) h),
                    juce::Justification::centred, true);

        const auto x = number (node, "ArrowX"), y = number (node, "ArrowY");
        const auto aw = number (node, "ArrowWidth"), ah = number (node, "ArrowHeight");
        if (aw > 0.0f && ah > 0.0f)
        {
            juce::Path chevron;
            // With the default box, the left chevron runs (25, 20), (15, 30), (25, 40) and the
            // right one (24, 20), (35, 30), (24.1, 40).
            if (flagOrTrue (node, "LeftArrow"))
            {
                chevron.startNewSubPath (x + aw / 2.0f, y);
                chevron.lineTo (x + aw - 20.0f, y + ah / 2.0f);
                chevron.lineTo (x + aw / 2.0f, y + ah);
            }
            else
            {
                chevron.startNewSubPath (x + aw / 2.0f - 1.0f, y);
                chevron.lineTo (x + aw, y + ah / 2.0f);
                chevron.lineTo (x + aw / 2.0f - 0.9f, y + ah);
            }
            g.strokePath (chevron, juce::PathStrokeType (1.6f));
        }
    });
}

//==============================================================================
LambdaImageButtonModifierQel3::LambdaImageButtonModifierQel3 (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    writeTextAndFont ("12", QEL_DEFAULT_WRITER);
    setDefault ("TextBelow", "Hello");
    setDefault ("ImagesFolder", "ImagesFolder");
    setDefault ("ImageNames", "ImageNames");
}

void LambdaImageButtonModifierQel3::apply (juce::Component* component)
{
    auto* button = dynamic_cast<LambdaButton*> (component);
    if (button == nullptr)
        return;
    // Both the font and the image are resolved once here, so painting does no lookup for either.
    button->setPaintFunction ([this, font = captureFont (node, resourceManager), image = captureImage (node, resourceManager)] (LambdaButton* b, juce::Graphics& g) {
        const float x = b->isConnectedOnLeft() ? 2.0f : 3.0f, y = 2.0f;
        // For a free-standing button 100 wide, right is 97 and x is 3, which leaves an area 94
        // wide. Joined on both sides it runs from 2 to 98.
        const float right = 2.0f + (float) juce::jmax (0, juce::jmax (0, b->getWidth() - 4) - (b->isConnectedOnRight() ? 0 : 1));
        const juce::Rectangle<float> area (x, y, juce::jmax (0.0f, right - x), (float) juce::jmax (0, b->getHeight() - 4));
        if (! isDrawable (area))
            return;
        const bool lit = isLit (*b);
        const auto shape = connectedRoundedRectangle (*b, area, 2.0f);
        if (lit)
        {
            g.setColour (juce::Colour (255, 130, 46).withAlpha ((juce::uint8) 26));
            g.fillPath (shape);
        }
        else
        {
            // Two passes of the same translucent grey: the resting button is darker.
            g.setColour (juce::Colour (85, 85, 85).withAlpha ((juce::uint8) 26));
            g.fillPath (shape);
            g.fillPath (shape);
        }
        g.setColour (lit ? juce::Colour (247, 87, 12) : juce::Colour (66, 66, 66));
        // The stroke reaches 1.75 pixels beyond the shape, which fits into the 2 or 3 pixels left
        // free around the area.
        g.strokePath (shape, juce::PathStrokeType (3.5f));

        const int w = (int) area.getWidth(), h = (int) area.getHeight();
        g.setColour (lit ? juce::Colour (252, 90, 3) : juce::Colour (177, 177, 177));
        g.setFont (font);
        g.drawText (text (node, "Text"), juce::Rectangle<int> ((int) x, (int) (y + (lit ? 10.5f : 10.0f)), w, h),
                    juce::Justification::centredTop, true);
        // withHeight returns a changed copy, so the second line has the same typeface at 14 while
        // the captured font keeps its size for the next paint.
        g.setFont (font.withHeight (14.0f));
        g.drawText (text (node, "TextBelow"), juce::Rectangle<int> ((int) (x - 3.5f), (int) (y - 4.0f), w, h),
                    juce::Justification::centredBottom, true);

        if (image.isValid())
        {
            // The margins are fixed: a free-standing button of 200 by 200 has w = 194 and h = 196,
            // so the image goes to (43, 47) at 103 by 107. A button up to 93 pixels high leaves no
            // room, and the image is then left out.
            const juce::Rectangle<int> target ((int) (x + 40.5f), 47, w - 91, h - 89);
            // Leaves out the rightmost and bottom 20 pixels of the image: from 120 by 120, the top
            // left 100 by 100 is stretched to the target without keeping its proportions. An image
            // of 20 pixels or less on either side is not drawn.
            const int sw = image.getWidth() - 20, sh = image.getHeight() - 20;
            if (! target.isEmpty() && sw > 0 && sh > 0)
                g.drawImage (image, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0, 0, sw, sh);
        }
    });
}

//==============================================================================
LambdaButtonModifier::LambdaButtonModifier (juce::ValueTree element, Zo::PimLayout::ResourceManager* rm)
    : ModifierBase (std::move (element), rm)
{
    writeTextAndFont ("12", QEL_DEFAULT_WRITER);
}

void LambdaButtonModifier::apply (juce::Component* component)
{
    auto* button = dynamic_cast<LambdaButton*> (component);
    if (button == nullptr)
        return;
    // As in the other painters, the label's font is fixed here while its text is looked up on each
    // paint.
    button->setPaintFunction ([this, font = captureFont (node, resourceManager)] (LambdaButton* b, juce::Graphics& g) {
        const auto area = insetArea (*b);
        if (! isDrawable (area))
            return;
        const bool lit = isLit (*b);
        const auto shape = connectedRoundedRectangle (*b, area, 3.0f);
        g.setColour (lit ? litGrey : juce::Colour (52, 52, 52));
        g.fillPath (shape);
        // Uses the fill's colour, so instead of an outline it makes the shape one pixel larger all
        // round.
        g.strokePath (shape, juce::PathStrokeType (2.0f));

        g.setFont (font);
        g.setColour (lit ? litText : restingText);
        g.drawText (text (node, "Text"), juce::Rectangle<int> ((int) area.getX(), (int) area.getY(), (int) area.getWidth(), (int) area.getHeight()),
                    juce::Justification::centred, true);
    });
}

#undef QEL_DEFAULT_WRITER

} // namespace Zo::Tools::Facewright
