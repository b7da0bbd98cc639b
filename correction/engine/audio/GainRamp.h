#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/filters/FilterSections.h"

#include <cstdint>

namespace Zo::Lor::FX::Qel3
{

/** Turns a target gain into per-sample gains without zipper noise: a one-pole
    approach (100 Hz corner) until within 0.001 of the target, a 1 ms straight
    finish onto the exact value, then a constant gain.

    Threads: allocate, release, setSampleRate, setSmoothingFrequency and
    setBlockSize allocate or reconfigure and belong to preparation;
    setTargetGain, reset, computeRamp and apply are real-time safe. Not
    thread-safe: one thread at a time. */
class GainRamp
{
public:
    void allocate();
    void release();

    void setSampleRate (float rate) noexcept;
    void setSmoothingFrequency (float hz) noexcept;
    void setBlockSize (int32_t n);

    void setTargetGain (float gain) noexcept;
    /** Restarts the approach from the given gain. */
    void reset (float gain) noexcept;

    /** Fills the gains of the next n samples. A block longer than the block
        size gives silence. */
    void computeRamp (int32_t n) noexcept;
    /** destination := source x the gains of the last computeRamp; n other than
        the computed length gives silence. In place allowed. */
    void apply (const float* source, float* destination, int32_t n) const noexcept;

    /** One-sample forms of computeRamp and apply. */
    float nextGain() noexcept;
    float applyOne (float sample) noexcept { return sample * nextGain(); }

    float getTargetGain() const noexcept { return targetGain; }
    float getLastGain() const noexcept { return lastGain; }
    bool isSteady() const noexcept { return state == steady; }

private:
    enum State : int32_t
    {
        approaching = 0,
        approachDone = 1,
        finishing = 2,
        finishDone = 3,
        steady = 4
    };

    void updateCoefficients() noexcept;
    void computeApproach (float* gains, int32_t n) noexcept;
    void computeFinish (float* gains, int32_t n) noexcept;

    bool allocated = false;
    float sampleRate = 0.0f;
    int32_t maxBlockSize = 1;
    int32_t blockLength = 1;
    float smoothingHz = 100.0f;
    float targetGain = 1.0f;
    float rampStart = 0.0f;
    float lastGain = 0.0f;
    int32_t state = approaching;
    int32_t rampPosition = 0;
    Lor::TK::OnePoleFilter smoother;
    Lor::TK::AlignedBuffer gains;
};

} // namespace Zo::Lor::FX::Qel3
