#include "correction/engine/design/FilterDesigner.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace Zo::Products::Qel3::Correction::Engine
{

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr int halfSize = FilterDesigner::transformSize / 2;
    // Stored spectra are the measured ones raised by 40 dB.
    constexpr float measurementScale = 0.01f;
    constexpr float smallestMagnitude = 0.00001f;
    // Keeps the cepstrum's logarithm finite where the correction is silent
    // (a target of -100 dB and below is exactly 0).
    constexpr float smallestLogArgument = 1.0e-30f;

    // Frequency to bin index, truncated toward zero and held inside 0 .. 16384
    // whatever the rate or range, so no index can leave the buffers.
    int toBin (float hz, float binWidth) noexcept
    {
        const float bin = hz / binWidth;
        if (! (bin > 0.0f))
            return 0;
        if (bin >= static_cast<float> (halfSize))
            return halfSize;
        return static_cast<int> (bin);
    }

    // The cepstrum's window is the same for every design: made once per
    // process (a cosine per sample) as the window of a run of ones, so that
    // multiplying by it gives what windowing the samples in place gives.
    const std::vector<float>& cepstrumWindow()
    {
        static const std::vector<float> window = [] {
            std::vector<float> w (FilterDesigner::transformSize, 1.0f);
            Zo::Lor::TK::applyBlackmanHarrisWindow (w.data(), FilterDesigner::transformSize, Zo::Lor::TK::WindowPart::Whole);
            return w;
        }();
        return window;
    }

    std::uint32_t bitsOf (float value) noexcept { return std::bit_cast<std::uint32_t> (value); }

    // The source of a channel's inverse: 0 left, 1 right, 2 their average.
    int sourceOf (int channel, bool combined) noexcept { return combined ? 2 : channel; }
} // namespace

int FilterDesigner::irLengthForIndex (int index) noexcept
{
    return 512 << std::clamp (index, 0, 5);
}

FilterDesigner::FilterDesigner()
    : inverseL (spectrumSize), inverseR (spectrumSize),
      target (transformSize), correction (spectrumSize),
      magnitude (numBins, 1.0f), smoothed (numBins, 1.0f),
      fade (maxIRLength / 4), cacheL (maxIRLength), cacheR (maxIRLength)
{
    // Left unwritten until used: a designer that serves one request touches
    // only what it keeps for it.
    for (auto& results : kept)
    {
        results.limited = std::make_unique_for_overwrite<float[]> (numBins);
        results.impulse = std::make_unique_for_overwrite<float[]> (spectrumSize);
    }
    for (auto* loaded : { &loadedL, &loadedR })
    {
        loaded->values.resize (spectrumSize);
        loaded->id = ++lastId;
    }
    targetId = ++lastId;
    for (int i = 0; i < transformSize; ++i)
    {
        const float v = (i == 0 || i % 2 == 0) ? 1.0f : 0.0f;
        // A measured magnitude of 1 (x / x is exactly 1).
        loadedL.values[static_cast<std::size_t> (i)] = loadedR.values[static_cast<std::size_t> (i)] = v * measurementScale;
        inverseL[static_cast<std::size_t> (i)] = inverseR[static_cast<std::size_t> (i)] = v;
        target[static_cast<std::size_t> (i)] = v;
    }
    // Sizes the smoothers' prefix arrays once, so designs allocate nothing.
    for (auto& smoother : smoothers)
        smoother.prepare (magnitude.data(), numBins, 0, numBins - 1);
}

void FilterDesigner::resetSettings() noexcept
{
    lowRange = 40.0f;
    highRange = 20000.0f;
    outputGain = 1.0f;
    linearPhase = 1;
    combinedLR = true;
    irLength = 4096;
    smoothingLow = smoothingHigh = 0.5f;
    splitLow = 150.0f;
    splitHigh = 300.0f;
    boostLimitDb = 9.0f;
    peakGainL = peakGainR = 1.0f;
    // A design writes every bin of both before reading it but for the
    // smoothed bins its ranges do not reach, which a new designer holds at 1.
    std::fill (magnitude.begin(), magnitude.end(), 1.0f);
    std::fill (smoothed.begin(), smoothed.end(), 1.0f);
    invalidateCache();
}

