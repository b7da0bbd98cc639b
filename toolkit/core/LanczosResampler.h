#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Zo::Pim
{

/** Separable windowed-sinc (Lanczos, four lobes) resampling of one channel of
    a picture, fed and drained row by row with clamped edges and outputs
    limited to 0 .. 1. Several channels of one picture share one set of
    weights. Not real-time code: it allocates as rows arrive. */
class LanczosResampler
{
public:
    enum class Status
    {
        ok,
        outOfMemory,
        bufferFull // more source rows pending than `maxPendingRows`
    };

    static constexpr int maxPendingRows = 16384;

    /** Per output coordinate: the first source index and its weights (edge
        taps already folded onto the clamped indices). */
    struct Weights
    {
        struct Contributors
        {
            int first = 0;
            std::vector<float> weights;
        };
        std::vector<Contributors> horizontal, vertical;
    };

    static std::shared_ptr<const Weights> makeWeights (int srcWidth, int srcHeight, int dstWidth, int dstHeight);

    LanczosResampler (int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                      std::shared_ptr<const Weights> sharedWeights = nullptr);

    /** Takes the next source row (srcWidth values). */
    Status putRow (const float* row);

    /** The next finished output row (dstWidth values), or nullptr until the
        source rows it needs have arrived. Valid until the next call. */
    const float* getNextRow();

    std::shared_ptr<const Weights> getWeights() const noexcept { return weights; }

private:
    int srcWidth, srcHeight, dstWidth, dstHeight;
    std::shared_ptr<const Weights> weights;

    // Horizontally resampled source rows from `firstPendingRow` on.
    std::vector<std::vector<float>> pending;
    int firstPendingRow = 0;
    int rowsReceived = 0;
    int nextOutputRow = 0;
    std::vector<float> output;
};

} // namespace Zo::Pim
