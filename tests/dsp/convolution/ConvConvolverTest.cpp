/*
 * Compares partitioned FFT convolution with direct convolution and with the kernel's own taps. A
 * kernel is built from taps, a head flag and a block size, which decide its form; a convolver is
 * then initialised, given a block size and a kernel, and fed in calls of varied length. Forms with
 * a head answer without delay, and those without one lag by a block. Further tests cover the
 * building blocks beneath, the partition size choice, spectral products and one segment line, and
 * then the state rules: reset, silence, refused kernels and no allocation while processing.
 */
#include "dsp/convolution/ConvConvolver.h"
#include "tests/support/AllocationGuard.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Zo::Lor::TK;
using namespace Zo::Lor::TK::Conv;

namespace
{
using Zo::Testing::decayingNoise;
using Zo::Testing::directConvolution;
using Zo::Testing::maxError;
using Zo::Testing::Signal;

// Fixes the shape arguments for the whole set of tests, so that inputs differ just in length and
// seed.
Signal testInput (int length, unsigned seed)
{
    return Zo::Testing::burstThenScattered (length, seed, 700, 811, 3001, 5);
}

// Irregular calls: 1 sample, B - 1, 3B + 5 and random lengths up to maxCall.
std::vector<int> irregularCalls (int total, int block, int maxCall, unsigned seed)
{
    // The fixed lengths come first to hit the edges around a block, including an empty call, and
    // random ones from 0 to maxCall fill the rest. With block 64 and maxCall 256 the start is 1,
    // 63, 197, 0, 64.
    std::mt19937 rng (seed);
    std::vector<int> pattern { 1, std::max (block - 1, 1), 3 * block + 5, 0, block };
    std::vector<int> calls;
    int sum = 0;
    for (std::size_t i = 0; sum < total; ++i)
    {
        int n = i < pattern.size() ? pattern[i] : static_cast<int> (rng() % static_cast<unsigned> (maxCall + 1));
        // Cuts each call to maxCall and to what is left, so the lengths add up to exactly total
        // and the caller never runs past its signal.
        n = std::min ({ n, maxCall, total - sum });
        calls.push_back (n);
        sum += n;
    }
    return calls;
}

// Feeds x through the convolver in the given call lengths and collects the output. The lengths
// must not add up to more than x holds.
Signal run (Convolver& c, const Signal& x, const std::vector<int>& calls, bool inPlace)
{
    Signal y (x.size(), 0.0f);
    Signal scratch (x.size());
    std::size_t pos = 0;
    for (int n : calls)
    {
        if (inPlace)
        {
            // For an in-place run the input is first copied to where the output goes, so x itself
            // stays intact for later runs.
            std::copy_n (x.data() + pos, n, y.data() + pos);
            c.process (y.data() + pos, y.data() + pos, n);
        }
        else
        {
            c.process (x.data() + pos, y.data() + pos, n);
        }
        pos += static_cast<std::size_t> (n);
    }
    return y;
}

// Largest absolute error accepted against direct convolution.
constexpr double tolerance = 2e-5;
} // namespace

