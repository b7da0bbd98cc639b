#pragma once

#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/UpdateQueue.h"
#include "common/state/ValueTreeController.h"
#include "correction/engine/analyser/RtaEngine.h"
#include "correction/engine/audio/Module.h"
#include "correction/engine/audio/ModuleUpdateController.h"
#include "correction/engine/CorrectionBindings.h"
#include "correction/engine/CorrectionContext.h"
#include "correction/engine/design/FilterCalc.h"
#include "toolkit/core/MainAudioProcessor.h"
#include "toolkit/core/SpscQueue.h"
#include "toolkit/core/Timer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace Zo::Products::Qel3::Correction
{

/** The plug-in's audio processor and the owner of everything in the plug-in:
    the filter calculator, the processing module, the correction context with
    its node, the real-time analyser, the bindings from node keys to the engine and the
    queues between threads. The processor base cuts host blocks into inner
    blocks of at most 64 samples.

    Threads:
    - message: construction, destruction, the 30 Hz timer (onTimer), the key
      bindings, and normally the state calls.
    - audio: processInner only; it takes no lock, allocates and frees nothing:
      settings and filters arrive as closures through the module-update list.
    - prepare (any host thread, never during processing): prepareInner and
      releaseInner; prepare posts a note to the timer through a lock-free
      queue. State restores that arrive off the message thread are queued as
      closures for the timer; state saves from there read the copy the timer
      publishes (or the restore still waiting), never the live node. */
class AudioProcessor : public Pim::MainAudioProcessor<4, 64, 2, 2>
{
public:
    using HostType = juce::PluginHostType::HostType;

    /** Without a host type, it is read from the running executable when
        first needed (the first prepare or restore), not at creation, which
        a host opening a session pays for every instance; tests pass one. */
    explicit AudioProcessor (std::optional<HostType> host = std::nullopt);
    ~AudioProcessor() override;

    void prepareInner (double sampleRate, int maximumBlockSize) override;
    void releaseInner() override;
    void processInner (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) override;

    /** The engine has no interface of its own: the plug-in's processor, which
        derives from this one, creates the editor. */
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    /** The context: the correction node, the resources, the interface scale
        and the settings file. */
    Engine::CorrectionContext* getCorrectionContext() noexcept { return context.get(); }
    Common::State::Node& getCorrectionNode() noexcept { return correctionNode; }
    Engine::RtaEngine* getRtaEngine() noexcept { return rtaEngine.get(); }
    Engine::FilterCalc& getFilterCalculator() noexcept { return filterCalc; }
    Pim::Timer& getTimer() noexcept { return timer; }
    /** For observers; the module's own threading rules apply. */
    const Lor::FX::Qel3::Module& getModule() const noexcept { return module; }

    void onTimer();
    void drainMessageThreadQueue();

    static constexpr int timerHz = 30;
    enum Note : int32_t
    {
        notePrepared = 0
    };

private:
    void restoreSessionState (const juce::ValueTree& tree);
    void publishSavedState();
    void reportSwitchedInLatency();
    bool usesProcessLock() const;
    HostType getHostType() const;

    // Declaration order is construction order; destruction runs backwards
    // after the destructor's own steps.
    std::unique_ptr<Engine::RtaEngine> rtaEngine;
    Engine::FilterCalc filterCalc;
    Lor::FX::Qel3::Module module;
    // The host type, or -1 until it is first read; any thread may read it
    // first, and every thread reads the same value.
    mutable std::atomic<int> hostType;
    juce::CriticalSection processLock;
    std::atomic<bool> prepared { false };
    std::unique_ptr<Engine::CorrectionContext> context;
    Common::State::Node& correctionNode; // the context's root node
    // Pushed by prepare only, drained by every tick: a few spare nodes
    // cover any host, and a push beyond them allocates on the prepare
    // thread, never the audio thread. Each spare node is an allocation
    // every instance would pay for at creation.
    Pim::SpscQueue<int32_t> noteQueue { 8 };
    Pim::Timer timer;
    bool restoredFromSession = false;
    bool skippedFirstState = false;
    Pim::SpscQueue<std::function<void()>> messageThreadQueue { 0 };
    juce::SpinLock pendingStateLock; // never taken on the audio thread
    juce::ValueTree pendingState;    // the newest restore still queued
    uint64_t pendingStateSerial = 0; // counts restores queued, under the lock
    // The session state as the message thread last wrote it, for saves from
    // other threads: the live node is the message thread's alone.
    juce::SpinLock savedStateLock; // never taken on the audio thread
    juce::MemoryBlock savedState;
    // Any change under the node marks the published copy stale; the timer
    // serialises the tree again only then, not on every idle tick.
    struct ChangeWatch : juce::ValueTree::Listener
    {
        bool stale = true;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { stale = true; }
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { stale = true; }
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { stale = true; }
        void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { stale = true; }
        void valueTreeRedirected (juce::ValueTree&) override { stale = true; }
    };
    ChangeWatch savedStateWatch;
    juce::ValueTree watchedTree; // the node's tree, held for the watch
    Common::State::UpdateQueue updateQueue;
    std::unique_ptr<Common::State::ValueTreeController> immediateController;
    std::unique_ptr<Common::State::ValueTreeController> queuedController;
    std::unique_ptr<Engine::ModuleUpdateController> moduleController;
    std::unique_ptr<Engine::CorrectionBindings> bindings;
    std::atomic<int> reportedInnerLatency { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessor)
};

} // namespace Zo::Products::Qel3::Correction
