#pragma once

#include <cstdint>
#include <vector>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** The plan of one capture at one microphone position and the storage of
    everything it records.

    Timeline, in samples of `position`: pre-roll [0, preRollEnd), background
    noise [preRollEnd, noiseEnd), sweep [noiseEnd, sweepEnd), decay
    [sweepEnd, recordingEnd) and, after the last sweep of a channel only, the
    channel tail [recordingEnd, tailEnd). The pre-roll and the noise happen once
    per capture; every later sweep restarts at noiseEnd. Each channel is swept
    numSweeps times, the left one first.

    Threads: constructed (all storage allocated) and destroyed on the message
    thread; owned by the audio thread's recorder while the capture runs, by one
    thread at a time. Nothing in it allocates after construction.
*/
class SweepSequence
{
public:
    static constexpr float defaultGain = 0.7079457f; // -3 dB

    /** The program always asks for the background-noise segment. */
    SweepSequence (double rate, bool withNoise);

    /** The samples of one sweep recording: the sweep and its decay. */
    int32_t getRecordingLength() const noexcept { return recordingEnd - noiseEnd; }
    int32_t getTailLength() const noexcept { return tailEnd - recordingEnd; }
    float getProgress() const noexcept
    {
        return totalLength > 0 ? static_cast<float> (progressCount) / static_cast<float> (totalLength) : 0.0f;
    }
    float* getCurrentRecording() noexcept;

    double sampleRate;
    int32_t numSweeps = 4;
    int32_t numChannels = 2;
    float gain = defaultGain;

    // A buffer that the capture never reached keeps its prefill: 0.0 for the
    // noise, 1.0 for the recordings.
    std::vector<float> noise;
    std::vector<std::vector<std::vector<float>>> sweeps; // [sweep][channel][sample]
    std::vector<std::vector<float>> tails;               // [channel][sample]

    const float* sweepTable = nullptr; // null for a rate without a sweep
    int32_t sweepLength = 0;

    int32_t preRollEnd = 0;
    int32_t noiseEnd = 0;
    int32_t sweepEnd = 0;
    int32_t recordingEnd = 0;
    int32_t tailEnd = 0;

    int32_t channel = 0;
    int32_t sweepIndex = 0;
    int32_t position = 0;
    int32_t totalLength = 0;
    int32_t progressCount = 0;
};

} // namespace Zo::Products::Qel3::Analysis::Engine
