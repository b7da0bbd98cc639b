/*
 * Drives a Module the way a host does, block by block, and checks the samples, the states and the
 * latency it gives back. A filter that is set waits until a processed block stages it, a worker
 * then loads it, and later blocks fade the old sound out and the new one in. The switch therefore
 * advances only while blocks keep being processed, which is why Rig both feeds the audio and polls
 * the state. References come from direct convolution, from closed formulas for the gains, or from
 * a second module loaded in another way.
 */
#include "correction/engine/audio/Module.h"
#include "correction/engine/design/FilterDesigner.h"
#include "dsp/resampling/BufferResampler.h"
#include "dsp/resampling/Oversampler.h"
#include "tests/support/AllocationGuard.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace Zo::Lor::FX::Qel3;

namespace
{
using Zo::Testing::decayingNoise;
using Zo::Testing::directConvolution;
using Zo::Testing::noise;
using Zo::Testing::Signal;

// Convolving with this only scales the input by gain, so a test can read the module's own gains
// straight from its output. The length must be at least 1, because the first sample is written
// unconditionally.
Signal unitImpulse (int length, float gain = 1.0f)
{
    Signal h ((std::size_t) length, 0.0f);
    h[0] = gain;
    return h;
}

/** A module prepared the way the processor prepares it, fed in blocks. */
struct Rig
{
    Module module;
    // The block size used when run gets no size of its own. It is also the maximum the module was
    // prepared for, so a size passed to run must not exceed it.
    int block;
    Signal outLeft, outRight;
    // Sums what was allocated inside process over the whole life of the rig. clearOutputs leaves
    // it alone, so a check at the end of a test covers the blocks of the filter switches too.
    int64_t allocations = 0;

    Rig (float rate, int blockSize = 64) : block (blockSize)
    {
        module.prepare();
        module.setSampleRate (rate);
        module.setMaxBlockSize (blockSize);
    }

    // Processes left/right in blocks of `n`, appending to the outputs.
    void run (const Signal& left, const Signal& right, int n = 0)
    {
        // Zero stands for the rig's own block size.
        n = n > 0 ? n : block;
        for (std::size_t start = 0; start < left.size(); start += (std::size_t) n)
        {
            // The last block is shorter when the signal is no multiple of n: 100 samples in blocks
            // of 64 run as 64 and 36. The loop goes by the left length, so right must be at least
            // as long.
            const int count = (int) std::min<std::size_t> ((std::size_t) n, left.size() - start);
            // The block is copied because input and output pointers below name the same buffers,
            // and processing would otherwise overwrite the caller's signal.
            Signal l (left.begin() + (long) start, left.begin() + (long) start + count);
            Signal r (right.begin() + (long) start, right.begin() + (long) start + count);
            const float* in[] = { l.data(), r.data() };
            float* out[] = { l.data(), r.data() };
            {
                // The guard lives in a scope of its own around process, so that the copies above
                // and the growing output vectors below are not counted.
                Zo::Testing::AllocationGuard guard;
                module.process (in, out, count);
                allocations += guard.count();
            }
            outLeft.insert (outLeft.end(), l.begin(), l.end());
            outRight.insert (outRight.end(), r.begin(), r.end());
        }
    }

    // Plays the same constant on both channels. With blocks of 64, 400 of them are 25600 samples,
    // which the tests use to let gains settle.
    void runConstant (float value, int numBlocks)
    {
        const Signal x ((std::size_t) (numBlocks * block), value);
        run (x, x);
    }

    // Feeds blocks of a constant until the switch under way has ended,
    // giving the worker time between blocks.
    void runUntilSwitched (float value)
    {
        // The bound turns a switch that never ends into a failure instead of a hang.
        for (int i = 0; i < 5000; ++i)
        {
            runConstant (value, 1);
            // Idle alone proves nothing at first: the state is also idle before the new filter has
            // been staged, and hasFilter may already be true from the filter before. At least four
            // blocks must therefore have run before idle counts as the end.
            if (module.getSwapState() == Module::idle && module.hasFilter() && i > 2)
                return;
            // Only loading depends on the worker thread. The fades advance with the blocks
            // themselves, so sleeping there would just slow the test.
            if (module.getSwapState() == Module::loading)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // FAIL returns from this function only. The calling test goes on, with the failure
        // recorded.
        FAIL() << "the filter never switched in";
    }

    void clearOutputs()
    {
        outLeft.clear();
        outRight.clear();
    }
};

// Finds the first sample that has left a steady value, which marks where a fade begins. Without
// such a sample it returns the size of the signal, so callers compare the result with the size
// before they index with it.
std::size_t firstDeviation (const Signal& x, float value, float tolerance = 1e-6f)
{
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i] - value) > tolerance)
            return i;
    return x.size();
}
} // namespace

