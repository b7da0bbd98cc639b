/*
 * Supplies the arithmetic for partitioned convolution: the FFT size of a uniform partition,
 * products of spectra, a ring that sums overlapping results, and a time-domain FIR without delay.
 * The spectrum products run through one template that either adds to its target or overwrites it.
 * Both rings are zeroed as they are read, so a slot is empty again before the next lap adds to it.
 * Sizing calls come first, since processing works within the memory they set up.
 */
#include "dsp/convolution/ConvPrimitives.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace Zo::Lor::TK::Conv
{

int32_t choosePartitionFftSize (int32_t block, int32_t taps) noexcept
{
    // A longer kernel can get a larger FFT, which means more taps per partition and fewer
    // partitions. At block 64, 512 taps use 128 points and 8 partitions of 64 taps, while 513 taps
    // use 256 points and 512 / 192 + 1 = 3 partitions. Each size is at least twice the block, so a
    // partition covers at least one block of taps.
    switch (block)
    {
        case 16:
            return taps <= 1024 ? 64 : 128;
        case 32:
            return taps <= 2048 ? 128 : 256;
        case 64:
            return taps <= 512 ? 128 : 256;
        case 128:
            return 256;
        case 256:
            return 512;
        default:
            return 2 * block;
    }
}

namespace
{
    // Complex products over `pairs` (re, im) pairs: single pairs until the rest
    // is a multiple of four, then four pairs (two vectors) at a time.
    template <bool accumulate>
    void complexProducts (float* acc, const float* a, const float* b, int32_t pairs) noexcept
    {
        int32_t i = 0;
        // A packed spectrum of 512 points has 255 complex pairs: three go through here and 252 are
        // left for the vector loop.
        for (int32_t lead = pairs % 4; lead > 0; --lead, i += 2)
        {
            const float re = a[i] * b[i] - a[i + 1] * b[i + 1];
            const float im = a[i] * b[i + 1] + a[i + 1] * b[i];
            acc[i] = (accumulate ? acc[i] : 0.0f) + re;
            acc[i + 1] = (accumulate ? acc[i + 1] : 0.0f) + im;
        }

        const int32_t end = 2 * pairs;
#if defined(__SSE2__)
        // Flips the sign of lanes 0 and 2, the real parts, which turns the addition below into ar
        // br - ai bi there.
        const __m128 signs = _mm_castsi128_ps (_mm_set_epi32 (0, static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u)));
        auto product = [signs] (__m128 va, __m128 vb) {
            const __m128 bRe = _mm_shuffle_ps (vb, vb, _MM_SHUFFLE (2, 2, 0, 0));
            const __m128 bIm = _mm_shuffle_ps (vb, vb, _MM_SHUFFLE (3, 3, 1, 1));
            const __m128 aSwapped = _mm_shuffle_ps (va, va, _MM_SHUFFLE (2, 3, 0, 1));
            // (ar br - ai bi, ai br + ar bi)
            return _mm_add_ps (_mm_mul_ps (va, bRe), _mm_xor_ps (_mm_mul_ps (aSwapped, bIm), signs));
        };
        for (; i < end; i += 8)
        {
            // The loads are unaligned because callers pass pointers two floats into a buffer and
            // the lead loop moves on from there.
            __m128 p0 = product (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i));
            __m128 p1 = product (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4));
            if constexpr (accumulate)
            {
                p0 = _mm_add_ps (p0, _mm_loadu_ps (acc + i));
                p1 = _mm_add_ps (p1, _mm_loadu_ps (acc + i + 4));
            }
            _mm_storeu_ps (acc + i, p0);
            _mm_storeu_ps (acc + i + 4, p1);
        }
