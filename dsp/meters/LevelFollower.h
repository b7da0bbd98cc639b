#pragma once

#include "dsp/meters/EnvelopeFollower.h"

#include <atomic>
#include <cstdint>

namespace Zo::Lor::TK
{

/** Judges the measurement microphone's level during the level test: a peak
    envelope with an instant attack and a release of 20 dB per 1.5 s, and
    whether it lies inside the window of -30 to -10 dBFS.

    Threads: prepare, release and setSampleRate belong to preparation;
    trackEnvelope and reset run on the audio thread (no allocation, no lock).
    isLevelInRange and getLevel may be called from any thread: the level is
    one atomic float, stored (relaxed) after every block.
*/
class LevelFollower
{
public:
    static constexpr float lowerBound = 0.031622775f; // -30 dBFS
    static constexpr float upperBound = 0.31622776f;  // -10 dBFS

    LevelFollower();

    void prepare() noexcept { envelope.prepare(); }
    void release() noexcept { envelope.release(); }
    void setSampleRate (float rate) noexcept;
    float getSampleRate() const noexcept { return sampleRate; }

    /** Restarts the envelope from 0; the level keeps its value until the next sample. */
    void reset() noexcept { envelope.setState (0.0f); }

    void trackEnvelope (const float* samples, int32_t numSamples) noexcept;

    /** Strictly inside -30 .. -10 dBFS. */
    bool isLevelInRange() const noexcept;
    /** The level, linear (full scale 1.0) or in dB (0 gives minus infinity). */
    float getLevel (bool inDecibels) const noexcept;

private:
    float sampleRate = 0.0f;
    std::atomic<float> level { 0.0f };
    EnvelopeFollower envelope;
};

} // namespace Zo::Lor::TK