//==============================================================================
// The filter as the module convolves it, at the host rate or between the
// oversampler's stages, against the direct convolution.
struct ConvolutionCase
{
    float hostRate, irRate;
    // 0 is natural phase and 1 is linear phase, as the test names below spell out.
    int phase;
};

class ModuleConvolution : public ::testing::TestWithParam<ConvolutionCase>
{
};

// Loads a stereo filter, waits for the switch, plays noise in changing block sizes and compares
// the result with a reference. The reference repeats the path by hand: bring the filter to the
// convolution rate, reduce the input to that rate where needed, convolve directly, and raise the
// result again.
TEST_P (ModuleConvolution, OutputIsTheDirectConvolutionWithTheFilter)
{
    const auto c = GetParam();
    constexpr int filterLength = 2048;
    // Each channel has its own filter, and below its own input, so swapped or mixed channels
    // cannot pass.
    const Signal filterLeft = decayingNoise (filterLength, 1, 4.0f);
    const Signal filterRight = decayingNoise (filterLength, 2, 4.0f);

    Rig rig (c.hostRate);
    ASSERT_TRUE (rig.module.setFilterStereo (filterLeft.data(), filterRight.data(), c.irRate, filterLength, c.phase, 1024));
    // Silence during the switch keeps the module's history empty, so the comparison can start from
    // the first noise sample.
    rig.runUntilSwitched (0.0f);
    rig.runConstant (0.0f, 400); // the trim ramp reaches its steady gain
    rig.clearOutputs();

    // 6144 is a multiple of 64, and a half or a quarter of it is a multiple of 16. The reference
    // loops below work in whole chunks of those sizes and rely on this.
    const int length = 6144;
    const Signal inLeft = noise (length, 3, 0.5f), inRight = noise (length, 4, 0.5f);
    // Varying block sizes, multiples of 4 up to the maximum.
    for (std::size_t start = 0, k = 0; start < (std::size_t) length; ++k)
    {
        // Since 7 and 16 share no factor, 16 successive values of k visit 16 different sizes from
        // 4 to 64: 4, 32, 60, 24 and so on. Multiples of 4 leave a whole number of samples after a
        // reduction by 4, and the cut at the end keeps that property because length is a multiple
        // of 4 as well.
        const int n = (int) std::min<std::size_t> (4 * (1 + (k * 7) % 16), (std::size_t) length - start);
        rig.run (Signal (inLeft.begin() + (long) start, inLeft.begin() + (long) start + n),
                 Signal (inRight.begin() + (long) start, inRight.begin() + (long) start + n), n);
        start += (std::size_t) n;
    }
    EXPECT_EQ (rig.allocations, 0);

    // From twice the filter's rate upwards the convolution runs at a reduced rate. 192000 with a
    // 44100 filter gives factor 4 and convolves at 48000, while 176400 with a 48000 filter stays
    // below four times, so factor 2 and 88200 apply. 88200 with a 48000 filter is not even twice,
    // so it convolves at the host rate with a resampled filter.
    const bool multirate = c.hostRate >= 2.0f * c.irRate;
    const int factor = c.hostRate >= 4.0f * c.irRate ? 4 : 2;
    const float convolutionRate = c.hostRate == c.irRate ? c.irRate : multirate ? c.hostRate / (float) factor
                                                                                : c.hostRate;
    // A natural phase filter that has to be resampled gets 32 zeros in front. They are heard as
    // delay, and the latency test further down expects just these 32 samples, scaled to the host
    // rate.
    const int preDelay = c.phase == 0 ? 32 : 0;

    auto filterAtRate = [&] (const Signal& filter) {
        // The exact comparison of floats works because the rates divide exactly, as in 88200 / 2 =
        // 44100. The early return also skips the padding, so a filter that already has the right
        // rate gets no extra delay.
        if (convolutionRate == c.irRate)
            return filter;
        const int total = filterLength + preDelay;
        Signal padded ((std::size_t) total, 0.0f);
        std::copy (filter.begin(), filter.end(), padded.begin() + preDelay);
        int n = 1;
        // Takes the smallest power of two that holds the scaled length. A natural phase filter has
        // 2048 + 32 = 2080 samples, which from 44100 to 48000 become 2263, so n ends at 4096.
        while (n < (int) ((double) total * convolutionRate / c.irRate))
            n <<= 1;
        Signal resampled ((std::size_t) n, 0.0f);
        Zo::Lor::TK::BufferResampler resampler;
        resampler.prepare (c.irRate, convolutionRate, total, 128, 64);
        resampler.process (padded.data(), total, resampled.data(), n);
        return resampled;
    };

    for (int channel = 0; channel < 2; ++channel)
    {
        const Signal& x = channel == 0 ? inLeft : inRight;
        const Signal& out = channel == 0 ? rig.outLeft : rig.outRight;
        const Signal h = filterAtRate (channel == 0 ? filterLeft : filterRight);
        std::vector<double> expected;
        if (! multirate)
        {
            expected = directConvolution (x, h);
        }
        else
        {
            // The pair is built anew for each channel, so that nothing left from the left
            // channel's signal reaches the right one's reference.
            Zo::Lor::TK::Oversampler down, up;
            for (auto* o : { &down, &up })
            {
                o->prepare();
                o->setMaxBlockSize (64);
                o->setSampleRate (c.hostRate);
                // The mode must agree with factor, because the buffer sizes and offsets below are
                // computed from factor alone.
                o->setMode (factor == 4 ? 12 : 13);
            }
            Signal low ((std::size_t) (length / factor));
            for (int start = 0; start < length; start += 64)
            {
                int count = 64;
                // 64 host samples become 32 or 16 at the low rate, hence the write offset start /
                // factor.
                down.downsample (x.data() + start, low.data() + start / factor, count);
            }
            const auto convolved = directConvolution (low, h);
            Signal convolvedFloat (convolved.begin(), convolved.end());
            Signal high ((std::size_t) length);
            // 16 low rate samples grow to 32 or 64 host samples, which stays within the maximum
            // block size of 64 set above.
            for (int start = 0; start < length / factor; start += 16)
            {
                int count = 16;
                up.upsample (convolvedFloat.data() + start, high.data() + start * factor, count);
            }
            expected.assign (high.begin(), high.end());
        }

        // Keeps only the largest error, so a mismatch gives one message per channel instead of
        // thousands.
        double worst = 0.0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max (worst, std::abs (out[i] - expected[i]));
        EXPECT_LT (worst, 2e-4) << "channel " << channel;
    }
}

