#pragma once

#include "dsp/meters/EnvelopeFollower.h"
#include "dsp/analysis/MicrophoneCorrection.h"
#include "dsp/convolution/OfflineConvolver.h"
#include "dsp/convolution/PartitionedConvolver.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Zo::Lor::TK
{

/** Result of MeasurementAnalyser::addCapture. */
enum class CaptureStatus : int32_t
{
    Ok = 0,            // stored and counted
    TooWeak = 2,       // the averaged second is below -48 dBFS RMS (level check on)
    Inconsistent = 3,  // a repetition's envelope strays from the average's (envelope check on)
    StartTooEarly = 4, // the start lies before the first sample (early-start rejection on)
    Full = 5,          // 21 captures are already held
    TooShort = 6,      // fewer samples than the start plus four periods: nothing stored
    NotReady = 7       // not prepared, or no supported rate (44100, 48000 Hz) set: nothing stored
};

/** Turns the sweep captures of one monitor channel, taken at up to 21
    microphone positions, into time-aligned impulse responses and one averaged,
    microphone-corrected, level-normalised magnitude spectrum of 32768 values
    in the packed layout of RealFFT (index 0 bin 0, index 1 bin 16384,
    indices 2k and 2k + 1 bin k).

    Each capture holds four sweep periods of one second (the test sweep, then
    silence). Deconvolving its head with the sweep's inverse filter finds where
    the sweep starts; one second from there, averaged over the four periods and
    faded, is stored. The average deconvolves every stored capture again,
    windows and transforms it, averages the magnitudes and divides by the
    spectrum of the test system itself (the sweep deconvolved by its own
    inverse), times the microphone correction, normalised so that the
    log-frequency mean between 100 Hz and 10 kHz sits at -40 dB.

    Every buffer is a member array, so the object is several megabytes:
    always allocate it on the heap (std::make_unique).

    Threads: no lock, no thread. prepare, setSampleRate, release and the
    microphone setters allocate or compute tables; addCapture allocates
    nothing; computeAverageResponse allocates its result and temporaries.
    One thread at a time per instance; none of it runs on an audio thread.
*/
class MeasurementAnalyser
{
public:
    static constexpr int32_t captureCapacity = 21;
    static constexpr int32_t captureLength = 48000;
    static constexpr int32_t fftSize = 32768;
    static constexpr int32_t frameSize = fftSize + 2;
    static constexpr int32_t numBins = fftSize / 2 + 1;
    static constexpr int32_t deconvolverTaps = 24000;
    static constexpr int32_t deconvolverMaxBlock = 96000;
    static constexpr int32_t peakSearchCapacity = 60000;
    static constexpr float levelFloor = 0.0039810717f; // -48 dBFS RMS
    static constexpr float noiseFloor = 0.0031622776f; // -50 dBFS RMS

    MeasurementAnalyser();
    ~MeasurementAnalyser();
    MeasurementAnalyser (const MeasurementAnalyser&) = delete;
    MeasurementAnalyser& operator= (const MeasurementAnalyser&) = delete;

    void prepare();
    void release();
    bool isPrepared() const noexcept { return prepared; }

    /** Loads the rate's inverse filter and reference response and resamples the
        built-in curve. Only 44100 and 48000 Hz load tables; any other rate
        leaves the analyser refusing captures (NotReady) and returning empty
        averages until a supported rate is set. Stored captures stay, unless
        they were taken at the other supported rate: those are dropped, as
        their samples cannot be analysed with this rate's tables. */
    void setSampleRate (float rate);
    float getSampleRate() const noexcept { return sampleRate; }
    /** Prepared, with the tables of a supported rate loaded. */
    bool isReady() const noexcept { return prepared && tablesLoaded; }

    void setMicType (MicType type) noexcept { micType = type; }
    MicType getMicType() const noexcept { return micType; }
    /** The user's calibration, levels in dB at ascending frequencies; flat
        outside them. No point (count < 1) leaves the calibration flat. Call
        after setSampleRate. */
    void setCustomMicResponse (const float* frequencies, const float* levelsDb, int32_t count);
    /** As setCustomMicResponse, with a second per-bin curve used unconverted. */
    void setMicResponseCurves (const float* frequencies, const float* levelsDb, const float* seconds, int32_t count);
    void resetMicResponse() noexcept;

    void setIRCalcMode (int32_t mode) noexcept { irCalcMode = mode; }
    int32_t getIRCalcMode() const noexcept { return irCalcMode; }
    void setEnvelopeCheckEnabled (bool enabled) noexcept { envelopeCheckEnabled = enabled; }
    void setLevelCheckEnabled (bool enabled) noexcept { levelCheckEnabled = enabled; }
    void setRejectEarlyStart (bool enabled) noexcept { rejectEarlyStart = enabled; }
    void setEnvelopeToleranceDb (float decibels) noexcept;
    float getEnvelopeTolerance() const noexcept { return envelopeTolerance; }

    float getCaptureStartMs() const noexcept { return captureStartMs; }
    int32_t getCaptureCount() const noexcept { return captureCount; }
    /** The stored (time-aligned, averaged, faded) capture of slot 0 .. 20, `rate` samples. */
    const float* getCapture (int32_t slot) const noexcept { return captures[static_cast<std::size_t> (slot)].data(); }

    /** Forgets the stored captures (their slots are overwritten later) and the
        followers' envelopes. */
    void reset() noexcept;

    /** Adds one capture of numSamples samples: four sweep periods of one second,
        the first sweep's deconvolved peak within the first 1.25 * rate samples.
        It must hold the start found plus four periods (at most 4.75 * rate). */
    CaptureStatus addCapture (const float* samples, int32_t numSamples) noexcept;

    /** The averaged response of the stored captures, 32768 values; the captures
        stay. Empty when there is nothing to average (no capture stored, all of
        them silent, or no supported rate), never NaN. */
    std::vector<float> computeAverageResponse();

    /** The reciprocal of the log-frequency-weighted geometric mean of the
        magnitude slots of a packed spectrum between 100 Hz and 10 kHz. */
    static float computeBandGain (const float* packedSpectrum, float rate) noexcept;

    /** The index of the largest magnitude among count values; on ties the
        earliest wins, and all zeros give 0. */
    static int32_t findPeak (const float* values, int32_t count) noexcept;

    /** True when the RMS of the samples is at or below -50 dBFS. */
    static bool isBelowNoiseFloor (const float* samples, int32_t count) noexcept;

private:
    void loadTables();
    void resampleCurve (const float* frequencies, const float* values, int32_t count, float* out, bool toGain) const;
    void computeMicrophoneFrame (float* frame, const RealFFT& fft) const;

    template <std::size_t N>
    using Buffer = std::array<float, N>;

    bool prepared = false;
    float sampleRate = 0.0f;
    int32_t captureCount = 0;
    alignas (32) std::array<Buffer<captureLength>, captureCapacity> captures {};
    alignas (32) std::array<Buffer<frameSize>, captureCapacity> captureSpectra {};
    alignas (32) Buffer<deconvolverMaxBlock> deconvolved {};
    alignas (32) Buffer<fftSize> magnitudeSum {};
    int32_t fadeInSamples = 0;
    int32_t fadeOutSamples = 0;
    std::array<EnvelopeFollower, 5> followers;
    alignas (32) Buffer<captureLength> referenceResponse {};
    alignas (32) Buffer<captureLength> referenceInput {};
    alignas (32) Buffer<peakSearchCapacity> peakSearch {};
    bool envelopeCheckEnabled = false;
    bool levelCheckEnabled = true;
    bool rejectEarlyStart = false;
    float envelopeTolerance = 0.031622775f; // -30 dB
    MicType micType = MicType::Flat;
    Buffer<numBins> customMicGain {};
    Buffer<numBins> customMicSecond {};
    Buffer<numBins> curveGain {};
    Buffer<numBins> curveSecond {};
    int32_t irCalcMode = 0;
    float captureStartMs = 0.0f;
    PartitionedConvolver deconvolver; // the peak search and the reference
    // The average's: the stored second is all in hand, so the frame's part
    // alone is computed in large transforms.
    OfflineConvolver averageDeconvolver;
    bool tablesLoaded = false; // the inverse filter and reference of sampleRate are in place
    float capturesRate = 0.0f; // the rate the stored captures were taken at
};

/** Whether a room spectrum (magnitudes, as computeAverageResponse gives) is
    one a filter can be designed from: every value finite and at most
    maxSpectrumMagnitude, and the largest at least minSpectrumPeak. Spectra
    of 3e38, of zeros or of denormals are not: the design would turn them
    into non-finite responses. */
inline constexpr float maxSpectrumMagnitude = 1.0e6f;
inline constexpr float minSpectrumPeak = 1.0e-10f;
bool isUsableSpectrum (const float* values, int32_t count) noexcept;

} // namespace Zo::Lor::TK
