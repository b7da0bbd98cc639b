#pragma once

#include "dsp/core/AlignedBuffer.h"

#include <array>
#include <cstdint>

namespace Zo::Lor::TK
{

/** An FIR low-pass that changes the rate by a factor D in polyphase form:
    decimating computes only the outputs that are kept, interpolating never
    multiplies the zeros that stuffing would insert. The results equal
    filtering at the high rate and keeping every D-th sample, and stuffing
    D - 1 zeros after each sample (times D) and filtering, to float rounding.

    Threads: setup and release allocate (preparation); decimate, interpolate
    and reset allocate nothing and take no lock. One instance is used one way
    only, as its history is of that way's input. */
class PolyphaseFir
{
public:
    static constexpr int32_t maxFactor = 8;

    /** taps h[0 .. numTaps), factor 2, 4 or 8; at most maxLowSamples
        low-rate samples per call. */
    void setup (const float* taps, int32_t numTaps, int32_t factor, int32_t maxLowSamples);
    void release();
    void reset() noexcept;

    /** factor x nLow samples in, nLow out: y[m] = sum h[k] x[D m - k].
        in and out may be the same array. */
    void decimate (const float* in, float* out, int32_t nLow) noexcept;
    /** nLow samples in, factor x nLow out: D times the stuffed input, filtered.
        in and out may be the same array. */
    void interpolate (const float* in, float* out, int32_t nLow) noexcept;

    int32_t getFactor() const noexcept { return factor; }
    int32_t getMaxLowSamples() const noexcept { return maxLow; }

private:
    int32_t factor = 0;
    int32_t phaseTaps = 0; // taps per phase, the last ones zero where h ends
    int32_t maxLow = 0;
    std::array<AlignedBuffer, maxFactor> reversed; // phase p: element T-1-j holds h[D j + p]
    std::array<AlignedBuffer, maxFactor> history;  // decimating: one per phase; interpolating: [0] only
    std::array<float, maxFactor> carry {};         // decimating: the last D - 1 inputs of the call before
    AlignedBuffer scratch;
};

} // namespace Zo::Lor::TK
