/*
 * Checks the oversampler from three sides: which filter a mode and rate select, what a signal
 * looks like after going up and down again, and whether the FIR paths equal a direct
 * double-precision calculation. The sample count is passed by reference and comes back converted
 * to the other rate, so the tests set it anew for each block. Further tests cover bypass, leftover
 * samples, calls longer than the prepared block, allocation and use without preparation.
 */
#include "dsp/resampling/Oversampler.h"
#include "dsp/resampling/OversamplerFirTables.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Signal = std::vector<float>;

struct Measured
{
    double gain;
    double delay; // samples, modulo the period
};

// A sine through upsample and downsample in blocks; gain and delay from
// its correlation with sine and cosine over the settled second half.
Measured roundTrip (Oversampler& o, double frequency, double rate, int block)
{
    const int period = static_cast<int> (std::lround (rate / frequency));
    // At least 40 periods and about 9600 samples: 1 kHz at 48 kHz gives 200 periods of 48, 100 Hz
    // gives 40 periods of 480. The block length must divide the total, as 64 does here, or the
    // unprocessed tail of y stays zero and lowers the measured gain.
    const int total = period * std::max (40, 9600 / period);
    const double w = 2.0 * M_PI * frequency / rate;
    Signal x (static_cast<std::size_t> (total)), y (x.size());
    for (int n = 0; n < total; ++n)
        x[static_cast<std::size_t> (n)] = static_cast<float> (std::sin (w * n));

    // Room for the highest factor, 16.
    Signal high (static_cast<std::size_t> (16 * block));
    for (int pos = 0; pos + block <= total; pos += block)
    {
        int count = block;
        o.upsample (x.data() + pos, high.data(), count);
        EXPECT_EQ (count, block * o.getFactor());
        o.downsample (high.data(), y.data() + pos, count);
        EXPECT_EQ (count, block);
    }

    // Rounded down to a period boundary, so that the sums cover whole periods. Over whole periods
    // sine and cosine are orthogonal and a constant offset drops out.
    const int first = total / 2 / period * period;
    double s = 0.0, c = 0.0;
    for (int n = first; n < total; ++n)
    {
        s += y[static_cast<std::size_t> (n)] * std::sin (w * n);
        c += y[static_cast<std::size_t> (n)] * std::cos (w * n);
    }
    // For y = A sin (w n + p) over N samples, s is N A cos (p) / 2 and c is N A sin (p) / 2, hence
    // the factor 2 / N and the arctangent of c over s.
    const double scale = 2.0 / (total - first);
    const double phase = std::atan2 (c, s); // y = A sin (w n + phase)
    double delay = -phase / w;
    // Brings the delay into one period: a true delay of 62 samples at a period of 48 comes out as
    // 14.
    delay = std::fmod (delay + period, period);
    return { std::hypot (s, c) * scale, delay };
}

// Mode and rate together select the filter type, so callers read the type or factor after this has
// set both.
void prepare (Oversampler& o, int mode, float rate, int block)
{
    o.prepare();
    o.setMaxBlockSize (block);
    o.setMode (mode);
    o.setSampleRate (rate);
}
} // namespace

