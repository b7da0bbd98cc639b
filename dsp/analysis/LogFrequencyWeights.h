#pragma once

#include <cmath>
#include <cstdint>

namespace Zo::Lor::TK
{

/** The core both fractional-octave smoothers share (SpectrumSmoother for
    drawing, the correction designer's smoother for filters): every bin of a
    spectrum is weighted by its width on a logarithmic frequency axis, and
    prefix sums of the weighted values make a weighted mean over any run of
    bins cost two subtractions and a division.

    The smoothers differ in precision (single for drawing, double where a
    window one bin wide must still come out right at 16 kHz) and in how they
    place a window, so the core is templated on the sample type and leaves
    the windows to them. All functions are pure and allocate nothing. */
template <typename Float>
struct LogFrequencyWeights
{
    /** The width of bin i >= 1 on a logarithmic frequency axis:
        ln ((i + 0.5) / (i - 0.5)). Bin 0 has no such width; it counts as 1. */
    static Float ofBin (int64_t bin) noexcept
    {
        if (bin == 0)
            return Float (1);
        const auto x = static_cast<Float> (bin);
        return std::log ((x + Float (0.5)) / (x - Float (0.5)));
    }

    /** The widths of bins first .. last (1 <= first <= last) together: they
        telescope to ln ((last + 0.5) / (first - 0.5)). */
    static Float ofBins (int64_t first, int64_t last) noexcept
    {
        return std::log ((static_cast<Float> (last) + Float (0.5)) / (static_cast<Float> (first) - Float (0.5)));
    }

    /** sums[0] = 0 and sums[j + 1] = sums[j] + weight (firstBin + j) x
        sample (firstBin + j) for j = 0 .. count - 1: the sum over bins
        lo .. hi is then sums[hi + 1 - firstBin] - sums[lo - firstBin]. */
    template <typename Weight, typename Sample>
    static void prefixSums (Float* sums, int64_t firstBin, int64_t count, Weight&& weight, Sample&& sample) noexcept
    {
        sums[0] = Float (0);
        for (int64_t j = 0; j < count; ++j)
        {
            const auto bin = firstBin + j;
            sums[j + 1] = sums[j] + weight (bin) * sample (bin);
        }
    }
};

} // namespace Zo::Lor::TK
