#pragma once

#include "dsp/meters/LevelFollower.h"

#include <atomic>
#include <cstdint>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** How a level test ended. */
enum class LevelTestResult : int32_t
{
    Stopped = 0, // by a stop command or by the start of a capture
    Passed = 1,
    Interrupted = 2 // the processor was prepared again while the test ran
};

/** The level test of the measurement wizard: while it runs, the test sweep
    plays alternately on the left and the right output, and the test passes
    once the microphone has stayed strictly between -30 and -10 dBFS for two
    seconds without a break. Outside a test it keeps following the microphone
    so that the pages can show a meter.

    Threads: prepare and release run while the device is stopped (prepare
    fetches the sweep table, which may allocate once per rate); start, stop
    and process run on the audio thread and neither allocate nor lock.
    getProgress, getLevelDb and isLevelInRange may be called from any thread:
    they read atomics that the audio thread stores once per block.
*/
class LevelChecker
{
public:
    static constexpr float signalGain = 0.7079457f; // -3 dB

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void levelTestStarted (LevelChecker& checker) = 0;
        virtual void levelTestEnded (LevelChecker& checker, LevelTestResult result) = 0;
    };

    LevelChecker() = default;

    void setListener (Listener* l) noexcept { listener = l; }

    void prepare (double rate);
    /** Keeps a running test marked running: it ends as interrupted at the next prepare. */
    void release() noexcept;

    void start() noexcept;
    void stop (LevelTestResult result) noexcept;
    bool isRunning() const noexcept { return running; }

    /** Follows the n input samples and, while a test runs, counts and writes
        the test signal over both outputs (n is 4 to 64 in practice). */
    void process (const float* input, float* const* outputs, int32_t n) noexcept;

    float getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }
    bool isLevelInRange() const noexcept { return follower.isLevelInRange(); }
    float getLevelDb() const noexcept { return follower.getLevel (true); }
    float getLevel() const noexcept { return follower.getLevel (false); }
    int32_t getTargetCount() const noexcept { return targetCount; }

private:
    void writeSignal (float* const* outputs, int32_t n) noexcept;

    Lor::TK::LevelFollower follower;
    double sampleRate = 0.0;
    bool running = false;
    int32_t targetCount = 0;
    int32_t inRangeCount = 0;
    const float* signal = nullptr;
    int32_t signalLength = 0;
    int32_t channel = 0;
    int32_t position = 0;
    std::atomic<float> progress { 0.0f };
    Listener* listener = nullptr;
};

} // namespace Zo::Products::Qel3::Analysis::Engine