//==============================================================================
void FilterDesigner::setLinearPhase (int linear) noexcept
{
    linearPhase = linear;
    invalidateCache();
}
void FilterDesigner::setCombinedLR (bool combined) noexcept
{
    combinedLR = combined;
    invalidateCache();
}
void FilterDesigner::setLowRange (float hz) noexcept
{
    lowRange = hz;
    invalidateCache();
}
void FilterDesigner::setHighRange (float hz) noexcept
{
    highRange = hz;
    invalidateCache();
}
void FilterDesigner::setSmoothingLow (float octaves) noexcept
{
    smoothingLow = octaves;
    invalidateCache();
}
void FilterDesigner::setSmoothingHigh (float octaves) noexcept
{
    smoothingHigh = octaves;
    invalidateCache();
}
void FilterDesigner::setSplitLow (float hz) noexcept
{
    splitLow = hz;
    invalidateCache();
}
void FilterDesigner::setSplitHigh (float hz) noexcept
{
    splitHigh = hz;
    invalidateCache();
}
void FilterDesigner::setBoostLimitDb (float db) noexcept
{
    boostLimitDb = db;
    invalidateCache();
}
void FilterDesigner::setIRSizeIndex (int index) noexcept
{
    irLength = irLengthForIndex (index);
    invalidateCache();
}
void FilterDesigner::setOutputGainDb (float db) noexcept { outputGain = std::pow (10.0f, db / 20.0f); }

void FilterDesigner::setTarget (const float* source) noexcept
{
    invalidateCache();
    // Compared by their bits, as the keys compare every value.
    if (std::memcmp (source, target.data(), transformSize * sizeof (float)) == 0)
        return;
    std::copy (source, source + transformSize, target.begin());
    targetId = ++lastId;
}

void FilterDesigner::setSpectrumL (const float* values, double sampleRate, int n) noexcept
{
    sampleRateL = sampleRate;
    loadSpectrum (loadedL, inverseL, values, n);
}

void FilterDesigner::setSpectrumR (const float* values, double sampleRate, int n) noexcept
{
    sampleRateR = sampleRate;
    loadSpectrum (loadedR, inverseR, values, n);
}

void FilterDesigner::loadSpectrum (LoadedChannel& loaded, std::vector<float>& inverse, const float* values, int n) noexcept
{
    n = std::clamp (n, 0, transformSize);
    // A cached filter was designed for the previous measurement, or for
    // other settings; the channel's buffers hold what loading the same
    // values again would write (loads of fewer values leave the rest).
    invalidateCache();
    if (n == loaded.count
        && (n == 0 || std::memcmp (values, loaded.values.data(), static_cast<std::size_t> (n) * sizeof (float)) == 0))
        return;
    loaded.count = n;
    loaded.id = ++lastId;
    std::copy (values, values + n, loaded.values.begin());
    for (int i = 0; i < n; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        if (i % 2 == 1 && i != 1)
            inverse[index] = 0.0f;
        else
            inverse[index] = 1.0f / std::max (std::abs (values[i] / measurementScale), smallestMagnitude);
    }
    loaded.values[static_cast<std::size_t> (n)] = loaded.values[static_cast<std::size_t> (n) + 1] = 0.0f;
    inverse[static_cast<std::size_t> (n)] = inverse[static_cast<std::size_t> (n) + 1] = 0.0f;
}

