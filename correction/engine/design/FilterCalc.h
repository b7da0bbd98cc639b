#pragma once

#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/VMResponse.h"
#include "correction/engine/design/CorrectionDesign.h"
#include "toolkit/core/SpscQueue.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** The background thread "FilterCalcThread" that turns the correction node's
    state into a pair of correction FIR filters.

    Threads: the constructor, destructor, requestCalculation, popResult and
    hasPendingRequest run on the message thread; the designs run on the
    calculator's own thread. Requests and results travel through two
    lock-free single-producer single-consumer queues with 128 preallocated
    nodes each; only the newest request is computed, and a calculation is
    given up as soon as a newer request waits (before the filter and before
    the predicted response) or the thread is asked to stop (between and
    within the design stages). The thread starts with the first request: an
    instance that never designs never starts it. */
class FilterCalc : private juce::Thread
{
public:
    enum ResultKind
    {
        Started = 0,
        FilterReady = 1,
        Finished = 2
    };

    /** The phase of a designed filter, as `FilterIRPhase` stores it. */
    enum class Phase : int
    {
        Natural = 0,
        Linear = 1
    };

    /** Whether a finished design could use an input. */
    enum class Validity : int
    {
        Valid = 0,
        Invalid = 1
    };

    /** A snapshot of the node's state for one design: the design settings
        exactly as the design takes them, and the buffers they apply to. */
    struct Request
    {
        Common::State::RefCountedAudioBuffer::Ptr measurement;
        Common::State::VMResponse::Ptr virtualMonitoring;
        CorrectionDesign::Settings settings;
        bool measurementChanged = false;
    };

    /** One message from the calculator. The buffers travel as counted
        pointers, so results still queued when the calculator is destroyed
        free their buffers. */
    struct Result
    {
        ResultKind kind = Started;
        Common::State::RefCountedAudioBuffer::Ptr filter;          // FilterReady: 2 channels of L taps
        float maxAllowableTrim = 0.0f;                             // FilterReady: minus the largest gain, dB
        bool measurementChanged = false;                           // FilterReady
        float width = 1.0f;                                        // FilterReady: the virtual device's stereo width
        int latency = 0;                                           // FilterReady: L/2 (linear) or 0 samples
        Phase phase = Phase::Natural;                              // FilterReady
        Validity target = Validity::Valid;                         // Finished: Invalid unless exactly six target points
        Common::State::RefCountedAudioBuffer::Ptr afterCorrection; // Finished: 2 x 16384 predicted magnitudes
        Validity measurement = Validity::Valid;                    // Finished: Invalid when the spectra are not a measurement
    };

    static constexpr int numSpareQueueNodes = 128;

    FilterCalc();
    ~FilterCalc() override;

    /** The keys whose changes ask for a new design: for true `MeasurementFFT`,
        for false the ten design keys. */
    static juce::Array<juce::Identifier> makeWatchedKeys (bool measurementKeys);

    /** Snapshots the node and wakes the thread; does nothing while the node
        holds no measurement. Message thread only. */
    void requestCalculation (const Common::State::Node& correctionNode, bool measurementChanged);

    /** Moves the oldest unread result into `result`; false when none waits.
        Message thread only. */
    bool popResult (Result& result);

    /** Whether a request waits unread. */
    bool hasPendingRequest() const noexcept;

    /** Runs on the calculator's thread after it has posted `Started` for a
        calculation and before it designs: lets tests hold the thread busy.
        Set it before the first request. */
    void setCalculationStartHook (std::function<void()> hook);

    /** Asks the thread to stop and wakes it, without waiting: the
        calculation in hand is given up at its next check and queued
        requests are left unread. */
    void signalStop();

    /** signalStop, then waits up to `timeoutMs` for the thread to end. */
    bool stop (int timeoutMs = 10000);

private:
    void run() override;
    bool takeLatestRequest();
    void calculate();
    void postFinished (Validity target, Validity measurement);

    // Made with the first request, before the thread starts; kept until the
    // calculator goes.
    struct Queues
    {
        Pim::SpscQueue<Request> requests { numSpareQueueNodes };
        Pim::SpscQueue<Result> results { numSpareQueueNodes };
    };
    std::unique_ptr<Queues> queues;
    Request current;
    bool carriedMeasurementChange = false; // the calculator thread's own
    bool stopping = false;                 // message thread: no start after a stop
    // The calculator thread's own: one design object, its buffers kept from
    // one calculation to the next.
    CorrectionDesign design;
    std::function<void()> calculationStartHook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterCalc)
};

} // namespace Zo::Products::Qel3::Correction::Engine
