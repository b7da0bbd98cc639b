#pragma once

#include "correction/engine/design/FractionalOctaveSmoother.h"
#include "dsp/fft/RealFFT.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Designs one correction FIR filter per channel from measured left and right
    spectra: the fractional-octave smoothed inverse of the measured response
    inside the correction range, unity outside it, limited to a largest boost
    and shaped by the target curve, then turned into a linear-phase
    (symmetric, delayed by half its length) or minimum-phase impulse response
    of 512 to 16384 taps.

    Spectra are the packed layout of a 32768-point real FFT: [0] DC,
    [1] Nyquist, [2k] and [2k+1] the real and imaginary parts of bin k.

    Results that depend only on inputs unchanged since an earlier design are
    kept and used again, to the bit what computing them anew gives: the
    loaded spectra (a channel loaded with the values it holds is not loaded
    again), and per channel the smoother's sums (from the spectra, the rate
    and the range), the limited smoothed inverse (from those, the smoothing,
    the split and the boost limit) and the whole impulse before it is cut to
    length (from those, the target, the output gain and the phase). So a
    design that changes only the length, the phase, the smoothing or the
    target skips what it does not change.

    About 2.4 MB of buffers, all allocated by the constructor (those kept
    for reuse are first written when used; 0.2 MB of them serve the averaged
    channels only); a design allocates nothing. No threads, no locks: one
    thread uses one designer. */
class FilterDesigner
{
public:
    static constexpr int transformSize = 32768;
    static constexpr int numBins = transformSize / 2 + 1;
    static constexpr int spectrumSize = transformSize + 2;
    static constexpr int maxIRLength = 16384;

    /** The filter lengths selected by the IR size indices 0 .. 5. */
    static int irLengthForIndex (int index) noexcept;

    FilterDesigner();

    /** Every setting back to its default (the output gain to 1), the caches
        invalid and the work buffers as new; the spectra and the target keep
        what was loaded. For a caller that reuses one designer and loads both
        spectra and the target anew for each design: the result is then what
        a new designer gives, without allocating and filling 2.4 MB. */
    void resetSettings() noexcept;

    //==============================================================================
    // Every setter but setOutputGainDb invalidates the cached filters.
    void setLinearPhase (int linear) noexcept;
    void setCombinedLR (bool combined) noexcept;
    void setLowRange (float hz) noexcept;
    void setHighRange (float hz) noexcept;
    void setSmoothingLow (float octaves) noexcept;
    void setSmoothingHigh (float octaves) noexcept;
    void setSplitLow (float hz) noexcept;
    void setSplitHigh (float hz) noexcept;
    void setBoostLimitDb (float db) noexcept;
    /** 0 .. 5 for 512 .. 16384 taps; other indices are clamped into that range. */
    void setIRSizeIndex (int index) noexcept;
    void setOutputGainDb (float db) noexcept;
    /** Copies 32768 floats (packed layout). */
    void setTarget (const float* target) noexcept;

    /** Loads one measured channel of n values (at most 32768; more are
        ignored), raised by 40 dB, with its inverse magnitudes. */
    void setSpectrumL (const float* values, double sampleRate, int n) noexcept;
    void setSpectrumR (const float* values, double sampleRate, int n) noexcept;

    //==============================================================================
    /** Asked between the stages of a design; when it returns true the
        design in hand is given up (its output is then undefined and the
        cache is not updated). Empty: never give up. */
    void setAbortCheck (std::function<bool()> shouldAbort);

    /** Designs channel 0 (left), 1 (right) or 2 (both, from the averaged
        inverse) into `out` (at least getIRLength() floats). False when
        given up. */
    bool design (float* out, int channel);
    /** Both channels; latency is irLength / 2 for linear phase, else 0. */
    bool designStereo (float* outL, float* outR, float& latency);
    bool designLeft (float* out, float& latency);
    bool designRight (float* out, float& latency);
    bool designBoth (float* out, float& latency);

    /** The predicted magnitude after correction (measured magnitude times the
        designed filter's), packed layout, into `array` of 32770 floats. */
    void getCorrectedSpectrumL (float* array);
    void getCorrectedSpectrumR (float* array);

