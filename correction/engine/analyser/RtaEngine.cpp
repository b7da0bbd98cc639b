/*
 * Moves audio blocks through two FIFOs to a spectrum analyser and a set of level meters. Each
 * processed block goes through pushInput or pushOutput, and onTimer later reads both FIFOs into
 * shared scratch buffers. The analyser receives the input signal, while the meters follow input or
 * output as the node selects. prepareFeed publishes the FIFOs through an atomic pointer, and
 * onPrepared builds the rest, so a tick does nothing until both have run. Changes to the node's
 * analyser keys reach fftSource through settingsUpdate.
 */
#include "correction/engine/analyser/RtaEngine.h"

#include "common/state/CorrectionIds.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace CorrectionIds = Common::State::CorrectionIds;

RtaEngine::RtaEngine (const Common::State::Node& correctionNode, Pim::Timer& parentTimer, SampleRateSource rate)
    : node (correctionNode), sampleRate (std::move (rate))
{
    controller = std::make_unique<Common::State::ValueTreeController> (nullptr, node);
    controller->addUpdateFunction (
        { CorrectionIds::RTAEnabled }, [this] { onEnabledChanged(); }, false, true);
    // The analyser is configured once someone needs it: the first prepare,
    // or an editor opened before it.
    settingsUpdate.setCallback ([this] {
        if (analyserConfigured)
            updateAnalyserSettings();
    });
    settingsUpdate.setKeys ({ CorrectionIds::RTANumPoints, CorrectionIds::RTAOverlap, CorrectionIds::RTAAveraging,
                              CorrectionIds::RTARelease, CorrectionIds::RTASlope });
    settingsUpdate.attachTo (controller.get(), true);

    for (auto* peak : { &peakMeterL, &peakMeterR })
    {
        peak->setAttackMs (0.0f);
        peak->setReleaseMs (500.0f);
        peak->setHoldMs (1000.0f);
        peak->setClipHoldMs (0.0f);
        peak->setClipRunLength (0);
    }
    for (auto* rms : { &rmsMeterL, &rmsMeterR })
    {
        rms->setAttackMs (250.0f);
        rms->setReleaseMs (250.0f);
    }

    timer.setCallback ([this] { onTimer(); });
    timer.attachTo (parentTimer);
    timer.start();
}

RtaEngine::~RtaEngine()
{
    timer.stop();
    // The atomic holds a raw owning pointer, so the FIFOs must be deleted by hand; deleting null
    // is harmless when prepareFeed never ran. No push may still be running here, since it would go
    // on writing to freed buffers.
    delete feed.exchange (nullptr, std::memory_order_acq_rel);
    scratchL.free();
    scratchR.free();
    peakMeterL.release();
    peakMeterR.release();
    rmsMeterL.release();
    rmsMeterR.release();
    dynamicRangeMeter.release();
    loudnessMeter.release();
    // settingsUpdate was attached to the controller by raw pointer, so it lets go before the
    // controller is destroyed.
    settingsUpdate.detach();
    controller.reset();
}

FFTSource::Settings RtaEngine::makeAnalyserSettings (int numPointsLog2, int overlap, float averaging,
                                                     float releaseMs, float slopeDbPerOctave, double rate)
{
    FFTSource::Settings s;
    s.numPoints = static_cast<int32_t> (std::pow (2.0, numPointsLog2));
    s.sampleRate = rate;

    // High rates hop by the same time, not the same number of samples. Below
    // 44.1 kHz the factor would be 0, and a large factor can bring the
    // quotient to 0: the analyser divides by the overlap, so it stays >= 1.
    const auto factor = rate >= 44100.0 ? static_cast<uint32_t> (rate / 44100.0) : 1u;
    const auto plain = static_cast<uint32_t> (std::max (overlap, 1));
    // With an overlap of 8, a rate of 96000 gives factor 2 and overlap 4. With an overlap of 2, a
    // rate of 192000 gives factor 4 and a quotient of 0, which is raised to 1.
    s.overlap = static_cast<int32_t> (std::max (plain / factor, 1u));

    s.channelMode = 2;
    s.windowType = 3;
    s.averagingMode = 0;
    s.averaging = averaging;
    s.releaseMs = releaseMs;
    s.slopeDbPerOctave = slopeDbPerOctave;
    return s;
}

void RtaEngine::onEnabledChanged()
{
    const bool enabled = static_cast<bool> (node.getProperty (CorrectionIds::RTAEnabled));
    fftSource.setEnabled (enabled);
    fftSource.clearSpectrum();
    fftSource.discardInput();
}

void RtaEngine::updateAnalyserSettings()
{
    fftSource.configure (makeAnalyserSettings (static_cast<int> (node.getProperty (CorrectionIds::RTANumPoints)),
                                               static_cast<int> (node.getProperty (CorrectionIds::RTAOverlap)),
                                               static_cast<float> (node.getProperty (CorrectionIds::RTAAveraging)),
                                               static_cast<float> (node.getProperty (CorrectionIds::RTARelease)),
                                               static_cast<float> (node.getProperty (CorrectionIds::RTASlope)),
                                               sampleRate()));
}

