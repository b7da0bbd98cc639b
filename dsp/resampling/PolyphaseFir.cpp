#include "dsp/resampling/PolyphaseFir.h"

#include <algorithm>
#include <cstring>

namespace Zo::Lor::TK
{

namespace
{
#if QEL_NO_TARGET_CLONES
    #define QEL_POLYPHASE_CLONES
#else
    // x86-64-v3 brings fused multiply-adds as well as AVX2.
    #define QEL_POLYPHASE_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif

    // Eight floats at any float's alignment: loads and stores of it may be unaligned.
    typedef float Vec8 __attribute__ ((vector_size (32), aligned (4)));
#define QEL_LOAD8(p) (*reinterpret_cast<const Vec8*> (p))

    /** out[i] = sum over phases p and k of histories[p][i + k] * reversed[p][k].

        Each output is summed in four interleaved partial sums (k mod 4), so
        that eight vectors of sixteen outputs are in flight at once and the
        sums stay in registers across every tap and phase; a block of eight
        and single outputs use the same order, so the result of an output
        does not depend on how the calls were cut. */
    QEL_POLYPHASE_CLONES
    void polyphaseFir (const float* const* histories, const float* const* reversed, int32_t phases, int32_t taps,
                       float* __restrict out, int32_t n) noexcept
    {
        const int32_t whole = taps & ~3;
        int32_t i = 0;
        for (; i + 16 <= n; i += 16)
        {
            Vec8 a0 {}, a1 {}, b0 {}, b1 {}, c0 {}, c1 {}, d0 {}, d1 {};
            for (int32_t p = 0; p < phases; ++p)
            {
                const float* h = histories[p] + i;
                const float* r = reversed[p];
                int32_t k = 0;
#pragma GCC unroll 1
                for (; k < whole; k += 4)
                {
                    a0 += QEL_LOAD8 (h + k) * r[k];
                    a1 += QEL_LOAD8 (h + k + 8) * r[k];
                    b0 += QEL_LOAD8 (h + k + 1) * r[k + 1];
                    b1 += QEL_LOAD8 (h + k + 9) * r[k + 1];
                    c0 += QEL_LOAD8 (h + k + 2) * r[k + 2];
                    c1 += QEL_LOAD8 (h + k + 10) * r[k + 2];
                    d0 += QEL_LOAD8 (h + k + 3) * r[k + 3];
                    d1 += QEL_LOAD8 (h + k + 11) * r[k + 3];
                }
                for (; k < taps; ++k)
                {
                    a0 += QEL_LOAD8 (h + k) * r[k];
                    a1 += QEL_LOAD8 (h + k + 8) * r[k];
                }
            }
            *reinterpret_cast<Vec8*> (out + i) = (a0 + b0) + (c0 + d0);
            *reinterpret_cast<Vec8*> (out + i + 8) = (a1 + b1) + (c1 + d1);
        }
        for (; i + 8 <= n; i += 8)
        {
            Vec8 a {}, b {}, c {}, d {};
            for (int32_t p = 0; p < phases; ++p)
            {
                const float* h = histories[p] + i;
                const float* r = reversed[p];
                int32_t k = 0;
#pragma GCC unroll 1
                for (; k < whole; k += 4)
                {
                    a += QEL_LOAD8 (h + k) * r[k];
                    b += QEL_LOAD8 (h + k + 1) * r[k + 1];
                    c += QEL_LOAD8 (h + k + 2) * r[k + 2];
                    d += QEL_LOAD8 (h + k + 3) * r[k + 3];
                }
                for (; k < taps; ++k)
                    a += QEL_LOAD8 (h + k) * r[k];
            }
            *reinterpret_cast<Vec8*> (out + i) = (a + b) + (c + d);
        }
        for (; i < n; ++i)
        {
            float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
            for (int32_t p = 0; p < phases; ++p)
            {
                const float* h = histories[p] + i;
                const float* r = reversed[p];
                int32_t k = 0;
#pragma GCC unroll 1
                for (; k < whole; k += 4)
                {
                    a += h[k] * r[k];
                    b += h[k + 1] * r[k + 1];
                    c += h[k + 2] * r[k + 2];
                    d += h[k + 3] * r[k + 3];
                }
                for (; k < taps; ++k)
                    a += h[k] * r[k];
            }
            out[i] = (a + b) + (c + d);
        }
    }
#undef QEL_LOAD8

    void zeroFloats (float* dest, int32_t n) noexcept
    {
        if (n > 0)
            std::memset (dest, 0, static_cast<std::size_t> (n) * sizeof (float));
    }

