#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

namespace Zo::Pim
{

/** Images from packs and from files a user picks.

    JUCE's PNG reader does not survive libpng's error path: a damaged PNG
    crashes the process. Every PNG is therefore decoded once by libpng behind
    a guard of ours before JUCE sees it, and one that fails, or that would
    ask for more than maxImageSide pixels a side or maxImagePixels in all, is
    a missing image. Other formats go to JUCE as before. Any thread. */
inline constexpr int maxImageSide = 16384;
inline constexpr int64_t maxImagePixels = 64 * 1024 * 1024;

/** Image files and pack entries beyond this are refused unread. */
inline constexpr int64_t maxImageFileBytes = 64 * 1024 * 1024;

/** Whether the bytes are a PNG that libpng decodes to its end within the
    size bounds. */
bool isPngIntact (const void* data, size_t size);

/** The image, or an invalid one for damaged, oversized or unknown data. */
juce::Image loadImageSafely (const void* data, size_t size);
juce::Image loadImageSafely (juce::InputStream& stream);
juce::Image loadImageFileSafely (const juce::File& file);

} // namespace Zo::Pim
