#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/fft/RealFFT.h"

#include <cstdint>
#include <memory>

namespace Zo::Lor::TK
{

/** Convolution of a whole signal held in memory with a fixed impulse
    response, by overlap-save over FFTs of at least twice the response's
    length: for analysis, where the signal is all there and latency means
    nothing. It gives what a causal convolver fed the same samples from
    silence gives (to float rounding), and only the output samples asked for,
    so a caller that reads the middle of the result pays for the middle.

    Threads: no lock, no thread. setImpulseResponse allocates and may plan;
    process allocates nothing. One thread at a time per instance; not for an
    audio thread (a call costs whole transforms). */
class OfflineConvolver
{
public:
    OfflineConvolver();
    ~OfflineConvolver();
    OfflineConvolver (const OfflineConvolver&) = delete;
    OfflineConvolver& operator= (const OfflineConvolver&) = delete;

    /** Takes numTaps >= 1 taps (copied); fewer leave the convolver silent. */
    void setImpulseResponse (const float* taps, int32_t numTaps);
    /** Frees the buffers; process then writes zeros. */
    void release() noexcept;

    /** out[n - first] for first <= n < end: sum over k of h[k] * in[n - k],
        where in[i] is 0 outside 0 .. numInput-1. */
    void process (const float* in, int32_t numInput, float* out, int32_t first, int32_t end) noexcept;

    int32_t getNumTaps() const noexcept { return numTaps; }
    int32_t getTransformSize() const noexcept { return transformSize; }

private:
    std::unique_ptr<RealFFT> fft;
    AlignedBuffer spectrum; // the response's, packed
    AlignedBuffer segment;
    int32_t numTaps = 0;
    int32_t transformSize = 0;
};

} // namespace Zo::Lor::TK