TEST (Oversampler, FilterTypeFromModeAndRate)
{
    struct Case
    {
        int mode;
        float rate;
        bool bypass;
        int type, factor;
        // In samples at the low rate, there and back. Type 9 has centre taps 62 at twice the rate
        // and 15 at four times: 2 * (62 / 2 + 15 / 4) = 69.5.
        float latency;
    };
    // Several rows straddle a rate limit, and the limits differ in which side they belong to: mode
    // 6 still has factor 4 at 88000 and drops to 2 at 88001, while mode 8 has already dropped from
    // 8 to 4 at 88000. Modes outside 0 .. 15 act like bypass, with type 0 and factor 1.
    const Case cases[] = {
        { 12, 44100.0f, false, 9, 4, 69.5f },
        { 12, 800000.0f, false, 9, 4, 69.5f },
        { 13, 48000.0f, false, 7, 2, 62.0f },
        { 13, 384000.0f, false, 7, 2, 62.0f },
        { 9, 96000.0f, false, 10, 8, 69.75f },
        { 9, 705600.0f, false, 0, 1, 0.0f },
        { 6, 88000.0f, false, 8, 4, 16.0f },
        { 6, 88001.0f, false, 4, 2, 16.0f },
        { 6, 176000.0f, false, 4, 2, 16.0f },
        { 6, 176001.0f, false, 0, 1, 0.0f },
        { 7, 88000.0f, false, 9, 4, 69.5f },
        { 7, 176000.0f, false, 7, 2, 62.0f },
        { 8, 88000.0f, false, 9, 4, 69.5f },
        { 8, 87999.0f, false, 10, 8, 69.75f },
        { 0, 87999.0f, false, 3, 2, 128.0f },
        { 0, 88000.0f, false, 0, 1, 0.0f },
        { 1, 44100.0f, false, 12, 2, 1.0f },
        { 2, 0.0f, false, 4, 2, 16.0f },
        { 3, 48000.0f, false, 5, 2, 15.0f },
        { 4, 48000.0f, false, 6, 2, 31.0f },
        { 10, 351999.0f, false, 13, 4, 1.0f },
        { 10, 352000.0f, false, 12, 2, 1.0f },
        { 10, 703999.0f, false, 12, 2, 1.0f },
        { 10, 704000.0f, false, 0, 1, 0.0f },
        { 10, 48000.0f, false, 15, 16, 8.0f },
        { 10, 96000.0f, false, 14, 8, 2.0f },
        { 11, 176000.0f, false, 0, 1, 0.0f },
        { 14, 48000.0f, false, 13, 4, 1.0f },
        { 15, 48000.0f, false, 12, 2, 1.0f },
        { 12, 48000.0f, true, 0, 1, 0.0f },
        { 16, 48000.0f, false, 0, 1, 0.0f },
        { -1, 48000.0f, false, 0, 1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + std::to_string (c.mode) + " at " + std::to_string (c.rate));
        // No prepare() here: type, factor and latency must be right from the settings alone.
        Oversampler o;
        o.setMode (c.mode);
        o.setSampleRate (c.rate);
        o.setBypass (c.bypass);
        EXPECT_EQ (o.getFilterType(), c.type);
        EXPECT_EQ (o.getFactor(), c.factor);
        EXPECT_EQ (o.getLatency(), c.latency);
        EXPECT_EQ (o.getOversampledRate(), c.rate * static_cast<float> (c.factor));
    }

    EXPECT_EQ (Oversampler().getFilterType(), 4); // mode 2, rate 0
    // The factor a mode has by itself, with no rate considered: mode 6 gives 4 here although it
    // runs at 2 from 88001 Hz. An unknown mode gives 0, not the factor 1 an instance reports for
    // it.
    const int modeFactors[] = { 2, 2, 2, 2, 2, 2, 4, 4, 8, 16, 16, 4, 4, 2, 4, 2 };
    for (int m = 0; m < 16; ++m)
        EXPECT_EQ (Oversampler::getModeFactor (m), modeFactors[m]) << m;
    EXPECT_EQ (Oversampler::getModeFactor (16), 0);
    EXPECT_EQ (Oversampler::latencyOfType (1), -1.0f);
    EXPECT_EQ (Oversampler::latencyOfType (2), -1.0f);
}

TEST (Oversampler, SineReturnsAtUnityGainAfterTheStatedLatency)
{
    // FIR types keep the stated latency exactly (a host aligns tracks by
    // it); IIR types (12 .. 15) have nominal latencies and are checked for
    // gain only.
    struct Case
    {
        int mode;
        float rate;
        int type;
    };
    const Case cases[] = {
        { 12, 48000.0f, 9 },
        { 13, 48000.0f, 7 },
        { 0, 48000.0f, 3 },
        { 2, 48000.0f, 4 },
        { 3, 48000.0f, 5 },
        { 4, 48000.0f, 6 },
        { 6, 48000.0f, 8 },
        { 8, 48000.0f, 10 },
        { 9, 48000.0f, 11 },
        { 1, 48000.0f, 12 },
        { 11, 48000.0f, 13 },
        { 10, 96000.0f, 14 },
        { 10, 48000.0f, 15 },
    };
    for (const auto& c : cases)
    {
        // The delay is known only modulo the period. At 100 Hz the period is 480 samples, longer
        // than the largest latency expected above (128), so an error of a whole 1 kHz period (48
        // samples) cannot hide.
        for (double frequency : { 1000.0, 100.0 })
        {
            SCOPED_TRACE ("type " + std::to_string (c.type) + ", " + std::to_string (frequency) + " Hz");
            Oversampler o;
            prepare (o, c.mode, c.rate, 64);
            ASSERT_EQ (o.getFilterType(), c.type);
            const auto m = roundTrip (o, frequency, c.rate, 64);
            EXPECT_NEAR (m.gain, 1.0, 0.015); // within the tables' pass-band ripple
            if (c.type < 12)
            {
                const double period = c.rate / frequency;
                // The signed distance to the nearest multiple of the period, so a measured 14
                // agrees with a latency of 62 at period 48, and values on either side of the wrap
                // still compare as close.
                const double off = std::remainder (m.delay - o.getLatency(), period);
                EXPECT_LE (std::abs (off), 0.01) << "delay " << m.delay;
            }
        }
    }
}

