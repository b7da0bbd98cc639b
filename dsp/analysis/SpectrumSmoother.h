#pragma once

#include "dsp/core/AlignedBuffer.h"

#include <cstdint>

namespace Zo::Lor::TK
{

/** Smooths a magnitude spectrum of n bins over a window given in octaves
    (each bin weighted by its share of the logarithmic frequency axis) or in
    bins (plain mean), by prefix sums: two passes whatever the width.

    Threads: prepare and release allocate or free; smooth allocates nothing.
    A plain single-threaded object; no product runs it on an audio thread.
*/
class SpectrumSmoother
{
public:
    /** Allocates the weights and sums for n bins. */
    void prepare (int32_t numBins);
    void release();

    void setLogFrequencyWindow (bool shouldUseOctaves) noexcept { octaveMode = shouldUseOctaves; }
    /** Average natural logarithms and return the exponential (values must be positive). */
    void setGeometricMean (bool shouldUseGeometricMean) noexcept { geometricMean = shouldUseGeometricMean; }

    /** n values in, n smoothed values out; width in octaves or bins; out may be values. */
    void smooth (const float* values, float* out, float width) noexcept;
    /** The same with one width per bin. */
    void smooth (const float* values, float* out, const float* widths) noexcept;

    int32_t getNumBins() const noexcept { return numBins; }

private:
    void buildSums (const float* values) noexcept;
    float windowMean (int32_t bin, float width) const noexcept;

    int32_t numBins = 0;
    AlignedBuffer weights, weightSums, valueSums;
    bool octaveMode = false;
    bool geometricMean = false;
};

} // namespace Zo::Lor::TK
