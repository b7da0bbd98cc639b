#include "correction/engine/AudioProcessor.h"
#include "common/state/CorrectionIds.h"
#include "common/state/StateIds.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/MeasurementSelection.h"
#include "toolkit/core/BoundedValueTree.h"

#include <cmath>

namespace Zo::Products::Qel3::Correction
{

namespace Keys = Common::State::CorrectionIds;

AudioProcessor::AudioProcessor (std::optional<HostType> host)
    : hostType (host.has_value() ? static_cast<int> (*host) : -1),
      context (std::make_unique<Engine::CorrectionContext> (this)),
      correctionNode (context->getRootNode())
{
    // The module's buffers, convolvers and worker, and the analyser's FIFOs,
    // meters and transforms wait for the first prepare: a host opening a
    // session creates every instance before it plays any.
    rtaEngine = std::make_unique<Engine::RtaEngine> (correctionNode, timer, [this] { return getPreparedSampleRate(); });

    immediateController = std::make_unique<Common::State::ValueTreeController> (nullptr, correctionNode);
    queuedController = std::make_unique<Common::State::ValueTreeController> (&updateQueue, correctionNode);
    moduleController = std::make_unique<Engine::ModuleUpdateController> (correctionNode);
    // Module bindings first, then the immediate ones, then the queued ones;
    // the queued controller follows the target points.
    bindings = std::make_unique<Engine::CorrectionBindings> (correctionNode, *immediateController, *queuedController,
                                                             *moduleController, filterCalc);
    Engine::selectStartupMeasurement (correctionNode);

    // The interface scale is read from the node when an editor first asks
    // for it: the context makes its scale manager then.

    watchedTree = correctionNode.getValueTree();
    watchedTree.addListener (&savedStateWatch);
    publishSavedState();
    timer.setCallback ([this] { onTimer(); });
    timer.setFrequency (timerHz);
    timer.start();
}

AudioProcessor::~AudioProcessor()
{
    // A design in progress is told to stop now, so that it winds down while
    // the rest is taken apart instead of holding the message thread later.
    filterCalc.signalStop();
    timer.stop();
    watchedTree.removeListener (&savedStateWatch);
    // The interface scale goes to the settings file with the context; with
    // no scale manager made, the node still holds the scale it was read with.
    if (context->hasScaleManager())
    {
        correctionNode.setProperty (Keys::ScaleRatioW, context->getScaleManager().getScaleX());
        correctionNode.setProperty (Keys::ScaleRatioH, context->getScaleManager().getScaleY());
    }
    module.release();
    bindings.reset();
    moduleController.reset();
    queuedController.reset();
    immediateController.reset();
    // The analyser ticks from our timer: it goes before the timer does.
    rtaEngine.reset();
}

//==============================================================================
AudioProcessor::HostType AudioProcessor::getHostType() const
{
    auto known = hostType.load();
    if (known < 0)
    {
        known = static_cast<int> (juce::PluginHostType().type);
        hostType.store (known);
    }
    return static_cast<HostType> (known);
}

bool AudioProcessor::usesProcessLock() const
{
    const auto host = getHostType();
    return host == juce::PluginHostType::CakewalkSonar8 || host == juce::PluginHostType::CakewalkSonarGeneric
           || host == juce::PluginHostType::CakewalkByBandlab;
}

void AudioProcessor::prepareInner (double sampleRate, int maximumBlockSize)
{
    const bool locking = usesProcessLock();
    if (locking)
        processLock.enter();
    const struct Unlock
    {
        juce::CriticalSection& lock;
        bool active;
        ~Unlock()
        {
            if (active)
                lock.exit();
        }
    } unlock { processLock, locking };

    if (prepared.load())
        releaseInner();

    // Once per instance; kept across releases. Closures queued since
    // creation (the pass-through, a restored session's filter and settings)
    // run against the prepared module just below.
    if (! module.isPrepared())
        module.prepare();
    rtaEngine->prepareFeed();

    moduleController->runModuleUpdates (module);
    module.setSampleRate (static_cast<float> (sampleRate));
    module.setMaxBlockSize (maximumBlockSize);

    // To the nearest sample of the true delay, which may have a fraction.
    const auto latency = static_cast<int> (std::lround (module.getLatencySamples()));
    reportedInnerLatency.store (latency);
    setInnerLatency (latency);

    prepared.store (true);
    noteQueue.push (notePrepared);
}

void AudioProcessor::releaseInner()
{
    // Recursive: prepare holds it already when it releases first.
    const bool locking = usesProcessLock();
    if (locking)
        processLock.enter();
    prepared.store (false);
    if (locking)
        processLock.exit();
}

void AudioProcessor::processInner (juce::AudioBuffer<float>& block, juce::MidiBuffer&)
{
    if (block.getNumChannels() < 2)
        return;
    rtaEngine->pushInput (block);
    moduleController->runModuleUpdates (module);
    module.process (block.getArrayOfReadPointers(), block.getArrayOfWritePointers(), block.getNumSamples());
    rtaEngine->pushOutput (block);
}

bool AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().size() == 2 && layouts.getMainOutputChannelSet().size() == 2
           && ! layouts.getMainInputChannelSet().isDisabled() && ! layouts.getMainOutputChannelSet().isDisabled();
}

