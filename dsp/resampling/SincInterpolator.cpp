#include "dsp/resampling/SincInterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace Zo::Lor::TK
{

void SincInterpolator::prepare (float toRate, int32_t width)
{
    preparedRate = toRate;
    halfWidth = std::max (width, 1);
    // L never exceeds the output rate, so this holds the table of any ratio.
    const auto rate = static_cast<int64_t> (std::max (std::lround (toRate), 1L));
    table.allocate (static_cast<int32_t> (std::min<int64_t> (rate * halfWidth, INT32_MAX)));
    prepared = true;
}

void SincInterpolator::prepare (float fromRate, float toRate, int32_t width)
{
    preparedRate = toRate;
    halfWidth = std::max (width, 1);
    const auto up = std::max<int64_t> (reduceRates (fromRate, toRate).up, 1);
    table.allocate (static_cast<int32_t> (std::min<int64_t> (up * halfWidth, INT32_MAX)));
    prepared = true;
}

void SincInterpolator::release()
{
    table.free();
    prepared = false;
}

SincInterpolator::Ratio SincInterpolator::reduceRates (float fromRate, float toRate) noexcept
{
    // The same rounded values give the divisor and both factors: mixing
    // rounded and truncated rates would give a ratio that is not the rates'.
    const auto from = static_cast<int64_t> (std::lround (fromRate));
    const auto to = static_cast<int64_t> (std::lround (toRate));
    if (from <= 0 || to <= 0)
        return {};
    const int64_t g = std::gcd (from, to);
    return { to / g, from / g };
}

void SincInterpolator::process (const float* input, float fromRate, int32_t inputLength,
                                float* output, float toRate, int32_t outputLength) noexcept
{
    if (outputLength <= 0)
        return;

    const auto ratio = reduceRates (fromRate, toRate);
    const int64_t l = ratio.up;
    const int64_t m = ratio.down;
    const int64_t reach = l * halfWidth; // table entries: distances below W inputs
    if (! prepared || l <= 0 || reach > table.size())
    {
        std::memset (output, 0, static_cast<std::size_t> (outputLength) * sizeof (float));
        return;
    }

    float* t = table.data();
    t[0] = 1.0f;
    for (int64_t j = 1; j < reach; ++j)
    {
        const double u = static_cast<double> (j) / static_cast<double> (l);
        const double sinc = std::sin (M_PI * u) / (M_PI * u);
        const double window = 0.5 + 0.5 * std::cos (M_PI * static_cast<double> (j) / static_cast<double> (reach));
        t[j] = static_cast<float> (sinc * window);
    }

    for (int32_t k = 0; k < outputLength; ++k)
    {
        // Output k sits at s on the grid where input i sits at i * L; the
        // inputs in reach satisfy |s - i L| < L W.
        const int64_t s = static_cast<int64_t> (k) * m;
        const int64_t first = std::max<int64_t> (0, (s - reach) / l + 1 - ((s - reach) < 0 && (s - reach) % l != 0 ? 1 : 0));
        const int64_t last = std::min<int64_t> (inputLength - 1, (s + reach - 1) / l);
        double sum = 0.0;
        for (int64_t i = first; i <= last; ++i)
        {
            const int64_t distance = std::abs (s - i * l);
            if (distance < reach)
                sum += static_cast<double> (input[i]) * t[distance];
        }
        output[k] = static_cast<float> (sum);
    }
}

} // namespace Zo::Lor::TK