//==============================================================================
TEST (ConvArithmetic, PartitionFftSizeTable)
{
    // Each row holds the two arguments and the expected size. Neighbouring rows sit on both sides
    // of a switch: for 16 the size goes from 4 to 8 times the block between 1024 and 1025, for 64
    // from 2 to 4 times between 512 and 513. No result is below twice the block, and a block of 48
    // shows that it need not be a power of two.
    const int cases[][3] = {
        { 16, 1024, 64 },
        { 16, 1025, 128 },
        { 32, 2048, 128 },
        { 32, 2049, 256 },
        { 64, 512, 128 },
        { 64, 513, 256 },
        { 128, 1, 256 },
        { 256, 99999, 512 },
        { 48, 10, 96 },
        { 1, 0, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (choosePartitionFftSize (c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST (ConvArithmetic, ProductsMatchScalarComplexArithmetic)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    // Pair counts around multiples of four exercise the single-pair lead-in.
    for (int count : { 2, 4, 6, 8, 10, 12, 18, 34, 66, 130 })
    {
        SCOPED_TRACE (count);
        Signal x (static_cast<std::size_t> (count)), h (x.size()), acc (x.size());
        for (auto* v : { &x, &h, &acc })
            for (auto& s : *v)
                s = dist (rng);

        // Starts from the accumulator's old contents, because the accumulating functions add to
        // what is there. Real and imaginary parts alternate, so i and i + 1 form one number.
        auto expectedComplex = acc;
        for (int i = 0; i < count; i += 2)
        {
            expectedComplex[i] += x[i] * h[i] - x[i + 1] * h[i + 1];
            expectedComplex[i + 1] += x[i] * h[i + 1] + x[i + 1] * h[i];
        }
        auto packedAcc = acc;
        auto expectedPacked = expectedComplex;
        // In the packed layout the first pair is two separate real values, not one complex number,
        // so each is multiplied by its own counterpart with no cross terms.
        expectedPacked[0] = acc[0] + x[0] * h[0];
        expectedPacked[1] = acc[1] + x[1] * h[1];

        auto complexAcc = acc;
        multiplyAccumulateComplex (count, complexAcc.data(), x.data(), h.data());
        multiplyAccumulatePacked (count, packedAcc.data(), x.data(), h.data());
        // Filled with 99 to show that multiplyPacked overwrites its output; adding to it would
        // leave the 99 in the result.
        Signal product (x.size(), 99.0f);
        multiplyPacked (count, product.data(), x.data(), h.data());

        for (int i = 0; i < count; ++i)
        {
            EXPECT_NEAR (complexAcc[i], expectedComplex[i], 1e-6) << i;
            EXPECT_NEAR (packedAcc[i], expectedPacked[i], 1e-6) << i;
            // Taking the old accumulator away leaves the bare product.
            EXPECT_NEAR (product[i], expectedPacked[i] - acc[i], 1e-6) << i;
        }
    }
}

//==============================================================================
struct FormCase
{
    int taps;
    bool withHead;
    // Requested block size. A kernel with fewer taps uses its tap count instead.
    int block;
    KernelForm form;
    // Expected delay in samples: 0 with a head, otherwise the smaller of taps and block, so 32
    // taps at block 64 lag by 32.
    int lag;
};

TEST (ConvConvolver, EveryFormMatchesDirectConvolution)
{
    // Covers all four forms, with tap counts from a single tap to well past the switch to
    // segments. With a head, 5000 taps are still uniform and 8192 are segmented; without one, 3000
    // are uniform and 8192 segmented.
    const FormCase cases[] = {
        { 1, true, 64, KernelForm::HeadUniform, 0 },
        { 32, true, 64, KernelForm::HeadUniform, 0 },
        { 256, true, 64, KernelForm::HeadUniform, 0 },
        { 1000, true, 64, KernelForm::HeadUniform, 0 },
        { 5000, true, 32, KernelForm::HeadUniform, 0 },
        { 32, false, 64, KernelForm::Uniform, 32 },
        { 256, false, 64, KernelForm::Uniform, 64 },
        { 3000, false, 16, KernelForm::Uniform, 16 },
        { 8192, true, 64, KernelForm::HeadSegmented, 0 },
        { 9000, true, 32, KernelForm::HeadSegmented, 0 },
        { 8192, false, 32, KernelForm::Segmented, 32 },
        { 40000, false, 64, KernelForm::Segmented, 64 },
    };

    for (const auto& c : cases)
    {
        const auto h = decayingNoise (c.taps, static_cast<unsigned> (c.taps), 2.0f);
        // The input outlasts the kernel by 9000 samples, so even the last taps contribute to the
        // compared output.
        const auto x = testInput (c.taps + 9000, 7);
        const auto expected = directConvolution (x, h, c.lag);
        const int maxBlock = 256;

        // The convolver refers to this kernel rather than owning it, so the kernel is declared
        // first and outlives each convolver below.
        Kernel kernel (h.data(), c.taps, c.withHead, c.block);
        ASSERT_EQ (kernel.getForm(), c.form);

        const bool headForm = c.withHead;
        // The block the kernel really works with, used to build calls that line up with it.
        const int block = std::min (c.taps, c.block);
        // One run in exact blocks and two in irregular calls with different seeds. The last runs
        // in place for head forms; for the others it stays out of place.
        const std::vector<std::pair<std::vector<int>, bool>> runs {
            { std::vector<int> (x.size() / static_cast<std::size_t> (block) + 1, block), false },
            { irregularCalls (static_cast<int> (x.size()), block, maxBlock, 3), false },
            { irregularCalls (static_cast<int> (x.size()), block, maxBlock, 4), headForm },
        };

        for (const auto& [calls, inPlace] : runs)
        {
            SCOPED_TRACE (std::to_string (c.taps) + " taps, head " + std::to_string (c.withHead) + ", block "
                          + std::to_string (c.block) + (inPlace ? ", in place" : ""));
            Convolver convolver;
            convolver.init();
            convolver.setBlockSize (maxBlock);
            ASSERT_TRUE (convolver.setKernel (kernel));
            // The block-sized list has one call more than fits, so lengths are cut to the samples
            // left. For 32 taps the input is 9032 samples long: 282 calls of 32 and a last one of
            // 8. If the division has no remainder, the last call is empty.
            auto trimmed = calls;
            int sum = 0;
            for (auto& n : trimmed)
            {
                n = std::min (n, static_cast<int> (x.size()) - sum);
                sum += n;
            }
            const auto y = run (convolver, x, trimmed, inPlace);
            EXPECT_LT (maxError (y, expected), tolerance);
        }
    }
}

TEST (ConvConvolver, KernelShapesOfTheSystemAndTheLibrary)
{
    const auto h = decayingNoise (40000, 1, 2.0f);

    // 32 taps at block 64: a 32-tap head and one empty partition of block 32.
    Kernel short32 (h.data(), 32, true, 64);
    // The form-specific getter must return a pointer before the fields behind it can be read.
    const auto* k32 = short32.getHeadUniform();
    ASSERT_NE (k32, nullptr);
    EXPECT_EQ (k32->headLength, 32);
    EXPECT_EQ (k32->uniform->blockSize, 32);
    EXPECT_EQ (k32->uniform->partitionCount, 1);

    // 256 taps at block 64: head 64, then 192 taps with B 64, F 128, P 3.
    Kernel k256 (h.data(), 256, true, 64);
    const auto* u = k256.getHeadUniform()->uniform.get();
    EXPECT_EQ (k256.getHeadUniform()->headLength, 64);
    EXPECT_EQ (u->blockSize, 64);
    EXPECT_EQ (u->fftSize, 128);
    EXPECT_EQ (u->partitionCount, 3);

    // 8192 taps with a head at block 64: lines 1024 and 512 and a 320-tap head.
    Kernel k8192 (h.data(), 8192, true, 64);
    const auto* hs = k8192.getHeadSegmented();
    ASSERT_NE (hs, nullptr);
    EXPECT_EQ (hs->headLength, 64);
    const auto& seg = *hs->segmented;
    ASSERT_EQ (seg.segments.size(), 2u);
    EXPECT_EQ (seg.segments[0]->fftSize, 1024);
    // The last of the 8192 - 64 = 8128 taps after the head has index 8127. This line starts at tap
    // 576, half its FFT size plus one block, and has 512 taps per partition: 7551 / 512 + 1 = 15
    // partitions. The 512 line covers taps 320 .. 575 before it, a single partition of 256.
    EXPECT_EQ (seg.segments[0]->partitionCount, (8127 - 576) / 512 + 1);
    EXPECT_EQ (seg.segments[1]->fftSize, 512);
    EXPECT_EQ (seg.segments[1]->partitionCount, 1);
    EXPECT_EQ (seg.headFftSize, 512);

    // 40000 taps without a head: five segment lines and the whole line.
    Kernel k40000 (h.data(), 40000, false, 64);
    const auto& s40 = *k40000.getSegmented();
    ASSERT_EQ (s40.segments.size(), 5u);
    // Lines are stored from the largest FFT to the smallest, halving each time.
    const int sizes[] = { 8192, 4096, 2048, 1024, 512 };
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ (s40.segments[i]->fftSize, sizes[i]);
    EXPECT_NE (s40.headSpectrum, nullptr);
}

TEST (ConvConvolver, SegmentLineCompletesItsProductsWithinEachPeriod)
{
    // Block 64, F 2048, 7 partitions: 6 * 2046 floats of work do not divide
    // into the 13 spread steps; one partition: nothing to spread.
    for (int partitions : { 7, 1, 3 })
    {
        SCOPED_TRACE (partitions);
        // A partition holds p = 1024 taps, half the FFT size, so a period spans 1024 / 64 = 16
        // blocks.
        const int b = 64, f = 2048, p = f / 2;
        const auto taps = decayingNoise (partitions * p, static_cast<unsigned> (partitions), 2.0f);
        Impl::KernelSegment segment (taps.data(), static_cast<int32_t> (taps.size()), f);

        // The line adds its results into this ring, which is passed in by reference and must
        // therefore outlive it.
        Impl::OverlapAddBuffer ring (b + 8192);
        Impl::SegmentedLine line (b, f, ring);
        line.load (segment.spectra.data(), segment.partitionCount);
        // Work per step is the total divided by 13 and rounded up to a multiple of four, so that
        // it is finished in time. Seven partitions: 6 * 2046 = 12276, over 13 is 944.3, giving
        // 948. Three: 2 * 2046 = 4092, over 13 is 314.8, giving 316.
        EXPECT_EQ (line.getMacsPerStep(), partitions == 7 ? 948 : (partitions == 1 ? 0 : (2 * 2046 + 51) / 52 * 4));

        const auto x = testInput (static_cast<int> (taps.size()) + 4 * p, 9);
        // A line's output comes one partition and one block late, here 1024 + 64 = 1088 samples.
        const auto expected = directConvolution (x, taps, p + b);
        Signal y (x.size());
        int readPosition = 0;
        for (std::size_t pos = 0; pos + b <= x.size(); pos += b)
        {
            // Each block is pushed before the ring is read at the same position. The read position
            // belongs to the caller and has to move by one block per push, or the output would
            // drift from the line's writes. The input length is a multiple of 64, so the loop
            // leaves no remainder.
            line.pushBlock (x.data() + pos);
            ring.readAt (readPosition, y.data() + pos, b);
            ring.advance (readPosition, b);
        }
        EXPECT_LT (maxError (y, expected), tolerance);
    }
}

TEST (ConvConvolver, ResetForgetsThePastAndFormsWithoutHeadLagOneBlock)
{
    const auto h = decayingNoise (9000, 2, 2.0f);
    for (auto [taps, withHead] : { std::pair { 300, false }, std::pair { 300, true }, std::pair { 9000, false }, std::pair { 9000, true } })
    {
        SCOPED_TRACE (std::to_string (taps) + (withHead ? " with head" : " without head"));
        Kernel kernel (h.data(), taps, withHead, 64);
        Convolver convolver;
        convolver.init();
        convolver.setBlockSize (128);
        ASSERT_TRUE (convolver.setKernel (kernel));

        const auto noise = testInput (20000, 3);
        Signal y (noise.size());
        // Fills the convolver's history with a signal, in one call far longer than the block size
        // of 128 set above. Without a working reset its tail would ring into the impulse response
        // below.
        convolver.process (noise.data(), y.data(), static_cast<int> (noise.size()));
        convolver.reset();

        const int lag = withHead ? 0 : 64;
        // Room for the lag, all taps and 100 samples more, which must be silent.
        Signal impulse (static_cast<std::size_t> (taps + lag + 100), 0.0f);
        impulse[0] = 1.0f;
        Signal out (impulse.size());
        // The split at 100 falls inside a 64-sample block, so a partly filled block has to carry
        // over to the next call.
        convolver.process (impulse.data(), out.data(), 100);
        convolver.process (impulse.data() + 100, out.data() + 100, static_cast<int> (impulse.size()) - 100);
        for (int i = 0; i < static_cast<int> (out.size()); ++i)
        {
            // The impulse at sample 0 plays back the taps, shifted by the lag. For 300 taps
            // without a head, samples 64 .. 363 hold the taps and the rest is zero.
            const float want = (i >= lag && i - lag < taps) ? h[static_cast<std::size_t> (i - lag)] : 0.0f;
            ASSERT_NEAR (out[static_cast<std::size_t> (i)], want, 1e-6) << i;
        }
    }
}

TEST (ConvConvolver, ProcessIsSilentWithoutAKernelAndIgnoresEmptyCalls)
{
    Signal in (64, 1.0f), out (64, 5.0f);

    // The output starts at 5 here and in the cases below, so silence has to be written and can't
    // be left over from the buffer.
    Convolver notInitialised;
    notInitialised.process (in.data(), out.data(), 64);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return s == 0.0f; }));

    Convolver noKernel;
    noKernel.init();
    noKernel.setBlockSize (64);
    std::fill (out.begin(), out.end(), 5.0f);
    noKernel.process (in.data(), out.data(), 64);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return s == 0.0f; }));

    // A head form whose block size was never set outputs silence too.
    const auto h = decayingNoise (100, 1, 2.0f);
    Kernel kernel (h.data(), 100, true, 64);
    Convolver noBlockSize;
    noBlockSize.init();
    ASSERT_TRUE (noBlockSize.setKernel (kernel));
    std::fill (out.begin(), out.end(), 5.0f);
    noBlockSize.process (in.data(), out.data(), 64);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return s == 0.0f; }));

    std::fill (out.begin(), out.end(), 5.0f);
    // A count of zero or less must return before the silence is written, so the fives survive.
    noBlockSize.process (in.data(), out.data(), 0);
    noBlockSize.process (in.data(), out.data(), -3);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float s) { return s == 5.0f; }));
}

