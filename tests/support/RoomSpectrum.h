#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace Zo::Testing
{
/** A measured room's spectrum as the designer loads it (32768 interleaved
    values: bins 0 and N/2 first, then real and imaginary parts): broad modes
    over a fine random ripple, with phase, so that every bin differs. The
    same seed gives the same room. */
inline std::vector<float> roomSpectrum (unsigned seed)
{
    constexpr int n = 32768;
    std::mt19937 rng (seed);
    std::normal_distribution<float> ripple (0.0f, 0.3f);
    std::vector<float> m (n, 0.0f);
    for (int k = 1; k < n / 2; ++k)
    {
        const double modes = 6.0 * std::sin (std::log (k + 10.0) * 5.0) * std::exp (-k / 1500.0);
        m[static_cast<std::size_t> (2 * k)] = 0.01f * static_cast<float> (std::pow (10.0, modes / 20.0)) * std::exp (ripple (rng));
        m[static_cast<std::size_t> (2 * k + 1)] = 0.001f * ripple (rng);
    }
    m[0] = m[1] = 0.01f;
    return m;
}
} // namespace Zo::Testing
