#pragma once

#include "dsp/meters/EnvelopeFollower.h"

#include <cstdint>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Sample peak with hold and a clip indicator, for one channel.

    Threads: message thread only (the analyser feeds it from its timer and
    the editor reads it there). Nothing allocates.
*/
class PeakMeter
{
public:
    PeakMeter() = default;
    ~PeakMeter();
    PeakMeter (const PeakMeter&) = delete;
    PeakMeter& operator= (const PeakMeter&) = delete;

    void prepare() noexcept;
    void release() noexcept;
    bool isPrepared() const noexcept { return prepared; }
    /** Clears the follower, the block peak, the counters and the clip
        indicator; the held peak stays. */
    void reset() noexcept;

    void setSampleRate (float rate) noexcept;
    void setAttackMs (float ms) noexcept { follower.setAttackMs (ms); }
    void setReleaseMs (float ms) noexcept { follower.setReleaseMs (ms); }
    void setHoldMs (float ms) noexcept;
    void setClipHoldMs (float ms) noexcept;
    /** Samples in a row at exactly full scale that count as a clip. */
    void setClipRunLength (int32_t samples) noexcept { clipRunLength = samples; }
    void updateHoldLengths() noexcept;

    void process (const float* samples, int32_t count) noexcept;

    /** The largest value since the previous read; starts a new block. */
    float readLevel() noexcept;
    float getPeakHold() const noexcept { return heldPeak; }
    bool isClipping() const noexcept { return clipping; }
    int32_t getHoldLength() const noexcept { return holdLength; }

private:
    bool prepared = false;
    float sampleRate = 0.0f;
    Lor::TK::EnvelopeFollower follower;
    float blockPeak = 0.0f;
    float heldPeak = 0.0f;
    float holdMs = 0.0f;
    int32_t holdLength = 0;
    int32_t holdCounter = 0;
    bool clipping = false;
    float clipHoldMs = 0.0f;
    int32_t clipRunLength = 0;
    int32_t clipHoldLength = 0;
    int32_t runCounter = 0;
    int32_t clipHoldCounter = 0;
    bool levelRead = true;
};

} // namespace Zo::Products::Qel3::Correction::Engine
