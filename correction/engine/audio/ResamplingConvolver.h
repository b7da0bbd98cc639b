#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/resampling/BufferResampler.h"
#include "dsp/resampling/Oversampler.h"
#include "dsp/convolution/PartitionedConvolver.h"

#include <cstdint>

namespace Zo::Lor::FX::Qel3
{

/** Zero-latency convolution of one channel with a filter designed at any
    sample rate: loaded directly when the rates match, resampled once to the
    rate it convolves at otherwise, and for long filters at two or four times
    the filter's rate convolved at the lower rate between the oversampler's
    decimating and interpolating stages.

    Threads: reset, release, setSampleRate, setBlockSize, setImpulseResponse
    and setSilentImpulseResponse allocate and resample: never on the audio
    thread. processInPlace, process and clear allocate nothing and take no
    lock. Not thread-safe: one thread at a time. */
class ResamplingConvolver
{
public:
    ResamplingConvolver() = default;
    ResamplingConvolver (const ResamplingConvolver&) = delete;
    ResamplingConvolver& operator= (const ResamplingConvolver&) = delete;

    void reset();
    void release();
    void clear() noexcept;

    void setSampleRate (float rate);
    void setBlockSize (int32_t n);
    void setImpulseResponse (const float* samples, int32_t length, float irRate, int32_t preDelay,
                             int32_t trailingZeros, int32_t latencyBudget, bool altOversampler);
    void setSilentImpulseResponse (int32_t length, float irRate, int32_t preDelay, int32_t trailingZeros,
                                   int32_t latencyBudget, bool altOversampler);

    /** n must be a multiple of the oversampling factor (4 covers every path). */
    void processInPlace (float* samples, int32_t n) noexcept;
    void process (const float* input, float* output, int32_t n) noexcept;

    /** Delay the convolution adds beyond the filter's own, in host samples:
        the latency budget, the oversampler's path when convolving at a lower
        rate, and the pre-delay when the filter is resampled; -1 before a
        filter and both rates are known. */
    float getLatency() const noexcept;

    /** The same for a filter of this length, rate and pre-delay at this host
        rate, before any filter is loaded (the path configure would take). */
    static float latencyFor (float hostRate, float irRate, int32_t irLength, int32_t preDelay, int32_t latencyBudget,
                             bool altOversampler) noexcept;

    bool isMultirate() const noexcept { return multirate; }
    float getProcessingRate() const noexcept { return processingRate; }
    float getPreDelayLatency() const noexcept { return preDelayLatency; }
    int32_t getOversamplingFactor() const noexcept { return multirate ? oversampler.getFactor() : 1; }
    /** Taps of the filter as convolved (after any resampling). */
    int32_t getLoadedLength() const noexcept { return convolver.getIRLength(); }

private:
    /** How a filter is brought to the host rate: factor 1 convolves at the
        host rate, 2 or 4 between the oversampler's stages; a load rate of 0
        loads the filter as it is. */
    struct Path
    {
        int32_t factor = 1;
        int32_t oversamplerMode = 0;
        float loadRate = 0.0f;
        float processingRate = 0.0f;
        float preDelayLatency = 0.0f;
    };
    static Path pathFor (float hostRate, float irRate, int32_t irLength, int32_t preDelay, bool altOversampler) noexcept;

    void configure();
    void loadDirect();
    void loadResampled (float rate);
    void storeFilter (const float* samples, int32_t length);
    void processPiece (float* samples, int32_t n) noexcept;

    float hostRate = 0.0f;
    int32_t blockSize = 0;
    bool multirate = false;
    float irRate = 0.0f;
    int32_t irLength = 0;
    int32_t preDelay = 0;
    int32_t trailingZeros = 0;
    int32_t latencyBudget = 0;
    bool altOversampler = false;
    float processingRate = 0.0f;
    float preDelayLatency = 0.0f;

    Lor::TK::PartitionedConvolver convolver;
    Lor::TK::Oversampler oversampler;
    Lor::TK::BufferResampler resampler;
    Lor::TK::AlignedBuffer filterCopy, resampledFilter, paddedFilter, work1, work2;
};

} // namespace Zo::Lor::FX::Qel3
