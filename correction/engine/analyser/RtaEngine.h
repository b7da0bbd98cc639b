#pragma once

#include "common/state/Node.h"
#include "common/state/UpdateFunction.h"
#include "common/state/ValueTreeController.h"
#include "correction/engine/analyser/DynamicRangeMeter.h"
#include "correction/engine/analyser/FFTSource.h"
#include "correction/engine/analyser/LoudnessMeter.h"
#include "correction/engine/analyser/PeakMeter.h"
#include "correction/engine/analyser/StereoFifo.h"
#include "dsp/core/AlignedBuffer.h"
#include "dsp/meters/LevelMeter.h"
#include "toolkit/core/Timer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace Zo::Products::Qel3::Correction::Engine
{

/** The plug-in's real-time-analyser engine, the one of the four engines that
    lives in the correction plug-in (the other three run on audio devices:
    the measurement program's Engine and AnalysisEngine, the toolkit's
    StandaloneEngine).

    Carries the plug-in's signal from the audio thread to the analyser and
    the meters on the message thread.

    Threads: pushInput and pushOutput run on the audio thread and only write
    two lock-free FIFOs (no allocation, no lock); before prepareFeed they
    drop the block. prepareFeed runs on the host's prepare thread (or the
    message thread), never during processing. Everything else, the tick that
    drains the FIFOs, the analyser, the meters and the getters, runs on the
    message thread. A change of an analyser key reconfigures the analyser at
    once on the thread that made it (the message thread), once the analyser
    has been prepared.

    Creating it allocates nothing of size: a host creates instances by the
    dozen when it opens a session. The FIFOs are made by the first
    prepareFeed, the meters by the first onPrepared (until then they read
    silence), the analyser then or when the editor first asks for it.
*/
class RtaEngine
{
public:
    /** The processor's current sample rate (44100 until the host prepares it). */
    using SampleRateSource = std::function<double()>;

    static constexpr int32_t fifoCapacity = 22050;
    static constexpr int32_t scratchSize = 8192;

    /** Binds to the correction node's analyser keys and ticks with the
        parent timer (the processor's 30 Hz timer). */
    RtaEngine (const Common::State::Node& correctionNode, Pim::Timer& parentTimer, SampleRateSource sampleRate);
    ~RtaEngine();
    RtaEngine (const RtaEngine&) = delete;
    RtaEngine& operator= (const RtaEngine&) = delete;

    /** The unprocessed inner block (two channels; a mono block feeds both). */
    void pushInput (const juce::AudioBuffer<float>& block) noexcept;
    /** The processed inner block. */
    void pushOutput (const juce::AudioBuffer<float>& block) noexcept;

    /** Makes the two FIFOs the audio thread writes, once; later calls do
        nothing. Allocates: prepare time, never during processing. */
    void prepareFeed();

    /** After the host prepared: every meter takes the new rate and the
        analyser is reconfigured for it. The first call allocates the meters
        and the analyser (and the FIFOs, when prepareFeed has not yet). */
    void onPrepared();

    /** Whether onPrepared has made the meters and the analyser. */
    bool isPrepared() const noexcept { return analysing; }

    /** One tick: drains both FIFOs into the analyser and the meters. */
    void onTimer();

    /** The analyser; the first call makes it at the rate known so far (the
        editor may show it before the host prepares). Message thread. */
    FFTSource& getFFTSource();
    PeakMeter& getPeakMeterL() noexcept { return peakMeterL; }
    PeakMeter& getPeakMeterR() noexcept { return peakMeterR; }
    Lor::TK::LevelMeter& getRmsMeterL() noexcept { return rmsMeterL; }
    Lor::TK::LevelMeter& getRmsMeterR() noexcept { return rmsMeterR; }
    DynamicRangeMeter& getDynamicRangeMeter() noexcept { return dynamicRangeMeter; }
    LoudnessMeter& getLoudnessMeter() noexcept { return loudnessMeter; }

    /** The analyser settings for the node's values at a sample rate: 2^points
        spectrum points, the overlap divided by the rate's multiple of 44.1 kHz
        (never below 1, and undivided below 44.1 kHz), left plus right, the
        four-term Blackman-Harris window, peak with release. */
    static FFTSource::Settings makeAnalyserSettings (int numPointsLog2, int overlap, float averaging,
                                                     float releaseMs, float slopeDbPerOctave, double sampleRate);

private:
    void onEnabledChanged();
    void updateAnalyserSettings();
    void feedMeters (int32_t n);
    void applySampleRateToMeters();
    static void push (StereoFifo& fifo, const juce::AudioBuffer<float>& block) noexcept;

    // What the audio thread writes: made once, published to it and to the
    // tick, and kept until the engine goes.
    struct Feed
    {
        StereoFifo input { fifoCapacity };
        StereoFifo output { fifoCapacity };
    };

    Common::State::Node node;
    SampleRateSource sampleRate;
    Pim::Timer timer;
    std::atomic<Feed*> feed { nullptr };
    bool analysing = false;          // meters and analyser made (message thread)
    bool analyserConfigured = false; // the analyser follows the node's keys
    Lor::TK::AlignedBuffer scratchL, scratchR;
    FFTSource fftSource { 0, {} };
    PeakMeter peakMeterL, peakMeterR;
    Lor::TK::LevelMeter rmsMeterL, rmsMeterR;
    DynamicRangeMeter dynamicRangeMeter;
    LoudnessMeter loudnessMeter;
    std::unique_ptr<Common::State::ValueTreeController> controller;
    Common::State::UpdateFunction settingsUpdate;
};

} // namespace Zo::Products::Qel3::Correction::Engine
