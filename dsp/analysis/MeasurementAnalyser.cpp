/*
 * Turns recorded test sweeps into one averaged, microphone-corrected magnitude spectrum. prepare
 * and setSampleRate may come in either order: whichever completes the pair calls loadTables, and
 * until then captures are refused. addCapture locates the sweep by deconvolution, folds four
 * one-second periods into the next slot and counts that slot once the enabled checks have passed.
 * computeAverageResponse deconvolves the counted slots again, sums their magnitudes and combines
 * them with the microphone curve and the reference response made by loadTables. Slots and tables
 * must belong to the same rate, which tablesLoaded and capturesRate keep track of.
 */
#include "dsp/analysis/MeasurementAnalyser.h"

#include "dsp/analysis/CurveInterpolator.h"
#include "dsp/analysis/TestSweep.h"
#include "dsp/core/DspMath.h"
#include "dsp/fft/RealFFT.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Zo::Lor::TK
{

namespace
{
    constexpr float pi = std::numbers::pi_v<float>;
    constexpr int32_t frameFade = 2048; // samples of the frame before the deconvolved peak

    // Where the analysis frame of a stored capture starts: 2048 samples before
    // the deconvolved peak, which lies at the sweep length N.
    int32_t frameStart (float rate) noexcept { return rate == 48000.0f ? 21952 : 20002; }

    // Where the reference frame starts: its peak (at N - 1) lands on index 16383.
    int32_t referenceStart (float rate) noexcept { return rate == 44100.0f ? 5666 : 7616; }
} // namespace

MeasurementAnalyser::MeasurementAnalyser()
{
    for (auto& follower : followers)
    {
        follower.setAttackMs (10.0f);
        follower.setReleaseMs (10.0f);
    }
    // Gain 1 and second value 0 are neutral in the product and sum of computeMicrophoneFrame.
    resetMicResponse();
}

MeasurementAnalyser::~MeasurementAnalyser()
{
    if (prepared)
        release();
}

void MeasurementAnalyser::prepare()
{
    if (prepared)
        release();

    deconvolver.init (deconvolverTaps, 0);
    deconvolver.setMaxBlockSize (deconvolverMaxBlock);
    for (auto& follower : followers)
        follower.prepare();
    prepared = true;

    // A rate set before preparing takes effect now.
    if (TestSweep::isSupportedRate (sampleRate))
        loadTables();
}

// The stored captures and their count survive. Clearing tablesLoaded makes isReady false; a later
// prepare at the same rate reloads the tables and finds the captures still valid.
void MeasurementAnalyser::release()
{
    deconvolver.release();
    averageDeconvolver.release();
    for (auto& follower : followers)
        follower.release();
    prepared = false;
    tablesLoaded = false;
}

void MeasurementAnalyser::setSampleRate (float rate)
{
    sampleRate = rate;
    const bool plausible = rate > 0.0f && rate < 1.0e7f; // keeps the conversions below defined
    // 1 ms in and 10 ms out: 48 and 480 samples at 48000 Hz, 44 and 441 at 44100 Hz. A NaN rate
    // fails both comparisons above and gives 0.
    fadeInSamples = plausible ? static_cast<int32_t> (rate * 0.001f) : 0;
    fadeOutSamples = plausible ? static_cast<int32_t> (rate * 10.0f * 0.001f) : 0;
    for (auto& follower : followers)
        follower.setSampleRate (rate);

    // Tables of another rate must not be used with this one: an unsupported
    // rate leaves the analyser refusing captures until a supported one comes.
    tablesLoaded = false;
    if (prepared && TestSweep::isSupportedRate (rate))
        loadTables();
    deconvolver.reset();

    // The frequency of a bin depends on the rate, so the built-in curve is resampled here. The
    // custom curves are not: they keep the bins of the earlier rate until they are set again.
    const auto curve = MicrophoneCorrection::getCurve();
    std::vector<float> xs, levels, seconds;
    for (const auto& point : curve)
    {
        xs.push_back (point.frequency);
        levels.push_back (point.level);
        seconds.push_back (point.second);
    }
    const auto n = static_cast<int32_t> (curve.size());
    resampleCurve (xs.data(), levels.data(), n, curveGain.data(), true);
    resampleCurve (xs.data(), seconds.data(), n, curveSecond.data(), false);
}

// Needs a supported sampleRate and an initialised deconvolver; both callers check this first.
void MeasurementAnalyser::loadTables()
{
    const auto inverse = TestSweep::getInverseFilter (sampleRate);
    const auto sweep = TestSweep::getSweep (sampleRate);
    const auto n = static_cast<int32_t> (sweep.size());
    const auto r = static_cast<int32_t> (sampleRate);

    deconvolver.setImpulseResponse (inverse.data(), static_cast<int32_t> (inverse.size()));
    // The reference must start from an empty history, or the tail of earlier input would leak into
    // it.
    deconvolver.reset();
    std::fill (referenceInput.begin(), referenceInput.end(), 0.0f);
    std::copy (sweep.begin(), sweep.end(), referenceInput.begin());
    // The sweep followed by as many zeros goes through its own inverse filter, capped at one
    // second so that it fits the 48000-sample buffers.
    deconvolver.process (referenceInput.data(), referenceResponse.data(), std::min (r, 2 * n));
    deconvolver.reset();
    averageDeconvolver.setImpulseResponse (inverse.data(), std::min (static_cast<int32_t> (inverse.size()), deconvolverTaps));
    tablesLoaded = true;

    // An unsupported rate never gets here, so going from 48000 to 96000 and back to 48000 Hz keeps
    // the captures, while going from 48000 to 44100 Hz drops them.
    if (capturesRate != sampleRate)
        captureCount = 0;
    capturesRate = sampleRate;
}

// Bin i lies at i / 16384 of half the rate: at 48000 Hz bin 1 is about 1.46 Hz and bin 16384 is
// 24000 Hz. Decibels are converted after the interpolation, so the curve is linear in dB between
// its points.
void MeasurementAnalyser::resampleCurve (const float* frequencies, const float* values, int32_t count, float* out, bool toGain) const
{
    CurveInterpolator curve;
    curve.setPoints (frequencies, values, count, 0.0f, 0.0f);
    for (int32_t i = 0; i < numBins; ++i)
    {
        const float f = sampleRate * 0.5f * static_cast<float> (i) / 16384.0f;
        const float v = curve.evaluate (f);
        out[i] = toGain ? decibelsToGain (v) : v;
    }
}

void MeasurementAnalyser::setCustomMicResponse (const float* frequencies, const float* levelsDb, int32_t count)
{
    setMicResponseCurves (frequencies, levelsDb, nullptr, count);
}

void MeasurementAnalyser::setMicResponseCurves (const float* frequencies, const float* levelsDb, const float* seconds, int32_t count)
{
    // Resetting first means that refused arguments leave a flat response instead of the previous
    // one, and that a null seconds leaves zeros.
    resetMicResponse();
    if (count < 1 || frequencies == nullptr || levelsDb == nullptr)
        return;
    resampleCurve (frequencies, levelsDb, count, customMicGain.data(), true);
    if (seconds != nullptr)
        resampleCurve (frequencies, seconds, count, customMicSecond.data(), false);
}

void MeasurementAnalyser::resetMicResponse() noexcept
{
    customMicGain.fill (1.0f);
    customMicSecond.fill (0.0f);
}

void MeasurementAnalyser::setEnvelopeToleranceDb (float decibels) noexcept
{
    // Stored as a linear amplitude because addCapture compares it with a difference of envelopes:
    // -30 dB becomes about 0.0316.
    envelopeTolerance = decibelsToGain (decibels);
}

void MeasurementAnalyser::reset() noexcept
{
    captureCount = 0;
    for (auto& follower : followers)
        follower.setState (0.0f);
}

CaptureStatus MeasurementAnalyser::addCapture (const float* capture, int32_t numSamples) noexcept
{
    if (! isReady())
        return CaptureStatus::NotReady;
    if (captureCount >= captureCapacity)
        return CaptureStatus::Full;

    // At 48000 Hz this is 60000 samples, exactly the capacity of peakSearch.
    const auto searchLength = static_cast<int32_t> (sampleRate * 1.25f);
    const auto period = static_cast<int32_t> (sampleRate);
    // Shorter than the peak search means shorter than any start plus four periods.
    if (capture == nullptr || numSamples < searchLength)
        return CaptureStatus::TooShort;

    deconvolver.reset();
    deconvolver.process (capture, peakSearch.data(), searchLength);

    const int32_t peak = findPeak (peakSearch.data(), searchLength);
    // The sweep lasts half a second and its deconvolved peak comes at its end, so the start lies
    // half a second earlier: at 48000 Hz a peak at 30000 gives start 6000. A peak before 24000
    // gives a negative start.
    int32_t start = peak + static_cast<int32_t> (sampleRate * -0.5f);
    if (start < 0)
    {
        if (rejectEarlyStart)
            return CaptureStatus::StartTooEarly;
        start = 0;
    }
    // With start 6000 at 48000 Hz the capture must hold at least 198000 samples.
    if (static_cast<int64_t> (start) + 4 * static_cast<int64_t> (period) > numSamples)
        return CaptureStatus::TooShort;

    // Set before the level and envelope checks, so a capture they refuse still updates this value.
    // Start 6000 at 48000 Hz reads 125 ms.
    captureStartMs = static_cast<float> (start) * 1000.0f / sampleRate;

    // The slot is filled before the checks run. A refused capture leaves its samples there, but
    // captureCount does not move, so the next capture overwrites them.
    auto& slot = captures[static_cast<std::size_t> (captureCount)];
    const float* from = capture + start;
    const int32_t fadeOutStart = period - fadeOutSamples;
    float fadeOutPhase = 0.0f;
    float energy = 0.0f;
    for (int32_t i = 0; i < period; ++i)
    {
        // The four repetitions line up one period apart; the weight 0.25 below turns their sum
        // into a mean.
        const float sum = from[i] + from[i + period] + from[i + 2 * period] + from[i + 3 * period];
        float w = 0.25f;
        if (i < fadeInSamples)
            w = 0.25f * (0.5f - 0.5f * std::cos (pi * static_cast<float> (i) / static_cast<float> (fadeInSamples)));
        else if (i >= fadeOutStart)
        {
            // The phase starts at 0, where the weight is still the full 0.25, so the fade joins
            // the flat part without a step.
            w = 0.25f * (0.5f + 0.5f * std::cos (pi * fadeOutPhase));
            fadeOutPhase += 1.0f / static_cast<float> (fadeOutSamples);
        }
        const float v = w * sum;
        slot[static_cast<std::size_t> (i)] = v;
        energy += v * v;
    }

    if (levelCheckEnabled && std::sqrt (energy / static_cast<float> (period)) < levelFloor)
        return CaptureStatus::TooWeak;

    if (envelopeCheckEnabled)
    {
        // Followers 0 to 3 track the four repetitions and follower 4 their average. All start from
        // zero so that an earlier capture cannot influence the comparison.
        for (auto& follower : followers)
            follower.setState (0.0f);
        auto& average = followers[4];
        // The slot is faded at both ends while the raw repetitions are not, so the envelopes are
        // compared between the fades.
        for (int32_t i = fadeInSamples; i < fadeOutStart; ++i)
        {
            const float a = average.step (std::abs (slot[static_cast<std::size_t> (i)])) * average.getGain();
            for (int32_t j = 0; j < 4; ++j)
            {
                auto& follower = followers[static_cast<std::size_t> (j)];
                const float v = follower.step (std::abs (from[i + j * period])) * follower.getGain();
                if (std::abs (a - v) > envelopeTolerance)
                    return CaptureStatus::Inconsistent;
            }
        }
    }

    ++captureCount;
    return CaptureStatus::Ok;
}

// Writes the packed layout: gains in the even slots, and in the odd slots the second curve for
// Generic or zeros for the other types. m must hold frameSize values.
void MeasurementAnalyser::computeMicrophoneFrame (float* m, const RealFFT& fft) const
{
    const auto type = static_cast<int32_t> (micType);
    if (micType == MicType::Generic)
    {
        m[0] = customMicGain[0] * curveGain[0];
        // Slot 1 belongs to the last bin, 16384, so bins 0 and 16384 have no room for a second
        // value.
        m[1] = customMicGain[numBins - 1] * curveGain[numBins - 1];
        for (int32_t k = 1; k < numBins - 1; ++k)
        {
            m[2 * k] = customMicGain[static_cast<std::size_t> (k)] * curveGain[static_cast<std::size_t> (k)];
            m[2 * k + 1] = customMicSecond[static_cast<std::size_t> (k)] + curveSecond[static_cast<std::size_t> (k)];
        }
        return;
    }

    // The three built-in responses; Flat (and any unknown value) is a unit impulse.
    std::fill (m, m + frameSize, 0.0f);
    const auto response = MicrophoneCorrection::getResponse (type >= 0 && type <= 2 ? micType : MicType::Flat);
    if (response.empty())
        m[0] = 1.0f;
    else
        std::copy (response.begin(), response.end(), m);

    fft.forward (m);
    // Keeps the magnitude of the response and discards its phase.
    for (int32_t k = 1; k < numBins - 1; ++k)
    {
        m[2 * k] = std::sqrt (m[2 * k] * m[2 * k] + m[2 * k + 1] * m[2 * k + 1]);
        m[2 * k + 1] = 0.0f;
    }
}

std::vector<float> MeasurementAnalyser::computeAverageResponse()
{
    // Nothing to average (or tables of another rate): an empty result, which
    // the caller reports, rather than the NaN of dividing zero by zero.
    if (! isReady() || captureCount == 0)
        return {};

    const int32_t s = frameStart (sampleRate);
    const auto period = static_cast<int32_t> (sampleRate);
    RealFFT fft (fftSize);

    std::fill (magnitudeSum.begin(), magnitudeSum.end(), 0.0f);
    // The frame runs past the deconvolved second: at 48000 Hz it ends at 21952 + 32768 = 54720, so
    // its last 6720 samples must be zeros.
    std::fill (deconvolved.begin(), deconvolved.end(), 0.0f);
    float energy = 0.0f;

    // The fades are the same for every capture: computed once.
    std::vector<float> fade (static_cast<std::size_t> (frameFade));
    // With k + 1 the fade reaches exactly 1 at index 2047, just before the peak at index 2048 of
    // the frame.
    for (int32_t k = 0; k < frameFade; ++k)
        fade[static_cast<std::size_t> (k)] = 0.5f - 0.5f * std::cos (pi * static_cast<float> (k + 1) / static_cast<float> (frameFade));

    for (int32_t c = 0; c < captureCount; ++c)
    {
        // Only the frame's part of the deconvolved second is computed; the
        // frame reads zeros past the second's end.
        averageDeconvolver.process (captures[static_cast<std::size_t> (c)].data(), period, deconvolved.data() + s, s, period);

        float* frame = captureSpectra[static_cast<std::size_t> (c)].data();
        const float* ir = deconvolved.data() + s;
        for (int32_t k = 0; k < frameFade; ++k)
        {
            const float h = fade[static_cast<std::size_t> (k)];
            frame[k] = h * ir[k];
            // The same fade, mirrored, closes the end of the frame.
            frame[fftSize - 1 - k] = h * ir[fftSize - 1 - k];
        }
        std::copy (ir + frameFade, ir + fftSize - frameFade, frame + frameFade);
        frame[fftSize] = frame[fftSize + 1] = 0.0f;

        fft.forward (frame);

        magnitudeSum[0] += std::abs (frame[0]);
        magnitudeSum[1] += std::abs (frame[1]);
        energy += frame[0] * frame[0] + frame[1] * frame[1];
        for (int32_t k = 1; k < numBins - 1; ++k)
        {
            const float re = frame[2 * k], im = frame[2 * k + 1];
            const float power = re * re + im * im;
            // Magnitudes are summed rather than complex values, so phase differences between
            // positions cannot cancel. The odd slots from 3 on stay zero.
            magnitudeSum[static_cast<std::size_t> (2 * k)] += std::sqrt (power);
            energy += power;
        }
    }

    // Written as a negated comparison so that a NaN energy ends here as well.
    if (! (energy > 0.0f))
        return {}; // every stored capture is silent: no level to normalise to

    // This scale does not decide the final level: computeBandGain gives the reciprocal of the
    // band's mean, so a common factor cancels in the product below.
    const float norm = std::sqrt (energy) / static_cast<float> (captureCount);
    magnitudeSum[0] /= norm;
    magnitudeSum[1] /= norm;
    for (int32_t k = 1; k < numBins - 1; ++k)
        magnitudeSum[static_cast<std::size_t> (2 * k)] /= norm;

    std::vector<float> mic (static_cast<std::size_t> (frameSize));
    computeMicrophoneFrame (mic.data(), fft);

    alignas (32) std::array<float, frameSize> reference;
    std::copy_n (referenceResponse.begin() + referenceStart (sampleRate), frameSize, reference.begin());
    fft.forward (reference.data());
    for (int32_t k = 1; k < numBins - 1; ++k)
    {
        const float re = reference[static_cast<std::size_t> (2 * k)], im = reference[static_cast<std::size_t> (2 * k + 1)];
        const float magnitude = std::sqrt (re * re + im * im);
        // The floor keeps the division below from blowing up where the reference has almost no
        // energy.
        reference[static_cast<std::size_t> (2 * k)] = magnitude <= 0.001f ? 0.001f : magnitude;
        reference[static_cast<std::size_t> (2 * k + 1)] = 0.0f;
    }

    const float referenceGain = computeBandGain (reference.data(), static_cast<float> (period));
    const float measuredGain = computeBandGain (magnitudeSum.data(), sampleRate);
    // One zero bin in the band is enough: its logarithm is minus infinity, the mean becomes 0 and
    // its reciprocal infinite.
    if (! std::isfinite (measuredGain) || ! std::isfinite (referenceGain))
        return {}; // a silent band: nothing meaningful to normalise

    std::vector<float> out (static_cast<std::size_t> (fftSize));
    for (int32_t i = 0; i < fftSize; ++i)
    {
        const auto u = static_cast<std::size_t> (i);
        // Odd slots from 3 on carry the microphone's second value, as the other two terms are zero
        // there. Slots 0 and 1 are the magnitudes of bins 0 and 16384 and take the other branch,
        // where a bin at the band mean of both spectra with microphone gain 1 comes out at 0.01,
        // or -40 dB.
        if (i >= 2 && (i & 1) != 0)
            out[u] = magnitudeSum[u] + mic[u] + reference[u];
        else
            out[u] = (measuredGain * magnitudeSum[u] * mic[u]) / (referenceGain * reference[u]) * 0.01f;
        magnitudeSum[u] = out[u];
    }
    return out;
}

float MeasurementAnalyser::computeBandGain (const float* spectrum, float rate) noexcept
{
    if (! (rate > 0.0f))
        return 1.0f;
    // At 48000 Hz the band covers bins 68 to 6826. The lower limit of 1 keeps x - 0.5 positive in
    // the logarithm.
    const int32_t lo = std::max (1, static_cast<int32_t> (32768.0f / rate * 100.0f));
    const int32_t hi = std::min (numBins - 1, static_cast<int32_t> (32768.0f / rate * 10000.0f));

    float weightedLogs = 0.0f, weights = 0.0f;
    for (int32_t k = lo; k <= hi; ++k)
    {
        const auto x = static_cast<float> (k);
        // The width of the bin on a logarithmic axis, so each octave counts alike although higher
        // octaves hold more bins.
        const float w = std::log ((x + 0.5f) / (x - 0.5f));
        const float v = k >= numBins - 1 ? spectrum[1] : spectrum[2 * k];
        weightedLogs += std::log (v) * w;
        weights += w;
    }
    return 1.0f / std::exp (weightedLogs / weights);
}

// A NaN fails the comparison and is passed over, and a count of 0 gives index 0.
int32_t MeasurementAnalyser::findPeak (const float* values, int32_t count) noexcept
{
    int32_t peak = 0;
    float largest = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const float v = std::abs (values[i]);
        if (v > largest) // only a strictly larger value moves the peak
        {
            largest = v;
            peak = i;
        }
    }
    return peak;
}

