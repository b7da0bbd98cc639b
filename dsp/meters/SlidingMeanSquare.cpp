/*
 * Keeps quantised squares in a ring together with their running total, so a push subtracts the
 * squares that leave, adds those that enter and divides once. The total must equal the sum of the
 * fill squares in the window, so any change to the ring has to change it too.
 */
#include "dsp/meters/SlidingMeanSquare.h"

#include <algorithm>
#include <cmath>

namespace Zo::Lor::TK
{

void SlidingMeanSquare::setLength (int32_t n)
{
    length = std::max (n, 0);
    ring.assign (static_cast<std::size_t> (length), 0u);
    reset();
}

void SlidingMeanSquare::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0u);
    readPosition = writePosition = fill = 0;
    total = 0;
    meanSquare = 0.0;
}

void SlidingMeanSquare::release()
{
    enabled = false;
    ring.clear();
    ring.shrink_to_fit();
    // A zero length makes later pushes return early until setLength is called again.
    length = 0;
    readPosition = writePosition = fill = 0;
    total = 0;
    meanSquare = 0.0;
}

void SlidingMeanSquare::push (const float* samples, int32_t numSamples) noexcept
{
    if (length <= 0 || numSamples <= 0)
        return;

    const int32_t excess = fill + numSamples - length;
    if (excess > 0 && fill > 0)
    {
        const int32_t toDrop = std::min (excess, fill);
        for (int32_t i = 0; i < toDrop; ++i)
        {
            // Subtract before writing: in a full window the read and write positions coincide, so
            // the loop below overwrites these very squares.
            total -= ring[static_cast<std::size_t> (readPosition)];
            if (++readPosition == length)
                readPosition = 0;
        }
        fill -= toDrop;
    }

    const int32_t count = std::min (numSamples, length);
    const float* newest = samples + (numSamples - count);
    for (int32_t i = 0; i < count; ++i)
    {
        const float square = newest[i] * newest[i];
        // std::min (1.0, NaN) is 1.0, so the conversion below is always defined.
        const auto q = static_cast<uint32_t> (std::min (1.0, static_cast<double> (square)) * fullScale);
        // A sample of 0.5 squares to 0.25 and is stored as 1073741823, the fraction being cut off.
        ring[static_cast<std::size_t> (writePosition)] = q;
        total += q;
        if (++writePosition == length)
            writePosition = 0;
    }
    fill += count;

    // Dividing by fill, not length, gives a true mean while the window is still filling.
    if (fill > 0)
        meanSquare = static_cast<double> (total) / fill / fullScale;
}

float SlidingMeanSquare::getRms() const noexcept
{
    return std::sqrt (static_cast<float> (meanSquare));
}

} // namespace Zo::Lor::TK