FilterDesigner::SmoothingKey FilterDesigner::smoothingKeyFor (int source) const noexcept
{
    SmoothingKey key;
    key.spectrumL = source != 1 ? loadedL.id : 0;
    key.spectrumR = source != 0 ? loadedR.id : 0;
    key.rate = std::bit_cast<std::uint64_t> (sampleRateL);
    key.settings = { bitsOf (lowRange), bitsOf (highRange), bitsOf (smoothingLow), bitsOf (smoothingHigh),
                     bitsOf (splitLow), bitsOf (splitHigh), bitsOf (boostLimitDb), 0 };
    return key;
}

//==============================================================================
void FilterDesigner::computeLimitedInverse (int channel, float* limited) noexcept
{
    const auto fs = static_cast<float> (sampleRateL);
    float upper = highRange;
    if (upper >= 15000.0f)
        upper = (upper - 15000.0f) * 1.2f + 15000.0f;
    if (upper > fs * 0.5f)
        upper = fs * 0.5f;

    const float binWidth = fs / static_cast<float> (transformSize);
    const int lowBin = toBin (lowRange, binWidth);
    const int splitLowBin = toBin (std::max (lowRange, splitLow), binWidth);
    const int splitHighBin = toBin (std::min (splitHigh, upper), binWidth);
    const int highBin = toBin (upper, binWidth);
    const int bin20 = toBin (20.0f, binWidth);
    const int bin20k = toBin (20000.0f, binWidth);
    const int bin30 = toBin (30.0f, binWidth);
    const int bin15k = toBin (15000.0f, binWidth);

    // The smoother's sums depend on the measured inverse and the range
    // alone: a design that changes only the widths, the split or the limit
    // smooths the same sums again.
    const int source = sourceOf (channel, combinedLR || channel == 2);
    const std::size_t slot = source == 1 ? 1 : 0;
    auto& smoother = smoothers[slot];
    const PreparedKey key { source != 1 ? loadedL.id : 0, source != 0 ? loadedR.id : 0, std::bit_cast<std::uint64_t> (sampleRateL),
                            bitsOf (lowRange), bitsOf (highRange) };
    if (! (preparedValid[slot] && preparedKeys[slot] == key))
    {
        preparedValid[slot] = false;
        // Inverse magnitude per bin; combined channels average the inverses.
        if (source != 2)
        {
            const auto& inv = source == 0 ? inverseL : inverseR;
            magnitude[0] = std::abs (inv[0]);
            for (int k = 1; k < halfSize; ++k)
                magnitude[static_cast<std::size_t> (k)] = inv[static_cast<std::size_t> (2 * k)];
            magnitude[halfSize] = std::abs (inv[1]);
        }
        else
        {
            magnitude[0] = std::abs ((inverseL[0] + inverseR[0]) / 2.0f);
            for (int k = 1; k < halfSize; ++k)
                magnitude[static_cast<std::size_t> (k)] = (inverseL[static_cast<std::size_t> (2 * k)] + inverseR[static_cast<std::size_t> (2 * k)]) / 2.0f;
            magnitude[halfSize] = std::abs ((inverseL[1] + inverseR[1]) / 2.0f);
        }

        // Unity outside the range; bins beyond 20 Hz and 20 kHz keep their
        // measured inverse, which the smoothing reads in place of every
        // sample further out.
        for (int k = bin20 + 1; k < lowBin; ++k)
            magnitude[static_cast<std::size_t> (k)] = 1.0f;
        for (int k = highBin; k < bin20k; ++k)
            magnitude[static_cast<std::size_t> (k)] = 1.0f;

        smoother.prepare (magnitude.data(), numBins, bin20, bin20k);
        preparedKeys[slot] = key;
        preparedValid[slot] = true;
    }
    for (int k = 0; k < lowBin; ++k)
        smoothed[static_cast<std::size_t> (k)] = 1.0f;
    for (int k = highBin; k <= halfSize; ++k)
        smoothed[static_cast<std::size_t> (k)] = 1.0f;

    auto smoothBin = [this, &smoother] (int k, float octaves) { smoothed[static_cast<std::size_t> (k)] = smoother.smooth (k, octaves); };

    smoother.smoothRange (std::max (lowBin, bin30), splitLowBin, smoothingLow, smoothed.data());
    if (lowBin < bin30)
    {
        // The width grows from 0 at the lower limit to smoothingLow at 30 Hz.
        const int span = bin30 - lowBin;
        for (int j = 0; j < span; ++j)
            smoothBin (lowBin + j, static_cast<float> (j) * smoothingLow / static_cast<float> (span));
    }
    smoother.smoothRange (splitHighBin, std::min (bin15k, highBin), smoothingHigh, smoothed.data());
    if (bin15k < highBin)
    {
        // The width falls from smoothingHigh at 15 kHz toward 0 at the upper limit.
        const int span = highBin - bin15k;
        for (int j = 0; j < span; ++j)
            smoothBin (bin15k + j, static_cast<float> (span - j) * smoothingHigh / static_cast<float> (span));
    }
    for (int k = splitLowBin; k < splitHighBin; ++k)
        smoothBin (k, smoothingLow + static_cast<float> (k - splitLowBin) * (smoothingHigh - smoothingLow) / static_cast<float> (splitHighBin - splitLowBin));

    const float limit = std::pow (10.0f, boostLimitDb / 20.0f);
    for (int k = 0; k <= halfSize; ++k)
    {
        const float s = smoothed[static_cast<std::size_t> (k)];
        limited[k] = s <= limit ? s : limit;
    }
}

