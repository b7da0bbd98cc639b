#pragma once

#include "toolkit/layout/ResourceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::PimLayout
{

/** The justification a panel's index stands for: 0..15 in the designer's
    order (left, right, top, bottom, bottomLeft, bottomRight, topLeft,
    topRight, centred, centredLeft, centredRight, centredTop, centredBottom,
    horizontallyCentred, horizontallyJustified, verticallyCentred); 16 and
    above centred; negative no flags. */
juce::Justification justificationFromIndex (int index);

/** The items of a panel's item list: tokens at white space, double-quoted
    runs kept whole; then in each token blanks before a quote, commas and
    quotes are dropped. Two blanks in a row give an empty item. */
juce::StringArray parseMenuItemList (const juce::String& text);

/** What a panel from a pack or a document may ask for: beyond these a
    widget would make JUCE's renderer allocate gigabytes, loop for hours or
    overflow its integer geometry. The product's panels stay far inside. */
namespace PanelLimits
{
    inline constexpr int maxChildren = 2000;     // widgets per panel (ours: under 100)
    inline constexpr double maxSide = 16384;     // width and height in pixels
    inline constexpr double maxPosition = 32768; // x and y either way
    inline constexpr double maxCount = 1024;     // LEDs, bands, buttons, frames
    inline constexpr double maxRadius = 1024;    // corner radii, shadows
    inline constexpr double maxFontSize = 1024;
    inline constexpr double maxKerning = 10; // extra kerning either way, in font heights
} // namespace PanelLimits

/** Brings a panel read from a file or pack within PanelLimits, in place:
    children beyond maxChildren and nodes that are no elements are dropped,
    numbers beyond their range (or not numbers at all) clamped. A value
    within range is left exactly as it was. Returns how many were changed. */
int boundPanelTree (juce::ValueTree& panel);

/** Attribute readers shared by the wrappers and modifiers. */
namespace Read
{
    /** JUCE's colour text: every hexadecimal digit in order, so six digits
        leave alpha 0. */
    juce::Colour colour (const juce::var& value);
    /** The font cache's font for a non-empty specification, else JUCE's
        default font; then the point height. */
    juce::Font font (ResourceManager* resourceManager, const juce::String& specification, float pointHeight);
    /** Through the image loader when there is one, else the image cache;
        invalid for an empty or unknown name. */
    juce::Image image (ResourceManager* resourceManager, const juce::String& name);
    /** Always through the image cache. */
    juce::Image cachedImage (ResourceManager* resourceManager, const juce::String& name);
} // namespace Read

/** Applies one of a label element's text, font and colour properties
    ("LabelText", "LabelFont", "LabelFontSize", the label and editor colours)
    from `element` to `label`; false for any other property. Kerning is read
    only where the element type has it. */
bool applyLabelProperty (juce::Label& label, const juce::ValueTree& element, const juce::Identifier& property,
                         ResourceManager* resourceManager, bool withKerning);

} // namespace Zo::PimLayout
