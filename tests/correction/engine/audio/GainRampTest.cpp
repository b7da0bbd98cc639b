/*
 * Compares GainRamp with a reference filter worked out in the test, and checks which rate and
 * length ResamplingConvolver chooses for an impulse response. A ramp is used in pairs of calls:
 * computeRamp works out the next gains and moves the ramp on, then apply multiplies a block of the
 * same length by them. The convolver gets its block size and host rate first and the impulse
 * response last, after which its choice can be read before any audio is processed.
 */
#include "correction/engine/audio/GainRamp.h"
#include "correction/engine/audio/ResamplingConvolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Zo::Lor::FX::Qel3;

namespace
{
// A ramp made here starts at gain 0 and heads for 1. Tests that call neither reset nor
// setTargetGain rely on that.
GainRamp makeRamp (float rate, int block)
{
    GainRamp ramp;
    ramp.setBlockSize (block);
    ramp.allocate();
    ramp.setSampleRate (rate);
    return ramp;
}

// Gains of the next n samples, read through apply on a block of ones.
std::vector<float> nextGains (GainRamp& ramp, int n)
{
    std::vector<float> ones (static_cast<std::size_t> (n), 1.0f), out (ones.size());
    ramp.computeRamp (n);
    ramp.apply (ones.data(), out.data(), n);
    return out;
}
} // namespace

TEST (GainRamp, ApproachesThenFinishesInAStraightMillisecondThenHolds)
{
    GainRamp ramp = makeRamp (48000.0f, 64);
    ramp.reset (1.0f);
    ramp.setTargetGain (0.5f);

    std::vector<float> gains;
    // 60 blocks are 3840 samples, or 80 ms, well beyond the time the ramp needs.
    for (int block = 0; block < 60; ++block)
    {
        const auto g = nextGains (ramp, 64);
        gains.insert (gains.end(), g.begin(), g.end());
    }

    // The one-pole approach with a 100 Hz corner, fed the constant target.
    const double pi = 3.14159265358979;
    // b is about 0.0065 and a about -0.987, so the distance to the target shrinks by 1.3 percent
    // per sample.
    const double b = pi * 100.0 / (pi * 100.0 + 48000.0), a = (pi * 100.0 - 48000.0) / (pi * 100.0 + 48000.0);
    // With input and output both at 1, y = b + s must give 1, so the filter starts at rest there,
    // as after reset.
    double s = 1.0 - b * 1.0; // the state that holds 1.0
    std::size_t i = 0;
    for (; i < gains.size(); ++i)
    {
        const double y = b * 0.5 + s;
        s = b * 0.5 - a * y;
        ASSERT_NEAR (gains[i], y, 2e-5) << i;
        // The ramp looks at the distance only at the end of a block. The gain comes within 0.001
        // of 0.5 at about sample 475, so the approach runs on to index 511, the end of the eighth
        // block.
        if (i % 64 == 63 && std::abs (gains[i] - 0.5f) <= 0.001f)
            break;
    }
    ASSERT_LT (i, gains.size());
    const float start = gains[i];

    // Then 48 samples on a straight line from there onto 0.5 exactly.
    for (int p = 0; p < 48; ++p)
    {
        // Dividing by 47 makes the first of the 48 samples repeat the start value and the last one
        // land on the target, with no step left for the hold.
        const float h = static_cast<float> (p) / 47.0f;
        EXPECT_NEAR (gains[i + 1 + static_cast<std::size_t> (p)], (1.0f - h) * start + h * 0.5f, 1e-6f) << p;
    }
    for (std::size_t k = i + 49; k < gains.size(); ++k)
        ASSERT_EQ (gains[k], 0.5f) << k;
    EXPECT_TRUE (ramp.isSteady());
}

TEST (GainRamp, FirstApproachRisesFromSilence)
{
    GainRamp ramp = makeRamp (44100.0f, 64);
    const auto g = nextGains (ramp, 64);
    // The first gain is already one filter step above zero, about 0.007 at 44.1 kHz.
    EXPECT_GT (g[0], 0.0f);
    EXPECT_LT (g[0], 0.05f);
    for (std::size_t i = 1; i < g.size(); ++i)
        EXPECT_GT (g[i], g[i - 1]);
}

TEST (GainRamp, BlocksLongerThanTheBlockSizeComeOutSilent)
{
    GainRamp ramp = makeRamp (48000.0f, 64);
    for (int block = 0; block < 100; ++block)
        nextGains (ramp, 64);
    // The ramp must have settled first, or the exact gain of 1 expected after the long block could
    // not hold.
    ASSERT_TRUE (ramp.isSteady());

    for (float g : nextGains (ramp, 128))
        EXPECT_EQ (g, 0.0f);
    // A valid block afterwards is back to the target.
    for (float g : nextGains (ramp, 32))
        EXPECT_EQ (g, 1.0f);

    // apply with another length than computed is silent too.
    std::vector<float> ones (64, 1.0f), out (64, 1.0f);
    // out is filled with ones beforehand, so zeros prove that apply writes silence when the
    // lengths differ and does not just leave the buffer alone.
    ramp.computeRamp (32);
    ramp.apply (ones.data(), out.data(), 64);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}