void FilterDesigner::computeCorrectionSpectrum (int channel) noexcept
{
    const int source = sourceOf (channel, combinedLR || channel == 2);
    auto& results = kept[static_cast<std::size_t> (source)];
    const auto key = smoothingKeyFor (source);
    if (! (results.smoothingValid && results.smoothingKey == key))
    {
        results.smoothingValid = false;
        computeLimitedInverse (channel, results.limited.get());
        results.smoothingKey = key;
        results.smoothingValid = true;
    }
    const float* limited = results.limited.get();

    for (int k = 0; k < halfSize; ++k)
    {
        correction[static_cast<std::size_t> (2 * k)] = target[static_cast<std::size_t> (2 * k)] * limited[k] * outputGain;
        correction[static_cast<std::size_t> (2 * k + 1)] = 0.0f;
    }
    correction[1] = target[1] * limited[halfSize] * outputGain;

    // std::max (peak, value) over the bins in order: a value replaces the
    // peak only when greater, so a NaN never does, nor -0 the first +0,
    // and the greatest value has one bit pattern. Four running peaks joined
    // at the end give the same, with four bins compared at a time.
    float peak = 0.0f;
    const float* values = correction.data();
    int k = 0;
#if defined(__SSE2__)
    {
        __m128 peaks = _mm_setzero_ps();
        for (; k + 4 <= halfSize; k += 4)
        {
            const __m128 pair0 = _mm_loadu_ps (values + 2 * k), pair1 = _mm_loadu_ps (values + 2 * k + 4);
            // maxps (x, p) is x > p ? x : p: std::max (p, x), NaN included.
            peaks = _mm_max_ps (_mm_shuffle_ps (pair0, pair1, _MM_SHUFFLE (2, 0, 2, 0)), peaks);
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peaks);
        for (float lane : lanes)
            peak = std::max (peak, lane);
    }
#endif
    for (; k < halfSize; ++k)
        peak = std::max (peak, values[static_cast<std::size_t> (k) * 2]);
    if (combinedLR)
        peakGainL = peakGainR = peak;
    else if (channel == 0)
        peakGainL = peak;
    else
        peakGainR = peak;
}

