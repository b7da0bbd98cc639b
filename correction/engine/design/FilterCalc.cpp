/*
 * Moves filter design off the message thread. requestCalculation copies the node's state into a
 * request and queues it; run sleeps until notified, reduces the waiting requests to the newest and
 * passes it to calculate, whose results travel back through the second queue to popResult. A
 * calculation posts Started, then FilterReady once the filter exists, then Finished; one given up
 * midway posts nothing further, so a reader must not count on a Finished for each Started. The
 * queues have to exist before the thread starts, and the thread has to end before the members it
 * uses are destroyed.
 */
#include "correction/engine/design/FilterCalc.h"

#include "common/state/CorrectionIds.h"
#include "correction/engine/design/CorrectionDesign.h"

namespace Zo::Products::Qel3::Correction::Engine
{

namespace Keys = Common::State::CorrectionIds;
using Common::State::RefCountedAudioBuffer;

FilterCalc::FilterCalc()
    : juce::Thread ("FilterCalcThread")
{
    // Only the exit flag interrupts a stage in progress; newer requests are looked for between
    // stages, in calculate.
    design.setAbortCheck ([this] { return threadShouldExit(); });
}

FilterCalc::~FilterCalc()
{
    stop();
    // The queues free their nodes, and with them any result never collected.
}

void FilterCalc::signalStop()
{
    // Nothing clears this flag, so requests made after a stop are queued but start no thread.
    stopping = true;
    signalThreadShouldExit();
    // run sleeps without a time limit, so the exit flag alone would not wake it.
    notify();
}

bool FilterCalc::stop (int timeoutMs)
{
    signalStop();
    return stopThread (timeoutMs);
}

juce::Array<juce::Identifier> FilterCalc::makeWatchedKeys (bool measurementKeys)
{
    if (measurementKeys)
        return { Keys::MeasurementFFT };
    // The point keys are read from the node's children and the rest from the node itself, so
    // whoever watches these must see child changes as well.
    return { Keys::VirtualMonitoringResponse, Keys::SmoothingType, Keys::PhaseType, Keys::CombinedLR, Keys::LowRange,
             Keys::HighRange, Keys::PointFreq, Keys::PointGain, Keys::IRSizeLinear, Keys::IRSizeNatural };
}

void FilterCalc::requestCalculation (const Common::State::Node& node, bool measurementChanged)
{
    auto measurement = RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT));
    // Such a node is passed over without any result, not even Started; other unusable buffers, a
    // mono one for instance, go through and are reported as Invalid by calculate.
    if (measurement == nullptr || measurement->sampleRate == 0.0 || measurement->buffer.getNumSamples() == 0
        || measurement->buffer.getNumChannels() == 0)
        return;

    Request request;
    request.measurement = std::move (measurement);
    request.virtualMonitoring = Common::State::VMResponse::fromVar (node.getProperty (Keys::VirtualMonitoringResponse));
    request.settings.smoothingType = node.getProperty (Keys::SmoothingType).toString();
    request.settings.phaseType = node.getProperty (Keys::PhaseType).toString();
    request.settings.combinedLR = static_cast<bool> (node.getProperty (Keys::CombinedLR));
    request.settings.lowRange = static_cast<float> (node.getProperty (Keys::LowRange));
    request.settings.highRange = static_cast<float> (node.getProperty (Keys::HighRange));
    request.settings.irSizeLinear = static_cast<int> (node.getProperty (Keys::IRSizeLinear));
    request.settings.irSizeNatural = static_cast<int> (node.getProperty (Keys::IRSizeNatural));
    request.measurementChanged = measurementChanged;
    // Children are taken in order and not counted here; calculate refuses a list that is not six
    // long.
    for (const auto& point : node.getChildren())
        request.settings.targetPoints.emplace_back (static_cast<float> (point.getProperty (Keys::PointFreq)),
                                                    static_cast<float> (point.getProperty (Keys::PointGain)));

    if (queues == nullptr)
        queues = std::make_unique<Queues>(); // before the thread that uses them starts
    queues->requests.push (std::move (request));
    // The event stays set until the new thread first waits on it.
    if (! stopping && ! isThreadRunning())
        startThread();
    notify();
}

bool FilterCalc::popResult (Result& result)
{
    return queues != nullptr && queues->results.pop (result);
}

bool FilterCalc::hasPendingRequest() const noexcept
{
    return queues != nullptr && queues->requests.hasItems();
}

void FilterCalc::setCalculationStartHook (std::function<void()> hook)
{
    calculationStartHook = std::move (hook);
}

