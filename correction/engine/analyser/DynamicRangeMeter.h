#pragma once

#include "dsp/meters/SlidingMax.h"
#include "dsp/meters/SlidingMeanSquare.h"

#include <cstdint>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Peak-to-RMS ratio of a signal over a sliding window (the crest factor
    relative to a sine's, so a sine reads 0 dB).

    Threads: message thread only. setSampleRate, setWindowMs and prepare
    allocate the windows; process allocates nothing.
*/
class DynamicRangeMeter
{
public:
    DynamicRangeMeter() = default;
    ~DynamicRangeMeter();
    DynamicRangeMeter (const DynamicRangeMeter&) = delete;
    DynamicRangeMeter& operator= (const DynamicRangeMeter&) = delete;

    void prepare();
    void release();
    bool isPrepared() const noexcept { return prepared; }
    void reset() noexcept;

    void setSampleRate (float rate);
    void setWindowMs (float ms);
    void updateWindowLength();
    int32_t getWindowLength() const noexcept { return windowLength; }

    void process (const float* samples, int32_t count) noexcept;

    /** 20 log10 (smoothed peak / RMS peak); 0 while either is 0. */
    float getDynamicRangeDb() const noexcept;
    float getPeak() const noexcept { return smoothedPeak; }
    float getRms() const noexcept { return rmsPeak; }

private:
    bool prepared = false;
    float sampleRate = 0.0f;
    float windowMs = 1200.0f;
    int32_t windowLength = 0;
    Lor::TK::SlidingMax slidingMax;
    Lor::TK::SlidingMeanSquare slidingMeanSquare;
    float peak = 0.0f;
    float smoothedPeak = 0.0f;
    float rmsPeak = 0.0f;
};

} // namespace Zo::Products::Qel3::Correction::Engine