TEST (ConvConvolver, KernelOfAnotherShapeIsRefused)
{
    const auto h = decayingNoise (1000, 4, 2.0f);
    const auto g = decayingNoise (256, 6, 2.0f);
    // The reference shape; each kernel below differs from it in taps, block size or head, except
    // sameShape, which differs just in its tap values.
    Kernel first (h.data(), 256, true, 64);
    Kernel sameShape (g.data(), 256, true, 64);
    Kernel longer (h.data(), 1000, true, 64);
    Kernel shorterHead (h.data(), 256, true, 32);
    Kernel uniformLonger (h.data(), 1000, false, 64);
    Kernel uniformFirst (h.data(), 256, false, 64);

    Convolver convolver;
    convolver.init();
    convolver.setBlockSize (64);
    ASSERT_TRUE (convolver.setKernel (first));
    EXPECT_FALSE (convolver.setKernel (longer));
    EXPECT_FALSE (convolver.setKernel (shorterHead));
    // A refusal leaves the earlier kernel in place. The address is compared because the convolver
    // keeps a pointer to the caller's object.
    EXPECT_EQ (convolver.getKernel(), &first);
    // A kernel of another form is accepted, and a later one of that form must then match its
    // shape. Returning to the head form with sameShape works because it fits the first kernel.
    ASSERT_TRUE (convolver.setKernel (uniformFirst));
    EXPECT_FALSE (convolver.setKernel (uniformLonger));
    ASSERT_TRUE (convolver.setKernel (sameShape));

    // The refused attempts left the convolver working with the same-shape kernel.
    Signal impulse (320, 0.0f), out (320);
    impulse[0] = 1.0f;
    // Clears the past before the impulse is sent, so the output holds the taps of sameShape alone.
    convolver.reset();
    convolver.process (impulse.data(), out.data(), 64);
    convolver.process (impulse.data() + 64, out.data() + 64, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (out[static_cast<std::size_t> (i)], g[static_cast<std::size_t> (i)], 1e-6) << i;

    // replaceKernel takes a kernel of any shape.
    ASSERT_TRUE (convolver.replaceKernel (longer));
    std::fill (out.begin(), out.end(), 0.0f);
    // No reset comes before this run. The new kernel has 1000 taps, so an impulse remembered from
    // the run above would still sound here; the output must match the new taps from sample 0.
    convolver.process (impulse.data(), out.data(), 64);
    convolver.process (impulse.data() + 64, out.data() + 64, 256);
    for (int i = 0; i < 320; ++i)
        ASSERT_NEAR (out[static_cast<std::size_t> (i)], h[static_cast<std::size_t> (i)], 1e-6) << i;
}

TEST (ConvConvolver, ProcessDoesNotAllocate)
{
    const auto h = decayingNoise (40000, 8, 2.0f);
    for (auto [taps, withHead] : { std::pair { 256, true }, std::pair { 3000, false }, std::pair { 40000, true } })
    {
        SCOPED_TRACE (taps);
        Kernel kernel (h.data(), taps, withHead, 64);
        Convolver convolver;
        convolver.init();
        convolver.setBlockSize (512);
        ASSERT_TRUE (convolver.setKernel (kernel));
        const auto x = testInput (20000, 1);
        Signal y (x.size());

        // Created after the kernel, the convolver and the buffers, whose allocations are allowed,
        // so the count covers processing and the reset.
        Zo::Testing::AllocationGuard guard;
        // Calls of 500 stay under the block size of 512 but aren't a multiple of the kernel's 64,
        // so block boundaries fall at changing places within the calls. The 20000 samples make 40
        // calls.
        for (std::size_t pos = 0; pos + 500 <= x.size(); pos += 500)
            convolver.process (x.data() + pos, y.data() + pos, 500);
        convolver.reset();
        EXPECT_EQ (guard.count(), 0);
    }
}
