#pragma once

#include "dsp/meters/EnvelopeFollower.h"

#include <atomic>
#include <cstdint>

namespace Zo::Lor::TK
{

/** Follows the mean square of a signal with attack and release ballistics and
    holds the highest value since it was last taken.

    Threads: setSampleRate, prepare and release belong to preparation. process
    and reset run on the audio thread: no allocation, no lock. getRms may be
    called from any thread while the audio thread processes: the level is one
    float stored whole (relaxed) once per sample. takePeakRms belongs to the
    processing thread.

    Times set on the meter reach its follower at the next prepare.
*/
class LevelMeter
{
public:
    LevelMeter();
    ~LevelMeter();
    LevelMeter (const LevelMeter&) = delete;
    LevelMeter& operator= (const LevelMeter&) = delete;

    void setSampleRate (float rate) noexcept;
    void setAttackMs (float ms) noexcept { attackMs = ms; }
    void setReleaseMs (float ms) noexcept { releaseMs = ms; }
    float getAttackMs() const noexcept { return attackMs; }
    float getReleaseMs() const noexcept { return releaseMs; }

    void prepare() noexcept;
    void release() noexcept;
    bool isPrepared() const noexcept { return prepared; }
    void reset() noexcept;

    void process (const float* samples, int32_t numSamples) noexcept;

    /** Square root of the current smoothed mean square. Any thread. */
    float getRms() const noexcept;
    /** Square root of the highest level since the last call; clears it. */
    float takePeakRms() noexcept;

    const EnvelopeFollower& getFollower() const noexcept { return follower; }

private:
    bool prepared = false;
    float sampleRate = 0.0f;
    EnvelopeFollower follower;
    std::atomic<float> level { 0.0f };
    float heldMaximum = 0.0f;
    float attackMs = 1200.0f;
    float releaseMs = 1200.0f;
};

} // namespace Zo::Lor::TK
