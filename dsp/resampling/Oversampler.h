#pragma once

#include "dsp/convolution/ConvConvolver.h"
#include "dsp/convolution/ConvKernel.h"
#include "dsp/core/AlignedBuffer.h"
#include "dsp/resampling/FirLowpass.h"
#include "dsp/resampling/IirCascade.h"
#include "dsp/resampling/PolyphaseFir.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Zo::Lor::TK
{

/** Converts blocks between a low rate and 2, 4, 8 or 16 times that rate and
    back, with fixed interpolation and decimation filters chosen by a filter
    type (0 .. 15) derived from a mode (0 .. 15), the sample rate and bypass.

    Threads: prepare, setMaxBlockSize and release allocate and belong to
    preparation; upsample, downsample, reset and the setters allocate nothing,
    take no lock and are real-time safe. One thread at a time.

    Limits are enforced rather than trusted: calls longer than the prepared
    block are processed in pieces (an in-place upsample that long outputs
    silence), and before prepare and setMaxBlockSize the filtering types output
    silence of the converted length. */
class Oversampler
{
public:
    Oversampler();
    ~Oversampler();
    Oversampler (const Oversampler&) = delete;
    Oversampler& operator= (const Oversampler&) = delete;

    void prepare();
    void setMaxBlockSize (int32_t n);
    void setSampleRate (float rate) noexcept;
    void setMode (int32_t newMode) noexcept;
    void setBypass (bool shouldBypass) noexcept;
    void reset() noexcept;
    void release();

    /** count low-rate samples in, factor x count out; count becomes the output length. */
    void upsample (const float* in, float* out, int32_t& count) noexcept;
    /** count high-rate samples in, count / factor out; count becomes the output length. */
    void downsample (const float* in, float* out, int32_t& count) noexcept;

    /** Low-rate samples of delay of one downsample and one upsample together;
        -1 for a type without a path. */
    float getLatency() const noexcept { return latencyOfType (filterType); }
    int32_t getFactor() const noexcept { return factorOfType (filterType); }
    int32_t getFilterType() const noexcept { return filterType; }
    bool isActive() const noexcept { return filterType != 0; }
    float getLatencyForRate (float rate) const noexcept { return latencyOfType (filterTypeFor (mode, rate, bypass)); }
    float getOversampledRate() const noexcept { return sampleRate * static_cast<float> (getFactor()); }

    static int32_t getModeFactor (int32_t mode) noexcept;
    static int32_t filterTypeFor (int32_t mode, float rate, bool bypass) noexcept;
    static int32_t factorOfType (int32_t type) noexcept;
    static float latencyOfType (int32_t type) noexcept;

private:
    enum Table
    {
        firstStage32,
        firstStage64,
        firstStage128,
        secondStage32,
        secondStage64,
        secondStage128,
        numTables
    };

    void setUpTableFilters();
    void upsampleBlock (const float* in, float* out, int32_t count) noexcept;
    void downsampleBlock (const float* in, float* out, int32_t count) noexcept;
    PolyphaseFir& upFilter (Table t) noexcept { return filters->tableFilters[static_cast<std::size_t> (2 * t)]; }
    PolyphaseFir& downFilter (Table t) noexcept { return filters->tableFilters[static_cast<std::size_t> (2 * t + 1)]; }
    void updateFilterType() noexcept { filterType = filterTypeFor (mode, sampleRate, bypass); }

    bool prepared = false;
    int32_t maxBlock = 0;
    float sampleRate = 0.0f;
    int32_t mode = 2;
    bool bypass = false;
    int32_t filterType = 0;
    AlignedBuffer work1, work2, work3;

    // Nearly all of the oversampler's size: made by the first prepare or
    // setMaxBlockSize and kept until destruction, so that an owner created
    // long before it plays (a plug-in instance in a session being opened)
    // does not fill kilobytes of filters it may never run.
    struct Filters
    {
        FirLowpass firUp2, firDown2, firDown2Short, firDown4;
        std::array<IirCascade, 4> upCascades;                 // 2x, 4x, 8x, 16x
        std::array<IirCascade, 4> downCascades;               // 2x, 4x, 8x, 16x
        std::array<PolyphaseFir, 2 * numTables> tableFilters; // per table: up, down
    };
    std::unique_ptr<Filters> filters;
    Filters& makeFilters();
};

} // namespace Zo::Lor::TK
