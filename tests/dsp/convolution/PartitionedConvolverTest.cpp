/*
 * Compares a partitioned convolver with a reference convolution, and its partition plan with
 * worked examples. The helper prepare() calls init, setMaxBlockSize and setImpulseResponse in that
 * order, and run() then streams a signal through process in a given list of block sizes and
 * collects the output. Further cases cover reset, impulse response changes, copying between
 * instances, latency, limits and allocation. Errors against the reference are held under one
 * shared tolerance, while two convolvers given the same history must agree bit for bit.
 */
#include "dsp/convolution/PartitionedConvolver.h"
#include "tests/support/AllocationGuard.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Zo::Testing::decayingNoise;
using Zo::Testing::directConvolution;
using Zo::Testing::maxError;
using Zo::Testing::Signal;

// Fixes the shape arguments of the shared generator, so that tests vary only length and seed.
Signal testInput (int length, unsigned seed)
{
    return Zo::Testing::burstThenScattered (length, seed, 1024, 997, 4099, 7);
}

// Draws block sizes that add up to exactly total, and gives an empty list when total is 0. Five of
// the seven values of pick select a favourite and the other two a uniform size from 1 to maxBlock.
// maxBlock must be at least 1, since a block of 0 would never advance the loop.
std::vector<int> blockSequence (int total, int maxBlock, unsigned seed)
{
    std::mt19937 rng (seed);
    const int favourites[] = { 1, 7, 64, 500, maxBlock };
    std::uniform_int_distribution<int> pick (0, 6);
    std::uniform_int_distribution<int> any (1, maxBlock);
    std::vector<int> sizes;
    for (int done = 0; done < total;)
    {
        const int choice = pick (rng);
        int n = choice < 5 ? favourites[choice] : any (rng);
        // Keeps a favourite within maxBlock and the last block within total: with maxBlock 32 the
        // favourites 64 and 500 both become 32, and with 100 samples left a draw of 256 becomes
        // 100.
        n = std::min ({ n, maxBlock, total - done });
        sizes.push_back (n);
        done += n;
    }
    return sizes;
}

// The blocks may not add up to more than x.size(), because the pointers are advanced without a
// bounds check. Samples that no block covers stay 0 in the result.
Signal run (PartitionedConvolver& convolver, const Signal& x, const std::vector<int>& blocks, bool inPlace)
{
    Signal y (x.size());
    // In-place processing overwrites its input, so it works on this copy and leaves x as it was
    // for the caller's next run.
    Signal scratch (x);
    std::size_t pos = 0;
    for (int n : blocks)
    {
        if (inPlace)
        {
            convolver.process (scratch.data() + pos, scratch.data() + pos, n);
            std::copy_n (scratch.data() + pos, n, y.data() + pos);
        }
        else
        {
            convolver.process (x.data() + pos, y.data() + pos, n);
        }
        pos += static_cast<std::size_t> (n);
    }
    return y;
}

// Makes the IR's own length the capacity and asks for no latency. Tests that need a capacity other
// than the IR's length, or a latency budget, make the three calls themselves.
void prepare (PartitionedConvolver& c, const Signal& ir, int maxBlock)
{
    c.init (static_cast<int32_t> (ir.size()), 0);
    c.setMaxBlockSize (maxBlock);
    c.setImpulseResponse (ir.data(), static_cast<int32_t> (ir.size()));
}

// Upper bound for maxError against the reference convolution, about -94 dB relative to 1.0. Tests
// that compare two convolvers use exact equality instead.
constexpr double tolerance = 2e-5;
} // namespace

//==============================================================================
struct LayoutCase
{
    // Lengths count the taps of each section alone, so the head, the uniform section and the
    // distributed lengths add up to irLength: 100 taps are 32 + 68.
    int irLength, headTaps, uniformLength, uniformBlock;
    std::vector<std::array<int, 3>> distributed; // length, block, partitions
};

