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
    #define QEL_POLYPHASE_CLONES __attribute__ ((target_clones ("avx2", "default")))
#endif

    // out[i] += sum over k of history[i + k] * reversed[k]; the outputs
    // innermost, so that it vectorises without reassociating a sum.
    QEL_POLYPHASE_CLONES
    void accumulateFir (const float* __restrict history, const float* __restrict reversed, float* __restrict out,
                        int32_t n, int32_t taps) noexcept
    {
        for (int32_t k = 0; k < taps; ++k)
        {
            const float c = reversed[k];
            const float* h = history + k;
            for (int32_t i = 0; i < n; ++i)
                out[i] += h[i] * c;
        }
    }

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
    scratch.allocate (maxLow);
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
    for (int32_t p = 0; p < factor; ++p)
    {
        float* h = history[static_cast<std::size_t> (p)].data() + past;
        h[0] = p == 0 ? in[0] : carry[static_cast<std::size_t> (p)];
        for (int32_t i = 1; i < n; ++i)
            h[i] = in[factor * i - p];
    }
    for (int32_t p = 1; p < factor; ++p)
        carry[static_cast<std::size_t> (p)] = in[factor * n - p];

    zeroFloats (out, n);
    for (int32_t p = 0; p < factor; ++p)
    {
        float* h = history[static_cast<std::size_t> (p)].data();
        accumulateFir (h, reversed[static_cast<std::size_t> (p)].data(), out, n, phaseTaps);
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
    for (int32_t p = 0; p < factor; ++p)
    {
        zeroFloats (phaseOut, n);
        accumulateFir (h, reversed[static_cast<std::size_t> (p)].data(), phaseOut, n, phaseTaps);
        for (int32_t i = 0; i < n; ++i)
            out[factor * i + p] = gain * phaseOut[i];
    }
    moveFloats (h, h + n, past);
}

} // namespace Zo::Lor::TK