// Six host rates, two filter rates and two phases make 24 cases. The 12 rate pairs cover each
// path: 2 with equal rates, 3 that only resample the filter, 4 that convolve at half the host rate
// and 3 at a quarter of it.
INSTANTIATE_TEST_SUITE_P (
    HostAndFilterRates, ModuleConvolution,
    ::testing::ValuesIn ([] {
        std::vector<ConvolutionCase> cases;
        for (float host : { 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f })
            for (float ir : { 44100.0f, 48000.0f })
                for (int phase : { 0, 1 })
                    cases.push_back ({ host, ir, phase });
        return cases;
    }()),
    [] (const auto& info) {
        // Test names may hold only letters, digits and underscores here, so the rates are cut to
        // integers: host44100_filter48000_natural.
        return "host" + std::to_string ((int) info.param.hostRate) + "_filter" + std::to_string ((int) info.param.irRate)
               + (info.param.phase == 0 ? "_natural" : "_linear");
    });

//==============================================================================
// Unit impulses at the host rate load directly, so every output sample is the
// input times the fade gain.
TEST (ModuleCrossfade, FirstFilterFadesInThenTheNextCrossfadesAt96kHz)
{
    Rig rig (96000.0f);
    // 96 samples are one millisecond at 96 kHz. That is longer than a block of 64, so both fades
    // have to carry on across a block boundary.
    ASSERT_EQ (rig.module.getCrossfadeLength(), 96);
    // The gain must have reached exactly 1 before the switch, since a fade is located by the first
    // sample that differs from 1.
    rig.runConstant (1.0f, 400);
    ASSERT_EQ (rig.outLeft.back(), 1.0f);
    rig.clearOutputs();

    // First filter: no fade-out, the input fades in from silence over 96 samples.
    const Signal first = unitImpulse (128);
    ASSERT_TRUE (rig.module.setFilterMono (first.data(), 96000.0f, 128, 0, 0));
    rig.runUntilSwitched (1.0f);
    // The first fade-in gain is 0/96, so the very first sample of the fade already deviates and
    // the index needs no correction.
    std::size_t start = firstDeviation (rig.outLeft, 1.0f);
    ASSERT_LT (start + 96, rig.outLeft.size());
    // The outputs were cleared at a block boundary, so an index divisible by 64 means that the
    // fade began with a block.
    EXPECT_EQ (start % 64, 0u);
    for (int i = 0; i < 96; ++i)
        EXPECT_NEAR (rig.outLeft[start + (std::size_t) i], (float) i / 96.0f, 1e-6f) << i;
    EXPECT_NEAR (rig.outLeft[start + 96], 1.0f, 1e-6f);
    rig.clearOutputs();

    // Second filter: 96/96 down to 33/96, then the last third stretched over
    // the next block to 1/192, then the new filter's input fades in.
    const Signal second = unitImpulse (128, 0.5f);
    ASSERT_TRUE (rig.module.setFilterMono (second.data(), 96000.0f, 128, 0, 0));
    rig.runUntilSwitched (1.0f);
    // For example, when the fade starts at sample 640, that sample still has gain 1 and the first
    // deviation is found at 641.
    start = firstDeviation (rig.outLeft, 1.0f) - 1; // the first gain is 96/96
    EXPECT_EQ (start % 64, 0u);
    ASSERT_LT (start + 128 + 96, rig.outLeft.size());
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (rig.outLeft[start + (std::size_t) i], (96.0f - (float) i) / 96.0f, 1e-6f) << i;
    // The step after 33/96 would be 32/96, which equals 64/192. The stretched part therefore
    // continues without a jump, at half the slope, and reaches nearly zero at the end of the
    // block.
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (rig.outLeft[start + 64 + (std::size_t) i], (64.0f - (float) i) / 192.0f, 1e-6f) << i;
    // The new filter starts in a third block, from gain 0, and its own factor of 0.5 multiplies
    // the ramp.
    for (int i = 0; i < 96; ++i)
        EXPECT_NEAR (rig.outLeft[start + 128 + (std::size_t) i], 0.5f * (float) i / 96.0f, 1e-6f) << i;
    EXPECT_NEAR (rig.outLeft[start + 128 + 96], 0.5f, 1e-6f);
    EXPECT_EQ (rig.allocations, 0);
}

