/*
 * Drives the analysis engine as an audio host would and checks the messages, levels and audio that
 * come back. Commands are queued by the caller and carried out by a later processBlock, which
 * posts messages that popMessage returns in order. Device runs this on a single thread, so the
 * messages of each block can be counted exactly; the last test instead runs the blocks on a second
 * thread while the test thread polls and commands. A capture at 48000 Hz lasts 600000 samples,
 * which is where the expected progress values and message counts come from.
 */
#include "analysis/engine/AnalysisEngine.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace Zo::Products::Qel3::Analysis::Engine;

namespace
{
// The processor driven offline, one host block at a time, as a device would.
struct Device
{
    explicit Device (double rate = 48000.0, int blockSize = 64) : blockSize (blockSize), buffer (2, blockSize)
    {
        // The engine is prepared before any test can issue a command, because a capture asked for
        // without a running device is dropped.
        engine.prepareToPlay (rate, blockSize);
    }

    // One host block; channel 0 carries the microphone, channel 1 junk the
    // processor must ignore. Afterwards the buffer holds the outputs.
    void block (float mic = 0.05f)
    {
        // The engine works in place, so the last block's output still sits in the buffer and both
        // channels have to be filled again before each call.
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, mic);
            buffer.setSample (1, i, 0.3f);
        }
        engine.processBlock (buffer, midi);
    }

    // Empties the queue, so a later drain sees only what was posted after this one. The single
    // message is moved into the list and then filled again by the next pop.
    std::vector<EngineMessage> drain()
    {
        std::vector<EngineMessage> out;
        EngineMessage m;
        while (engine.popMessage (m))
            out.push_back (std::move (m));
        return out;
    }

    // Reduces messages to their types, so that one comparison checks the count and the order
    // together.
    static std::vector<EngineMessageType> types (const std::vector<EngineMessage>& messages)
    {
        std::vector<EngineMessageType> t;
        for (const auto& m : messages)
            t.push_back (m.type);
        return t;
    }

    int blockSize;
    AnalysisEngine engine;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

using T = EngineMessageType;
} // namespace

// Both commands are waiting when the single block runs. The block takes them in order: the level
// test starts, the capture stops it, and the same block already plays the first 64 samples of the
// capture.
TEST (AnalysisEngine, LevelTestThenCaptureInOneBlock)
{
    Device d;
    d.engine.startLevelTest();
    d.engine.startCapture();
    d.block();
    const auto messages = d.drain();
    ASSERT_EQ (Device::types (messages), (std::vector<T> { T::LevelTestStarted, T::LevelTestEnded, T::CaptureStarted, T::CaptureProgress }));
    EXPECT_EQ (messages[1].levelTestResult, LevelTestResult::Stopped);
    EXPECT_FLOAT_EQ (messages[3].progress, 64.0f / 600000.0f);

    // A level test asked for during the capture is dropped without a word.
    d.engine.startLevelTest();
    d.block();
    EXPECT_EQ (Device::types (d.drain()), (std::vector<T> { T::CaptureProgress }));
}

