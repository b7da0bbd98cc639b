#include "dsp/filters/CrossfadingDelayLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Zo::Lor::TK
{

void CrossfadingDelayLine::prepare (int32_t maxDelay, int32_t maxBlockSize)
{
    release();

    maxBlock = std::max (maxBlockSize, 1);
    const int64_t needed = (int64_t) std::max (maxDelay, 0) + maxBlock;
    size = 1;
    while (size < needed && size < (1 << 30))
        size <<= 1;

    ring.allocate (size);
    oldScratch.allocate (maxBlock);
    newScratch.allocate (maxBlock);
    reset();
}

void CrossfadingDelayLine::release()
{
    ring.free();
    oldScratch.free();
    newScratch.free();
    size = 0;
    maxBlock = 0;
    reset();
}

void CrossfadingDelayLine::reset() noexcept
{
    ring.clear();
    writePosition = readPosition = newReadPosition = 0;
    delay = newDelay = 0;
    fadeLength = fadeCount = 0;
    fading = changePending = false;
    pendingDelay = 0;
}

void CrossfadingDelayLine::setDelay (int32_t d) noexcept
{
    if (size == 0)
        return;

    d = std::clamp (d, 0, getMaxDelay());

    if (fading)
    {
        changePending = true;
        pendingDelay = d;
        return;
    }

    startCrossfade (d);
}

void CrossfadingDelayLine::startCrossfade (int32_t d) noexcept
{
    fadeCount = 0;
    fading = true;
    // The new position is taken from the old read position, not from the write
    // position: a queued change starts in the middle of a read, when the write
    // position is already a block ahead of the samples being read.
    newReadPosition = (readPosition + delay - d + size) & (size - 1);
    newDelay = d;
    // The fade lasts as many samples as the delay moves. The distance between
    // the two ring indexes is not that number when they lie either side of the
    // ring's wrap, so it comes from the delays.
    fadeLength = std::abs (delay - d);
}

void CrossfadingDelayLine::write (const float* in, int32_t n) noexcept
{
    if (size == 0 || n <= 0)
        return;

    // Only the newest ring-full of a long block can matter.
    if (n > size)
    {
        in += n - size;
        writePosition = (writePosition + (n - size)) & (size - 1);
        n = size;
    }

    const int32_t first = std::min (n, size - writePosition);
    std::memcpy (ring.data() + writePosition, in, sizeof (float) * (size_t) first);
    std::memcpy (ring.data(), in + first, sizeof (float) * (size_t) (n - first));
    writePosition = (writePosition + n) & (size - 1);
}

void CrossfadingDelayLine::copyFromRing (float* dest, int32_t& position, int32_t n) const noexcept
{
    const int32_t first = std::min (n, size - position);
    std::memcpy (dest, ring.data() + position, sizeof (float) * (size_t) first);
    std::memcpy (dest + first, ring.data(), sizeof (float) * (size_t) (n - first));
    position = (position + n) & (size - 1);
}

void CrossfadingDelayLine::read (float* out, int32_t n) noexcept
{
    if (size == 0)
    {
        std::fill (out, out + std::max (n, 0), 0.0f);
        return;
    }

    // Every round either outputs samples or ends a crossfade, and ending one
    // clears the pending change, so this loop always moves on.
    while (n > 0 && fading)
    {
        const int32_t done = crossfadingRead (out, n);
        out += done;
        n -= done;
    }

    if (n > 0)
        plainRead (out, n);
}

void CrossfadingDelayLine::plainRead (float* out, int32_t n) noexcept
{
    while (n > 0)
    {
        const int32_t chunk = std::min (n, size);
        copyFromRing (out, readPosition, chunk);
        out += chunk;
        n -= chunk;
    }
}

int32_t CrossfadingDelayLine::crossfadingRead (float* out, int32_t n) noexcept
{
    // The scratch holds one block; longer reads go in pieces.
    const int32_t k = std::min ({ fadeLength - fadeCount, n, maxBlock });

    copyFromRing (oldScratch.data(), readPosition, k);
    copyFromRing (newScratch.data(), newReadPosition, k);

    const float* oldSamples = oldScratch.data();
    const float* newSamples = newScratch.data();
    for (int32_t i = 0; i < k; ++i)
    {
        const float g = (float) fadeCount / (float) fadeLength;
        out[i] = (1.0f - g) * oldSamples[i] + g * newSamples[i];
        ++fadeCount;
    }

    if (fadeCount >= fadeLength)
    {
        readPosition = newReadPosition;
        delay = newDelay;

        if (changePending)
        {
            changePending = false;
            startCrossfade (pendingDelay);
        }
        else
        {
            fading = false;
        }
    }

    return k;
}

} // namespace Zo::Lor::TK
