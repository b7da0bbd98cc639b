#include "dsp/resampling/PolyphaseFir.h"

#include <algorithm>
#include <cstring>

namespace Zo::Lor::TK
{

namespace
{
// Predictive commoning would carry the overlapping loads of one tap over to
// the next in registers: with sixteen outputs in flight that spills the sums
// to the stack and runs slower than loading again.
#define QEL_POLYPHASE_LOADS __attribute__ ((optimize ("no-predictive-commoning")))
#if QEL_NO_TARGET_CLONES
    #define QEL_POLYPHASE_CLONES QEL_POLYPHASE_LOADS
#else
    // x86-64-v3 brings fused multiply-adds as well as AVX2.
    #define QEL_POLYPHASE_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default"))) QEL_POLYPHASE_LOADS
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
    /** The same sums for phases whose taps read the same backwards as
        forwards (a linear-phase filter split by a factor that keeps each
        phase symmetric): each pair of equal taps multiplies the sum of its
        two samples, so half the multiplications. histories[p] and taps[p]
        start at the phase's first tap; lengths[p] taps from there.

        The order of the sums per output is fixed as in polyphaseFir: four
        interleaved partial sums by pair index mod 4, the middle tap of an odd
        phase last into the first. */
    QEL_POLYPHASE_CLONES
    void symmetricPolyphaseFir (const float* const* histories, const float* const* taps, const int32_t* lengths,
                                int32_t phases, float* __restrict out, int32_t n) noexcept
    {
        int32_t i = 0;
        for (; i + 16 <= n; i += 16)
        {
            Vec8 a0 {}, a1 {}, b0 {}, b1 {}, c0 {}, c1 {}, d0 {}, d1 {};
            for (int32_t p = 0; p < phases; ++p)
            {
                const int32_t length = lengths[p];
                const int32_t half = length / 2;
                const int32_t whole = half & ~3;
                const float* lo = histories[p] + i;
                const float* hi = lo + length - 1;
                const float* r = taps[p];
                int32_t k = 0;
#pragma GCC unroll 1
                for (; k < whole; k += 4)
                {
                    a0 += (QEL_LOAD8 (lo + k) + QEL_LOAD8 (hi - k)) * r[k];
                    a1 += (QEL_LOAD8 (lo + k + 8) + QEL_LOAD8 (hi - k + 8)) * r[k];
                    b0 += (QEL_LOAD8 (lo + k + 1) + QEL_LOAD8 (hi - k - 1)) * r[k + 1];
                    b1 += (QEL_LOAD8 (lo + k + 9) + QEL_LOAD8 (hi - k + 7)) * r[k + 1];
                    c0 += (QEL_LOAD8 (lo + k + 2) + QEL_LOAD8 (hi - k - 2)) * r[k + 2];
                    c1 += (QEL_LOAD8 (lo + k + 10) + QEL_LOAD8 (hi - k + 6)) * r[k + 2];
                    d0 += (QEL_LOAD8 (lo + k + 3) + QEL_LOAD8 (hi - k - 3)) * r[k + 3];
                    d1 += (QEL_LOAD8 (lo + k + 11) + QEL_LOAD8 (hi - k + 5)) * r[k + 3];
                }
                for (; k < half; ++k)
                {
                    a0 += (QEL_LOAD8 (lo + k) + QEL_LOAD8 (hi - k)) * r[k];
                    a1 += (QEL_LOAD8 (lo + k + 8) + QEL_LOAD8 (hi - k + 8)) * r[k];
                }
                if ((length & 1) != 0)
                {
                    a0 += QEL_LOAD8 (lo + half) * r[half];
                    a1 += QEL_LOAD8 (lo + half + 8) * r[half];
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
                const int32_t length = lengths[p];
                const int32_t half = length / 2;
                const int32_t whole = half & ~3;
                const float* lo = histories[p] + i;
                const float* hi = lo + length - 1;
                const float* r = taps[p];
                int32_t k = 0;
#pragma GCC unroll 1
                for (; k < whole; k += 4)
                {
                    a += (QEL_LOAD8 (lo + k) + QEL_LOAD8 (hi - k)) * r[k];
                    b += (QEL_LOAD8 (lo + k + 1) + QEL_LOAD8 (hi - k - 1)) * r[k + 1];
                    c += (QEL_LOAD8 (lo + k + 2) + QEL_LOAD8 (hi - k - 2)) * r[k + 2];
                    d += (QEL_LOAD8 (lo + k + 3) + QEL_LOAD8 (hi - k - 3)) * r[k + 3];
                }
                for (; k < half; ++k)
                    a += (QEL_LOAD8 (lo + k) + QEL_LOAD8 (hi - k)) * r[k];
                if ((length & 1) != 0)
                    a += QEL_LOAD8 (lo + half) * r[half];
            }
            *reinterpret_cast<Vec8*> (out + i) = (a + b) + (c + d);
        }
        for (; i < n; ++i)
        {
            float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
            for (int32_t p = 0; p < phases; ++p)
            {
                const int32_t length = lengths[p];
                const int32_t half = length / 2;
                const int32_t whole = half & ~3;
                const float* lo = histories[p] + i;
                const float* hi = lo + length - 1;
                const float* r = taps[p];
                int32_t k = 0;
#pragma GCC unroll 1
                for (; k < whole; k += 4)
                {
                    a += (lo[k] + hi[-k]) * r[k];
                    b += (lo[k + 1] + hi[-k - 1]) * r[k + 1];
                    c += (lo[k + 2] + hi[-k - 2]) * r[k + 2];
                    d += (lo[k + 3] + hi[-k - 3]) * r[k + 3];
                }
                for (; k < half; ++k)
                    a += (lo[k] + hi[-k]) * r[k];
                if ((length & 1) != 0)
                    a += lo[half] * r[half];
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
    findSymmetricPhases();
    reset();
}

void PolyphaseFir::findSymmetricPhases() noexcept
{
    // The zeros a phase is padded with (ends of the taps) are left out.
    symmetric = true;
    for (int32_t p = 0; p < factor; ++p)
    {
        const float* r = reversed[static_cast<std::size_t> (p)].data();
        int32_t start = 0, end = phaseTaps;
        while (start < end && r[start] == 0.0f)
            ++start;
        while (end > start && r[end - 1] == 0.0f)
            --end;
        for (int32_t k = start, m = end - 1; k < m; ++k, --m)
            symmetric = symmetric && r[k] == r[m];
        symmetricStart[static_cast<std::size_t> (p)] = start;
        symmetricLength[static_cast<std::size_t> (p)] = end - start;
    }
}

void PolyphaseFir::release()
{
    for (auto& r : reversed)
        r.free();
    for (auto& h : history)
        h.free();
    scratch.free();
    factor = phaseTaps = maxLow = 0;
    symmetric = false;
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
    const std::size_t phases = static_cast<std::size_t> (factor);
    // out may be in: every input sample was copied into the histories above.
    if (symmetric)
    {
        for (std::size_t p = 0; p < phases; ++p)
        {
            phaseHistory[p] = history[p].data() + symmetricStart[p];
            tapsOfPhase[p] = reversed[p].data() + symmetricStart[p];
        }
        symmetricPolyphaseFir (phaseHistory.data(), tapsOfPhase.data(), symmetricLength.data(), factor, out, n);
    }
    else
    {
        for (std::size_t p = 0; p < phases; ++p)
        {
            phaseHistory[p] = history[p].data();
            tapsOfPhase[p] = reversed[p].data();
        }
        polyphaseFir (phaseHistory.data(), tapsOfPhase.data(), factor, phaseTaps, out, n);
    }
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
    for (std::size_t p = 0; p < static_cast<std::size_t> (factor); ++p)
    {
        float* phaseResult = phaseOut + static_cast<std::ptrdiff_t> (p) * n;
        if (symmetric)
        {
            const float* phaseHistory[] = { h + symmetricStart[p] };
            const float* tapsOfPhase[] = { reversed[p].data() + symmetricStart[p] };
            symmetricPolyphaseFir (phaseHistory, tapsOfPhase, &symmetricLength[p], 1, phaseResult, n);
        }
        else
        {
            const float* phaseHistory[] = { h };
            const float* tapsOfPhase[] = { reversed[p].data() };
            polyphaseFir (phaseHistory, tapsOfPhase, 1, phaseTaps, phaseResult, n);
        }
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
