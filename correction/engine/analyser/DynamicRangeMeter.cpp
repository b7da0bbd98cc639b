/*
 * Pushes each block through a sliding maximum and a sliding mean square, then derives a smoothed
 * peak, a sine-scaled RMS level and their distance in dB. Sample rate and window time both feed
 * updateWindowLength, which gives the two windows one common length.
 */
#include "correction/engine/analyser/DynamicRangeMeter.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Correction::Engine
{

DynamicRangeMeter::~DynamicRangeMeter()
{
    if (prepared)
        release();
}

void DynamicRangeMeter::prepare()
{
    updateWindowLength();
    slidingMax.enable (true);
    slidingMeanSquare.enable (true);
    prepared = true;
}

void DynamicRangeMeter::release()
{
    slidingMeanSquare.release();
    slidingMax.setLength (0);
    slidingMax.enable (false);
    // Zero here makes the next prepare see a changed length and size both windows again.
    windowLength = 0;
    prepared = false;
}

void DynamicRangeMeter::reset() noexcept
{
    slidingMax.reset();
    slidingMeanSquare.reset();
    peak = smoothedPeak = rmsPeak = 0.0f;
}

void DynamicRangeMeter::setSampleRate (float rate)
{
    sampleRate = rate;
    updateWindowLength();
}

void DynamicRangeMeter::setWindowMs (float ms)
{
    windowMs = ms;
    updateWindowLength();
}

void DynamicRangeMeter::updateWindowLength()
{
    const auto length = static_cast<int32_t> (std::ceil (windowMs / 1000.0f * sampleRate));
    if (length == windowLength && slidingMax.getLength() == length)
        return;
    windowLength = std::max (length, 0);
    slidingMax.setLength (windowLength);
    slidingMeanSquare.setLength (windowLength);
}

void DynamicRangeMeter::process (const float* samples, int32_t count) noexcept
{
    if (count <= 0)
        return;
    slidingMax.push (samples, count);
    slidingMeanSquare.push (samples, count);

    // A sine of amplitude 1 has a mean square of 0.5, so the factor brings this to 1, equal to its
    // peak.
    rmsPeak = std::sqrt (slidingMeanSquare.getMeanSquare()) * 1.4142135f;
    peak = slidingMax.getMax();

    // Scaling the exponent by count keeps the decay independent of block size: 512 samples give
    // 0.95, as do two blocks of 256.
    const float k = std::pow (0.95f, static_cast<float> (count) / 512.0f);
    smoothedPeak = peak != 0.0f ? (1.0f - k) * peak + k * smoothedPeak : 0.0f;
    smoothedPeak = std::max (smoothedPeak, rmsPeak);
}

float DynamicRangeMeter::getDynamicRangeDb() const noexcept
{
    if (rmsPeak == 0.0f || smoothedPeak == 0.0f)
        return 0.0f;
    return std::max (0.0f, 20.0f * (std::log10 (smoothedPeak) - std::log10 (rmsPeak)));
}

} // namespace Zo::Products::Qel3::Correction::Engine