void FilterDesigner::computeImpulseResponse (int channel, float* out) noexcept
{
    // The whole impulse depends on the correction spectrum alone, not on the
    // length it is cut to.
    const int source = sourceOf (channel, combinedLR || channel == 2);
    auto& results = kept[static_cast<std::size_t> (source)];
    const ImpulseKey key { smoothingKeyFor (source), targetId, bitsOf (outputGain), linearPhase };
    if (! (results.impulseValid && results.impulseKey == key))
    {
        results.impulseValid = false;
        computeWholeImpulse (results.impulse.get());
        results.impulseKey = key;
        results.impulseValid = true;
    }
    const float* whole = results.impulse.get();

    const int length = irLength;
    const int q = length / 4;
    // fade[j] = 0.5 - 0.5 cos ((j + 1) pi / q), the rising quarter of the
    // taper; the cosines come from a rotation in double precision, one
    // multiplication per tap instead of a cosine.
    {
        const double step = static_cast<double> (pi) / q;
        const double cosStep = std::cos (step), sinStep = std::sin (step);
        double c = cosStep, s = sinStep;
        for (int j = 0; j < q; ++j)
        {
            fade[static_cast<std::size_t> (j)] = static_cast<float> (0.5 - 0.5 * c);
            const double next = c * cosStep - s * sinStep;
            s = s * cosStep + c * sinStep;
            c = next;
        }
    }

    if (linearPhase == 1)
    {
        const int start = halfSize - length / 2;
        std::copy (whole + start, whole + start + length, out);
        // The falling quarter is the rising one mirrored: 0.5 + 0.5 cos x = 1 - fade.
        for (int i = 0; i < q; ++i)
        {
            out[i] *= fade[static_cast<std::size_t> (i)];
            out[length - q + i] *= 1.0f - fade[static_cast<std::size_t> (i)];
        }
        return;
    }

    std::copy (whole, whole + length, out);
    for (int j = 0; j < q; ++j)
        out[length - 1 - j] *= fade[static_cast<std::size_t> (j)];
}

void FilterDesigner::computeWholeImpulse (float* w) noexcept
{
    // Zero-phase impulse (peak at 0), shifted so its peak sits at the centre.
    fft.inverse (correction.data());
    std::copy (correction.begin() + halfSize, correction.begin() + transformSize, w);
    std::copy (correction.begin(), correction.begin() + halfSize, w + halfSize);
    if (linearPhase == 1)
        return;

    // Minimum phase through the real cepstrum: fold the log spectrum's
    // cepstrum onto positive quefrencies and exponentiate back.
    const float* window = cepstrumWindow().data();
    for (int i = 0; i < transformSize; ++i)
        w[i] *= window[i];
    fft.forward (w);
    w[0] = std::log (std::max (std::abs (w[0]), smallestLogArgument));
    w[1] = std::log (std::max (std::abs (w[1]), smallestLogArgument));
    for (int k = 1; k < halfSize; ++k)
    {
        const float re = w[2 * k], im = w[2 * k + 1];
        w[2 * k] = std::log (std::max (std::sqrt (re * re + im * im), smallestLogArgument));
        w[2 * k + 1] = std::atan2 (im, re);
    }
    fft.inverse (w);
    for (int n = 1; n < halfSize; ++n)
    {
        w[n] += w[transformSize - n];
        w[transformSize - n] = 0.0f;
    }
    fft.forward (w);
    w[0] = std::exp (w[0]);
    w[1] = std::exp (w[1]);
    for (int k = 1; k < halfSize; ++k)
    {
        const float m = std::exp (w[2 * k]);
        const float a = w[2 * k + 1];
        w[2 * k] = m * std::cos (a);
        w[2 * k + 1] = m * std::sin (a);
    }
    fft.inverse (w);
}

void FilterDesigner::setAbortCheck (std::function<bool()> check)
{
    abortCheck = std::move (check);
}