void RtaEngine::applySampleRateToMeters()
{
    const double rate = sampleRate();
    const auto rateF = static_cast<float> (rate);
    peakMeterL.setSampleRate (rateF);
    peakMeterR.setSampleRate (rateF);
    rmsMeterL.setSampleRate (rateF);
    rmsMeterR.setSampleRate (rateF);
    dynamicRangeMeter.setSampleRate (rateF);
    loudnessMeter.setSampleRate (rate);
}

void RtaEngine::prepareFeed()
{
    if (feed.load (std::memory_order_acquire) != nullptr)
        return;
    // The message thread may make it too (onPrepared): the first one stays.
    auto made = std::make_unique<Feed>();
    Feed* expected = nullptr;
    // Only the thread that still finds null stores its object and gives up ownership of it. The
    // loser keeps its unique_ptr, which deletes the surplus Feed on return.
    if (feed.compare_exchange_strong (expected, made.get(), std::memory_order_acq_rel))
        made.release();
}

void RtaEngine::onPrepared()
{
    prepareFeed();
    // The buffers and meters are made once; a later prepare skips to the rate and settings below.
    // The flag goes up last in this block because onTimer uses it to decide whether the scratch
    // buffers can be read into.
    if (! analysing)
    {
        scratchL.allocate (scratchSize);
        scratchR.allocate (scratchSize);
        dynamicRangeMeter.setWindowMs (500.0f);
        loudnessMeter.setMaximumBlockSize (scratchSize);
        peakMeterL.prepare();
        peakMeterR.prepare();
        rmsMeterL.prepare();
        rmsMeterR.prepare();
        dynamicRangeMeter.prepare();
        loudnessMeter.prepare();
        fftSource.setCapacity (FFTSource::defaultCapacity);
        analysing = true;
    }
    applySampleRateToMeters();
    // Set before the settings callback is invoked, because that callback does nothing while the
    // flag is false.
    analyserConfigured = true;
    settingsUpdate.invokeNow();
}

FFTSource& RtaEngine::getFFTSource()
{
    if (! analyserConfigured)
    {
        analyserConfigured = true;
        updateAnalyserSettings();
    }
    return fftSource;
}

void RtaEngine::push (StereoFifo& fifo, const juce::AudioBuffer<float>& block) noexcept
{
    const int channels = block.getNumChannels();
    if (channels == 0)
        return;
    const float* left = block.getReadPointer (0);
    const float* right = channels > 1 ? block.getReadPointer (1) : left;
    // The count returned by write is ignored: when the FIFO is nearly full, the end of the block
    // is lost and the audio thread carries on without waiting.
    fifo.write (block.getNumSamples(), left, right);
}

void RtaEngine::pushInput (const juce::AudioBuffer<float>& block) noexcept
{
    if (auto* f = feed.load (std::memory_order_acquire))
        push (f->input, block);
}

void RtaEngine::pushOutput (const juce::AudioBuffer<float>& block) noexcept
{
    if (auto* f = feed.load (std::memory_order_acquire))
        push (f->output, block);
}

void RtaEngine::onTimer()
{
    auto* f = feed.load (std::memory_order_acquire);
    if (f == nullptr || ! analysing)
        return; // nothing to show yet; what waits is shown once prepared
    // Any value other than "Pre", a missing one included, makes the meters follow the output.
    const bool metersFollowInput = node.getProperty (CorrectionIds::MeterPreOrPost).toString() == "Pre";

    // A tick takes at most 8192 samples. At 30 ticks a second that is 245760 samples, enough to
    // keep up with 192 kHz; anything left over waits for the next tick.
    const int32_t n = f->input.read (scratchSize, scratchL.data(), scratchR.data());
    if (n > 0)
    {
        fftSource.pushInput (scratchL.data(), scratchR.data(), n);
        fftSource.processFrames();
        if (metersFollowInput)
            feedMeters (n);
    }

    // The output is read even when the meters follow the input, otherwise its FIFO would fill up
    // and hold old audio by the time the meters switch over. The read reuses the scratch buffers,
    // so the input must be fully consumed first.
    const int32_t m = f->output.read (scratchSize, scratchL.data(), scratchR.data());
    if (m > 0 && ! metersFollowInput)
        feedMeters (m);
}

void RtaEngine::feedMeters (int32_t n)
{
    float* left = scratchL.data();
    float* right = scratchR.data();
    peakMeterL.process (left, n);
    peakMeterR.process (right, n);
    rmsMeterL.process (left, n);
    rmsMeterR.process (right, n);
    const float* channels[] = { left, right };
    loudnessMeter.process (channels, n, 2);
    // The mono mix for the dynamic range meter overwrites the left scratch channel. It therefore
    // has to come after the peak, RMS and loudness meters, which need the separate channels.
    for (int32_t i = 0; i < n; ++i)
        left[i] = (left[i] + right[i]) * 0.5f;
    dynamicRangeMeter.process (left, n);
}

} // namespace Zo::Products::Qel3::Correction::Engine
