#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zo::PimLayout
{

/** A drawing's text beyond which it is refused: ours are under 10 KB, and a
    path of megabytes freezes whatever paints it for minutes. */
inline constexpr int64_t maxDrawingBytes = 256 * 1024;

/** What a drawing's references (`use`, clip paths) may make JUCE's SVG
    reader do. It follows them by recursion and searches the whole document
    for each, so a `use` of itself never ends, and clip paths whose elements
    clip with other clip paths multiply at every step. Ours have none; a
    drawing made with any editor nests them a level or two and refers to a
    few hundred elements. */
namespace DrawingLimits
{
    inline constexpr int maxReferenceDepth = 8;         // references followed within references
    inline constexpr int64_t maxElements = 50000;       // elements drawn, repeats through references included
    inline constexpr int64_t maxSearchSteps = 10000000; // elements passed over looking up references (~0.3 s)
} // namespace DrawingLimits

/** Makes a drawing fit to be given to juce::Drawable::createFromSVG, or says
    why it is not. Images that are not embedded in the drawing as a PNG or
    JPEG that decodes safely within the image bounds (links to files, whose
    reading may block or never end; damaged data; sizes beyond the bounds)
    are removed, as missing images. Then the drawing is refused when a
    reference refers back to itself, directly or through others, when
    references nest beyond maxReferenceDepth, or when drawing it would make
    JUCE visit more than maxElements elements or search more than
    maxSearchSteps. */
bool prepareDrawing (juce::XmlElement& svg, juce::String* why = nullptr);

/** juce::Drawable::createFromImageData for data from packs and picked files:
    images go through the guarded decoder, SVG text through the bounded XML
    reader and prepareDrawing, and a damaged or oversized one is a missing
    drawing. */
std::unique_ptr<juce::Drawable> createBoundedDrawable (const void* data, size_t size);
std::unique_ptr<juce::Drawable> createBoundedDrawable (juce::InputStream& stream);

} // namespace Zo::PimLayout