//==============================================================================
void FilterCalc::run()
{
    while (! threadShouldExit())
    {
        wait (-1);
        // A request that arrived during a calculation has already signalled
        // the event, so this loop never sleeps on a waiting request.
        while (! threadShouldExit() && takeLatestRequest())
            calculate();
    }
}

bool FilterCalc::takeLatestRequest()
{
    // Only the newest request is designed, but a new measurement among the
    // skipped ones (or in a calculation given up before its filter) still
    // counts: the processor sets the trim for a new measurement only when a
    // filter says the measurement changed.
    bool taken = false;
    bool measurementChanged = carriedMeasurementChange;
    // Each pop overwrites current, so the newest request remains while the flags add up: three
    // requests with true, false, false become the last one with true.
    while (queues->requests.pop (current))
    {
        taken = true;
        measurementChanged = measurementChanged || current.measurementChanged;
    }
    if (taken)
    {
        current.measurementChanged = measurementChanged;
        carriedMeasurementChange = false;
    }
    return taken;
}

void FilterCalc::postFinished (Validity target, Validity measurement)
{
    Result finished;
    finished.kind = Finished;
    finished.target = target;
    finished.measurement = measurement;
    queues->results.push (std::move (finished));
}

void FilterCalc::calculate()
{
    // Until a filter goes out, a new measurement passes to the next request.
    carriedMeasurementChange = current.measurementChanged;
    queues->results.push (Result {}); // Started

    if (calculationStartHook != nullptr)
        calculationStartHook();

    // The measurement has not been examined at this point, so its Valid says only that the points
    // were the reason.
    if (current.settings.targetPoints.size() != static_cast<std::size_t> (CorrectionDesign::numTargetPoints))
        return postFinished (Validity::Invalid, Validity::Valid);

    // The designer is built for two channels of exactly 32768 values; any
    // other buffer ends the request here and the previous filter stays.
    if (current.measurement == nullptr)
        return postFinished (Validity::Valid, Validity::Invalid);
    const auto& audio = current.measurement->buffer;
    const int numChannels = audio.getNumChannels();
    const CorrectionDesign::Measurement measurement {
        numChannels > 0 ? audio.getReadPointer (0) : nullptr,
        numChannels > 1 ? audio.getReadPointer (1) : nullptr,
        audio.getNumSamples(), numChannels, current.measurement->sampleRate
    };

    CorrectionDesign::Device device;
    if (const auto* vm = current.virtualMonitoring.get(); vm != nullptr && ! vm->frequencies.empty())
    {
        device.frequencies = vm->frequencies.data();
        device.levels = vm->levels.data();
        // The shorter list sets the count, so 31 frequencies with 30 levels give 30 points and no
        // read past the end.
        device.count = static_cast<int> (std::min (vm->frequencies.size(), vm->levels.size()));
        device.referenceLevel = vm->referenceLevel;
        device.width = vm->width;
    }

    // The number of points was checked above, so false can only mean the measurement was refused.
    if (! design.prepare (current.settings, measurement, device))
        return postFinished (Validity::Valid, Validity::Invalid);

    // Leaving here keeps carriedMeasurementChange, so the next request still reports the new
    // measurement with its filter.
    if (queues->requests.hasItems() || threadShouldExit())
        return;

    const int length = design.getIRLength();
    const double rate = design.getSampleRate();
    juce::AudioBuffer<float> filter (2, length);
    float latency = 0.0f;
    if (! design.designFilters (filter.getWritePointer (0), filter.getWritePointer (1), latency))
        return;

    Result ready;
    ready.kind = FilterReady;
    ready.filter = new RefCountedAudioBuffer (std::move (filter), rate);
    ready.maxAllowableTrim = design.getMaxAllowableTrim();
    ready.measurementChanged = current.measurementChanged;
    ready.width = design.getWidth();
    ready.latency = static_cast<int> (latency);
    ready.phase = design.isLinearPhase() ? Phase::Linear : Phase::Natural;
    queues->results.push (std::move (ready));
    // Cleared only after the filter is queued, since that result now delivers the change.
    carriedMeasurementChange = false;

    // The filter is already out, so giving up here drops only its prediction.
    if (queues->requests.hasItems() || threadShouldExit())
        return;

    juce::AudioBuffer<float> after (2, CorrectionDesign::numPredictedBins);
    if (! design.predictResponse (after.getWritePointer (0), after.getWritePointer (1)))
        return;

    Result finished;
    finished.kind = Finished;
    // Target and measurement keep their default Valid: reaching this line means both were
    // accepted.
    finished.afterCorrection = new RefCountedAudioBuffer (std::move (after), rate);
    queues->results.push (std::move (finished));
}

} // namespace Zo::Products::Qel3::Correction::Engine
