#pragma once

#include "dsp/core/AlignedBuffer.h"

#include <cstdint>

namespace Zo::Lor::TK::Conv
{

/** FFT size of a uniform partition for a block size and kernel length. */
int32_t choosePartitionFftSize (int32_t block, int32_t taps) noexcept;

// Spectrum products over float arrays; real-time safe. `count` is in floats.
// The packed forms take a whole packed spectrum (N + 2 floats) whose first two
// elements are the real DC and Nyquist terms.
void multiplyAccumulatePacked (int32_t count, float* acc, const float* x, const float* h) noexcept;
void multiplyAccumulateComplex (int32_t count, float* acc, const float* a, const float* b) noexcept;
void multiplyPacked (int32_t count, float* out, const float* x, const float* h) noexcept;

namespace Impl
{

    /** Ring of output samples that partial results are added into.
    Creation and `resize` allocate; everything else is real-time safe. */
    class OverlapAddBuffer
    {
    public:
        OverlapAddBuffer() = default;
        explicit OverlapAddBuffer (int32_t size) { resize (size); }

        void resize (int32_t newSize);
        void clear() noexcept;

        void add (const float* p, int32_t count, int32_t advanceBy) noexcept;
        void read (float* dst, int32_t n) noexcept;
        void addAt (int32_t position, const float* p, int32_t count) noexcept;
        void readAt (int32_t position, float* dst, int32_t n) noexcept;
        void advance (int32_t& position, int32_t n) const noexcept;

        int32_t getSize() const noexcept { return size; }

    private:
        int32_t size = 0;
        int32_t writePosition = 0;
        int32_t readPosition = 0;
        AlignedBuffer storage;
    };

    /** Time-domain FIR in transposed form: every input sample scatters its
    products into a ring of future outputs, so there is no delay.

    setTaps and setMaxBlockSize may allocate (preparation); process and reset
    are real-time safe. At most `maxBlock` samples per process call. */
    class DirectConvolver
    {
    public:
        void setTaps (const float* newTaps, int32_t count);
        void setMaxBlockSize (int32_t n);
        void process (const float* in, float* out, int32_t n) noexcept;
        void reset() noexcept;

        int32_t getNumTaps() const noexcept { return taps; }
        int32_t getMaxBlockSize() const noexcept { return maxBlock; }

    private:
        void allocateRing();

        AlignedBuffer ring;
        AlignedBuffer tapCopies[4];
        int32_t maxBlock = 0;
        int32_t taps = 0;
        int32_t ringLength = 0;
        int32_t position = 0;
    };

} // namespace Impl
} // namespace Zo::Lor::TK::Conv