#endif
        // Handles the remaining pairs in a build without SSE2; with it, nothing is left by now.
        for (; i < end; i += 2)
        {
            const float re = a[i] * b[i] - a[i + 1] * b[i + 1];
            const float im = a[i] * b[i + 1] + a[i + 1] * b[i];
            acc[i] = (accumulate ? acc[i] : 0.0f) + re;
            acc[i + 1] = (accumulate ? acc[i + 1] : 0.0f) + im;
        }
    }
} // namespace

void multiplyAccumulatePacked (int32_t count, float* acc, const float* x, const float* h) noexcept
{
    // DC and Nyquist are two separate real values, and a complex product would mix them. A count
    // of 512 makes 2 reals and 255 pairs, which covers floats 0 to 511.
    acc[0] += x[0] * h[0];
    acc[1] += x[1] * h[1];
    complexProducts<true> (acc + 2, x + 2, h + 2, (count - 2) / 2);
}

void multiplyAccumulateComplex (int32_t count, float* acc, const float* a, const float* b) noexcept
{
    complexProducts<true> (acc, a, b, count / 2);
}

void multiplyPacked (int32_t count, float* out, const float* x, const float* h) noexcept
{
    out[0] = x[0] * h[0];
    out[1] = x[1] * h[1];
    complexProducts<false> (out + 2, x + 2, h + 2, (count - 2) / 2);
}

namespace Impl
{

    //==============================================================================
    void OverlapAddBuffer::resize (int32_t newSize)
    {
        size = std::max (newSize, 0);
        storage.allocate (size);
        writePosition = 0;
        readPosition = 0;
    }

    void OverlapAddBuffer::clear() noexcept
    {
        storage.clear();
        writePosition = 0;
        readPosition = 0;
    }

    void OverlapAddBuffer::addAt (int32_t position, const float* p, int32_t count) noexcept
    {
        if (size <= 0 || count <= 0)
            return;
        float* ring = storage.data();
        // The position must not be negative, since the remainder would then index before the ring.
        // In a ring of 512, 128 samples at 448 go as 64 up to the end and 64 from index 0.
        int32_t pos = position % size;
        while (count > 0)
        {
            const int32_t run = std::min (count, size - pos);
            for (int32_t i = 0; i < run; ++i)
                ring[pos + i] += p[i];
            p += run;
            count -= run;
            pos = 0;
        }
    }

    void OverlapAddBuffer::readAt (int32_t position, float* dst, int32_t n) noexcept
    {
        if (size <= 0 || n <= 0)
            return;
        float* ring = storage.data();
        int32_t pos = position % size;
        while (n > 0)
        {
            const int32_t run = std::min (n, size - pos);
            std::memcpy (dst, ring + pos, static_cast<std::size_t> (run) * sizeof (float));
            // Zeroed at once, because later results are added to whatever the slot holds.
            std::memset (ring + pos, 0, static_cast<std::size_t> (run) * sizeof (float));
            dst += run;
            n -= run;
            pos = 0;
        }
    }

    void OverlapAddBuffer::add (const float* p, int32_t count, int32_t advanceBy) noexcept
    {
        addAt (writePosition, p, count);
        // Moves by advanceBy, not by count, so that tails overlap: 512 samples with an advance of
        // 64 leave 448 under the next result.
        advance (writePosition, advanceBy);
    }

    void OverlapAddBuffer::read (float* dst, int32_t n) noexcept
    {
        readAt (readPosition, dst, n);
        advance (readPosition, n);
    }

    void OverlapAddBuffer::advance (int32_t& position, int32_t n) const noexcept
    {
        if (size > 0)
            position = (position + n) % size;
    }

    //==============================================================================
    void DirectConvolver::allocateRing()
    {
        // The last input of a block starts at offset maxBlock - 1 and reaches taps - 1 further, so
        // a scatter stays within one lap.
        ringLength = maxBlock + taps;
        // Three floats past the end absorb the last vector of a scatter.
        ring.allocate (ringLength + 3);
        position = 0;
    }

