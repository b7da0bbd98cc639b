#include "dsp/convolution/OfflineConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using Zo::Lor::TK::OfflineConvolver;

namespace
{
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v (static_cast<std::size_t> (n));
    for (auto& x : v)
        x = u (rng);
    return v;
}

// The causal sum, term by term, in double precision.
double direct (const std::vector<float>& in, const std::vector<float>& h, int n)
{
    double sum = 0.0;
    for (int k = 0; k < static_cast<int> (h.size()); ++k)
        if (n - k >= 0 && n - k < static_cast<int> (in.size()))
            sum += static_cast<double> (h[static_cast<std::size_t> (k)]) * in[static_cast<std::size_t> (n - k)];
    return sum;
}
} // namespace

// Ranges that start at zero, in the middle, past the input's end and across
// several transforms, for responses shorter and longer than one block.
TEST (OfflineConvolver, MatchesTheDirectSumOverEveryRangeAskedFor)
{
    struct Case
    {
        int taps, inputLength, first, end;
    };
    const Case cases[] = {
        { 1, 100, 0, 100 },        // a single tap: a copy scaled
        { 33, 1000, 0, 1000 },     // several transforms of 128
        { 33, 1000, 500, 700 },    // from the middle
        { 500, 3000, 0, 3500 },    // on past the input: the response's tail
        { 500, 3000, 3200, 4000 }, // only past the input
        { 2000, 1500, 10, 1400 },  // a response longer than the input
        { 4096, 20000, 7000, 19000 },
    };
    for (const auto& c : cases)
    {
        const auto h = noise (c.taps, 1), in = noise (c.inputLength, 2);
        OfflineConvolver convolver;
        convolver.setImpulseResponse (h.data(), c.taps);
        std::vector<float> out (static_cast<std::size_t> (c.end - c.first) + 1, 99.0f);
        convolver.process (in.data(), c.inputLength, out.data(), c.first, c.end);

        double worst = 0.0;
        for (int n = c.first; n < c.end; ++n)
            worst = std::max (worst, std::abs (out[static_cast<std::size_t> (n - c.first)] - direct (in, h, n)));
        // The sums reach about sqrt(taps) in size; float transforms keep about 1e-6 of that.
        EXPECT_LT (worst, 2e-5 * std::sqrt (static_cast<double> (c.taps))) << c.taps << " taps, " << c.first << ".." << c.end;
        EXPECT_EQ (out.back(), 99.0f) << "wrote past its range: " << c.taps << " taps";
    }
}

TEST (OfflineConvolver, SilenceGivesExactZerosAndAnEmptyResponseIsSilent)
{
    const auto h = noise (300, 3);
    OfflineConvolver convolver;
    convolver.setImpulseResponse (h.data(), 300);
    const std::vector<float> silence (2000, 0.0f);
    std::vector<float> out (2000, 1.0f);
    convolver.process (silence.data(), 2000, out.data(), 0, 2000);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));

    // No response (none given, or released): zeros, not what the buffer held.
    const auto in = noise (2000, 4);
    for (int round = 0; round < 2; ++round)
    {
        OfflineConvolver empty;
        if (round == 1)
        {
            empty.setImpulseResponse (h.data(), 300);
            empty.release();
        }
        std::fill (out.begin(), out.end(), 1.0f);
        empty.process (in.data(), 2000, out.data(), 0, 2000);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; })) << round;
    }
}