bool FilterDesigner::design (float* out, int channel)
{
    channel = std::clamp (channel, 0, 2);
    if (shouldAbort())
        return false;
    computeCorrectionSpectrum (channel);
    if (shouldAbort())
        return false;
    computeImpulseResponse (channel, out);
    const auto length = static_cast<std::size_t> (irLength);
    if (channel != 1)
    {
        std::copy (out, out + length, cacheL.begin());
        cacheValidL = true;
    }
    if (channel != 0)
    {
        std::copy (out, out + length, cacheR.begin());
        cacheValidR = true;
    }
    return true;
}

bool FilterDesigner::designStereo (float* outL, float* outR, float& latency)
{
    latency = latencyForPhase();
    return design (outL, 0) && design (outR, 1);
}

bool FilterDesigner::designLeft (float* out, float& latency)
{
    latency = latencyForPhase();
    return design (out, 0);
}

bool FilterDesigner::designRight (float* out, float& latency)
{
    latency = latencyForPhase();
    return design (out, 1);
}

bool FilterDesigner::designBoth (float* out, float& latency)
{
    latency = latencyForPhase();
    return design (out, 2);
}

//==============================================================================
void FilterDesigner::getCorrectedSpectrumL (float* array) { getCorrectedSpectrum (array, 0); }
void FilterDesigner::getCorrectedSpectrumR (float* array) { getCorrectedSpectrum (array, 1); }

void FilterDesigner::getCorrectedSpectrum (float* array, int channel)
{
    const bool valid = channel == 0 ? cacheValidL : cacheValidR;
    const auto& cache = channel == 0 ? cacheL : cacheR;
    // The measured spectrum as stored, raised by 40 dB (the division as loading
    // would have done it).
    const float* measured = (channel == 0 ? loadedL : loadedR).values.data();
    const auto length = static_cast<std::size_t> (irLength);

    if (valid)
        std::copy (cache.begin(), cache.begin() + static_cast<std::ptrdiff_t> (length), array);
    else if (! design (array, channel))
        return;
    std::fill (array + length, array + spectrumSize, 0.0f);

    fft.forward (array);
    array[0] = std::abs (measured[0] / measurementScale) * std::abs (array[0]);
    array[1] = std::abs (measured[1] / measurementScale) * std::abs (array[1]);
    int k = 1;
#if defined(__SSE2__)
    // Four bins at a time, with the same operations in the same order as
    // the loop below (the library's square root may not run on vectors).
    const __m128 scale = _mm_set1_ps (measurementScale), gain = _mm_set1_ps (outputGain), zero = _mm_setzero_ps();
    for (; k + 4 <= halfSize; k += 4)
    {
        const __m128 pair0 = _mm_loadu_ps (array + 2 * k), pair1 = _mm_loadu_ps (array + 2 * k + 4);
        const __m128 re = _mm_shuffle_ps (pair0, pair1, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps (pair0, pair1, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 measured0 = _mm_loadu_ps (measured + 2 * k), measured1 = _mm_loadu_ps (measured + 2 * k + 4);
        const __m128 raised = _mm_div_ps (_mm_shuffle_ps (measured0, measured1, _MM_SHUFFLE (2, 0, 2, 0)), scale);
        const __m128 magnitude = _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im)));
        const __m128 value = _mm_div_ps (_mm_mul_ps (magnitude, raised), gain);
        _mm_storeu_ps (array + 2 * k, _mm_unpacklo_ps (value, zero));
        _mm_storeu_ps (array + 2 * k + 4, _mm_unpackhi_ps (value, zero));
    }
#endif
    for (; k < halfSize; ++k)
    {
        const float re = array[2 * k], im = array[2 * k + 1];
        array[2 * k] = std::sqrt (re * re + im * im) * (measured[2 * k] / measurementScale) / outputGain;
        array[2 * k + 1] = 0.0f;
    }
}

float FilterDesigner::getMaxGainDb() const noexcept
{
    return Zo::Lor::TK::gainToDecibels (std::max (peakGainL, peakGainR));
}

} // namespace Zo::Products::Qel3::Correction::Engine
