#include "correction/engine/design/FractionalOctaveSmoother.h"

#include "dsp/analysis/LogFrequencyWeights.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace
{
    using Weights = Lor::TK::LogFrequencyWeights<double>;
    using SingleWeights = Lor::TK::LogFrequencyWeights<float>;

    // The window of bin k at a width of x octaves: round (k 2^(-x/2)) ..
    // round (k 2^(x/2)), never below bin 1. `below` and `above` are
    // 2^(-x/2) and 2^(x/2).
    void window (int k, float below, float above, long& first, long& last) noexcept
    {
        first = std::max (1L, static_cast<long> (static_cast<float> (k) * below + 0.5f));
        last = std::max (first, static_cast<long> (static_cast<float> (k) * above + 0.5f));
    }

    void window (int k, float octaves, long& first, long& last) noexcept
    {
        const float half = std::max (octaves, 0.0f) * 0.5f;
        window (k, std::exp2 (-half), std::exp2 (half), first, last);
    }

    // The bins' weights are the same for every spectrum: made once per
    // process (a logarithm each) for the bins a design smooths.
    constexpr int tabledBins = 32769;
    const std::vector<double>& weightTable()
    {
        static const std::vector<double> table = [] {
            std::vector<double> t (tabledBins);
            for (int i = 0; i < tabledBins; ++i)
                t[static_cast<std::size_t> (i)] = Weights::ofBin (i);
            return t;
        }();
        return table;
    }

    // ln (i + 0.5) for the same bins: the widths of a window's bins together,
    // ln ((last + 0.5) / (first - 0.5)), as a difference of two entries
    // instead of a logarithm per smoothed bin.
    const std::vector<double>& upperEdgeTable()
    {
        static const std::vector<double> table = [] {
            std::vector<double> t (tabledBins);
            for (int i = 0; i < tabledBins; ++i)
                t[static_cast<std::size_t> (i)] = std::log (static_cast<double> (i) + 0.5);
            return t;
        }();
        return table;
    }

    // first >= 1, last >= first.
    double widthOfBins (const std::vector<double>& upperEdges, long first, long last) noexcept
    {
        if (last < tabledBins)
            return upperEdges[static_cast<std::size_t> (last)] - upperEdges[static_cast<std::size_t> (first - 1)];
        return Weights::ofBins (first, last);
    }
} // namespace

void FractionalOctaveSmoother::prepare (const float* magnitude, int n, int lowestBin, int highestBin)
{
    n = std::max (n, 1);
    highest = std::clamp (highestBin, 0, n - 1);
    lowest = std::clamp (lowestBin, 0, highest);
    bin0 = magnitude[0];
    logLowest = std::log (static_cast<double> (magnitude[lowest]));
    logHighest = std::log (static_cast<double> (magnitude[highest]));

    // Bin 0 stays out of every window, so the sums start at bin 1.
    prefix.resize (static_cast<std::size_t> (highest) + 1);
    if (means.size() < static_cast<std::size_t> (n))
        means.resize (static_cast<std::size_t> (n));
    const auto& weights = weightTable();
    const auto weightOf = [&weights] (int64_t i) {
        return i < tabledBins ? weights[static_cast<std::size_t> (i)] : Weights::ofBin (i);
    };
    Weights::prefixSums (prefix.data(), 1, highest, weightOf, [&] (int64_t i) {
        return i <= lowest ? logLowest : std::log (static_cast<double> (magnitude[i]));
    });
    windowOctaves = -1.0f;
}

double FractionalOctaveSmoother::cumulative (long i) const noexcept
{
    if (i <= highest)
        return prefix[static_cast<std::size_t> (i)];
    // Beyond the top every sample is the top bin's; the weights of
    // highest+1 .. i sum to ln((i + 0.5) / (highest + 0.5)).
    return prefix[static_cast<std::size_t> (highest)] + logHighest * widthOfBins (upperEdgeTable(), highest + 1, i);
}

float FractionalOctaveSmoother::smooth (int k, float octaves) const noexcept
{
    if (k <= 0)
        return bin0;
    // Callers sweep many bins at one width: its two factors are kept.
    if (octaves != windowOctaves)
    {
        const float half = std::max (octaves, 0.0f) * 0.5f;
        windowBelow = std::exp2 (-half);
        windowAbove = std::exp2 (half);
        windowOctaves = octaves;
    }
    long first = 0, last = 0;
    window (k, windowBelow, windowAbove, first, last);
    const double weights = widthOfBins (upperEdgeTable(), first, last);
    const double sum = cumulative (last) - cumulative (first - 1);
    return static_cast<float> (std::exp (sum / weights));
}

void FractionalOctaveSmoother::smoothRange (int first, int last, float octaves, float* out) const noexcept
{
    if (first <= 0 && last >= 0)
        out[0] = bin0;
    first = std::max (first, 1);
    last = std::min (last, static_cast<int> (means.size()) - 1);
    if (first > last)
        return;
    const float half = std::max (octaves, 0.0f) * 0.5f;
    const float below = std::exp2 (-half), above = std::exp2 (half);
    const auto& edges = upperEdgeTable();
    double* mean = means.data();
    for (int k = first; k <= last; ++k)
    {
        long from = 0, to = 0;
        window (k, below, above, from, to);
        mean[k] = (cumulative (to) - cumulative (from - 1)) / widthOfBins (edges, from, to);
    }
    for (int k = first; k <= last; ++k)
        out[k] = static_cast<float> (std::exp (mean[k]));
}

float FractionalOctaveSmoother::smoothDirect (const float* magnitude, int n, int lowestBin, int highestBin, int k, float octaves) noexcept
{
    if (k <= 0)
        return magnitude[0];
    const int top = std::clamp (highestBin, 0, std::max (n, 1) - 1);
    const int bottom = std::clamp (lowestBin, 0, top);
    long first = 0, last = 0;
    window (k, octaves, first, last);
    float weightedLogs = 0.0f, weights = 0.0f;
    for (long i = first; i <= last; ++i)
    {
        const float weight = SingleWeights::ofBin (i);
        const float sample = magnitude[std::max (static_cast<long> (bottom), std::min (static_cast<long> (top), i))];
        weightedLogs += weight * std::log (sample);
        weights += weight;
    }
    return std::exp (weightedLogs / weights);
}

} // namespace Zo::Products::Qel3::Correction::Engine