//==============================================================================
struct ConvolverPathCase
{
    // The rates, length and preDelay are what the test sets, with the last two in samples at
    // irRate. The remaining fields are what the convolver must report.
    float hostRate, irRate;
    int length, preDelay;
    bool multirate;
    int factor;
    float processingRate;
    int loadedLength;
    // Counted in samples at the host rate: 32 samples at 44.1 kHz are 32 * 96 / 44.1 = 69.66 at 96
    // kHz, although that case is processed at 48 kHz.
    float preDelayLatency;
};

class ResamplingConvolverPaths : public ::testing::TestWithParam<ConvolverPathCase>
{
};

TEST_P (ResamplingConvolverPaths, ChoosesRateAndLength)
{
    const auto c = GetParam();
    // Only the choice of path is checked, so a single unit impulse is enough content.
    std::vector<float> ir (static_cast<std::size_t> (c.length), 0.0f);
    ir[0] = 1.0f;

    ResamplingConvolver convolver;
    convolver.reset();
    convolver.setBlockSize (64);
    convolver.setSampleRate (c.hostRate);
    convolver.setImpulseResponse (ir.data(), c.length, c.irRate, c.preDelay, 0, 0, false);

    EXPECT_EQ (convolver.isMultirate(), c.multirate);
    EXPECT_EQ (convolver.getOversamplingFactor(), c.factor);
    EXPECT_FLOAT_EQ (convolver.getProcessingRate(), c.processingRate);
    EXPECT_EQ (convolver.getLoadedLength(), c.loadedLength);
    EXPECT_NEAR (convolver.getPreDelayLatency(), c.preDelayLatency, 0.01f);
}

// In each row the processing rate is the host rate over the factor and never lies below the
// filter's own rate. At 176.4 kHz a factor of 4 would leave 44.1 kHz for a 48 kHz filter, so 2 is
// expected. Resampled lengths go up to a power of two, as 2048 * 88.2 / 48 = 3763 becomes 4096.
INSTANTIATE_TEST_SUITE_P (
    Table, ResamplingConvolverPaths,
    ::testing::Values (
        // rates equal: direct, no pre-delay applied
        ConvolverPathCase { 48000.0f, 48000.0f, 4096, 32, false, 1, 48000.0f, 4096, 0.0f },
        // 160 padded samples at 48/44.1 are 174.1: 256 taps at the host rate
        ConvolverPathCase { 48000.0f, 44100.0f, 128, 32, false, 1, 48000.0f, 256, 34.83f },
        // exactly twice the filter's rate: two-times mode, loaded directly
        ConvolverPathCase { 96000.0f, 48000.0f, 4096, 32, true, 2, 48000.0f, 4096, 0.0f },
        // two-times mode, resampled to 48 kHz
        ConvolverPathCase { 96000.0f, 44100.0f, 4096, 32, true, 2, 48000.0f, 8192, 69.66f },
        // short filters never go multirate
        ConvolverPathCase { 192000.0f, 44100.0f, 512, 0, false, 1, 192000.0f, 4096, 0.0f },
        // four times the filter's rate
        ConvolverPathCase { 192000.0f, 48000.0f, 2048, 32, true, 4, 48000.0f, 2048, 0.0f },
        ConvolverPathCase { 176400.0f, 48000.0f, 2048, 0, true, 2, 88200.0f, 4096, 0.0f }));

TEST (ResamplingConvolver, LongBlocksAtALowerRateArePiecewiseEqualToShortOnes)
{
    std::vector<float> ir (2048, 0.0f);
    // Every 13th value is positive and the rest are negative, under a decay. The pattern is fixed,
    // so each run loads the same filter.
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = std::exp (-0.01f * static_cast<float> (i)) * ((i * 7919) % 13 == 0 ? 1.0f : -0.3f);

    // block is the size the convolver is told about, and call is the number of samples it is
    // really handed each time.
    auto run = [&] (int block, int call) {
        ResamplingConvolver convolver;
        convolver.reset();
        convolver.setBlockSize (block);
        convolver.setSampleRate (192000.0f);
        convolver.setImpulseResponse (ir.data(), 2048, 48000.0f, 0, 0, 0, false);
        std::vector<float> signal (4096, 0.0f);
        // Impulses 37 samples apart fall at shifting places within the blocks, so errors at block
        // edges would show.
        for (std::size_t i = 0; i < signal.size(); i += 37)
            signal[i] = 1.0f;
        // 4096 is a multiple of both 64 and 256, so the last call ends exactly at the end of the
        // signal.
        for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t> (call))
            convolver.processInPlace (signal.data() + start, call);
        return signal;
    };
    const auto reference = run (64, 64);
    const auto longCalls = run (64, 256); // longer than the work buffers
    for (std::size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR (longCalls[i], reference[i], 1e-5f) << i;
}
