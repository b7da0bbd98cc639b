/*
 * Produces a gain for each sample that glides to a target, and multiplies audio by it.
 * setTargetGain starts an approach; each computeRamp fills the gains for one block and moves the
 * state on, until a constant gain is left. apply then uses those gains for any number of channels,
 * and must be given the same length as the computeRamp before it.
 */
#include "correction/engine/audio/GainRamp.h"

#include "dsp/filters/FilterDesigners.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zo::Lor::FX::Qel3
{

namespace
{
    constexpr float closeEnough = 0.001f;
}

void GainRamp::allocate()
{
    gains.allocate (std::max (maxBlockSize, 1));
    allocated = true;
}

void GainRamp::release()
{
    gains.free();
    allocated = false;
}

void GainRamp::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    updateCoefficients();
}

void GainRamp::setSmoothingFrequency (float hz) noexcept
{
    smoothingHz = hz;
    updateCoefficients();
}

void GainRamp::updateCoefficients() noexcept
{
    // Until a positive rate is known only the frequency is stored; setSampleRate then works out
    // the coefficients from it.
    if (sampleRate <= 0.0f)
        return;
    float b[2] {}, a[1] {};
    Lor::TK::designOnePoleLowpass (b, a, 1.0f, smoothingHz, sampleRate);
    smoother.setCoefficients (b[0], b[1], a[0]);
}

void GainRamp::setBlockSize (int32_t n)
{
    maxBlockSize = n > 0 ? n : 1;
    if (allocated)
        gains.allocate (maxBlockSize);
}

void GainRamp::setTargetGain (float gain) noexcept
{
    targetGain = gain;
    state = approaching;
}

void GainRamp::reset (float gain) noexcept
{
    state = approaching;
    smoother.resetTo (gain);
}

void GainRamp::computeApproach (float* g, int32_t n) noexcept
{
    // The smoother's transposed direct form fed with the constant target.
    for (int32_t i = 0; i < n; ++i)
        g[i] = targetGain;
    smoother.process (g, g, n);
    // The finish starts from the gain at which the approach stopped, so the two parts join without
    // a step. n must be at least 1, which computeRamp sees to.
    lastGain = rampStart = g[n - 1];
    if (std::abs (lastGain - targetGain) <= closeEnough)
    {
        state = approachDone;
        rampPosition = 0;
    }
}

void GainRamp::computeFinish (float* g, int32_t n) noexcept
{
    // At 48000 Hz the line is 48 samples long and h runs from 0/47 to 47/47, so its last gain is
    // the target itself. rampPosition carries over between blocks: with blocks of 32, the first
    // takes 32 samples and the second the other 16, then holds the target.
    const auto length = static_cast<int32_t> (std::lround (sampleRate * 0.001f));
    const int32_t k = std::clamp (length - rampPosition, 0, n);
    const float span = length > 1 ? static_cast<float> (length - 1) : 1.0f;
    for (int32_t i = 0; i < k; ++i, ++rampPosition)
    {
        const float h = static_cast<float> (rampPosition) / span;
        g[i] = (1.0f - h) * rampStart + h * targetGain;
    }
    for (int32_t i = k; i < n; ++i)
        g[i] = targetGain;
    if (rampPosition >= length)
        state = finishDone;
    lastGain = g[n - 1];
    // The smoother took no part in the line, so it is moved to the last gain. A new target set now
    // then begins its approach from here instead of from an old value.
    smoother.resetTo (lastGain);
}

void GainRamp::computeRamp (int32_t n) noexcept
{
    if (n == 0)
        n = 1;
    float* g = gains.data();
    if (n > maxBlockSize || g == nullptr)
    {
        // Silence, and a length that no valid block matches when unallocated.
        gains.clear();
        blockLength = g == nullptr ? -1 : maxBlockSize;
        return;
    }

    switch (state)
    {
        case approaching:
            blockLength = n;
            computeApproach (g, n);
            break;
        case approachDone:
            state = finishing;
            blockLength = n;
            computeFinish (g, n);
            break;
        case finishing:
            blockLength = n;
            computeFinish (g, n);
            break;
        case finishDone:
            // The gains are left as they are, because apply multiplies by targetGain directly in
            // the steady state.
            state = steady;
            blockLength = n;
            break;
        default:
            blockLength = n;
            break;
    }
}

void GainRamp::apply (const float* source, float* destination, int32_t n) const noexcept
{
    if (n <= 0)
        return;
    if (n != blockLength)
    {
        std::memset (destination, 0, static_cast<std::size_t> (n) * sizeof (float));
        return;
    }
    if (state == steady)
    {
        for (int32_t i = 0; i < n; ++i)
            destination[i] = source[i] * targetGain;
        return;
    }
    const float* g = gains.data();
    for (int32_t i = 0; i < n; ++i)
        destination[i] = source[i] * g[i];
}

float GainRamp::nextGain() noexcept
{
    if (state == steady || gains.data() == nullptr)
        return state == steady ? targetGain : 0.0f;
    computeRamp (1);
    // The call above may just have turned steady, which writes no gain, so the target is returned
    // in that case.
    return state == steady ? targetGain : gains[0];
}

} // namespace Zo::Lor::FX::Qel3