// Stopping when nothing runs posts no message. Starting during a capture first ends the old one as
// stopped, with its recording, and then counts the new one from zero.
TEST (AnalysisEngine, RestartingACaptureAndStoppingNothing)
{
    Device d;
    d.engine.stopCapture();
    d.engine.stopLevelTest();
    d.block();
    EXPECT_TRUE (d.drain().empty());

    // 400 blocks of 64 samples are 25600, enough to get past the pre-roll into the noise segment
    // but not to its end. That is why the first noise sample holds the microphone's 0.1 and the
    // last is still 0.
    d.engine.startCapture();
    for (int b = 0; b < 400; ++b)
        d.block (0.1f);
    d.drain();

    d.engine.startCapture();
    d.block();
    auto messages = d.drain();
    ASSERT_EQ (Device::types (messages), (std::vector<T> { T::CaptureEnded, T::CaptureStarted, T::CaptureProgress }));
    EXPECT_EQ (messages[0].captureResult, CaptureResult::Stopped);
    ASSERT_NE (messages[0].sequence, nullptr);
    EXPECT_EQ (messages[0].sequence->progressCount, 400 * 64);
    // Its partial recording: the noise segment began after the pre-roll.
    EXPECT_EQ (messages[0].sequence->noise[0], 0.1f);
    EXPECT_EQ (messages[0].sequence->noise.back(), 0.0f);
    EXPECT_FLOAT_EQ (messages[2].progress, 64.0f / 600000.0f);

    // The stop is carried out before the block's audio, so the block posts the end and no further
    // progress.
    d.engine.stopCapture();
    d.block();
    messages = d.drain();
    ASSERT_EQ (Device::types (messages), (std::vector<T> { T::CaptureEnded }));
    EXPECT_EQ (messages[0].captureResult, CaptureResult::Stopped);
}

// The two kinds of work report an interruption at different times: a capture's end can be popped
// right after releaseResources, a level test's end only after the next prepareToPlay.
TEST (AnalysisEngine, DeviceRestartInterruptsCaptureAndLevelTest)
{
    Device d;
    d.engine.startCapture();
    d.block();
    d.drain();
    d.engine.releaseResources();
    EXPECT_EQ (d.engine.getSampleRate(), 0.0);
    auto messages = d.drain();
    ASSERT_EQ (Device::types (messages), (std::vector<T> { T::CaptureEnded }));
    EXPECT_EQ (messages[0].captureResult, CaptureResult::Interrupted);

    // Capture asked for while the device is stopped: nothing is sent.
    d.engine.startCapture();
    d.engine.prepareToPlay (44100.0, 64);
    EXPECT_EQ (d.engine.getSampleRate(), 44100.0);
    d.block();
    EXPECT_TRUE (d.drain().empty());

    d.engine.startLevelTest();
    d.block();
    d.engine.releaseResources();
    EXPECT_EQ (Device::types (d.drain()), (std::vector<T> { T::LevelTestStarted }));
    d.engine.prepareToPlay (48000.0, 64);
    messages = d.drain();
    ASSERT_EQ (Device::types (messages), (std::vector<T> { T::LevelTestEnded }));
    EXPECT_EQ (messages[0].levelTestResult, LevelTestResult::Interrupted);

    // A command pushed while stopped waits for the first block after the start.
    d.engine.releaseResources();
    d.engine.startLevelTest();
    EXPECT_TRUE (d.drain().empty());
    d.engine.prepareToPlay (48000.0, 64);
    d.block();
    EXPECT_EQ (Device::types (d.drain()), (std::vector<T> { T::LevelTestStarted }));
}

// The capture's plan is tied to the rate at the time of startCapture, and the rate is compared
// when a block picks the plan up. A refused capture still posts its start, so a listener always
// gets the pair.
TEST (AnalysisEngine, PlanForAnotherRateEndsAtOnce)
{
    Device d (48000.0);
    d.engine.startCapture(); // a plan for 48000 Hz ...
    d.engine.releaseResources();
    d.engine.prepareToPlay (44100.0, 64); // ... reaches a device now at 44100 Hz
    d.block (0.2f);
    const auto messages = d.drain();
    ASSERT_EQ (Device::types (messages), (std::vector<T> { T::CaptureStarted, T::CaptureEnded }));
    EXPECT_EQ (messages[1].captureResult, CaptureResult::RateMismatch);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (d.buffer.getSample (ch, i), 0.0f); // nothing plays, nothing of the microphone

    // Here plan and device agree on the rate, but there is no sweep for 96000 Hz, so the same pair
    // of messages ends with a different result.
    Device odd (96000.0);
    odd.engine.startCapture();
    odd.block();
    const auto refused = odd.drain();
    ASSERT_EQ (Device::types (refused), (std::vector<T> { T::CaptureStarted, T::CaptureEnded }));
    EXPECT_EQ (refused[1].captureResult, CaptureResult::NoSweepForRate);
}

