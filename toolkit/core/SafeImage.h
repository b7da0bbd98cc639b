#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

namespace Zo::Pim
{

/** Images from packs and from files a user picks.

    JUCE's readers do not survive hostile data: its PNG reader crashes on
    libpng's error path, its JPEG reader lets libjpeg carry on after errors,
    its GIF reader indexes its tables with codes from the file unchecked, and
    each sizes its image from the file's header. The format is told from the
    bytes as JUCE tells it; a PNG or JPEG is then decoded once by libpng or
    libjpeg behind a guard of ours before JUCE decodes it, and a GIF is
    decoded here alone. One that fails, or that would ask for more than
    maxImageSide pixels a side or maxImagePixels in all, is a missing image,
    and so is anything JUCE would not take for an image. Any thread. */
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
