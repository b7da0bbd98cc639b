/*
 * Turns a set of settings, a stereo measurement and an optional device response into a pair of
 * correction filters and the magnitudes expected after them. prepare checks the input, rebuilds or
 * keeps the target curve and loads everything into the designer; designFilters and predictResponse
 * then work from that loaded state, so they return false until one prepare has succeeded. A
 * refused prepare changes nothing, which leaves the previous design loaded. Width, rate and phase
 * come from the last accepted prepare, while the trim follows the gains of the designer's last
 * design.
 */
#include "correction/engine/design/CorrectionDesign.h"

#include "correction/engine/design/TargetPoints.h"
#include "correction/engine/design/VMCurve.h"
#include "dsp/analysis/MeasurementAnalyser.h"

#include <cmath>
#include <cstring>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace
{
    // The designer turns this into a factor, 10^(12/20) or about 3.98, and clips the smoothed
    // inverse of the measurement there before the target is multiplied in, so a deep notch is not
    // boosted without bound.
    constexpr float boostLimitDb = 12.0f;
    // Between the two split frequencies the smoothing width moves linearly from the low to the
    // high value: for "Med" it is about 0.5 octaves at 225 Hz, halfway from 0.3 to 0.7.
    constexpr float splitLowHz = 150.0f;
    constexpr float splitHighHz = 300.0f;
    // Measurements are taken at 44.1 or 48 kHz; anything far outside says
    // the buffer is not a measurement.
    constexpr double lowestSampleRate = 8000.0;
    constexpr double highestSampleRate = 768000.0;
} // namespace

CorrectionDesign::SmoothingWidths CorrectionDesign::smoothingWidths (const juce::String& type, bool linear) noexcept
{
    if (type == "Min")
        return linear ? SmoothingWidths { 0.1f, 0.5f } : SmoothingWidths { 0.05f, 0.5f };
    if (type == "Med")
        return { 0.3f, 0.7f };
    if (type == "Max")
        return { 0.75f, 1.0f };
    // Reached by an empty or unknown type, which is smoothed evenly rather than refused.
    return { 0.5f, 0.5f };
}

bool CorrectionDesign::isUsableMeasurement (const Measurement& m) noexcept
{
    if (m.left == nullptr || m.right == nullptr || m.numChannels != 2 || m.numValues != numSpectrumValues)
        return false;
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too.
    if (! (m.sampleRate >= lowestSampleRate && m.sampleRate <= highestSampleRate))
        return false;
    return Lor::TK::isUsableSpectrum (m.left, numSpectrumValues) && Lor::TK::isUsableSpectrum (m.right, numSpectrumValues);
}

float CorrectionDesign::targetPointGain (float gainDb) noexcept
{
    // 6 dB gives about 1.995; NaN fails the comparison and gives 0 like a silent point.
    return gainDb > -100.0f ? std::pow (10.0f, 0.05f * gainDb) : 0.0f;
}

CorrectionDesign::CorrectionDesign() = default;
CorrectionDesign::~CorrectionDesign() = default;

void CorrectionDesign::setAbortCheck (std::function<bool()> check)
{
    // Kept here as well because the designer does not exist before the first accepted prepare,
    // which hands the check on.
    abortCheck = std::move (check);
    if (designer != nullptr)
        designer->setAbortCheck (abortCheck);
}

