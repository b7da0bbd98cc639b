/*
 * Smooths a spectrum by taking a window mean as the difference of two prefix sums, so a wide
 * window costs no more than a narrow one. prepare sizes the buffers and fills the weight sums
 * once. A smooth call then rebuilds the value sums in the current modes and reads one window per
 * bin, unless a single width of zero or less makes it a plain copy. The modes may change between
 * calls without a new prepare.
 */
#include "dsp/analysis/SpectrumSmoother.h"

#include "dsp/analysis/LogFrequencyWeights.h"

#include <algorithm>
#include <cmath>

namespace Zo::Lor::TK
{

using Weights = LogFrequencyWeights<float>;

void SpectrumSmoother::prepare (int32_t n)
{
    numBins = std::max (n, 0);
    weights.allocate (numBins);
    // One entry more than there are bins: bins lo to hi sum to entry hi + 1 minus entry lo.
    weightSums.allocate (numBins + 1);
    valueSums.allocate (numBins + 1);
    if (numBins == 0)
        return;

    for (int32_t i = 0; i < numBins; ++i)
        weights[i] = Weights::ofBin (i);
    Weights::prefixSums (
        weightSums.data(), 0, numBins, [] (int64_t) { return 1.0f; }, [this] (int64_t i) { return weights[i]; });
}

void SpectrumSmoother::release()
{
    numBins = 0;
    weights.free();
    weightSums.free();
    valueSums.free();
}

void SpectrumSmoother::buildSums (const float* values) noexcept
{
    Weights::prefixSums (
        valueSums.data(), 0, numBins, [this] (int64_t i) { return octaveMode ? weights[i] : 1.0f; },
        [this, values] (int64_t i) { return geometricMean ? std::log (values[i]) : values[i]; });
}

float SpectrumSmoother::windowMean (int32_t i, float width) const noexcept
{
    const auto x = static_cast<float> (i);
    float mean;
    if (octaveMode)
    {
        // Half the width goes to each side as a ratio: width 1 at bin 100 gives r = 1.414 and bins
        // 70 to 141.
        const float r = std::pow (2.0f, width * 0.5f);
        const int32_t hi = std::min (numBins - 1, static_cast<int32_t> (x * r));
        const int32_t lo = static_cast<int32_t> (x / r);
        mean = (valueSums[hi + 1] - valueSums[lo]) / (weightSums[hi + 1] - weightSums[lo]);
    }
    else
    {
        // The bounds truncate: width 3 at bin 10 spans 8.5 to 11.5 and averages the four bins 8 to
        // 11.
        const float h = width * 0.5f;
        const int32_t hi = std::min (numBins - 1, static_cast<int32_t> (x + h));
        const int32_t lo = std::max (0, static_cast<int32_t> (x - h));
        mean = (valueSums[hi + 1] - valueSums[lo]) / static_cast<float> (hi - lo + 1);
    }
    return geometricMean ? std::exp (mean) : mean;
}

void SpectrumSmoother::smooth (const float* values, float* out, float width) noexcept
{
    if (numBins == 0)
        return;
    if (width <= 0.0f)
    {
        // A one-bin window is the bin itself; the prefix sums would give it
        // back only to float precision (a few per cent at the top of 16384
        // log-weighted bins).
        if (out != values)
            std::copy (values, values + numBins, out);
        return;
    }
    buildSums (values); // complete before the first output: out may be values
    for (int32_t i = 0; i < numBins; ++i)
        out[i] = windowMean (i, width);
}

void SpectrumSmoother::smooth (const float* values, float* out, const float* widths) noexcept
{
    if (numBins == 0)
        return;
    buildSums (values);
    for (int32_t i = 0; i < numBins; ++i)
        out[i] = windowMean (i, widths[i]);
}

} // namespace Zo::Lor::TK
