#pragma once

#include "analysis/engine/SweepSequence.h"

#include <cstdint>
#include <memory>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** How a capture ended. */
enum class CaptureResult : int32_t
{
    Complete = 0,
    Stopped = 1,        // by a stop command or by a newer capture
    Interrupted = 2,    // the processor was prepared again or released
    NoSweepForRate = 3, // the plan's rate is neither 44100 nor 48000 Hz
    RateMismatch = 4,   // the plan was made for another rate than the processor runs at
    Clipped = 5         // the microphone reached -0.5 dBFS
};

/** Executes a capture plan block by block: writes the sweeps to the swept
    output, copies the microphone into the plan, watches for clipping, reports
    progress and hands the plan back when the capture ends, however it ends.

    Threads: everything runs on the audio thread (prepare and release while the
    device callback is stopped). Nothing here allocates or frees sample storage:
    the plan arrives complete from the message thread and leaves through the
    listener; only the destructor frees a plan still held.
*/
class SweepRecorder
{
public:
    static constexpr float clipThreshold = 0.94406086f; // -0.5 dBFS

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void captureStarted (SweepRecorder& recorder) = 0;
        virtual void captureProgressChanged (SweepRecorder& recorder, float progress) = 0;
        /** The plan, with what it recorded, moves to the listener. */
        virtual void captureEnded (SweepRecorder& recorder, std::unique_ptr<SweepSequence> sequence, CaptureResult result) = 0;
    };

    SweepRecorder() = default;
    SweepRecorder (const SweepRecorder&) = delete;
    SweepRecorder& operator= (const SweepRecorder&) = delete;

    void setListener (Listener* l) noexcept { listener = l; }

    /** A running capture ends as interrupted; the recorder takes the rate. */
    void prepare (double rate) noexcept;
    void release() noexcept;

    bool isCapturing() const noexcept { return sequence != nullptr; }

    /** Ends a running capture as stopped, then runs the new plan; a plan that
        cannot run is reported as started and ended at once. */
    void start (std::unique_ptr<SweepSequence> plan) noexcept;
    /** Hands a held plan to the listener with the result; nothing without a plan. */
    void finish (CaptureResult result) noexcept;

    /** Writes both outputs for the block. The input must not share storage
        with the outputs. */
    void process (const float* input, float* const* outputs, int32_t n) noexcept;

private:
    bool clipped (const float* samples, int32_t count) noexcept;

    double sampleRate = 0.0;
    std::unique_ptr<SweepSequence> sequence;
    Listener* listener = nullptr;
};

} // namespace Zo::Products::Qel3::Analysis::Engine