TEST (ModuleCrossfade, FadeShorterThanABlockNeverRaisesTheGainAboveOne)
{
    Rig rig (44100.0f);
    // One millisecond at 44.1 kHz is 44.1 samples, cut to 44, which is less than one block.
    ASSERT_EQ (rig.module.getCrossfadeLength(), 44);
    const Signal first = unitImpulse (128);
    rig.module.setFilterMono (first.data(), 44100.0f, 128, 0, 0);
    rig.runUntilSwitched (1.0f);
    rig.runConstant (1.0f, 400);
    rig.clearOutputs();

    const Signal second = unitImpulse (128, 0.25f);
    rig.module.setFilterMono (second.data(), 44100.0f, 128, 0, 0);
    rig.runUntilSwitched (1.0f);
    // The recording holds the end of the old filter, both fades and the start of the new one, so
    // the limit is checked across the entire switch.
    for (float v : rig.outLeft)
        ASSERT_LE (v, 1.0f + 1e-6f);
    // The whole fall fits one block: gains 64/64 down to 1/64.
    const std::size_t start = firstDeviation (rig.outLeft, 1.0f) - 1;
    // The rule that shaped the second block at 96 kHz applies to the first one here: what remains
    // of the fade, 44/44, is stretched over the block of 64.
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (rig.outLeft[start + (std::size_t) i], (64.0f - (float) i) / 64.0f, 1e-6f) << i;
}

