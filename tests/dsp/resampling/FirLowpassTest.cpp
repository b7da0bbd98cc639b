/*
 * Checks a windowed-sinc low-pass, first its kernel and then the streaming filter built on it. The
 * kernel tests compare single taps with the formula and test the symmetry. The filter tests send
 * impulses, sines and constants through process in blocks, with flush drawing out the tail after
 * the input ends. Setting the sample rate completes the design, and until then the filter puts out
 * silence.
 */
#include "dsp/resampling/FirLowpass.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Signal = std::vector<float>;

Signal kernelOf (int taps, float cutoff, float rate)
{
    // Filled with NaN so that a tap the design leaves unassigned shows up in the checks.
    Signal h (static_cast<std::size_t> (taps), std::numeric_limits<float>::quiet_NaN());
    FirLowpass::design (h.data(), taps, cutoff, rate);
    return h;
}

void prepare (FirLowpass& f, float cutoff, int taps, float rate, int block)
{
    f.setup (cutoff, taps);
    f.setBlockSize (block);
    f.setSampleRate (rate);
}
} // namespace

TEST (FirLowpass, KernelIsAWindowedSincSymmetricAboutItsCentre)
{
    const auto h = kernelOf (64, 22050.0f, 88200.0f);
    // The centre tap is twice the cut-off over the rate, 2 * 22050 / 88200 = 0.5. Tap 0 lies half
    // a kernel away, where the window 0.5 + 0.5 cos(pi) is 0.
    EXPECT_FLOAT_EQ (h[32], 0.5f);
    EXPECT_EQ (h[0], 0.0f);
    for (int i = 1; i < 32; ++i)
        EXPECT_EQ (h[static_cast<std::size_t> (32 - i)], h[static_cast<std::size_t> (32 + i)]) << i;
    // A quarter-rate cut-off puts the even distances on zeros of the sinc.
    EXPECT_NEAR (h[34], 0.0f, 1e-7f);
    // At distance 1 the sinc gives 1 / pi = 0.3183 and the window 0.9976, so about 0.3175.
    EXPECT_NEAR (h[33], 0.5f * (1.0f / 3.14159265f) * (0.5f + 0.5f * std::cos (2.0f * 3.14159265f / 64.0f)) * 2.0f, 1e-6f);

    // Every tap is assigned for odd lengths too, and the kernel stays symmetric
    // about tap N / 2.
    for (int taps : { 63, 65, 127 })
    {
        SCOPED_TRACE (taps);
        const auto odd = kernelOf (taps, 20000.0f, 96000.0f);
        const int c = taps / 2;
        for (int i = 0; i < taps; ++i)
            ASSERT_TRUE (std::isfinite (odd[static_cast<std::size_t> (i)])) << i;
        for (int i = 0; i <= c; ++i)
            EXPECT_NEAR (odd[static_cast<std::size_t> (c - i)], odd[static_cast<std::size_t> (c + i)], 1e-9f) << i;
    }
}

TEST (FirLowpass, ImpulseGivesTheKernelWithoutExtraDelayAndFlushGivesTheTail)
{
    const int taps = 64;
    const auto h = kernelOf (taps, 22050.0f, 88200.0f);
    FirLowpass filter;
    prepare (filter, 22050.0f, taps, 88200.0f, 16);

    // 40 samples in blocks of 16 and less, then a flush of half a kernel.
    Signal x (40, 0.0f);
    x[0] = 1.0f;
    x[9] = -0.5f;
    // Room for the 40 input samples plus the 32 that flush adds.
    Signal y (x.size() + taps / 2);
    filter.process (x.data(), y.data(), 16);
    filter.process (x.data() + 16, y.data() + 16, 16);
    // The last eight input samples are copied into the output so that the final, shorter block can
    // run in place.
    std::copy (x.begin() + 32, x.end(), y.begin() + 32);
    filter.process (y.data() + 32, y.data() + 32, 8); // in place
    filter.flush (y.data() + 40, taps / 2);

    for (std::size_t i = 0; i < y.size(); ++i)
    {
        // The sum of two shifted kernels: y[9], for example, is h[9] - 0.5 * h[0]. Splitting into
        // blocks must not disturb the overlap.
        const float want = (i < h.size() ? h[i] : 0.0f) - 0.5f * (i >= 9 && i - 9 < h.size() ? h[i - 9] : 0.0f);
        ASSERT_NEAR (y[i], want, 1e-6f) << i;
    }
}

TEST (FirLowpass, PassesTheBandAndStopsAboveIt)
{
    FirLowpass filter;
    prepare (filter, 20600.0f, 256, 88200.0f, 512);
    for (auto [frequency, low, high] : { std::tuple { 1000.0f, 0.99f, 1.01f }, std::tuple { 18000.0f, 0.98f, 1.02f },
                                         std::tuple { 30000.0f, 0.0f, 0.001f } })
    {
        SCOPED_TRACE (frequency);
        // Clears the history so that the previous sine does not leak into the next measurement.
        filter.reset();
        Signal x (4096), y (x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin (2.0f * 3.14159265f * frequency * static_cast<float> (i) / 88200.0f);
        for (std::size_t pos = 0; pos < x.size(); pos += 512)
            filter.process (x.data() + pos, y.data() + pos, 512);
        float peak = 0.0f;
        // Skips the start, where the 256 taps are not yet filled with signal and the sudden onset
        // of the sine would raise the peak.
        for (std::size_t i = 1024; i < y.size(); ++i)
            peak = std::max (peak, std::abs (y[i]));
        EXPECT_GE (peak, low);
        EXPECT_LE (peak, high);
    }
}

TEST (FirLowpass, SilentBeforeDesignAndAllocationFreeAfter)
{
    FirLowpass filter;
    filter.setup (10000.0f, 128);
    filter.setBlockSize (64);
    Signal x (64, 1.0f), y (64, 3.0f);
    // y starts at 3, so the zeros show that process writes silence and does not just return.
    filter.process (x.data(), y.data(), 64);
    for (float s : y)
        ASSERT_EQ (s, 0.0f);

    filter.setSampleRate (48000.0f);
    // Setup and design may allocate, so counting starts after the sample rate is set; process,
    // flush and reset may not.
    Zo::Testing::AllocationGuard guard;
    filter.process (x.data(), y.data(), 64);
    filter.flush (y.data(), 64);
    filter.reset();
    EXPECT_EQ (guard.count(), 0);
}
