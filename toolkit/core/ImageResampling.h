#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Zo::Pim
{
/** A new picture of the source's format at width x height, resampled with a
    Lanczos-4 filter in straight (not premultiplied) alpha. Null when the
    source is larger than 16384 pixels either way or the resampler fails; the
    caller then keeps using the source. Any thread; allocates. */
juce::Image resampleImage (const juce::Image& source, int width, int height);

} // namespace Zo::Pim