bool MeasurementAnalyser::isBelowNoiseFloor (const float* samples, int32_t count) noexcept
{
    // No samples count as silence.
    if (samples == nullptr || count <= 0)
        return true;

    // Four independent sums let the loop vectorise without reordering float additions. With 10
    // samples, 8 go through here and the last 2 through the tail loop.
    float sums[4] = {};
    int32_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (int32_t j = 0; j < 4; ++j)
            sums[j] += samples[i + j] * samples[i + j];
    float total = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    for (; i < count; ++i)
        total += samples[i] * samples[i];
    return std::sqrt (total / static_cast<float> (count)) <= noiseFloor;
}

bool isUsableSpectrum (const float* values, int32_t count) noexcept
{
    if (values == nullptr || count <= 0)
        return false;
    // Flags instead of an early return and a running peak, so that the
    // loop vectorises: the filter calculator asks this of both channels
    // for every design.
    int unusable = 0, loudEnough = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const float magnitude = std::abs (values[i]);
        unusable |= ! (magnitude <= maxSpectrumMagnitude) ? 1 : 0; // NaN fails here too
        loudEnough |= magnitude >= minSpectrumPeak ? 1 : 0;
    }
    // One value that is too large or not finite rejects the spectrum, while a single value of at
    // least minSpectrumPeak is loud enough: {0, 0.5} passes, {0.5, 2e6} and all zeros do not.
    return unusable == 0 && loudEnough != 0;
}

} // namespace Zo::Lor::TK