//==============================================================================
void AudioProcessor::onTimer()
{
    updateQueue.processAll();

    int32_t note = 0;
    while (noteQueue.pop (note))
        if (note == notePrepared && rtaEngine != nullptr)
            rtaEngine->onPrepared();

    Engine::FilterCalc::Result result;
    while (filterCalc.popResult (result))
        bindings->applyFilterResult (result, restoredFromSession);

    reportSwitchedInLatency();
    drainMessageThreadQueue();
    publishSavedState();
}

void AudioProcessor::publishSavedState()
{
    if (! savedStateWatch.stale)
        return;
    savedStateWatch.stale = false;
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream stream (block, false);
        correctionNode.createSavedTree (Common::State::Ids::SavedToSession).writeToStream (stream);
    }
    {
        const juce::SpinLock::ScopedLockType lock (savedStateLock);
        if (block == savedState)
            return;
        savedState.swapWith (block);
    }
    // The previous copy is freed here, outside the lock.
}

void AudioProcessor::reportSwitchedInLatency()
{
    // The host's delay compensation must follow the filter that is actually
    // convolving: a filter of another phase or rate changes the latency when
    // it is switched in, long after prepare.
    if (! prepared.load())
        return;
    const auto latency = static_cast<int> (std::lround (module.getActiveLatencySamples()));
    if (latency != reportedInnerLatency.load())
    {
        reportedInnerLatency.store (latency);
        setInnerLatency (latency);
    }
}

//==============================================================================
void AudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        drainMessageThreadQueue();
        publishSavedState();
    }
    else
    {
        // The restore queue has one consumer, the message thread: from here a
        // restore that still waits is answered from its own copy.
        juce::ValueTree waiting;
        {
            const juce::SpinLock::ScopedLockType lock (pendingStateLock);
            waiting = pendingState.createCopy();
        }
        if (waiting.isValid())
        {
            juce::MemoryOutputStream stream (destination, true);
            waiting.writeToStream (stream);
            return;
        }
    }

    // The node itself belongs to the message thread and may be changing
    // right now: every other thread reads the copy it published.
    const juce::SpinLock::ScopedLockType lock (savedStateLock);
    destination.append (savedState.getData(), savedState.getSize());
}

void AudioProcessor::setStateInformation (const void* data, int size)
{
    if (getHostType() == juce::PluginHostType::AvidProTools && ! skippedFirstState)
    {
        skippedFirstState = true;
        return;
    }

    const auto tree = Zo::Pim::readBoundedValueTree (data, static_cast<size_t> (juce::jmax (size, 0)));
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // Restores still queued from other threads are older than this one.
        drainMessageThreadQueue();
        restoreSessionState (tree);
        return;
    }

    {
        const juce::SpinLock::ScopedLockType lock (pendingStateLock);
        pendingState = tree.createCopy();
        ++pendingStateSerial;
    }
    messageThreadQueue.push ([this, copy = tree.createCopy()] { restoreSessionState (copy); });
}

void AudioProcessor::restoreSessionState (const juce::ValueTree& tree)
{
    // The restored trim is kept for the filter of a new measurement still to
    // come (the session's own, or one chosen just before); when none is, no
    // flag is left behind to keep the session's trim over the user's next
    // measurement.
    restoredFromSession = bindings->restoreSession (tree);
    publishSavedState();
}

void AudioProcessor::drainMessageThreadQueue()
{
    uint64_t serial = 0;
    {
        const juce::SpinLock::ScopedLockType lock (pendingStateLock);
        serial = pendingStateSerial;
    }
    std::function<void()> newest, next;
    while (messageThreadQueue.pop (next))
        newest = std::move (next);
    if (newest)
        newest();

    // Forgotten only now that the restore is published, and only when no
    // newer one arrived meanwhile: until then saves from other threads
    // answer from it.
    const juce::SpinLock::ScopedLockType lock (pendingStateLock);
    if (pendingStateSerial == serial)
        pendingState = {};
}

} // namespace Zo::Products::Qel3::Correction
