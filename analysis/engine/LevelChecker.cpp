/*
 * Feeds each microphone block to a level follower and, while a test runs, counts consecutive
 * in-range samples and plays the sweep table on one output at a time. prepare has to come first,
 * since it sets both the target count and the table that process works with. A test ends either
 * through stop or inside process once the count is reached, and both ways reset the play position.
 */
#include "analysis/engine/LevelChecker.h"

#include "dsp/analysis/TestSweep.h"

#include <algorithm>
#include <cstring>

namespace Zo::Products::Qel3::Analysis::Engine
{

void LevelChecker::prepare (double rate)
{
    if (running)
        stop (LevelTestResult::Interrupted);

    sampleRate = rate;
    follower.prepare();
    follower.setSampleRate (static_cast<float> (rate));
    // Two seconds in samples: 48000 Hz gives 96000, 44100 Hz gives 88200.
    targetCount = static_cast<int32_t> (rate + rate);

    // Only 44100 Hz has a table of its own; every other rate plays the
    // 48000 Hz sweep, which at other rates is merely shorter or longer.
    const double tableRate = rate == 44100.0 ? 44100.0 : 48000.0;
    const auto table = Lor::TK::TestSweep::getSweep (tableRate);
    signal = table.data();
    signalLength = static_cast<int32_t> (table.size());
}

void LevelChecker::release() noexcept
{
    follower.release();
    sampleRate = 0.0;
}

void LevelChecker::start() noexcept
{
    running = true;
    inRangeCount = 0;
    channel = 0;
    position = 0;
    progress.store (0.0f, std::memory_order_relaxed);
    if (listener != nullptr)
        listener->levelTestStarted (*this);
}

void LevelChecker::stop (LevelTestResult result) noexcept
{
    if (! running)
        return;
    // The listener is called before the state is cleared, so isRunning() still answers true inside
    // the callback.
    if (listener != nullptr)
        listener->levelTestEnded (*this, result);
    running = false;
    channel = 0;
    position = 0;
    progress.store (0.0f, std::memory_order_relaxed);
}

void LevelChecker::process (const float* input, float* const* outputs, int32_t n) noexcept
{
    follower.trackEnvelope (input, n);
    if (! running)
        return;

    // One block outside the window starts the two seconds again.
    if (follower.isLevelInRange())
        inRangeCount += n;
    else
        inRangeCount = 0;

    // At 48000 Hz, 24000 samples in range give 24000 / 96000 = 0.25. A target of 0, as before the
    // first prepare, gives 1 and passes at once.
    const float p = targetCount > 0 ? static_cast<float> (inRangeCount) / static_cast<float> (targetCount) : 1.0f;
    progress.store (std::min (p, 1.0f), std::memory_order_relaxed);

    if (inRangeCount >= targetCount)
    {
        if (listener != nullptr)
            listener->levelTestEnded (*this, LevelTestResult::Passed);
        running = false;
        channel = 0;
        position = 0;
        progress.store (0.0f, std::memory_order_relaxed);
    }

    // The block in which the test passes still sounds, from the start of the table.
    writeSignal (outputs, n);
}

void LevelChecker::writeSignal (float* const* outputs, int32_t n) noexcept
{
    const auto bytes = static_cast<std::size_t> (n) * sizeof (float);
    std::memset (outputs[0], 0, bytes);
    std::memset (outputs[1], 0, bytes);
    // An empty table has to leave here: the loop below would reset position for ever without
    // advancing s.
    if (signalLength <= 0)
        return;

    // With 10 samples left in the table and n = 64, 10 go to the current output, then the table
    // restarts on the other one for the remaining 54.
    int32_t s = 0;
    while (s < n)
    {
        if (position < signalLength)
        {
            const int32_t k = std::min (n - s, signalLength - position);
            float* out = outputs[channel] + s;
            const float* from = signal + position;
            for (int32_t i = 0; i < k; ++i)
                out[i] = from[i] * signalGain;
            position += k;
            s += k;
        }
        else
        {
            position = 0;
            channel = (channel + 1) % 2;
        }
    }
}

} // namespace Zo::Products::Qel3::Analysis::Engine
