#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/resampling/FirLowpass.h"
#include "dsp/resampling/SincInterpolator.h"

#include <cstdint>

namespace Zo::Lor::TK
{

/** Converts one whole buffer (an impulse response, say) between two sample
    rates in one call, by exact-ratio sinc interpolation; when the rate goes
    down the buffer is first low-passed below the new Nyquist frequency and the
    filter's delay is removed, so the result stays aligned with the input.
    Output samples are scaled by fromRate / toRate, which keeps the gain of a
    resampled impulse response.

    Not a streaming converter and not for the audio thread: prepare allocates,
    process runs the whole buffer. One thread at a time. */
class BufferResampler
{
public:
    BufferResampler() = default;
    ~BufferResampler() = default;
    BufferResampler (const BufferResampler&) = delete;
    BufferResampler& operator= (const BufferResampler&) = delete;

    void prepare (float fromRate, float toRate, int32_t maxLength, int32_t antiAliasTaps, int32_t halfWidth);

    /** Resamples length input samples into output (capacity floats); the
        converted length is length * toRate / fromRate rounded; the smaller
        of it and capacity, rounded down to a multiple of 4, is computed and
        the rest of the output is zeroed. Each call starts from silence. A length above the
        prepared maximum is refused: false, and the output is zeroed (unless the
        rates are equal, where it is only copied). */
    bool process (const float* input, int32_t length, float* output, int32_t capacity) noexcept;

    void release();
    void reset() noexcept;

    bool isPrepared() const noexcept { return prepared; }

    /** length * toRate / fromRate, rounded to the nearest sample. */
    static int32_t convertedLength (int32_t length, float fromRate, float toRate) noexcept;

private:
    bool prepared = false;
    bool antiAlias = false;
    bool upsampling = false;
    bool bypass = false;
    int32_t groupDelay = 0;
    int32_t maxLength = 0;
    float fromRate = 0.0f;
    float toRate = 0.0f;
    AlignedBuffer work;
    FirLowpass antiAliasFilter;
    SincInterpolator interpolator;
};

} // namespace Zo::Lor::TK
