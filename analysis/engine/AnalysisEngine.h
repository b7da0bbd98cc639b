#pragma once

#include "analysis/engine/EngineMessages.h"
#include "analysis/engine/LevelChecker.h"
#include "toolkit/core/SpscQueue.h"
#include "analysis/engine/SweepRecorder.h"
#include "dsp/core/AlignedBuffer.h"
#include "toolkit/core/MainAudioProcessor.h"

#include <atomic>
#include <cstdint>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** The analysis processor engine, the one of the four engines that runs on
    the measurement program's device thread (Engine owns the device and runs
    this processor in its callback).

    The measurement program's audio processor: runs the level test and the
    sweep capture on the device thread. Input channel 0 is the microphone;
    output channels 0 and 1 feed the left and right monitors.

    Threads: the message thread sends commands (startLevelTest, stopLevelTest,
    startCapture, stopCapture) and drains messages (popMessage), each through
    its own lock-free single-producer single-consumer queue; the audio thread
    consumes the commands at the start of every inner block and posts the
    messages. processInner takes no lock and allocates nothing: the plans
    arrive allocated and leave inside their CaptureEnded message, and the
    message queue holds enough spare nodes for a whole capture posted while
    the message thread is stalled. The level accessors and getSampleRate read
    atomics from any thread. prepareInner and releaseInner run while the
    device callback is stopped.
*/
class AnalysisEngine : public Pim::MainAudioProcessor<4, 64, 1, 2>,
                       public SweepRecorder::Listener,
                       public LevelChecker::Listener
{
public:
    /** Spare command nodes: commands come from user clicks. */
    static constexpr int32_t commandQueueSpareNodes = 128;
    /** Spare message nodes. A capture posts one progress message per inner
        block: 9377 messages in all at 48000 Hz (8615 at 44100 Hz) over its
        12.5 seconds. 16384 nodes (about 512 kB) hold a whole capture and the
        level-test messages around it even when the message thread drains
        nothing for the capture's full length, about 21 seconds of progress at
        48000 Hz, so the audio thread never has to allocate a node. */
    static constexpr int32_t messageQueueSpareNodes = 16384;

    AnalysisEngine();
    ~AnalysisEngine() override;

    // Message thread.
    void startLevelTest();
    void stopLevelTest();
    /** Sends a plan for the current rate; does nothing while the device is stopped. */
    void startCapture();
    void stopCapture();
    /** Moves the oldest message into out; false, leaving out untouched, when none waits. */
    bool popMessage (EngineMessage& out);

    // Any thread.
    /** The rate of the running device; 0 while it is stopped. */
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    float getInputLevelDb() const noexcept { return levelChecker.getLevelDb(); }
    /** The microphone's envelope as a linear amplitude; any thread. */
    float getInputLevel() const noexcept { return levelChecker.getLevel(); }
    bool isInputLevelInRange() const noexcept { return levelChecker.isLevelInRange(); }
    float getLevelTestProgress() const noexcept { return levelChecker.getProgress(); }

    /** For tests: nodes held by the message queue (audio-thread side). */
    int32_t getMessageQueueNodes() const noexcept { return messageQueue.getNumNodes(); }

    // MainAudioProcessor
    void prepareInner (double rate, int maximumInnerBlockLength) override;
    void releaseInner() override;
    void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // SweepRecorder::Listener and LevelChecker::Listener: audio thread, post only.
    void captureStarted (SweepRecorder&) override;
    void captureProgressChanged (SweepRecorder&, float progress) override;
    void captureEnded (SweepRecorder&, std::unique_ptr<SweepSequence> sequence, CaptureResult result) override;
    void levelTestStarted (LevelChecker&) override;
    void levelTestEnded (LevelChecker&, LevelTestResult result) override;

    void pushCommand (EngineCommandType type, std::unique_ptr<SweepSequence> sequence = {});
    void post (EngineMessage&& message);
    void handle (EngineCommand& command);

    Pim::SpscQueue<EngineCommand> commandQueue { commandQueueSpareNodes };
    Pim::SpscQueue<EngineMessage> messageQueue { messageQueueSpareNodes };
    std::atomic<double> sampleRate { 0.0 };
    Lor::TK::AlignedBuffer inputCopy;
    int32_t inputCopyCapacity = 0;
    Lor::TK::AlignedBuffer spareOutput; // stands in for a missing second channel
    SweepRecorder recorder;
    LevelChecker levelChecker;

    JUCE_DECLARE_NON_COPYABLE (AnalysisEngine)
};

} // namespace Zo::Products::Qel3::Analysis::Engine
