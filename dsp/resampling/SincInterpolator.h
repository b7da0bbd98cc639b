#pragma once

#include "dsp/core/AlignedBuffer.h"

#include <cstdint>

namespace Zo::Lor::TK
{

/** Converts a whole buffer between two rates whose ratio is an exact fraction
    L/M, with a Hann-windowed sinc of W input samples each side tabulated on
    the 1/L grid. Output k sits at input time k * M / L, with no delay.

    It does not band-limit to the output's Nyquist frequency: a caller that
    lowers the rate filters first. prepare allocates; process does not, but it
    is meant for whole buffers outside audio processing. */
class SincInterpolator
{
public:
    SincInterpolator() = default;
    ~SincInterpolator() = default;
    SincInterpolator (const SincInterpolator&) = delete;
    SincInterpolator& operator= (const SincInterpolator&) = delete;

    /** A table for every ratio into toRate: toRate x halfWidth floats (some
        100 MB at 384 kHz). */
    void prepare (float toRate, int32_t halfWidth);
    /** A table for this one ratio only: L x halfWidth floats. */
    void prepare (float fromRate, float toRate, int32_t halfWidth);

    /** Writes outputLength samples. A ratio whose table would not fit the one
        prepared (a toRate above the prepared one), or rates not above zero,
        give silence. */
    void process (const float* input, float fromRate, int32_t inputLength,
                  float* output, float toRate, int32_t outputLength) noexcept;

    void release();

    bool isPrepared() const noexcept { return prepared; }

    struct Ratio
    {
        int64_t up = 0;   // L
        int64_t down = 0; // M
    };

    /** Both rates rounded to whole hertz and reduced by their common divisor. */
    static Ratio reduceRates (float fromRate, float toRate) noexcept;

private:
    bool prepared = false;
    float preparedRate = 0.0f;
    int32_t halfWidth = 0;
    AlignedBuffer table;
};

} // namespace Zo::Lor::TK