    void DirectConvolver::setTaps (const float* newTaps, int32_t count)
    {
        count = std::max (count, 0);
        // A shorter kernel keeps the longer ring and buffers, which process allows because it
        // wraps at ringLength and not at the current sum.
        if (count > taps)
        {
            for (int32_t s = 0; s < 4; ++s)
                tapCopies[s].allocate ((count + s + 3) / 4 * 4);
            taps = count;
            if (maxBlock > 0)
                allocateRing();
        }
        taps = count;

        // Copy s is shifted right by s, so a scatter starting at any ring index
        // can begin at the aligned index below it.
        for (int32_t s = 0; s < 4; ++s)
        {
            // Scatters run in whole vectors, so the floats around the taps must be zero to add
            // nothing.
            tapCopies[s].clear();
            if (count > 0)
                std::memcpy (tapCopies[s].data() + s, newTaps, static_cast<std::size_t> (count) * sizeof (float));
        }
    }

    void DirectConvolver::setMaxBlockSize (int32_t n)
    {
        maxBlock = std::max (n, 0);
        if (taps > 0)
            allocateRing();
    }

    void DirectConvolver::reset() noexcept
    {
        ring.clear();
        position = 0;
    }

    namespace
    {
        // dest[v] += x * src[v] for v < count, count a multiple of 4, both arrays
        // 16-byte aligned.
        inline void scaledAddAligned (float* dest, const float* src, float x, int32_t count) noexcept
        {
            int32_t v = 0;
#if defined(__SSE2__)
            const __m128 gain = _mm_set1_ps (x);
            for (; v < count; v += 4)
                _mm_store_ps (dest + v, _mm_add_ps (_mm_load_ps (dest + v), _mm_mul_ps (gain, _mm_load_ps (src + v))));
#endif
            for (; v < count; ++v)
                dest[v] += x * src[v];
        }
    } // namespace

    void DirectConvolver::process (const float* in, float* out, int32_t n) noexcept
    {
        if (n <= 0)
            return;
        // Without a ring (no taps or no block size) or beyond the ring's reach the
        // scatter would overrun: the output is silence instead.
        if (taps <= 0 || n > maxBlock || ring.data() == nullptr)
        {
            std::memset (out, 0, static_cast<std::size_t> (n) * sizeof (float));
            return;
        }

        float* r = ring.data();
        const int32_t L = ringLength;
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = in[i];
            if (x == 0.0f)
                continue;

            // Example with 36 taps and maxBlock 64, so L = 100: at p = 94, s is 2 and a is 6, and
            // 8 floats go to index 92 onwards. The other 30 taps begin with tap 6, shift is 2, and
            // 32 floats from index 8 of copy 2 go to index 0 onwards.
            const int32_t p = (position + i) % L;
            const int32_t s = p % 4;
            const int32_t a = std::min (taps, L - p);
            scaledAddAligned (r + p - s, tapCopies[s].data(), x, (s + a + 3) / 4 * 4);

            if (a < taps)
            {
                // The rest wraps to the ring's start: take the copy that puts tap
                // a on an aligned index.
                const int32_t shift = (4 - a % 4) % 4;
                const int32_t rest = taps - a;
                scaledAddAligned (r, tapCopies[shift].data() + a + shift, x, (rest + 3) / 4 * 4);
            }
        }

        // Reading waits until the whole block is scattered, as one input adds to outputs up to
        // taps - 1 later. The input is used up by then, so in and out may be the same buffer.
        int32_t pos = position;
        int32_t remaining = n;
        float* dst = out;
        while (remaining > 0)
        {
            const int32_t run = std::min (remaining, L - pos);
            std::memcpy (dst, r + pos, static_cast<std::size_t> (run) * sizeof (float));
            std::memset (r + pos, 0, static_cast<std::size_t> (run) * sizeof (float));
            dst += run;
            remaining -= run;
            pos = (pos + run) % L;
        }
        position = pos;
    }

} // namespace Impl
} // namespace Zo::Lor::TK::Conv