TEST (AnalysisEngine, StalledMessageThreadLosesNothingAndAudioThreadNeverAllocates)
{
    // Two hundred messages before the next drain arrive all, in order.
    Device d;
    d.engine.startCapture();
    {
        // The guard's scope starts after startCapture, so only the blocks are measured and not the
        // work of the calling thread.
        Zo::Testing::AllocationGuard guard;
        for (int b = 0; b < 199; ++b)
            d.block();
        EXPECT_EQ (guard.count(), 0);
    }
    auto messages = d.drain();
    // 199 blocks give one progress message each, and the start makes 200. Message i therefore
    // stands at i * 64 samples.
    ASSERT_EQ (messages.size(), 200u);
    EXPECT_EQ (messages[0].type, T::CaptureStarted);
    for (std::size_t i = 1; i < messages.size(); ++i)
    {
        ASSERT_EQ (messages[i].type, T::CaptureProgress);
        ASSERT_FLOAT_EQ (messages[i].progress, static_cast<float> (i * 64) / 600000.0f);
    }

    // A whole capture with nothing drained: every message kept, no node
    // allocated on the audio thread.
    Device whole;
    // Taken before the capture starts, so the equal count afterwards shows that the queue already
    // had room for a whole capture.
    const auto nodes = whole.engine.getMessageQueueNodes();
    whole.engine.startCapture();
    {
        Zo::Testing::AllocationGuard guard;
        // 600000 / 64 = 9375 blocks cover the capture, and the loop runs one more. With the start
        // and the end that makes 9377 messages, and index 9375 is the last progress message.
        for (int b = 0; b < 9376; ++b)
            whole.block();
        EXPECT_EQ (guard.count(), 0);
    }
    EXPECT_EQ (whole.engine.getMessageQueueNodes(), nodes);
    messages = whole.drain();
    ASSERT_EQ (messages.size(), 9377u);
    EXPECT_EQ (messages.back().type, T::CaptureEnded);
    EXPECT_EQ (messages.back().captureResult, CaptureResult::Complete);
    EXPECT_EQ (messages[9375].progress, 1.0f);

    // Popping from an empty queue returns false and leaves the caller's message as it was.
    EngineMessage untouched;
    untouched.progress = 0.5f;
    EXPECT_FALSE (whole.engine.popMessage (untouched));
    EXPECT_EQ (untouched.progress, 0.5f);
}

