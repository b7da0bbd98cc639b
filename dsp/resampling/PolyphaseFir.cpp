#include "dsp/resampling/PolyphaseFir.h"

#include <algorithm>
#include <cstring>

// Builds that use the default code only (QEL_NO_TARGET_CLONES) leave the
// AVX2 kernel out too: its fused multiply-adds would round blocks of sixteen
// outputs unlike the rest.
#if (defined(__x86_64__) || defined(__i386__)) && ! QEL_NO_TARGET_CLONES
    #include <immintrin.h>
    #define QEL_POLYPHASE_AVX2 1
#else
    #define QEL_POLYPHASE_AVX2 0
#endif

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
#undef QEL_LOAD8

#if QEL_POLYPHASE_AVX2
    /** Samples k + s .. k + s + 7 of the concatenation lo, hi (s = 0 .. 3 within
        each 128-bit half, so hi is lo's upper half joined to the next lower one). */
    #define QEL_WINDOW(hi, lo, s) \
        _mm256_castsi256_ps (_mm256_alignr_epi8 (_mm256_castps_si256 (hi), _mm256_castps_si256 (lo), 4 * (s)))

    /** The blocks of sixteen outputs of polyphaseFir, with the same sums in
        the same order (so the same results), for CPUs with AVX2 and fused
        multiply-adds. Rather than loading each tap's window of the history
        unaligned, which costs two loads wherever it crosses a cache line,
        eight taps' windows are shifted out of three vectors in registers: one
        load per eight taps, the rest shuffles, which run beside the
        multiply-adds. Its last whole-vector read may reach one float past
        the last history sample needed (read, never used: the histories keep
        slack for it). Returns the number of outputs computed. */
    __attribute__ ((target ("avx2,fma"))) int32_t polyphaseFirAvx2 (const float* const* histories,
                                                                    const float* const* reversed, int32_t phases,
                                                                    int32_t taps, float* __restrict out,
                                                                    int32_t n) noexcept
    {
        const int32_t eights = taps & ~7;
        const int32_t whole = taps & ~3;
        int32_t i = 0;
        for (; i + 16 <= n; i += 16)
        {
            __m256 a0 = _mm256_setzero_ps(), a1 = a0, b0 = a0, b1 = a0, c0 = a0, c1 = a0, d0 = a0, d1 = a0;
            for (int32_t p = 0; p < phases; ++p)
            {
                const float* h = histories[p] + i;
                const float* r = reversed[p];
                __m256 x = _mm256_loadu_ps (h), y = _mm256_loadu_ps (h + 8);
                int32_t k = 0;
                for (; k < eights; k += 8)
                {
                    // x, y, z: samples k .. k + 23; m0, m1: the halves between.
                    const __m256 z = _mm256_loadu_ps (h + k + 16);
                    const __m256 m0 = _mm256_permute2f128_ps (x, y, 0x21), m1 = _mm256_permute2f128_ps (y, z, 0x21);
                    __m256 t = _mm256_broadcast_ss (r + k);
                    a0 = _mm256_fmadd_ps (x, t, a0);
                    a1 = _mm256_fmadd_ps (y, t, a1);
                    t = _mm256_broadcast_ss (r + k + 1);
                    b0 = _mm256_fmadd_ps (QEL_WINDOW (m0, x, 1), t, b0);
                    b1 = _mm256_fmadd_ps (QEL_WINDOW (m1, y, 1), t, b1);
                    t = _mm256_broadcast_ss (r + k + 2);
                    c0 = _mm256_fmadd_ps (QEL_WINDOW (m0, x, 2), t, c0);
                    c1 = _mm256_fmadd_ps (QEL_WINDOW (m1, y, 2), t, c1);
                    t = _mm256_broadcast_ss (r + k + 3);
                    d0 = _mm256_fmadd_ps (QEL_WINDOW (m0, x, 3), t, d0);
                    d1 = _mm256_fmadd_ps (QEL_WINDOW (m1, y, 3), t, d1);
                    t = _mm256_broadcast_ss (r + k + 4);
                    a0 = _mm256_fmadd_ps (m0, t, a0);
                    a1 = _mm256_fmadd_ps (m1, t, a1);
                    t = _mm256_broadcast_ss (r + k + 5);
                    b0 = _mm256_fmadd_ps (QEL_WINDOW (y, m0, 1), t, b0);
                    b1 = _mm256_fmadd_ps (QEL_WINDOW (z, m1, 1), t, b1);
                    t = _mm256_broadcast_ss (r + k + 6);
                    c0 = _mm256_fmadd_ps (QEL_WINDOW (y, m0, 2), t, c0);
                    c1 = _mm256_fmadd_ps (QEL_WINDOW (z, m1, 2), t, c1);
                    t = _mm256_broadcast_ss (r + k + 7);
                    d0 = _mm256_fmadd_ps (QEL_WINDOW (y, m0, 3), t, d0);
                    d1 = _mm256_fmadd_ps (QEL_WINDOW (z, m1, 3), t, d1);
                    x = y;
                    y = z;
                }
                for (; k < whole; k += 4)
                {
                    __m256 t = _mm256_broadcast_ss (r + k);
                    a0 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k), t, a0);
                    a1 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 8), t, a1);
                    t = _mm256_broadcast_ss (r + k + 1);
                    b0 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 1), t, b0);
                    b1 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 9), t, b1);
                    t = _mm256_broadcast_ss (r + k + 2);
                    c0 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 2), t, c0);
                    c1 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 10), t, c1);
                    t = _mm256_broadcast_ss (r + k + 3);
                    d0 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 3), t, d0);
                    d1 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 11), t, d1);
                }
                for (; k < taps; ++k)
                {
                    const __m256 t = _mm256_broadcast_ss (r + k);
                    a0 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k), t, a0);
                    a1 = _mm256_fmadd_ps (_mm256_loadu_ps (h + k + 8), t, a1);
                }
            }
            _mm256_storeu_ps (out + i, _mm256_add_ps (_mm256_add_ps (a0, b0), _mm256_add_ps (c0, d0)));
            _mm256_storeu_ps (out + i + 8, _mm256_add_ps (_mm256_add_ps (a1, b1), _mm256_add_ps (c1, d1)));
        }
        return i;
    }
    #undef QEL_WINDOW

    // The same test as the clones' resolver: where it picks the x86-64-v3
    // polyphaseFir, this kernel rounds every output as that does.
    bool hasX86_64_v3() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("x86-64-v3");
    }

    const bool useAvx2Kernel = hasX86_64_v3();
