#include "correction/engine/AudioProcessor.h"

#include "common/state/CorrectionIds.h"
#include "common/state/StateIds.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/FilterCalcBinding.h"

namespace Zo::Products::Qel3::Correction
{

namespace Keys = Common::State::CorrectionIds;
using Common::State::RefCountedAudioBuffer;
using Lor::FX::Qel3::Module;

namespace
{
    constexpr int passThroughLength = 128;
    constexpr double passThroughRate = 44100.0;

    RefCountedAudioBuffer::Ptr makePassThroughFilter()
    {
        juce::AudioBuffer<float> impulse (2, passThroughLength);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        return new RefCountedAudioBuffer (std::move (impulse), passThroughRate);
    }

    Common::State::Node makeCorrectionNode()
    {
        Engine::registerCorrectionNodeType();
        return Common::State::Node (Keys::Qel3CorrectionNode);
    }
} // namespace

AudioProcessor::AudioProcessor (HostType host)
    : hostType (host),
      correctionNode (makeCorrectionNode())
{
    rtaEngine = std::make_unique<Engine::RtaEngine> (correctionNode, timer, [this] { return getPreparedSampleRate(); });
    module.prepare();
    passThroughFilter = makePassThroughFilter();

    immediateController = std::make_unique<Common::State::ValueTreeController> (nullptr, correctionNode);
    queuedController = std::make_unique<Common::State::ValueTreeController> (&updateQueue, correctionNode);
    moduleController = std::make_unique<Common::State::ValueTreeController> (nullptr, correctionNode);
    moduleUpdates = std::make_unique<ModuleUpdates>();
    installBindings();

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
    module.release();
    moduleController.reset();
    moduleUpdates.reset();
    queuedController.reset();
    immediateController.reset();
    // The analyser ticks from our timer: it goes before the timer does.
    rtaEngine.reset();
}

//==============================================================================
void AudioProcessor::installBindings()
{
    addModuleBinding (Keys::CorrectionEnabled, [this] {
        const bool enabled = correctionNode.getProperty (Keys::CorrectionEnabled);
        return [enabled] (Module& m) { m.enabled = enabled; };
    });
    addModuleBinding (Keys::Trim, [this] {
        const auto trim = static_cast<float> (correctionNode.getProperty (Keys::Trim));
        return [trim] (Module& m) { m.setTrimDecibels (trim); };
    });
    addModuleBinding (Keys::IRWidth, [this] {
        const auto width = static_cast<float> (correctionNode.getProperty (Keys::IRWidth));
        return [width] (Module& m) { m.width = width; };
    });

    immediateController->addUpdateFunction ({ Keys::FilterIR, Keys::FilterIRLatency, Keys::FilterIRPhase },
                                            [this] { onFilterImpulseResponseChanged(); }, true, true);

    queuedController->setChildAddedCallback ([this] (Common::State::Node& parent, int index) {
        queuedController->addNode (parent.getChild (index));
    });
    queuedController->setChildRemovedCallback ([this] (Common::State::Node&, Common::State::Node& child, int) {
        queuedController->removeNode (child);
    });
    queuedController->replayChildrenAdded();
    Engine::bindFilterCalculation (filterCalc, *queuedController, correctionNode);
}

void AudioProcessor::addModuleBinding (const juce::Identifier& key, std::function<ModuleUpdates::Closure()> maker)
{
    auto& slot = moduleUpdates->makeSlot();
    moduleController->addUpdateFunction ({ key }, [this, &slot, maker = std::move (maker)] {
        moduleUpdates->queue (slot, maker());
    }, true, true);
}

void AudioProcessor::onFilterImpulseResponseChanged()
{
    const int latency = correctionNode.getProperty (Keys::FilterIRLatency);
    const int phase = correctionNode.getProperty (Keys::FilterIRPhase);
    auto filter = RefCountedAudioBuffer::fromVar (correctionNode.getProperty (Keys::FilterIR));

    const int channels = filter != nullptr ? filter->buffer.getNumChannels() : 0;
    if (channels == 0 || filter->buffer.getNumSamples() == 0)
    {
        // Until a designed filter arrives the module convolves with a unit impulse.
        moduleUpdates->queueOneShot ([filter = passThroughFilter] (Module& m) {
            m.setFilterStereo (filter->buffer.getReadPointer (0), filter->buffer.getReadPointer (1),
                               static_cast<float> (passThroughRate), passThroughLength, 0, 0);
        });
        return;
    }

    // Refused here, on the message thread: the audio thread never sees a
    // filter its buffers cannot hold.
    const auto rate = static_cast<float> (filter->sampleRate);
    const int length = filter->buffer.getNumSamples();
    if (! Module::isAcceptableFilter (channels, length, rate))
        return;

    moduleUpdates->queueOneShot ([filter, rate, length, phase, latency] (Module& m) {
        const auto& b = filter->buffer;
        m.setFilterStereo (b.getReadPointer (0), b.getReadPointer (b.getNumChannels() > 1 ? 1 : 0), rate, length,
                           phase, latency);
    });
}

//==============================================================================
bool AudioProcessor::usesProcessLock() const noexcept
{
    return hostType == juce::PluginHostType::CakewalkSonar8 || hostType == juce::PluginHostType::CakewalkSonarGeneric
           || hostType == juce::PluginHostType::CakewalkByBandlab;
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
        ~Unlock() { if (active) lock.exit(); }
    } unlock { processLock, locking };