    /** The largest correction gain of the last designs, in dB. */
    float getMaxGainDb() const noexcept;
    double getSampleRate() const noexcept { return sampleRateL; }
    int getIRLength() const noexcept { return irLength; }

private:
    struct LoadedChannel;
    void loadSpectrum (LoadedChannel& loaded, std::vector<float>& inverse, const float* values, int n) noexcept;
    void computeCorrectionSpectrum (int channel) noexcept;
    void computeLimitedInverse (int channel, float* limited) noexcept;
    void computeImpulseResponse (int channel, float* out) noexcept;
    void computeWholeImpulse (float* impulse) noexcept;
    void getCorrectedSpectrum (float* array, int channel);
    bool shouldAbort() const { return abortCheck != nullptr && abortCheck(); }
    float latencyForPhase() const noexcept { return linearPhase == 1 ? static_cast<float> (irLength / 2) : 0.0f; }
    void invalidateCache() noexcept { cacheValidL = cacheValidR = false; }

    // The defaults, as resetSettings restores them.
    float lowRange = 40.0f;
    float highRange = 20000.0f;
    float outputGain = 1.0f;
    int linearPhase = 1;
    bool combinedLR = true;
    int irLength = 4096;
    float smoothingLow = 0.5f;
    float smoothingHigh = 0.5f;
    float splitLow = 150.0f;
    float splitHigh = 300.0f;
    float boostLimitDb = 9.0f;
    float peakGainL = 1.0f, peakGainR = 1.0f;

    double sampleRateL = 0.0, sampleRateR = 0.0;
    std::vector<float> inverseL, inverseR;
    std::vector<float> target, correction, magnitude, smoothed;
    std::vector<float> fade; // the taper's rising quarter
    std::vector<float> cacheL, cacheR;
    bool cacheValidL = false, cacheValidR = false;

    // A channel's measured values as loaded (packed layout, spectrumSize),
    // how many the last load gave and the number that names that content in
    // the keys below.
    struct LoadedChannel
    {
        std::vector<float> values;
        int count = -1;
        std::uint64_t id = 0;
    };
    LoadedChannel loadedL, loadedR;
    std::uint64_t targetId = 0, lastId = 0;

    // Everything a channel's limited smoothed inverse depends on, and with
    // the target, the output gain and the phase, its whole impulse. Values
    // are compared by their bits.
    struct SmoothingKey
    {
        std::uint64_t spectrumL = 0, spectrumR = 0, rate = 0;
        std::array<std::uint32_t, 8> settings {};
        bool operator== (const SmoothingKey&) const = default;
    };
    struct ImpulseKey
    {
        SmoothingKey smoothing;
        std::uint64_t target = 0;
        std::uint32_t outputGain = 0;
        int linearPhase = 0;
        bool operator== (const ImpulseKey&) const = default;
    };
    // One entry per source of the inverse: the left, the right, the average.
    struct ChannelResults
    {
        SmoothingKey smoothingKey;
        ImpulseKey impulseKey;
        bool smoothingValid = false, impulseValid = false;
        std::unique_ptr<float[]> limited; // the inverse after the boost limit, numBins
        std::unique_ptr<float[]> impulse; // the whole impulse, spectrumSize (room for the transforms)
    };
    std::array<ChannelResults, 3> kept;
    SmoothingKey smoothingKeyFor (int source) const noexcept;

    std::function<bool()> abortCheck;
    // The smoothers prepared for the left (or the average) and the right
    // inverse, and what they were prepared from.
    struct PreparedKey
    {
        std::uint64_t spectrumL = 0, spectrumR = 0, rate = 0;
        std::uint32_t lowRange = 0, highRange = 0;
        bool operator== (const PreparedKey&) const = default;
    };
    std::array<FractionalOctaveSmoother, 2> smoothers;
    std::array<PreparedKey, 2> preparedKeys {};
    std::array<bool, 2> preparedValid {};
    Zo::Lor::TK::RealFFT fft { transformSize };
};

} // namespace Zo::Products::Qel3::Correction::Engine