// Pins the plan for zero latency, with no maximum block passed, on both sides of the lengths where
// it changes shape.
TEST (PartitionedConvolver, SectionLayout)
{
    // For 24000 taps, head and uniform end at 32 + 480 = 512, which is 2 * 256. The 256 stage adds
    // 1536 and ends at 2048, which is 2 * 1024. The remaining 21952 taps need 22 partitions of
    // 1024, the last one partly filled. The two longest cases differ by one tap and fix the point
    // where the head doubles from 32 to 64.
    const LayoutCase cases[] = {
        { 0, 0, 0, 0, {} },
        { 16, 16, 0, 0, {} },
        { 100, 32, 68, 32, {} },
        { 512, 32, 480, 32, {} },
        { 600, 32, 480, 32, { { 88, 256, 1 } } },
        { 8192, 32, 480, 32, { { 1536, 256, 6 }, { 6144, 1024, 6 } } },
        { 16384, 32, 480, 32, { { 1536, 256, 6 }, { 14336, 1024, 14 } } },
        { 24000, 32, 480, 32, { { 1536, 256, 6 }, { 21952, 1024, 22 } } },
        { 32768, 32, 480, 32, { { 3584, 256, 14 }, { 28672, 2048, 14 } } },
        { 262143, 32, 480, 32, { { 3584, 256, 14 }, { 258047, 2048, 126 } } },
        { 262144, 64, 960, 64, { { 7168, 512, 14 }, { 253952, 4096, 62 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.irLength);
        const auto layout = PartitionedConvolver::planLayout (c.irLength, 0);
        EXPECT_EQ (layout.headTaps, c.headTaps);
        EXPECT_EQ (layout.uniform.length, c.uniformLength);
        EXPECT_EQ (layout.uniform.block, c.uniformBlock);
        EXPECT_EQ (layout.latency, 0);
        // Has to stop the test on a mismatch, because the loop below indexes the expected list by
        // the planned count.
        ASSERT_EQ (layout.numDistributed, static_cast<int> (c.distributed.size()));

        // Running end of the sections seen so far; each stage has to start exactly there.
        int offset = layout.headTaps + layout.uniform.length;
        for (int i = 0; i < layout.numDistributed; ++i)
        {
            const auto& stage = layout.distributed[static_cast<std::size_t> (i)];
            EXPECT_EQ (stage.length, c.distributed[static_cast<std::size_t> (i)][0]);
            EXPECT_EQ (stage.block, c.distributed[static_cast<std::size_t> (i)][1]);
            EXPECT_EQ (stage.partitions(), c.distributed[static_cast<std::size_t> (i)][2]);
            // A distributed stage is two blocks late, which must be its offset.
            EXPECT_EQ (stage.offset, offset);
            EXPECT_EQ (stage.offset, 2 * stage.block);
            offset += stage.length;
        }
        // With the start of each stage checked above, this proves that the sections cover the IR
        // without gap or overlap.
        EXPECT_EQ (offset, c.irLength);
    }
}

// Pins the other form of the plan, in which one stage working at the host's block size replaces
// head and uniform section.
TEST (PartitionedConvolver, BlockLayoutFollowsTheMaximumBlock)
{
    struct Case
    {
        // A block of 0 marks a case that must keep the head layout.
        int irLength, maxBlock, block, blockLength;
        std::vector<std::array<int, 3>> distributed; // length, block, partitions
    };
    // A maximum of 600 gives a block of 512, and 96000 gives 4096. For 65536 taps at 128, the
    // block stage ends at 2048 = 2 * 1024, the next stage at 8192 = 2 * 4096, and the one after at
    // 32768 = 2 * 16384, where the last stage takes over.
    const Case cases[] = {
        { 65536, 64, 0, 0, {} }, // small blocks keep the head layout
        { 100, 128, 128, 100, {} },
        { 65536, 128, 128, 2048, { { 6144, 1024, 6 }, { 24576, 4096, 6 }, { 32768, 16384, 2 } } },
        { 65536, 600, 512, 8192, { { 24576, 4096, 6 }, { 32768, 16384, 2 } } },
        { 65536, 96000, 4096, 65536, {} },
        { 262144, 4096, 4096, 65536, { { 196608, 16384, 12 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.irLength) + " taps, block " + std::to_string (c.maxBlock));
        const auto layout = PartitionedConvolver::planLayout (c.irLength, 0, c.maxBlock);
        EXPECT_EQ (layout.block.block, c.block);
        EXPECT_EQ (layout.block.length, c.blockLength);
        EXPECT_EQ (layout.latency, 0);
        if (c.block == 0)
        {
            EXPECT_GT (layout.headTaps, 0);
            continue;
        }
        // Two lengths in one check: neither section may remain beside the block stage.
        EXPECT_EQ (layout.headTaps + layout.uniform.length, 0);
        ASSERT_EQ (layout.numDistributed, static_cast<int> (c.distributed.size()));
        int offset = c.blockLength;
        for (int i = 0; i < layout.numDistributed; ++i)
        {
            const auto& stage = layout.distributed[static_cast<std::size_t> (i)];
            EXPECT_EQ (stage.length, c.distributed[static_cast<std::size_t> (i)][0]);
            EXPECT_EQ (stage.block, c.distributed[static_cast<std::size_t> (i)][1]);
            EXPECT_EQ (stage.partitions(), c.distributed[static_cast<std::size_t> (i)][2]);
            EXPECT_EQ (stage.offset, offset);
            // A bound rather than the equality of the head layout: the last case starts its 16384
            // stage at 65536, although two blocks are only 32768.
            EXPECT_LE (2 * stage.block, stage.offset); // two blocks late at most where it starts
            offset += stage.length;
        }
        EXPECT_EQ (offset, c.irLength);
    }
}

TEST (PartitionedConvolver, WholeBlocksAndANewBlockSizeKeepTheConvolutionExact)
{
    // Whole host blocks take the block stage's direct path; a block size set
    // after the IR lays the same IR out again.
    const auto ir = decayingNoise (20000, 21, 3.0f);
    const auto x = testInput (30000, 8);
    const auto expected = directConvolution (x, ir);
    for (int block : { 128, 1024 })
    {
        SCOPED_TRACE (block);
        PartitionedConvolver convolver;
        // Prepared for blocks of 64 first, so that the call below has to change an existing layout
        // without being given the IR again.
        prepare (convolver, ir, 64);
        convolver.setMaxBlockSize (block);
        ASSERT_EQ (convolver.getLayout().block.block, block);
        // 30000 samples make 234 blocks of 128 and a rest of 48, or 29 blocks of 1024 and a rest
        // of 304, so each run ends with a partial block.
        std::vector<int> blocks (x.size() / static_cast<std::size_t> (block), block);
        blocks.push_back (static_cast<int> (x.size()) % block);
        EXPECT_LT (maxError (run (convolver, x, blocks, true), expected), tolerance);
    }
}

TEST (PartitionedConvolver, MatchesDirectConvolutionForAnyBlockSequence)
{
    const int maxBlock = 512;
    // Runs from an empty IR, whose output must be silence, up to 262144 taps, reusing most of the
    // lengths whose plans SectionLayout pins.
    for (int irLength : { 0, 1, 16, 100, 600, 8192, 16384, 24000, 32768, 262144 })
    {
        const auto ir = decayingNoise (irLength, static_cast<unsigned> (irLength) + 1, 3.0f);
        // Longer than the IR by 3000 samples, so that even the last taps meet input and contribute
        // to the output.
        const auto x = testInput (irLength + 3000, 11);
        const auto expected = directConvolution (x, ir);

        for (bool inPlace : { false, true })
        {
            SCOPED_TRACE ("IR " + std::to_string (irLength) + (inPlace ? " in place" : " out of place"));
            PartitionedConvolver convolver;
            prepare (convolver, ir, maxBlock);
            // The two seeds give the in-place and out-of-place runs different block sequences.
            const auto y = run (convolver, x, blockSequence (static_cast<int> (x.size()), maxBlock, inPlace ? 5u : 6u), inPlace);
            EXPECT_LT (maxError (y, expected), tolerance);
        }
    }
}

// An impulse makes each output sample one tap, so a failing index points straight at the section
// that produced it. The plan SectionLayout expects for 16384 taps has its seams at 32, 512 and
// 2048.
TEST (PartitionedConvolver, ImpulseReproducesTheIrAcrossEverySeam)
{
    const auto ir = decayingNoise (16384, 3, 3.0f);
    PartitionedConvolver convolver;
    prepare (convolver, ir, 64);

    // One block more than the IR, 257 blocks of 64 in all, to show that the output falls silent
    // after the last tap.
    Signal x (16384 + 64, 0.0f);
    x[0] = 1.0f;
    const auto y = run (convolver, x, std::vector<int> (x.size() / 64, 64), false);
    for (std::size_t i = 0; i < ir.size(); ++i)
        ASSERT_NEAR (y[i], ir[i], 1e-6) << i;
    for (std::size_t i = ir.size(); i < y.size(); ++i)
        ASSERT_NEAR (y[i], 0.0f, 1e-6) << i;
}

TEST (PartitionedConvolver, ResetGivesAFreshStart)
{
    const auto ir = decayingNoise (8192, 4, 3.0f);
    const auto x = testInput (12000, 9);
    const auto blocks = blockSequence (static_cast<int> (x.size()), 256, 2);

    PartitionedConvolver fresh;
    prepare (fresh, ir, 256);
    const auto expected = run (fresh, x, blocks, false);

    PartitionedConvolver used;
    prepare (used, ir, 256);
    // Leaves a history of other samples behind. 5000 is no multiple of 128 or 256, so the run also
    // stops part of the way through a block of either size.
    run (used, testInput (5000, 1), blockSequence (5000, 256, 3), false);
    used.reset();
    const auto y = run (used, x, blocks, false);
    // Exact equality, since the same blocks from the same state repeat the same arithmetic; a
    // leftover sample or block position would show up here.
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ (y[i], expected[i]) << i;
}

// An IR shorter than the capacity given to init must act as if padded with zeros, and a longer one
// must be cut: 4500 taps are heard as 4000.
TEST (PartitionedConvolver, ShorterAndLongerImpulseResponses)
{
    const int irLength = 4000;
    const auto full = decayingNoise (irLength + 500, 8, 3.0f);
    const auto x = testInput (irLength + 2000, 2);

    struct Case
    {
        // count is what setImpulseResponse receives, effective is how many of those taps must be
        // audible.
        int count;
        int effective;
    };
    for (const Case c : { Case { 1000, 1000 }, Case { 33, 33 }, Case { 0, 0 }, Case { irLength + 500, irLength } })
    {
        SCOPED_TRACE (c.count);
        PartitionedConvolver convolver;
        convolver.init (irLength, 0);
        convolver.setMaxBlockSize (128);
        // A full IR first, so that a shorter one must clear what it leaves.
        convolver.setImpulseResponse (full.data(), irLength);
        convolver.setImpulseResponse (full.data(), c.count);

        const Signal effective (full.begin(), full.begin() + c.effective);
        const auto y = run (convolver, x, blockSequence (static_cast<int> (x.size()), 128, 4), false);
        EXPECT_LT (maxError (y, directConvolution (x, effective)), tolerance);
    }
}

TEST (PartitionedConvolver, ProcessAndResetAllocateNothing)
{
    const auto ir = decayingNoise (32768, 5, 3.0f);
    PartitionedConvolver convolver;
    prepare (convolver, ir, 512);
    Signal buffer = testInput (512 * 80, 1);

    // Created after the convolver and the buffer, so that only the calls below are counted.
    Zo::Testing::AllocationGuard guard;
    // Alternates between 512 and 333 samples to exercise whole and partial blocks. The samples
    // skipped after a short block don't matter, as the output isn't compared.
    for (std::size_t pos = 0; pos + 512 <= buffer.size(); pos += 512)
        convolver.process (buffer.data() + pos, buffer.data() + pos, pos % 1024 == 0 ? 512 : 333);
    convolver.reset();
    // Loading an IR within the capacity must not allocate either.
    convolver.setImpulseResponse (ir.data(), 1000);
    EXPECT_EQ (guard.count(), 0);
}

TEST (PartitionedConvolver, LimitsAreEnforcedNotTrusted)
{
    const auto ir = decayingNoise (3000, 6, 3.0f);
    const auto x = testInput (9000, 3);
    const auto expected = directConvolution (x, ir);

#ifdef NDEBUG // debug builds assert on these misuses instead
    // Before setMaxBlockSize (or init) process outputs silence.
    {
        PartitionedConvolver unprepared;
        // Filled with ones, so that the check tells written silence from an untouched buffer.
        Signal y (64, 1.0f);
        unprepared.process (x.data(), y.data(), 64);
        EXPECT_EQ (y, Signal (64, 0.0f));

        unprepared.init (3000, 0);
        y.assign (64, 1.0f);
        unprepared.process (x.data(), y.data(), 64);
        EXPECT_EQ (y, Signal (64, 0.0f));
    }
#endif

    // Blocks above the maximum are processed in pieces, not overrun.
    {
        PartitionedConvolver convolver;
        prepare (convolver, ir, 64);
        // The three blocks add up to the 9000 samples of x and each is far above the maximum of
        // 64. Running in place also shows that no piece overwrites input that a later one still
        // needs.
        EXPECT_LT (maxError (run (convolver, x, { 1000, 5000, 3000 }, true), expected), tolerance);
    }

#ifdef NDEBUG
    // init on a prepared convolver starts over instead of failing.
    {
        PartitionedConvolver convolver;
        // The first capacity of 100 taps must be gone afterwards, or the 3000 taps loaded by
        // prepare would be cut.
        convolver.init (100, 0);
        convolver.setMaxBlockSize (32);
        prepare (convolver, ir, 32);
        EXPECT_EQ (convolver.getIRLength(), 3000);
        EXPECT_LT (maxError (run (convolver, x, blockSequence (static_cast<int> (x.size()), 32, 9), false), expected), tolerance);
    }
#endif
}

TEST (PartitionedConvolver, LatencyBudgetDelaysTheWholeOutput)
{
    const auto ir = decayingNoise (5000, 12, 3.0f);
    const auto x = testInput (8000, 4);
    const auto direct = directConvolution (x, ir);

    struct Case
    {
        int budget, latency;
    };
    // The latency comes out as a power of two that is at least 4: budgets of 1 and 3 still cost 4
    // samples, while 9 is rounded down to 8.
    for (const Case c : { Case { 1, 4 }, Case { 3, 4 }, Case { 4, 4 }, Case { 9, 8 }, Case { 256, 256 } })
    {
        SCOPED_TRACE (c.budget);
        const auto layout = PartitionedConvolver::planLayout (5000, c.budget);
        // With a latency budget the distributed stages carry the whole IR, without head or uniform
        // section.
        EXPECT_EQ (layout.headTaps, 0);
        EXPECT_EQ (layout.uniform.length, 0);
        EXPECT_LE (layout.numDistributed, PartitionedConvolver::maxDistributedStages);
        EXPECT_EQ (layout.latency, c.latency);

        PartitionedConvolver convolver;
        convolver.init (5000, c.budget);
        convolver.setMaxBlockSize (100);
        convolver.setImpulseResponse (ir.data(), 5000);
        EXPECT_EQ (convolver.getLatency(), c.latency);
        const auto y = run (convolver, x, blockSequence (static_cast<int> (x.size()), 100, 8), false);

        // The expected output is the reference moved later by the latency, with zeros in front: at
        // a latency of 4, direct[0] is expected at index 4.
        std::vector<double> delayed (x.size(), 0.0);
        for (std::size_t i = static_cast<std::size_t> (c.latency); i < x.size(); ++i)
            delayed[i] = direct[i - static_cast<std::size_t> (c.latency)];
        EXPECT_LT (maxError (y, delayed), tolerance);
    }
}

TEST (PartitionedConvolver, CopiesImpulseResponseFromAnIdenticalLayout)
{
    const auto ir = decayingNoise (9000, 13, 3.0f);
    const auto x = testInput (12000, 5);
    PartitionedConvolver source, copy, other;
    prepare (source, ir, 128);
    // Given the same capacity and block size as source but never the IR itself, so its output can
    // only come from the copied data.
    copy.init (9000, 0);
    copy.setMaxBlockSize (128);
    // One tap more in capacity is enough for the copy to be refused.
    other.init (9001, 0);

    EXPECT_FALSE (other.copyImpulseResponseFrom (source));
    ASSERT_TRUE (copy.copyImpulseResponseFrom (source));
    const auto blocks = blockSequence (static_cast<int> (x.size()), 128, 1);
    // source runs to its end before copy starts, so the two must not share any running state.
    const auto expected = run (source, x, blocks, false);
    const auto y = run (copy, x, blocks, false);
    for (std::size_t i = 0; i < y.size(); ++i)
        ASSERT_EQ (y[i], expected[i]) << i;
}
