#pragma once

#include <cmath>
#include <vector>

namespace Zo::Testing
{

/** The synthetic room of the end-to-end tests, in dB: a broad +6 dB bass bump
    at 100 Hz and a -4 dB dip at 2 kHz. */
inline double syntheticRoomDb (double f)
{
    if (f <= 0.0)
        return 0.0;
    const auto bump = std::log2 (f / 100.0) / 0.6;
    const auto dip = std::log2 (f / 2000.0) / 0.8;
    return 6.0 * std::exp (-0.5 * bump * bump) - 4.0 * std::exp (-0.5 * dip * dip);
}

/** Its measured spectrum as a measurement file holds it: the 32768-point
    packed layout at the rate, magnitudes in the real parts, on the 0.01
    reference level. */
inline std::vector<float> syntheticRoomSpectrum (double rate)
{
    constexpr int length = 32768;
    std::vector<float> spectrum (length, 0.0f);
    const auto magnitude = [] (double f) { return static_cast<float> (0.01 * std::pow (10.0, syntheticRoomDb (f) / 20.0)); };
    spectrum[0] = 0.01f;
    spectrum[1] = magnitude (rate / 2);
    for (int k = 1; k < length / 2; ++k)
        spectrum[static_cast<std::size_t> (2 * k)] = magnitude (k * rate / length);
    return spectrum;
}

} // namespace Zo::Testing