#endif

    /** polyphaseFir by the fastest kernel this CPU runs. */
    void runPolyphaseFir (const float* const* histories, const float* const* reversed, int32_t phases, int32_t taps,
                          float* out, int32_t n) noexcept
    {
#if QEL_POLYPHASE_AVX2
        if (useAvx2Kernel)
        {
            const int32_t done = polyphaseFirAvx2 (histories, reversed, phases, taps, out, n);
            if (done == n)
                return;
            std::array<const float*, PolyphaseFir::maxFactor> rest {};
            for (int32_t p = 0; p < phases; ++p)
                rest[static_cast<std::size_t> (p)] = histories[p] + done;
            polyphaseFir (rest.data(), reversed, phases, taps, out + done, n - done);
            return;
        }
#endif
        polyphaseFir (histories, reversed, phases, taps, out, n);
    }

    constexpr int32_t historySlack = 8;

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
        // Slack beyond the last sample: the AVX2 kernel's last whole-vector
        // read may reach into it.
        h.allocate (phaseTaps - 1 + maxLow + historySlack);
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
    runPolyphaseFir (phaseHistory.data(), tapsOfPhase.data(), factor, phaseTaps, out, n);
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
        runPolyphaseFir (phaseHistory, tapsOfPhase, 1, phaseTaps, phaseOut + p * n, n);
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
