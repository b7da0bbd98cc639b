#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "dsp/core/AlignedBuffer.h"

#include <cstdint>

namespace Zo::Lor::TK
{

/** A delay line over a power-of-two ring whose delay can change while it runs
    without a click: after a change the output crossfades linearly from the old
    read position to the new one, over as many samples as the delay moved.

    Per block: write the block's input, then read the same number of samples;
    change the delay between blocks. A change that arrives while a crossfade
    runs waits and starts as soon as that crossfade ends (the latest such
    change wins).

    Threads: prepare and release allocate and belong off the audio thread;
    write, read, setDelay and reset allocate nothing, take no lock and are
    real-time safe. One thread at a time per instance.
*/
class CrossfadingDelayLine
{
public:
    CrossfadingDelayLine() = default;
    CrossfadingDelayLine (const CrossfadingDelayLine&) = delete;
    CrossfadingDelayLine& operator= (const CrossfadingDelayLine&) = delete;

    /** Sizes the ring to the power of two that holds maxDelay plus a block of
        maxBlockSize, and the scratch for one block; silent, delay 0. */
    void prepare (int32_t maxDelay, int32_t maxBlockSize);
    void release();

    /** Silence, delay 0, no crossfade. */
    void reset() noexcept;

    int32_t getRingSize() const noexcept { return size; }
    /** The largest delay a read of a whole block can use (the ring minus a block). */
    int32_t getMaxDelay() const noexcept { return size - maxBlock; }
    /** The delay in force, or the one being faded to. */
    int32_t getDelay() const noexcept { return fading ? newDelay : delay; }
    bool isFading() const noexcept { return fading; }

    /** The ring index that lies d samples behind the write position: between
        blocks, where a read of delay d starts once the next block is written. */
    int32_t readIndexFor (int32_t d) const noexcept { return (writePosition + size - d) & (size - 1); }

    /** Starts a crossfade to delay d (clamped to 0 .. getMaxDelay()), or queues
        it while one runs. */
    void setDelay (int32_t d) noexcept;

    void write (const float* in, int32_t n) noexcept;
    void read (float* out, int32_t n) noexcept;

private:
    void startCrossfade (int32_t d) noexcept;
    void plainRead (float* out, int32_t n) noexcept;
    int32_t crossfadingRead (float* out, int32_t n) noexcept; // samples output
    void copyFromRing (float* dest, int32_t& position, int32_t n) const noexcept;

    AlignedBuffer ring;
    int32_t size = 0;
    int32_t maxBlock = 0;
    int32_t writePosition = 0;
    int32_t readPosition = 0;
    int32_t newReadPosition = 0;
    int32_t delay = 0;    // the delay readPosition stands for
    int32_t newDelay = 0; // the delay newReadPosition stands for
    int32_t fadeLength = 0;
    int32_t fadeCount = 0;
    bool fading = false;
    bool changePending = false;
    int32_t pendingDelay = 0;
    AlignedBuffer oldScratch, newScratch;
};

} // namespace Zo::Lor::TK