// The level test lasts 96000 samples at this rate. 90 blocks of 256 are 23040 samples, just short
// of the 24000 of the first half second, so progress is 0.24. A constant 0.1 reads as 20 * log10
// (0.1) = -20 dB.
TEST (AnalysisEngine, LevelTestThroughTheProcessor)
{
    Device d (48000.0, 256);
    d.engine.startLevelTest();
    for (int b = 0; b < 90; ++b) // within the first half second, on the left
        d.block (0.1f);
    EXPECT_NEAR (d.engine.getInputLevelDb(), -20.0f, 1e-3f);
    EXPECT_TRUE (d.engine.isInputLevelInRange());
    EXPECT_NEAR (d.engine.getLevelTestProgress(), 90.0f * 256.0f / 96000.0f, 0.01f);

    // The test signal sounds on the left, the right is silent, and nothing
    // of the microphone reaches either monitor.
    bool leftSounds = false;
    for (int i = 0; i < 256; ++i)
    {
        // A sample still at 0.1 could be the microphone left in the buffer, and 0 is silence, so
        // only another value counts as the test signal.
        leftSounds = leftSounds || (d.buffer.getSample (0, i) != 0.1f && d.buffer.getSample (0, i) != 0.0f);
        ASSERT_EQ (d.buffer.getSample (1, i), 0.0f);
    }
    EXPECT_TRUE (leftSounds);

    // 390 blocks in all are 99840 samples, past the 96000 of the test, so it has ended by itself.
    for (int b = 0; b < 300; ++b)
        d.block (0.1f);
    const auto messages = d.drain();
    ASSERT_EQ (Device::types (messages), (std::vector<T> { T::LevelTestStarted, T::LevelTestEnded }));
    EXPECT_EQ (messages[1].levelTestResult, LevelTestResult::Passed);

    // Idle: both outputs silent.
    d.block (0.1f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (d.buffer.getSample (ch, i), 0.0f);
}

// Only one microphone channel in and two monitor channels out is accepted among the layouts tried.
// The engine was never prepared, so its rate reads 0.
TEST (AnalysisEngine, BusLayouts)
{
    AnalysisEngine engine;
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (engine.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (engine.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_FALSE (engine.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_EQ (engine.getSampleRate(), 0.0);
}

// Runs a level test and a full capture while the test thread polls the values that the audio
// thread is writing, then checks that no message was lost or reordered.
TEST (AnalysisEngine, MessageThreadPollsAndCommandsWhileTheDeviceRuns)
{
    AnalysisEngine engine;
    engine.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };

    // The device: blocks as fast as it can, the microphone at -20 dBFS.
    std::thread device ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (running.load())
        {
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, 0.1f);
            engine.processBlock (buffer, midi);
        }
    });

    std::vector<EngineMessage> received;
    // Pops until a message of the wanted type arrives, so on success that message is the last in
    // the list. Those popped on the way are kept for the checks at the end. It gives up after 60
    // seconds, so a missing message fails the test instead of hanging it.
    auto waitFor = [&] (EngineMessageType type) {
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        EngineMessage m;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // What the pages poll, while the audio thread writes it.
            const float progress = engine.getLevelTestProgress();
            EXPECT_TRUE (progress >= 0.0f && progress <= 1.0f);
            EXPECT_FALSE (std::isnan (engine.getInputLevelDb()));
            engine.isInputLevelInRange();
            EXPECT_EQ (engine.getSampleRate(), 48000.0);

            if (engine.popMessage (m))
            {
                const auto t = m.type;
                received.push_back (std::move (m));
                if (t == type)
                    return true;
            }
            else
            {
                std::this_thread::yield();
            }
        }
        return false;
    };

    engine.startLevelTest();
    ASSERT_TRUE (waitFor (T::LevelTestEnded));
    EXPECT_EQ (received.back().levelTestResult, LevelTestResult::Passed);
    engine.startCapture();
    // The result is kept and checked only after the join: a failing ASSERT returns from the test,
    // and destroying a std::thread that is still joinable terminates the program.
    const bool ended = waitFor (T::CaptureEnded);
    running = false;
    device.join();
    ASSERT_TRUE (ended);

    // Every message, in order: the test, then the capture with its progress
    // rising to 1 and the plan back with its recordings.
    ASSERT_GE (received.size(), 4u);
    EXPECT_EQ (received[0].type, T::LevelTestStarted);
    EXPECT_EQ (received[1].type, T::LevelTestEnded);
    EXPECT_EQ (received[2].type, T::CaptureStarted);
    EXPECT_EQ (received.back().captureResult, CaptureResult::Complete);
    ASSERT_NE (received.back().sequence, nullptr);
    EXPECT_EQ (received.back().sequence->noise[1000], 0.1f);
    // Progress comes per 64 samples and not per block: 600000 / 64 = 9375 messages although the
    // blocks hold 256. The other four are the starts and ends of the test and the capture.
    EXPECT_EQ (received.size(), 4u + 9375u);
    float last = 0.0f;
    // Runs from the first progress message, after the three before it, up to but not including the
    // closing CaptureEnded.
    for (std::size_t i = 3; i + 1 < received.size(); ++i)
    {
        ASSERT_EQ (received[i].type, T::CaptureProgress);
        ASSERT_GT (received[i].progress, last);
        last = received[i].progress;
    }
    EXPECT_EQ (last, 1.0f);
}
