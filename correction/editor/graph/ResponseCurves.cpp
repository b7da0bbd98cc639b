/*
 * Turns stored spectra and target points into functions that fill in one dB value per requested
 * frequency. The makers copy or compute their data first, so the returned functions work without
 * the node or the audio buffer. Linear magnitudes, from the channels and the play target, go
 * through bandPeaksDb; the analyser's values are already in dB and take the plain peak reader,
 * while the edit target is evaluated straight from its points. Unusable input gives an empty
 * function, which must be tested for before it is called, since calling it throws.
 */
#include "correction/editor/graph/ResponseCurves.h"

#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/ValueTexts.h"
#include "common/state/VMResponse.h"
#include "correction/engine/design/TargetPoints.h"
#include "correction/engine/design/VMCurve.h"
#include "dsp/analysis/SpectrumSmoother.h"

#include <cmath>
#include <memory>

namespace Zo::Products::Qel3::Common::Components
{
namespace
{
    namespace Keys = State::CorrectionIds;
    using Correction::Engine::TargetPoints;

    // Grows the output when it is too short but never shrinks it, so a caller can reuse one
    // vector. Entries beyond the returned count keep their old contents and are no part of the
    // curve.
    int requestedCount (const std::vector<float>& frequencies, std::vector<float>& values)
    {
        if (values.size() < frequencies.size())
            values.resize (frequencies.size());
        return static_cast<int> (frequencies.size());
    }

    // The band-peak reader over a spectrum the function owns (shared between
    // copies of the function, never written after it is made).
    CurveDataFunction bandPeaksDb (std::shared_ptr<const std::vector<float>> spectrum, double sampleRate, float offsetDb)
    {
        return [spectrum = std::move (spectrum), sampleRate, offsetDb] (const std::vector<float>& frequencies, std::vector<float>& values) {
            const auto count = requestedCount (frequencies, values);
            if (count == 0)
                return;
            State::computeBandPeaksDb (spectrum->data(), static_cast<int> (spectrum->size()), sampleRate,
                                       frequencies.data(), count, values.data());
            // Adding in dB after the peaks are found equals scaling every magnitude beforehand,
            // and leaves the shared spectrum untouched.
            if (offsetDb != 0.0f)
                for (int i = 0; i < count; ++i)
                    values[(size_t) i] += offsetDb;
        };
    }

    // `stride` 2 takes the magnitudes out of a packed real spectrum, 1 takes every value.
    CurveDataFunction makeChannelCurveData (const juce::var& value, int channel, float smoothingOctaves, int stride, float offsetDb)
    {
        const auto buffer = State::RefCountedAudioBuffer::fromVar (value);
        if (buffer == nullptr || channel < 0 || channel >= buffer->buffer.getNumChannels())
            return {};
        // Rounds down, so the last read, at (n - 1) * stride, stays inside the channel: 9 samples
        // with stride 2 give 4 values, from indices 0, 2, 4 and 6.
        const int n = buffer->buffer.getNumSamples() / stride;
        if (n <= 0)
            return {};

        const auto* source = buffer->buffer.getReadPointer (channel);
        std::vector<float> magnitudes ((size_t) n);
        for (int j = 0; j < n; ++j)
            magnitudes[(size_t) j] = source[j * stride];

        auto smoothed = std::make_shared<std::vector<float>> ((size_t) n);
        // The weights depend on the bin count alone: successive curves of one
        // size (both channels, every change of the smoothing) reuse them.
        thread_local Lor::TK::SpectrumSmoother smoother;
        // n is at least 1 here, so -1 makes the first call on each thread prepare the smoother.
        thread_local int preparedBins = -1;
        if (preparedBins != n)
        {
            smoother.setLogFrequencyWindow (true);
            smoother.prepare (n);
            preparedBins = n;
        }
        smoother.smooth (magnitudes.data(), smoothed->data(), smoothingOctaves);

        return bandPeaksDb (std::move (smoothed), buffer->sampleRate, offsetDb);
    }