bool CorrectionDesign::prepare (const Settings& settings, const Measurement& measurement, const Device& device)
{
    if (static_cast<int> (settings.targetPoints.size()) != numTargetPoints || ! isUsableMeasurement (measurement))
        return false;

    sampleRate = measurement.sampleRate;
    const bool shaped = device.count > 0 && device.frequencies != nullptr && device.levels != nullptr;
    // Not part of the target key: the width does not affect the curve, so it is taken anew even
    // when the curve is kept.
    width = shaped ? device.width : 1.0f;
    if (! targetCurveIsFor (settings, sampleRate, device))
    {
        // Invalid during the rebuild, so an exception on the way cannot leave a key that vouches
        // for a half-written curve.
        targetKey.valid = false;
        TargetPoints points;
        for (int i = 0; i < numTargetPoints; ++i)
        {
            const auto& [hz, db] = settings.targetPoints[static_cast<std::size_t> (i)];
            points.setPoint (i, hz, targetPointGain (db));
        }
        targetBins.evaluate (points, targetCurve, static_cast<float> (sampleRate), FilterDesigner::transformSize);
        if (shaped)
        {
            VMCurve vm;
            vm.build (device.frequencies, device.levels, device.count, device.referenceLevel, static_cast<float> (sampleRate));
            vm.setTarget (targetCurve.data());
            vm.applyTo (targetCurve.data());
        }
        targetKey.points = settings.targetPoints;
        targetKey.sampleRate = sampleRate;
        // An unshaped curve is stored with empty lists, matching the count of 0 that
        // targetCurveIsFor works out for a device without points.
        targetKey.deviceFrequencies.assign (shaped ? device.frequencies : nullptr, shaped ? device.frequencies + device.count : nullptr);
        targetKey.deviceLevels.assign (shaped ? device.levels : nullptr, shaped ? device.levels + device.count : nullptr);
        targetKey.deviceReference = shaped ? device.referenceLevel : 0.0f;
        targetKey.valid = true;
    }

    linearPhase = settings.phaseType == "Linear";
    const auto widths = smoothingWidths (settings.smoothingType, linearPhase);
    // One designer serves every calculation of this object: everything it
    // designs from is set or loaded below, so it gives what a new one would.
    if (designer == nullptr)
    {
        designer = std::make_unique<FilterDesigner>();
        designer->setAbortCheck (abortCheck);
    }
    else
        designer->resetSettings();
    designer->setLinearPhase (linearPhase ? 1 : 0);
    // The designer clamps the index to 0 .. 5 and makes 512 << index taps: 3 gives 4096, 5 gives
    // 16384.
    designer->setIRSizeIndex (linearPhase ? settings.irSizeLinear : settings.irSizeNatural);
    designer->setBoostLimitDb (boostLimitDb);
    designer->setSmoothingLow (widths.low);
    designer->setSmoothingHigh (widths.high);
    designer->setSplitLow (splitLowHz);
    designer->setSplitHigh (splitHighHz);
    designer->setCombinedLR (settings.combinedLR);
    designer->setLowRange (settings.lowRange);
    designer->setHighRange (settings.highRange);
    designer->setTarget (targetCurve.data());
    designer->setSpectrumL (measurement.left, measurement.sampleRate, measurement.numValues);
    designer->setSpectrumR (measurement.right, measurement.sampleRate, measurement.numValues);
    return true;
}

bool CorrectionDesign::designFilters (float* left, float* right, float& latency)
{
    if (designer == nullptr || shouldAbort())
        return false;
    // The left channel is designed first, so after a false return left may already hold a filter
    // while right does not.
    return designer->designStereo (left, right, latency);
}

bool CorrectionDesign::predictResponse (float* left, float* right)
{
    if (designer == nullptr)
        return false;
    work.resize (FilterDesigner::spectrumSize);
    for (int channel = 0; channel < 2; ++channel)
    {
        if (shouldAbort())
            return false;
        // The designer writes every value of work.
        if (channel == 0)
            designer->getCorrectedSpectrumL (work.data());
        else
            designer->getCorrectedSpectrumR (work.data());
        // The designer's spectrum calls return no status: when an abort stops them inside, work is
        // incomplete and only this second check shows it.
        if (shouldAbort())
            return false;
        auto* out = channel == 0 ? left : right;
        // Value k is the magnitude of bin k; the Nyquist value is left out.
        for (int k = 0; k < numPredictedBins; ++k)
            out[k] = work[static_cast<std::size_t> (2 * k)];
    }
    return true;
}

bool CorrectionDesign::targetCurveIsFor (const Settings& settings, double rate, const Device& device) const noexcept
{
    // Compared by their bits: a value that is not equal to itself (NaN)
    // still names the same curve, and 0 and -0 are not taken for each other.
    const auto same = [] (auto a, decltype (a) b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    if (! targetKey.valid || ! same (rate, targetKey.sampleRate) || settings.targetPoints.size() != targetKey.points.size())
        return false;
    for (std::size_t i = 0; i < targetKey.points.size(); ++i)
        if (! same (settings.targetPoints[i].first, targetKey.points[i].first) || ! same (settings.targetPoints[i].second, targetKey.points[i].second))
            return false;
    const bool shaped = device.count > 0 && device.frequencies != nullptr && device.levels != nullptr;
    const auto count = shaped ? static_cast<std::size_t> (device.count) : 0;
    if (count != targetKey.deviceFrequencies.size() || (shaped && ! same (device.referenceLevel, targetKey.deviceReference)))
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (! same (device.frequencies[i], targetKey.deviceFrequencies[i]) || ! same (device.levels[i], targetKey.deviceLevels[i]))
            return false;
    return true;
}

int CorrectionDesign::getIRLength() const noexcept
{
    return designer != nullptr ? designer->getIRLength() : 0;
}

float CorrectionDesign::getMaxAllowableTrim() const noexcept
{
    // The channel with the larger peak decides: a peak gain of 2 gives a trim of about -6 dB.
    return designer != nullptr ? -designer->getMaxGainDb() : 0.0f;
}

} // namespace Zo::Products::Qel3::Correction::Engine