    void moveFloats (float* dest, const float* src, int32_t n) noexcept
    {
        if (n > 0)
            std::memmove (dest, src, static_cast<std::size_t> (n) * sizeof (float));
    }
} // namespace

void PolyphaseFir::setup (const float* taps, int32_t numTaps, int32_t newFactor, int32_t maxLowSamples)
{
    factor = std::clamp (newFactor, 1, maxFactor);
    // Trailing zeros (the tables are stored padded) cost work and add nothing.
    while (numTaps > 1 && taps[numTaps - 1] == 0.0f)
        --numTaps;
    numTaps = std::max (numTaps, 1);
    phaseTaps = (numTaps + factor - 1) / factor;
    maxLow = std::max (maxLowSamples, 1);
    for (int32_t p = 0; p < maxFactor; ++p)
    {
        auto& r = reversed[static_cast<std::size_t> (p)];
        auto& h = history[static_cast<std::size_t> (p)];
        if (p >= factor)
        {
            r.free();
            h.free();
            continue;
        }
        r.allocate (phaseTaps);
        r.clear();
        for (int32_t j = 0; j < phaseTaps; ++j)
        {
            const int32_t k = factor * j + p;
            if (k < numTaps)
                r[phaseTaps - 1 - j] = taps[k];
        }
        h.allocate (phaseTaps - 1 + maxLow);
    }
    scratch.allocate (factor * maxLow);
    reset();
}

void PolyphaseFir::release()
{
    for (auto& r : reversed)
        r.free();
    for (auto& h : history)
        h.free();
    scratch.free();
    factor = phaseTaps = maxLow = 0;
}

void PolyphaseFir::reset() noexcept
{
    for (auto& h : history)
        h.clear();
    scratch.clear();
    carry.fill (0.0f);
}

void PolyphaseFir::decimate (const float* in, float* out, int32_t n) noexcept
{
    if (n <= 0)
        return;
    if (factor == 0 || n > maxLow)
    {
        zeroFloats (out, n);
        return;
    }

    const int32_t past = phaseTaps - 1;
    // Phase p reads x[D i - p]: for i = 0 and p > 0 that is the call before's.
    if (factor == 2)
    {
        float* even = history[0].data() + past;
        float* odd = history[1].data() + past;
        odd[0] = carry[1];
        for (int32_t i = 0; i < n; ++i)
            even[i] = in[2 * i];
        for (int32_t i = 1; i < n; ++i)
            odd[i] = in[2 * i - 1];
    }
    else
    {
        for (int32_t p = 0; p < factor; ++p)
        {
            float* h = history[static_cast<std::size_t> (p)].data() + past;
            h[0] = p == 0 ? in[0] : carry[static_cast<std::size_t> (p)];
            for (int32_t i = 1; i < n; ++i)
                h[i] = in[factor * i - p];
        }
    }
    for (int32_t p = 1; p < factor; ++p)
        carry[static_cast<std::size_t> (p)] = in[factor * n - p];

    std::array<const float*, maxFactor> phaseHistory {}, tapsOfPhase {};
    for (std::size_t p = 0; p < static_cast<std::size_t> (factor); ++p)
    {
        phaseHistory[p] = history[p].data();
        tapsOfPhase[p] = reversed[p].data();
    }
    // out may be in: every input sample was copied into the histories above.
    polyphaseFir (phaseHistory.data(), tapsOfPhase.data(), factor, phaseTaps, out, n);
    for (int32_t p = 0; p < factor; ++p)
    {
        float* h = history[static_cast<std::size_t> (p)].data();
        moveFloats (h, h + n, past);
    }
}

void PolyphaseFir::interpolate (const float* in, float* out, int32_t n) noexcept
{
    if (n <= 0)
        return;
    if (factor == 0 || n > maxLow)
    {
        zeroFloats (out, factor * n);
        return;
    }

    const int32_t past = phaseTaps - 1;
    float* h = history[0].data();
    moveFloats (h + past, in, n);

    // Stuffing multiplies by D, exactly (a power of two): done on the sums.
    const auto gain = static_cast<float> (factor);
    float* phaseOut = scratch.data();
    const float* phaseHistory[] = { h };
    for (int32_t p = 0; p < factor; ++p)
    {
        const float* tapsOfPhase[] = { reversed[static_cast<std::size_t> (p)].data() };
        polyphaseFir (phaseHistory, tapsOfPhase, 1, phaseTaps, phaseOut + p * n, n);
    }
    // Interleaved in one pass; the common factor of 2 as a loop the compiler
    // can vectorise.
    if (factor == 2)
    {
        const float* even = phaseOut;
        const float* odd = phaseOut + n;
        for (int32_t i = 0; i < n; ++i)
        {
            out[2 * i] = gain * even[i];
            out[2 * i + 1] = gain * odd[i];
        }
    }
    else
    {
        for (int32_t p = 0; p < factor; ++p)
            for (int32_t i = 0; i < n; ++i)
                out[factor * i + p] = gain * phaseOut[p * n + i];
    }
    moveFloats (h, h + n, past);
}

} // namespace Zo::Lor::TK