    // The sign is flipped so that the result can be added: -40 dB gives a reference of 0.01 and an
    // offset of +40, which lifts a magnitude of 0.1 from -20 to +20 dB. The floor at -100 limits
    // the offset to 100 dB.
    float referenceOffsetDb()
    {
        const auto reference = std::pow (10.0f, measurementReferenceLevelDb / 20.0f);
        return -std::max (-100.0f, 20.0f * std::log10 (reference));
    }
} // namespace

CurveDataFunction makeBeforeCurveData (const juce::var& measurementFFT, int channel, float smoothingOctaves)
{
    return makeChannelCurveData (measurementFFT, channel, smoothingOctaves, 2, referenceOffsetDb());
}

CurveDataFunction makeAfterCurveData (const juce::var& afterFFT, int channel, float smoothingOctaves)
{
    return makeChannelCurveData (afterFFT, channel, smoothingOctaves, 1, 0.0f);
}

CurveDataFunction makePlayTargetCurveData (const State::Node& correctionNode, double sampleRate)
{
    // The loop below reads a fixed number of children by index, so any other count is refused
    // before it starts.
    if (correctionNode.getNumChildren() != TargetPoints::numPoints)
        return {};

    const auto device = State::VMResponse::fromVar (correctionNode.getProperty (Keys::VirtualMonitoringResponse));

    TargetPoints points;
    for (int i = 0; i < TargetPoints::numPoints; ++i)
    {
        const auto point = correctionNode.getChild (i);
        const auto gainDb = static_cast<float> (point.getProperty (Keys::PointGain));
        const auto frequency = static_cast<float> (point.getProperty (Keys::PointFreq));
        // Gains become linear factors here, such as 0.1 for -20 dB, because the curve is read as
        // magnitudes further down.
        points.setPoint (i, frequency, gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f);
    }

    std::vector<float> target;
    Correction::Engine::evaluateTargetCurve (points, target, static_cast<float> (sampleRate), Correction::Engine::VMCurve::transformSize);

    // Without a device response the target stays as evaluated from the points alone.
    if (device != nullptr && ! device->frequencies.empty())
    {
        Correction::Engine::VMCurve curve;
        // The two lists may differ in length; the shorter one sets the count, so neither is read
        // past its end.
        curve.build (device->frequencies.data(), device->levels.data(),
                     static_cast<int> (std::min (device->frequencies.size(), device->levels.size())),
                     device->referenceLevel, static_cast<float> (sampleRate));
        // The order matters: the curve is built, then given the plain target, and then applied to
        // that same array, so the copy below picks up the shaped values.
        curve.setTarget (target.data());
        curve.applyTo (target.data());
    }

    auto magnitudes = std::make_shared<std::vector<float>> ((size_t) targetCurveBins);
    // Magnitudes sit at the even positions. The last index read is 2 * 16383 = 32766, so the
    // target must hold at least 32767 values.
    for (int k = 0; k < targetCurveBins; ++k)
        (*magnitudes)[(size_t) k] = target[(size_t) (2 * k)];

    return bandPeaksDb (std::move (magnitudes), sampleRate, 0.0f);
}

CurveDataFunction makeEditTargetCurveData (const State::Node& correctionNode)
{
    if (correctionNode.getNumChildren() != TargetPoints::numPoints)
        return {};

    // Gains stay in dB here, unlike in the play target, so the evaluated curve needs no conversion
    // and no peak reader.
    TargetPoints points;
    for (int i = 0; i < TargetPoints::numPoints; ++i)
    {
        const auto point = correctionNode.getChild (i);
        points.setPoint (i, static_cast<float> (point.getProperty (Keys::PointFreq)),
                         static_cast<float> (point.getProperty (Keys::PointGain)));
    }

    // The points are captured by value: later edits of the node do not reach this function, and a
    // new one has to be made to show them.
    return [points] (const std::vector<float>& frequencies, std::vector<float>& values) {
        const auto count = requestedCount (frequencies, values);
        const auto curve = points.evaluate (frequencies);
        // Bounded by both lengths, so neither vector is overrun; should the curve be shorter, the
        // remaining values are left as they were.
        std::copy_n (curve.begin(), std::min<size_t> ((size_t) count, curve.size()), values.begin());
    };
}

CurveDataFunction makeRtaCurveData (const float* spectrumDb, int points, double sampleRate)
{
    if (spectrumDb == nullptr || points <= 0)
        return {};
    // Copies the caller's values, so its array may be reused or freed once this returns. Copies of
    // the returned function share this one vector.
    auto copy = std::make_shared<const std::vector<float>> (spectrumDb, spectrumDb + points);
    return [copy = std::move (copy), sampleRate] (const std::vector<float>& frequencies, std::vector<float>& values) {
        const auto count = requestedCount (frequencies, values);
        if (count > 0)
            State::computeBandPeaks (copy->data(), static_cast<int> (copy->size()), sampleRate,
                                     frequencies.data(), count, values.data());
    };
}

} // namespace Zo::Products::Qel3::Common::Components
