#pragma once

#include <cstdint>

namespace Zo::Lor::TK
{

/** The per-sample smoothing factor that shrinks the distance between an
    envelope and its input by 20 dB in timeMs at sampleRate:
    0.1^(1000 / (timeMs * sampleRate)); 0 for a time (or rate) that is not
    positive, which makes the envelope jump to its input. Real-time safe. */
float timeConstantCoefficient (float timeMs, float sampleRate) noexcept;

/** Rectifies and smooths a signal with separate attack and release times.

    Threads: setSampleRate and the time setters compute a power function and
    belong to preparation; process, setState and the getters allocate nothing,
    take no lock and are real-time safe. One thread at a time.

    Before a sample rate is set both coefficients are 0, so the envelope
    follows the rectified input sample by sample.
*/
class EnvelopeFollower
{
public:
    void setSampleRate (float rate) noexcept;
    void setAttackMs (float ms) noexcept;
    void setReleaseMs (float ms) noexcept;
    void setGainDecibels (float decibels) noexcept;

    float getSampleRate() const noexcept { return sampleRate; }
    float getAttackMs() const noexcept { return attackMs; }
    float getReleaseMs() const noexcept { return releaseMs; }
    float getGainDecibels() const noexcept;
    float getGain() const noexcept { return gain; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }

    /** Sets the envelope value; setState (0) resets the follower. */
    void setState (float value) noexcept { envelope = value; }
    float getState() const noexcept { return envelope; }

    void prepare() noexcept { prepared = true; }
    void release() noexcept { prepared = false; }
    bool isPrepared() const noexcept { return prepared; }

    /** One step with an already rectified input; returns the new envelope
        (without the gain). For owners that follow their own signals. */
    float step (float rectified) noexcept
    {
        const float c = envelope <= rectified ? attackCoefficient : releaseCoefficient;
        envelope = rectified + (envelope - rectified) * c;
        return envelope;
    }

    /** out[i] = envelope of |in| times the gain; in and out may alias. */
    void process (const float* in, float* out, int32_t numSamples) noexcept;

private:
    float sampleRate = 0.0f;
    bool prepared = false;
    float envelope = 0.0f;
    float attackMs = 1.0f;
    float releaseMs = 250.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float gain = 1.0f;
};

} // namespace Zo::Lor::TK
