/*
 * Shapes a packed target spectrum by a device's level response, held as one linear gain per bin
 * from DC to Nyquist. build and setTarget fill the two halves independently, in either order, and
 * applyTo multiplies them without altering either, so one can be replaced while the other stays.
 */
#include "correction/engine/design/VMCurve.h"

#include "dsp/analysis/CurveInterpolator.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Correction::Engine
{

VMCurve::VMCurve()
    : gains (static_cast<std::size_t> (numBins)), target (static_cast<std::size_t> (transformSize))
{
    reset();
}

void VMCurve::reset() noexcept
{
    std::fill (gains.begin(), gains.end(), 1.0f);
    // Indices 0 and 1 are DC and Nyquist, both real; after them even indices hold a bin's value
    // and odd ones its zero.
    for (int i = 0; i < transformSize; ++i)
        target[static_cast<std::size_t> (i)] = (i < 2 || i % 2 == 0) ? 1.0f : 0.0f;
}

void VMCurve::build (const float* frequencies, const float* levelsDb, int count, float referenceLevelDb, float sampleRate)
{
    if (count < 1 || frequencies == nullptr || levelsDb == nullptr)
    {
        std::fill (gains.begin(), gains.end(), 1.0f);
        return;
    }
    Zo::Lor::TK::CurveInterpolator level;
    level.setPoints (frequencies, levelsDb, count, 0.0f, 0.0f);
    // The bins' frequencies, then their levels in place: one pass over the
    // ascending bins instead of a search per bin.
    for (int k = 0; k < numBins; ++k)
        gains[static_cast<std::size_t> (k)] = sampleRate * 0.5f * static_cast<float> (k) / static_cast<float> (numBins - 1);
    level.evaluate (gains.data(), gains.data(), numBins);
    // Decibels to linear: with a reference of -20, a level of -14 gives 10^(6/20), about 2.0.
    for (auto& g : gains)
        g = std::pow (10.0f, (g - referenceLevelDb) / 20.0f);
}

void VMCurve::setTarget (const float* source) noexcept
{
    std::copy (source, source + transformSize, target.begin());
}

void VMCurve::applyTo (float* output) const noexcept
{
    // DC and Nyquist lose their sign here, while the bins in the loop keep the target's.
    output[0] = std::abs (target[0] * gains[0]);
    output[1] = std::abs (target[1] * gains[static_cast<std::size_t> (numBins - 1)]);
    for (int k = 1; k < numBins - 1; ++k)
    {
        output[2 * k] = target[static_cast<std::size_t> (2 * k)] * gains[static_cast<std::size_t> (k)];
        output[2 * k + 1] = 0.0f;
    }
}

} // namespace Zo::Products::Qel3::Correction::Engine