    if (prepared.load())
        releaseInner();

    moduleUpdates->run (module);
    module.setSampleRate (static_cast<float> (sampleRate));
    module.setMaxBlockSize (maximumBlockSize);

    const auto latency = static_cast<int> (module.getLatencySamples());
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
    moduleUpdates->run (module);
    module.process (block.getArrayOfReadPointers(), block.getArrayOfWritePointers(), block.getNumSamples());
    rtaEngine->pushOutput (block);
}

bool AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().size() == 2 && layouts.getMainOutputChannelSet().size() == 2
           && ! layouts.getMainInputChannelSet().isDisabled() && ! layouts.getMainOutputChannelSet().isDisabled();
}

juce::AudioProcessorEditor* AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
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
        applyFilterResult (result);

    reportSwitchedInLatency();
    drainMessageThreadQueue();
}

void AudioProcessor::applyFilterResult (const Engine::FilterCalc::Result& result)
{
    switch (result.kind)
    {
        case Engine::FilterCalc::Started:
            correctionNode.setProperty (Keys::IsCalculatingFilter, true);
            break;

        case Engine::FilterCalc::FilterReady:
            correctionNode.setProperty (Keys::FilterIRLatency, result.latency);
            correctionNode.setProperty (Keys::FilterIRPhase, result.linearPhase);
            correctionNode.setProperty (Keys::FilterIR, juce::var (result.filter.get()));
            correctionNode.setProperty (Keys::MaxAllowableTrim, static_cast<double> (result.maxAllowableTrim));
            correctionNode.setProperty (Keys::IRWidth, static_cast<double> (result.width));
            if (result.measurementChanged)
            {
                // A restored session keeps its own trim for the first filter
                // of its measurement.
                if (! restoredFromSession)
                    correctionNode.setProperty (Keys::Trim, static_cast<double> (result.maxAllowableTrim));
                restoredFromSession = false;
            }
            break;

        case Engine::FilterCalc::Finished:
            if (result.afterCorrection != nullptr)
                correctionNode.setProperty (Keys::AfterFFT, juce::var (result.afterCorrection.get()));
            correctionNode.setProperty (Keys::IsCalculatingFilter, false);
            break;

        default:
            break;
    }
}

void AudioProcessor::reportSwitchedInLatency()
{
    // The host's delay compensation must follow the filter that is actually
    // convolving: a filter of another phase or rate changes the latency when
    // it is switched in, long after prepare.
    if (! prepared.load())
        return;
    const auto latency = static_cast<int> (module.getActiveLatencySamples());
    if (latency != reportedInnerLatency.load())
    {
        reportedInnerLatency.store (latency);
        setInnerLatency (latency);
    }
}

//==============================================================================
void AudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree tree;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        drainMessageThreadQueue();
        tree = correctionNode.createSavedTree (Common::State::Ids::SavedToSession);
    }
    else
    {
        // The restore queue has one consumer, the message thread: from here a
        // restore that still waits is answered from its own copy.
        const juce::SpinLock::ScopedLockType lock (pendingStateLock);
        tree = pendingState.isValid() ? pendingState.createCopy()
                                      : correctionNode.createSavedTree (Common::State::Ids::SavedToSession);
    }
    juce::MemoryOutputStream stream (destination, true);
    tree.writeToStream (stream);
}

void AudioProcessor::setStateInformation (const void* data, int size)
{
    if (hostType == juce::PluginHostType::AvidProTools && ! skippedFirstState)
    {
        skippedFirstState = true;
        return;
    }

    const auto tree = data != nullptr ? juce::ValueTree::readFromData (data, static_cast<size_t> (juce::jmax (size, 0)))
                                      : juce::ValueTree();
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
    }
    messageThreadQueue.push ([this, copy = tree.createCopy()] { restoreSessionState (copy); });
}

void AudioProcessor::restoreSessionState (const juce::ValueTree& tree)
{
    if (tree.isValid())
        correctionNode.restoreFromTree (tree, Common::State::Ids::SavedToSession);
    restoredFromSession = true;
}

void AudioProcessor::drainMessageThreadQueue()
{
    {
        // Cleared first: a restore queued from now on sets it again.
        const juce::SpinLock::ScopedLockType lock (pendingStateLock);
        pendingState = {};
    }
    std::function<void()> newest, next;
    while (messageThreadQueue.pop (next))
        newest = std::move (next);
    if (newest)
        newest();
}

} // namespace Zo::Products::Qel3::Correction
