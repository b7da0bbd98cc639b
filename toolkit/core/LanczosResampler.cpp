/*
 * Resamples one channel in two passes: putRow filters each source row horizontally and queues it,
 * and getNextRow sums queued rows vertically into one output row. The weights for both axes are
 * computed beforehand and only read afterwards. Callers alternate the two, calling getNextRow
 * until it returns nullptr after each putRow, since only finished output rows let putRow discard
 * old ones. The queue holds the consecutive source rows from firstPendingRow up to rowsReceived -
 * 1.
 */
#include "toolkit/core/LanczosResampler.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Zo::Pim
{

namespace
{
    constexpr double lobes = 4.0;

    double sinc (double x)
    {
        if (x == 0.0)
            return 1.0;
        const double px = M_PI * x;
        return std::sin (px) / px;
    }

    double lanczos4 (double x)
    {
        return std::abs (x) < lobes ? sinc (x) * sinc (x / lobes) : 0.0;
    }

    // Output pixel i covers source pixels around its centre; when shrinking,
    // the filter widens by the same factor so that it also low-passes.
    std::vector<LanczosResampler::Weights::Contributors> makeContributors (int srcSize, int dstSize)
    {
        std::vector<LanczosResampler::Weights::Contributors> list (static_cast<std::size_t> (dstSize));
        const double scale = static_cast<double> (srcSize) / dstSize;
        const double filterScale = std::max (1.0, scale);
        const double radius = lobes * filterScale;

        for (int i = 0; i < dstSize; ++i)
        {
            // Pixel centres lie at half coordinates. Shrinking 100 to 50 gives scale 2 and radius
            // 8, so output 0 is centred at 0.5 and reads source -7 .. 8; clamping folds -7 .. 0
            // onto pixel 0 and leaves nine weights.
            const double centre = (i + 0.5) * scale - 0.5;
            // Both ends lie strictly inside the radius, as the filter is zero at the radius
            // itself.
            const int lo = static_cast<int> (std::floor (centre - radius)) + 1;
            const int hi = static_cast<int> (std::ceil (centre + radius)) - 1;
            const int first = std::clamp (lo, 0, srcSize - 1);
            const int last = std::clamp (hi, 0, srcSize - 1);

            std::vector<double> taps (static_cast<std::size_t> (last - first + 1), 0.0);
            double sum = 0.0;
            for (int j = lo; j <= hi; ++j)
            {
                const double w = lanczos4 ((j - centre) / filterScale);
                taps[static_cast<std::size_t> (std::clamp (j, 0, srcSize - 1) - first)] += w; // clamped edges
                sum += w;
            }

            auto& c = list[static_cast<std::size_t> (i)];
            c.first = first;
            c.weights.resize (taps.size());
            // Dividing by the sum makes the weights add up to 1, so a flat area keeps its level.
            for (std::size_t k = 0; k < taps.size(); ++k)
                c.weights[k] = static_cast<float> (sum != 0.0 ? taps[k] / sum : 0.0);
        }
        return list;
    }
} // namespace

std::shared_ptr<const LanczosResampler::Weights> LanczosResampler::makeWeights (int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    auto w = std::make_shared<Weights>();
    w->horizontal = makeContributors (srcWidth, dstWidth);
    w->vertical = makeContributors (srcHeight, dstHeight);
    return w;
}

// Weights passed in must have been made for these same four sizes, because their indices are used
// without further checks.
LanczosResampler::LanczosResampler (int sw, int sh, int dw, int dh, std::shared_ptr<const Weights> sharedWeights)
    : srcWidth (sw), srcHeight (sh), dstWidth (dw), dstHeight (dh),
      weights (sharedWeights != nullptr ? std::move (sharedWeights) : makeWeights (sw, sh, dw, dh)),
      output (static_cast<std::size_t> (std::max (dw, 0)))
{
}

LanczosResampler::Status LanczosResampler::putRow (const float* row)
{
    if (rowsReceived >= srcHeight)
        return Status::ok;

    // Rows that no remaining output row reads are dropped first.
    if (nextOutputRow < dstHeight)
    {
        // The first index never decreases from one output row to the next, so rows before it are
        // finished with. With rows 3 .. 10 queued and 5 needed, two are dropped and
        // firstPendingRow becomes 5.
        const int needed = weights->vertical[static_cast<std::size_t> (nextOutputRow)].first;
        const int drop = std::clamp (needed - firstPendingRow, 0, static_cast<int> (pending.size()));
        pending.erase (pending.begin(), pending.begin() + drop);
        firstPendingRow += drop;
    }
    // The row is not taken here; after draining with getNextRow the same row can be put again.
    if (static_cast<int> (pending.size()) >= maxPendingRows)
        return Status::bufferFull;

    try
    {
        std::vector<float> resampled (static_cast<std::size_t> (dstWidth));
        for (int x = 0; x < dstWidth; ++x)
        {
            const auto& c = weights->horizontal[static_cast<std::size_t> (x)];
            float sum = 0.0f;
            for (std::size_t k = 0; k < c.weights.size(); ++k)
                sum += row[static_cast<std::size_t> (c.first) + k] * c.weights[k];
            resampled[static_cast<std::size_t> (x)] = sum;
        }
        pending.push_back (std::move (resampled));
    }
    catch (const std::bad_alloc&)
    {
        return Status::outOfMemory;
    }

    // Counted only once the row is queued, so a failed allocation leaves the count matching the
    // queue.
    ++rowsReceived;
    return Status::ok;
}

const float* LanczosResampler::getNextRow()
{
    if (nextOutputRow >= dstHeight)
        return nullptr;

    const auto& c = weights->vertical[static_cast<std::size_t> (nextOutputRow)];
    const int lastNeeded = c.first + static_cast<int> (c.weights.size()) - 1;
    // In the 100 to 50 example output row 0 needs source rows 0 .. 8, so it is ready after the
    // ninth putRow.
    if (lastNeeded >= rowsReceived || c.first < firstPendingRow)
        return nullptr;

    std::fill (output.begin(), output.end(), 0.0f);
    for (std::size_t k = 0; k < c.weights.size(); ++k)
    {
        const auto& row = pending[static_cast<std::size_t> (c.first - firstPendingRow) + k];
        const float w = c.weights[k];
        for (int x = 0; x < dstWidth; ++x)
            output[static_cast<std::size_t> (x)] += row[static_cast<std::size_t> (x)] * w;
    }
    // The filter has negative lobes, so sharp edges can overshoot 0 .. 1. Only the final sum is
    // limited; the queued rows keep their overshoot.
    for (auto& v : output)
        v = std::clamp (v, 0.0f, 1.0f);

    ++nextOutputRow;
    return output.data();
}

} // namespace Zo::Pim
