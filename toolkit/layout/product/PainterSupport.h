#pragma once

#include "toolkit/layout/ResourceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Zo::Tools::Facewright::Paint
{

/** Attribute reads as every painter does them: text numbers parse as
    floats (non-numbers 0), colours from their hexadecimal text (no digits:
    transparent black). */
inline juce::String text (const juce::ValueTree& node, const juce::Identifier& id) { return node[id].toString(); }
inline float textNumber (const juce::ValueTree& node, const juce::Identifier& id) { return node[id].toString().getFloatValue(); }
inline float number (const juce::ValueTree& node, const juce::Identifier& id) { return (float) (double) node[id]; }
inline bool flag (const juce::ValueTree& node, const juce::Identifier& id) { return (bool) node[id]; }
/** The flags some painters treat as set while absent. */
inline bool flagOrTrue (const juce::ValueTree& node, const juce::Identifier& id)
{
    return node.hasProperty (id) ? (bool) node[id] : true;
}
inline juce::Colour colour (const juce::ValueTree& node, const juce::Identifier& id)
{
    return juce::Colour::fromString (node[id].toString());
}
inline juce::String colourText (juce::Colour c) { return c.toString(); }

/** The button area inside a 2-px margin; connected sides reach the edge. */
juce::Rectangle<float> insetArea (const juce::Button& button);

/** A rounded rectangle whose corners are square where the button joins its
    neighbours. */
juce::Path connectedRoundedRectangle (const juce::Button& button, juce::Rectangle<float> area, float cornerSize);

/** The font of "Font" from the font cache, at the point height of "FontSize". */
juce::Font captureFont (const juce::ValueTree& node, Zo::PimLayout::ResourceManager* rm);
/** The picture "ImagesFolder"/"ImageNames"; invalid when missing. */
juce::Image captureImage (const juce::ValueTree& node, Zo::PimLayout::ResourceManager* rm);
/** The SVG document of "SVGPath" from the pack, or null. */
std::unique_ptr<juce::DrawableComposite> captureDrawing (const juce::ValueTree& node, Zo::PimLayout::ResourceManager* rm);

/** A copy of the drawing, its opaque black turned into the colour, fitted
    into the icon box of the "SVG..." attributes. */
void drawIcon (juce::Graphics& g, const juce::Drawable& drawing, const juce::ValueTree& node, int width, int height,
               juce::Colour colour);

/** Segment of the ring between radius 'inner' x half the square's side and
    the square's half side, from angle a to b, either way round; equal angles
    give an empty path. */
juce::Path pieSegment (juce::Rectangle<float> square, float fromAngle, float toAngle, float innerProportion);

/** Empty or degenerate areas are skipped: JUCE asserts on zero-sized images
    and such shapes show nothing. */
inline bool isDrawable (juce::Rectangle<float> area) { return area.getWidth() >= 1.0f && area.getHeight() >= 1.0f; }

} // namespace Zo::Tools::Facewright::Paint