TEST (Oversampler, DownsampleDropsARemainderAndBypassCopies)
{
    Oversampler o;
    prepare (o, 12, 48000.0f, 64);
    // At factor 4, 130 samples make 32 whole output samples with two left over. The 7.0 filling
    // shows that nothing is written at index 32.
    Signal high (130, 0.5f), low (64, 7.0f);
    int count = 130;
    o.downsample (high.data(), low.data(), count);
    EXPECT_EQ (count, 32);
    EXPECT_EQ (low[32], 7.0f);

    o.setBypass (true);
    Signal in (64), out (64, 0.0f);
    // Values from -20 to 43, so that clipping or scaling in the bypass path would show in the
    // exact comparison.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float> (i) - 20.0f;
    count = 64;
    o.upsample (in.data(), out.data(), count);
    EXPECT_EQ (count, 64);
    EXPECT_EQ (out, in);
    std::fill (out.begin(), out.end(), 0.0f);
    o.downsample (in.data(), out.data(), count);
    EXPECT_EQ (count, 64);
    EXPECT_EQ (out, in);
}

TEST (Oversampler, LongCallsEqualPreparedBlocksAndNothingIsAllocated)
{
    Signal x (1024);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (std::sin (0.05 * static_cast<double> (i)) + 0.3 * std::sin (0.71 * static_cast<double> (i)));

    // At 48 kHz these select types 9, 7, 12 and 15: a two-stage and a one-stage FIR, then IIR at
    // factors 2 and 16.
    for (int mode : { 12, 13, 1, 10 })
    {
        SCOPED_TRACE (mode);
        Oversampler byBlocks, byLongCalls;
        prepare (byBlocks, mode, 48000.0f, 64);
        prepare (byLongCalls, mode, 48000.0f, 64);
        const int factor = byBlocks.getFactor();
        // All buffers are made before the guard starts, so that the vectors' own allocations are
        // not counted.
        Signal high (x.size() * static_cast<std::size_t> (factor)), a (x.size()), b (x.size());

        Zo::Testing::AllocationGuard guard;
        for (std::size_t pos = 0; pos < x.size(); pos += 64)
        {
            int count = 64;
            byBlocks.upsample (x.data() + pos, high.data(), count);
            byBlocks.downsample (high.data(), a.data() + pos, count);
        }
        for (std::size_t pos = 0; pos < x.size(); pos += 256)
        {
            // Four times the prepared block size. The result must match the 64-sample calls, which
            // also requires filter state to carry over from call to call.
            int count = 256;
            byLongCalls.upsample (x.data() + pos, high.data(), count);
            byLongCalls.downsample (high.data(), b.data() + pos, count);
        }
        byBlocks.reset();
        EXPECT_EQ (guard.count(), 0);
        for (std::size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1e-6f) << i;
    }
}

namespace
{
// The plain recipe the polyphase filters must equal: stuff D - 1 zeros after
// each sample (times D) and filter, or filter and keep every D-th sample.
std::vector<double> filter (const std::vector<double>& x, const float* taps, int numTaps)
{
    // Input before index 0 counts as zero, matching a freshly prepared filter, and the output is
    // cut to the input's length.
    std::vector<double> y (x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n)
        for (int k = 0; k < numTaps && static_cast<std::size_t> (k) <= n; ++k)
            y[n] += static_cast<double> (taps[k]) * x[n - static_cast<std::size_t> (k)];
    return y;
}

// The multiplication makes up for the zeros: with one sample in D non-zero, a kernel summing to
// one would otherwise return a constant at 1 / D of its level.
std::vector<double> stuffAndFilter (const std::vector<double>& x, int factor, const float* taps, int numTaps)
{
    std::vector<double> stuffed (x.size() * static_cast<std::size_t> (factor), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        stuffed[i * static_cast<std::size_t> (factor)] = factor * x[i];
    return filter (stuffed, taps, numTaps);
}

// Keeps phase 0, the outputs at 0, D, 2 D and so on; another phase would shift the expected result
// by a fraction of a low-rate sample.
std::vector<double> filterAndKeep (const std::vector<double>& x, int factor, const float* taps, int numTaps)
{
    const auto filtered = filter (x, taps, numTaps);
    std::vector<double> kept (x.size() / static_cast<std::size_t> (factor));
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i] = filtered[i * static_cast<std::size_t> (factor)];
    return kept;
}
} // namespace

