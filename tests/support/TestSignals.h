#pragma once

// Test signals and the brute-force convolution reference of the signal tests.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace Zo::Testing
{
using Signal = std::vector<float>;

/** Uniform white noise between -amplitude and amplitude. */
inline Signal noise (int length, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Signal x (static_cast<std::size_t> (std::max (length, 0)));
    for (auto& s : x)
        s = dist (rng);
    return x;
}

/** Gaussian noise under an exponential decay of `decay` over its length,
    scaled to unit energy so that errors read the same for every length. */
inline Signal decayingNoise (int length, unsigned seed, float decay)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> dist;
    Signal ir (static_cast<std::size_t> (std::max (length, 0)));
    double energy = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const float s = dist (rng) * std::exp (-decay * static_cast<float> (i) / static_cast<float> (std::max (length, 1)));
        ir[static_cast<std::size_t> (i)] = s;
        energy += static_cast<double> (s) * s;
    }
    const auto scale = energy > 0.0 ? static_cast<float> (1.0 / std::sqrt (energy)) : 1.0f;
    for (auto& s : ir)
        s *= scale;
    return ir;
}

/** A dense burst of `burst` uniform samples, then single samples at every
    multiple of `every` and at `offset` past every multiple of `everyOther`:
    a convolver's every partition sees signal at every phase of its blocks
    while the reference convolution, which skips silence, stays cheap. */
inline Signal burstThenScattered (int length, unsigned seed, int burst, int every, int everyOther, int offset)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    Signal x (static_cast<std::size_t> (std::max (length, 0)), 0.0f);
    for (int i = 0; i < length; ++i)
        if (i < burst || i % every == 0 || i % everyOther == offset)
            x[static_cast<std::size_t> (i)] = dist (rng);
    return x;
}

/** Direct convolution in double precision, delayed by `lag` samples and as
    long as the input; silent input samples are skipped. */
inline std::vector<double> directConvolution (const Signal& x, const Signal& h, int lag = 0)
{
    std::vector<double> y (x.size(), 0.0);
    const auto offset = static_cast<std::size_t> (std::max (lag, 0));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        if (x[i] == 0.0f)
            continue;
        for (std::size_t k = 0; k < h.size() && i + k + offset < y.size(); ++k)
            y[i + k + offset] += static_cast<double> (x[i]) * h[k];
    }
    return y;
}

/** The largest difference over the samples both hold. */
inline double maxError (const Signal& actual, const std::vector<double>& expected)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < std::min (actual.size(), expected.size()); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (actual[i]) - expected[i]));
    return worst;
}
} // namespace Zo::Testing