TEST (ModuleCrossfade, FilterArrivingDuringAFadeInIsStagedAfterIt)
{
    Rig rig (48000.0f, 16); // a fade of 48 samples spans three blocks
    rig.runConstant (1.0f, 2000);
    const Signal first = unitImpulse (128, 1.0f), second = unitImpulse (128, 0.5f);
    rig.module.setFilterMono (first.data(), 48000.0f, 128, 0, 0);
    // Steps one block at a time so as to stop right after the first fade-in block, with 16 of the
    // 48 samples played. The pause lets the worker finish loading within the 5000 tries.
    for (int i = 0; i < 5000 && rig.module.getSwapState() != Module::fadingIn; ++i)
    {
        rig.runConstant (1.0f, 1);
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    ASSERT_EQ (rig.module.getSwapState(), Module::fadingIn);
    // Arrives with two fade-in blocks to go. It must wait, because staging it now would cut the
    // fade off.
    rig.module.setFilterMono (second.data(), 48000.0f, 128, 0, 0);
    // Brings the fade to 32 of 48 samples, so it is still under way.
    rig.runConstant (1.0f, 1);
    EXPECT_EQ (rig.module.getSwapState(), Module::fadingIn);
    rig.runConstant (1.0f, 1); // the fade-in ends
    EXPECT_EQ (rig.module.getSwapState(), Module::idle);
    rig.runConstant (1.0f, 1); // the next block stages the second filter
    EXPECT_EQ (rig.module.getSwapState(), Module::loading);
    rig.runUntilSwitched (1.0f);
    rig.runConstant (1.0f, 10);
    // Reaching 0.5 shows that the waiting filter was kept through the fade and did take over.
    EXPECT_NEAR (rig.outLeft.back(), 0.5f, 1e-6f);
}

//==============================================================================
TEST (ModuleWidth, MixesLeftAndRight)
{
    struct Case
    {
        float width;
        float leftFromL, leftFromR;
    };
    // The coefficients follow (1 + width) / 2 for a channel's own signal and (1 - width) / 2 for
    // the other one. Width 2 gives 1.5 and -0.5, width 0 gives the mono sum with 0.5 each, and
    // width 1 leaves the channels untouched.
    for (const auto& c : { Case { 0.0f, 0.5f, 0.5f }, Case { 1.0f, 1.0f, 0.0f }, Case { 2.0f, 1.5f, -0.5f },
                           Case { 0.5f, 0.75f, 0.25f } })
    {
        Rig rig (48000.0f);
        rig.module.width = c.width;
        // Silent blocks let the gains settle, so the first noise sample can be compared already.
        rig.runConstant (0.0f, 400);
        rig.clearOutputs();
        const Signal l = noise (256, 5, 0.5f), r = noise (256, 6, 0.5f);
        rig.run (l, r);
        for (std::size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (rig.outLeft[i], c.leftFromL * l[i] + c.leftFromR * r[i], 1e-6f) << c.width;
            // The right output uses the same two coefficients with the channels exchanged.
            ASSERT_NEAR (rig.outRight[i], c.leftFromL * r[i] + c.leftFromR * l[i], 1e-6f) << c.width;
        }
    }
}

TEST (ModuleDisabled, PassesTrimmedAndWidenedInputAndSwitchesWhenEnabledAgain)
{
    Rig rig (48000.0f);
    rig.module.enabled = false;
    rig.module.width = 0.0f;
    rig.module.setTrimDecibels (-6.0f);
    const Signal filter = unitImpulse (128, 0.25f);
    // The filter is accepted while the module is disabled, but it is only kept waiting. The checks
    // below find no filter and an idle state even after hundreds of blocks.
    rig.module.setFilterMono (filter.data(), 48000.0f, 128, 0, 0);
    rig.runConstant (0.0f, 400);
    rig.clearOutputs();

    const Signal l = noise (1024, 7, 0.5f), r = noise (1024, 8, 0.5f);
    rig.run (l, r);
    const float trim = std::pow (10.0f, -6.0f / 20.0f);
    // -6 dB is a factor of about 0.501, and width 0 adds half of each channel. Trim and width thus
    // still act while the convolution is bypassed.
    for (std::size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (rig.outLeft[i], trim * 0.5f * (l[i] + r[i]), 1e-6f);
    EXPECT_FALSE (rig.module.hasFilter());
    EXPECT_EQ (rig.module.getSwapState(), Module::idle);

    // The filter is not set a second time, so the switch that follows must use the one that
    // waited.
    rig.module.enabled = true;
    rig.runUntilSwitched (1.0f);
    rig.runConstant (1.0f, 4);
    // Equal channels pass width 0 unchanged, which leaves the filter's 0.25 times the trim, about
    // 0.125.
    EXPECT_NEAR (rig.outLeft.back(), 0.25f * trim, 1e-6f);
}

TEST (ModuleDisabled, SwitchingBackOnDoesNotReplayTheOldTail)
{
    Rig rig (48000.0f);
    Signal echo (4096, 0.0f);
    echo[2000] = 1.0f; // a pure delay of 2000 samples
    rig.module.setFilterMono (echo.data(), 48000.0f, 4096, 1, 0);
    rig.runUntilSwitched (0.0f);
    rig.runConstant (0.0f, 400);
    rig.clearOutputs();

    Signal impulse (64, 0.0f);
    impulse[0] = 1.0f;
    // The impulse is now in the convolver's history and would come out 2000 samples later.
    rig.run (impulse, impulse);
    rig.module.enabled = false;
    // Four blocks are 256 samples, far fewer than 2000, so the module is enabled again before the
    // echo is due.
    rig.runConstant (0.0f, 4);
    rig.module.enabled = true;
    // 64 blocks are 4096 samples. They are enough to reveal the echo whether or not its delay went
    // on counting while the module was off, so exact silence means that the history was dropped.
    rig.runConstant (0.0f, 64);
    for (float v : rig.outLeft)
        ASSERT_EQ (v, 0.0f);
}

TEST (ModuleFilters, UnusableFiltersAreRefused)
{
    // The arguments are the channel count, the length and the rate. One or two channels, 1 to
    // 16384 samples and a positive rate are accepted, and the checks sit on both sides of these
    // limits.
    EXPECT_TRUE (Module::isAcceptableFilter (1, 16384, 44100.0f));
    EXPECT_TRUE (Module::isAcceptableFilter (2, 1, 48000.0f));
    EXPECT_FALSE (Module::isAcceptableFilter (2, 16385, 48000.0f));
    EXPECT_FALSE (Module::isAcceptableFilter (0, 128, 48000.0f));
    EXPECT_FALSE (Module::isAcceptableFilter (3, 128, 48000.0f));
    EXPECT_FALSE (Module::isAcceptableFilter (2, 0, 48000.0f));
    EXPECT_FALSE (Module::isAcceptableFilter (2, 128, 0.0f));
    EXPECT_FALSE (Module::isAcceptableFilter (2, 128, NAN));

    Rig rig (48000.0f);
    const Signal tooLong (16385, 0.1f);
    EXPECT_FALSE (rig.module.setFilterMono (tooLong.data(), 48000.0f, 16385, 0, 0));
    // A filter that had been let in would be staged by the first of these blocks and the state
    // would leave idle.
    rig.runConstant (1.0f, 50);
    EXPECT_FALSE (rig.module.hasFilter());
    EXPECT_EQ (rig.module.getSwapState(), Module::idle);
}

TEST (ModuleFilters, FilterWaitingDuringARestartIsNotLost)
{
    Rig rig (48000.0f);
    const Signal first = unitImpulse (128, 1.0f), second = unitImpulse (128, 0.5f);
    rig.module.setFilterMono (first.data(), 48000.0f, 128, 0, 0);
    rig.runUntilSwitched (1.0f);
    rig.module.setFilterMono (second.data(), 48000.0f, 128, 0, 0);
    // One block is enough to stage the second filter. The assertion makes sure that the restart
    // below hits a switch that has begun but not ended.
    rig.runConstant (1.0f, 1);
    ASSERT_EQ (rig.module.getSwapState(), Module::loading);

    // The host prepares again while the switch is under way.
    rig.module.setSampleRate (48000.0f);
    rig.module.setMaxBlockSize (64);
    rig.runUntilSwitched (1.0f);
    rig.runConstant (1.0f, 400);
    // The first filter would give 1.0, so 0.5 can only come from the second.
    EXPECT_NEAR (rig.outLeft.back(), 0.5f, 1e-6f);
}

// The processor hands its filters over ready-made (prepareFilter off the
// audio thread, takeFilter on it), so that a switch copies nothing on the
// audio thread. The result must be what copying them in gave, also when a
// filter arrives while the worker is still loading the one before (the slot
// it reads must not be the one the newcomer lands in).
TEST (ModuleFilters, HandedOverFiltersConvolveAsCopiedOnesAndCopyNothingOnTheAudioThread)
{
    // Three filters of different content and length, so that a result made with the wrong one, or
    // with parts of two, would not match.
    const Signal l1 = decayingNoise (4096, 1, 4.0f), r1 = decayingNoise (4096, 2, 4.0f);
    const Signal l2 = decayingNoise (2048, 3, 4.0f), r2 = decayingNoise (2048, 4, 4.0f);
    const Signal l3 = decayingNoise (3000, 5, 4.0f), r3 = decayingNoise (3000, 6, 4.0f);
    const Signal probeL = noise (8192, 7), probeR = noise (8192, 8);

    // Runs one fixed sequence of filters and returns the response to the probe. handOver decides
    // only how each filter gets into the module, which makes the two results comparable.
    const auto play = [&] (bool handOver) {
        Rig rig (48000.0f);
        const auto give = [&] (const Signal& l, const Signal& r, float rate, int phase) {
            if (! handOver)
            {
                EXPECT_TRUE (rig.module.setFilterStereo (l.data(), r.data(), rate, (int) l.size(), phase, 0));
                return;
            }
            // Preparing happens outside the guard below, since this half may allocate. Only
            // takeFilter, the half that runs on the audio thread, has to do without.
            auto filter = Module::prepareFilter (l.data(), r.data(), rate, (int) l.size(), phase, 0);
            EXPECT_NE (filter, nullptr);
            if (filter == nullptr)
                return;
            // The address tells an exchange from a copy: after a copy, the caller's object would
            // still hold this same storage.
            const float* handed = filter->left.data();
            Zo::Testing::AllocationGuard guard;
            EXPECT_TRUE (rig.module.takeFilter (*filter));
            EXPECT_EQ (guard.count(), 0);
            // Storage came back in exchange, whole, and is no filter any more.
            EXPECT_NE (filter->left.data(), handed);
            EXPECT_EQ (filter->left.size(), Module::maxFilterLength);
            EXPECT_EQ (filter->right.size(), Module::maxFilterLength);
            // What came back is bare storage, so handing the object over a second time must fail.
            EXPECT_FALSE (rig.module.takeFilter (*filter));
        };
        give (l1, r1, 48000.0f, 1);
        rig.runUntilSwitched (0.0f);
        give (l2, r2, 44100.0f, 0);
        rig.runConstant (0.0f, 1);
        EXPECT_EQ (rig.module.getSwapState(), Module::loading);
        // Two more while the second is being loaded: the last one must wait
        // in a slot of its own, not in the one the worker reads.
        give (l1, r1, 44100.0f, 1);
        // Replaces the filter given just before it, which was still waiting and is never heard.
        give (l3, r3, 44100.0f, 1);
        // Stops at the first idle state, when the second filter is in and the third has not been
        // staged yet. Otherwise the latency read below would belong to the third.
        for (int i = 0; i < 5000 && rig.module.getSwapState() != Module::idle; ++i)
        {
            rig.runConstant (0.0f, 1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        // The second is what switched in (its latency: natural phase, 44.1k).
        EXPECT_FLOAT_EQ (rig.module.getActiveLatencySamples(), Module::latencyFor (44100.0f, 2048, 0, 0, 48000.0f));
        // Each call runs at least four blocks, so a filter still waiting after the first call is
        // picked up and finished by the second.
        rig.runUntilSwitched (0.0f);
        rig.runUntilSwitched (0.0f);
        rig.runConstant (0.0f, 400); // every filter's memory is silent again
        rig.clearOutputs();
        rig.run (probeL, probeR);
        EXPECT_EQ (rig.allocations, 0);
        return std::make_pair (rig.outLeft, rig.outRight);
    };

    const auto copied = play (false), handed = play (true);
    EXPECT_EQ (handed.first, copied.first);
    EXPECT_EQ (handed.second, copied.second);

    // The third filter is the one convolving, not the second nor a mixture.
    Rig third (48000.0f);
    // The reference gets the third filter alone and at once, with no switches before it.
    third.module.loadFilterStereoNow (l3.data(), r3.data(), 44100.0f, 3000, 1, 0);
    third.runConstant (0.0f, 400);
    third.clearOutputs();
    third.run (probeL, probeR);
    // (To float rounding: the convolver's partitions stand elsewhere in
    // their cycle after a different number of blocks.)
    ASSERT_EQ (handed.first.size(), third.outLeft.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < third.outLeft.size(); ++i)
        worst = std::max ({ worst, std::abs (handed.first[i] - third.outLeft[i]), std::abs (handed.second[i] - third.outRight[i]) });
    EXPECT_LT (worst, 1e-5f);

    // Before prepare there is nowhere to put a filter: it stays with its owner.
    Module unprepared;
    // The refusal must leave the object as it was, with the same storage and the same length, so
    // that its owner can offer it again after prepare.
    auto filter = Module::prepareFilter (l1.data(), r1.data(), 48000.0f, 4096, 1, 0);
    ASSERT_NE (filter, nullptr);
    const float* held = filter->left.data();
    EXPECT_FALSE (unprepared.takeFilter (*filter));
    EXPECT_EQ (filter->left.data(), held);
    EXPECT_EQ (filter->length, 4096);
    // A length one past the maximum or a missing channel gives a null pointer instead of a filter.
    EXPECT_EQ (Module::prepareFilter (l1.data(), r1.data(), 48000.0f, Module::maxFilterLength + 1, 1, 0), nullptr);
    EXPECT_EQ (Module::prepareFilter (nullptr, r1.data(), 48000.0f, 128, 1, 0), nullptr);
}

TEST (ModuleFilters, ImmediateLoadConvolvesFromTheNextBlock)
{
    Rig rig (48000.0f);
    rig.runConstant (1.0f, 400);
    const Signal half = unitImpulse (128, 0.5f);
    // Loads on the calling thread, without staging or fades. hasFilter is therefore true before
    // another block has run, and the first sample of the next block already has the full 0.5.
    rig.module.loadFilterMonoNow (half.data(), 48000.0f, 128, 0, 0);
    EXPECT_TRUE (rig.module.hasFilter());
    rig.clearOutputs();
    rig.runConstant (1.0f, 1);
    for (float v : rig.outLeft)
        ASSERT_NEAR (v, 0.5f, 1e-6f);
}

TEST (ModuleFilters, SwitchedInLatencyFollowsTheActiveFilter)
{
    Rig rig (48000.0f);
    const Signal natural44 = unitImpulse (128);
    rig.module.setFilterMono (natural44.data(), 44100.0f, 128, 0, 0);
    rig.runUntilSwitched (0.0f);
    // The 32 samples of pre-delay count at the filter's rate: 32 * 48000 / 44100 is about 34.83
    // host samples.
    EXPECT_NEAR (rig.module.getActiveLatencySamples(), 32.0f * 48000.0f / 44100.0f, 1e-3f);

    const Signal linear48 = unitImpulse (8192);
    rig.module.setFilterMono (linear48.data(), 48000.0f, 8192, 1, 4096);
    // Two values are kept apart during a switch: the active latency describes the filter that is
    // heard, while getLatencySamples already gives that of the filter just set.
    EXPECT_NEAR (rig.module.getActiveLatencySamples(), 32.0f * 48000.0f / 44100.0f, 1e-3f); // not switched in yet
    EXPECT_FLOAT_EQ (rig.module.getLatencySamples(), 4096.0f);
    rig.runUntilSwitched (0.0f);
    EXPECT_FLOAT_EQ (rig.module.getActiveLatencySamples(), 4096.0f);
}

namespace
{
// A correction filter as the designer makes it for a plausible room:
// linear phase peaks at its middle, natural phase at its start.
struct DesignedFilter
{
    float rate;
    int phase, length, latency;
    Signal left, right;
};

// Builds an uneven but repeatable spectrum around 0.01. The exponential keeps the values positive,
// and a deviation of 0.3 is a factor of about 1.35, or 2.6 dB. Indices 0 and 1 are set on their
// own, and from there on bin k has its value at 2k and a zero at 2k + 1.
std::vector<float> roomSpectrum (unsigned seed)
{
    constexpr int n = Zo::Products::Qel3::Correction::Engine::FilterDesigner::transformSize;
    std::mt19937 rng (seed);
    std::normal_distribution<float> deviation (0.0f, 0.3f);
    std::vector<float> m (n, 0.0f);
    m[0] = m[1] = 0.01f;
    for (int k = 1; k < n / 2; ++k)
        m[(std::size_t) (2 * k)] = 0.01f * std::exp (deviation (rng));
    return m;
}

DesignedFilter design (float rate, int phase, int sizeIndex)
{
    using Zo::Products::Qel3::Correction::Engine::FilterDesigner;
    // Both spectra are built on the first call and shared by the later ones, so the filters differ
    // only by rate, phase and size.
    static const auto room = roomSpectrum (7);
    static const auto flat = [] {
        std::vector<float> t (FilterDesigner::transformSize, 0.0f);
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = (i < 2 || i % 2 == 0) ? 1.0f : 0.0f;
        return t;
    }();
    FilterDesigner d;
    d.setLinearPhase (phase);
    d.setIRSizeIndex (sizeIndex);
    d.setBoostLimitDb (12.0f);
    d.setTarget (flat.data());
    d.setSpectrumL (room.data(), rate, (int) room.size());
    d.setSpectrumR (room.data(), rate, (int) room.size());
    // The length is asked for after phase and size have been set, and the buffers must have that
    // length before designStereo writes into them.
    DesignedFilter f { rate, phase, d.getIRLength(), 0, {}, {} };
    f.left.assign ((std::size_t) f.length, 0.0f);
    f.right.assign ((std::size_t) f.length, 0.0f);
    float latency = 0.0f;
    d.designStereo (f.left.data(), f.right.data(), latency);
    f.latency = (int) latency;
    return f;
}

// Where an impulse played into the module comes out loudest.
long measuredDelay (Module& module, int samplesToRun)
{
    Signal left (64), right (64), out;
    for (int start = 0; start < samplesToRun; start += 64)
    {
        // Processing happens in place, so the buffers hold the last output and must be cleared
        // before they serve as input again.
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        if (start == 0)
            left[0] = right[0] = 1.0f;
        float* channels[] = { left.data(), right.data() };
        module.processInPlace (channels, 64);
        out.insert (out.end(), left.begin(), left.end());
    }
    const auto peak = std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    return peak - out.begin();
}
} // namespace

TEST (ModuleLatency, ReportedIsTheDelayTheAudioHasAtEveryRate)
{
    // Every filter the designer makes (both rates, both phases, short to
    // long) at every host rate: the latency the host is told is where an
    // impulse comes out, within one sample.
    std::vector<DesignedFilter> filters;
    // Two rates, two phases and three sizes make 12 filters, which are then tried at nine host
    // rates.
    for (float rate : { 44100.0f, 48000.0f })
        for (int phase : { 0, 1 })
            for (int sizeIndex : { 0, 3, 5 }) // 512, 4096, 16384 taps
                filters.push_back (design (rate, phase, sizeIndex));

    for (float host : { 22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f, 384000.0f })
    {
        Rig rig (host);
        // 30 ms in whole blocks, rounded up: at 48 kHz 1440 / 64 gives 22, plus one makes 23
        // blocks.
        rig.runConstant (0.0f, (int) (host * 0.03f) / 64 + 1); // the trim ramp reaches its steady gain
        for (const auto& f : filters)
        {
            SCOPED_TRACE (testing::Message() << "host " << host << ", filter " << f.rate << " Hz, phase " << f.phase
                                             << ", " << f.length << " taps");
            rig.module.loadFilterStereoNow (f.left.data(), f.right.data(), f.rate, f.length, f.phase, f.latency);
            const float reported = rig.module.getLatencySamples();
            EXPECT_EQ (rig.module.getActiveLatencySamples(), reported);
            // Runs 1024 samples past the reported latency, so that a peak that comes too late is
            // measured and not cut off.
            const long measured = measuredDelay (rig.module, (int) reported + 1024);
            EXPECT_NEAR ((float) measured, reported, 1.0f);
            // Together with the check above this narrows the result. For a reported 34.83 the
            // first check allows 34 and 35, the second 33 to 35, which leaves 34 and 35.
            EXPECT_NEAR ((float) measured, std::trunc (reported), 1.0f); // what the processor reports
        }
    }
}