TEST (Oversampler, FirTypesEqualStuffingAndDecimatingAtTheHighRate)
{
    namespace Tables = OversamplerFirTables;
    struct Case
    {
        int mode, type;
        const float* first;
        int firstTaps;
        const float* second; // after the first stage, by secondFactor
        // The total factor is 2 * secondFactor, up to 16. Tap counts here include the zero
        // padding, which adds nothing to the sums.
        int secondTaps, secondFactor;
    };
    const Case cases[] = {
        { 3, 5, Tables::firstStage32, 32, nullptr, 0, 1 },
        { 4, 6, Tables::firstStage64, 64, nullptr, 0, 1 },
        { 5, 7, Tables::firstStage128, 128, nullptr, 0, 1 },
        { 7, 9, Tables::firstStage128, 128, Tables::secondStage32, 32, 2 },
        { 8, 10, Tables::firstStage128, 128, Tables::secondStage64, 64, 4 },
        { 9, 11, Tables::firstStage128, 128, Tables::secondStage128, 128, 8 },
    };

    std::vector<double> low (700), high;
    for (std::size_t i = 0; i < low.size(); ++i)
        low[i] = std::sin (0.3 * static_cast<double> (i)) * std::cos (0.011 * static_cast<double> (i * i % 997));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        Oversampler o;
        prepare (o, c.mode, 48000.0f, 64);
        ASSERT_EQ (o.getFilterType(), c.type);
        const int factor = o.getFactor();

        auto up = stuffAndFilter (low, 2, c.first, c.firstTaps);
        if (c.second != nullptr)
            up = stuffAndFilter (up, c.secondFactor, c.second, c.secondTaps);
        high.assign (up.size(), 0.0);
        // The part at 2.9 radians per sample lies close to Nyquist (pi), so the downsampling
        // filters have something to reject.
        for (std::size_t i = 0; i < high.size(); ++i)
            high[i] = std::sin (0.07 * static_cast<double> (i)) + 0.2 * std::sin (2.9 * static_cast<double> (i));
        // Down runs the stages in reverse order: for type 11, 11200 samples become 1400 and then
        // 700.
        auto down = c.second != nullptr ? filterAndKeep (high, c.secondFactor, c.second, c.secondTaps) : high;
        down = filterAndKeep (down, 2, c.first, c.firstTaps);

        // Calls of uneven lengths, whole low-rate samples each.
        Signal in (low.begin(), low.end()), upOut (up.size()), highIn (high.begin(), high.end()), downOut (low.size());
        // None exceeds the prepared 64. The odd lengths move the block borders about, so state
        // lost between calls would show; the last call is cut to the 61 samples left.
        const int lengths[] = { 64, 1, 37, 64, 13 };
        for (int pos = 0, i = 0; pos < static_cast<int> (low.size()); ++i)
        {
            const int n = std::min (lengths[i % 5], static_cast<int> (low.size()) - pos);
            int count = n;
            o.upsample (in.data() + pos, upOut.data() + pos * factor, count);
            count = n * factor;
            o.downsample (highIn.data() + pos * factor, downOut.data() + pos, count);
            pos += n;
        }
        for (std::size_t i = 0; i < up.size(); ++i)
            ASSERT_NEAR (upOut[i], up[i], 2e-6) << "up " << i;
        for (std::size_t i = 0; i < down.size(); ++i)
            ASSERT_NEAR (downOut[i], down[i], 2e-6) << "down " << i;
    }
}

TEST (Oversampler, UnpreparedFilteringIsSilent)
{
    Oversampler o;
    o.setMode (12);
    // The 5.0 filling proves that the zeros are written, not left over. The count is still
    // converted, 16 * 4 = 64.
    Signal in (16, 1.0f), out (64, 5.0f);
    int count = 16;
    o.upsample (in.data(), out.data(), count);
    EXPECT_EQ (count, 64);
    for (float s : out)
        ASSERT_EQ (s, 0.0f);
}
