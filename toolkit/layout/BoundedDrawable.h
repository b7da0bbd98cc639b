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

/** juce::Drawable::createFromImageData for data from packs and picked files:
    images go through the guarded decoder, SVG text through the bounded XML
    reader, and a damaged or oversized one is a missing drawing. */
std::unique_ptr<juce::Drawable> createBoundedDrawable (const void* data, size_t size);
std::unique_ptr<juce::Drawable> createBoundedDrawable (juce::InputStream& stream);

} // namespace Zo::PimLayout
