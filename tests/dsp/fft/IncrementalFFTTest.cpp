/*
 * Checks that an FFT whose work is spread over arriving samples matches the one-call RealFFT,
 * meets its sample budget and allocates nothing while it runs. After prepare, the input goes into
 * the transform's own buffer, start chooses the direction, and advance is told how many samples
 * have arrived until it reports completion. The result then stands in the same buffer, from which
 * the inverse can start directly.
 */
#include "dsp/fft/IncrementalFFT.h"
#include "dsp/fft/RealFFT.h"
#include "tests/support/AllocationGuard.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Zo::Testing::noise;
// The ways in which samples are reported. The oversized pattern reports ten budgets in one call,
// which must complete the transform without running past its end.
enum class Arrival
{
    wholeBudget,
    oneByOne,
    randomChunks,
    oversized
};

/** Reports the budget's samples in the given pattern, checking that the
        transform completes no later than the budget and then stays complete. */
void runTransform (IncrementalFFT& fft, IncrementalFFT::Direction direction, Arrival arrival, unsigned seed)
{
    fft.start (direction);
    const int32_t budget = fft.getSampleBudget();
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int32_t> chunk (0, 9);

    int32_t reported = 0;
    bool finished = false;
    while (reported < budget)
    {
        int32_t n = 0;
        switch (arrival)
        {
            case Arrival::wholeBudget:
                n = budget;
                break;
            case Arrival::oneByOne:
                n = 1;
                break;
            case Arrival::randomChunks:
                // Capped so that the sum lands exactly on the budget and the last chunk never
                // reports more than is due.
                n = std::min (chunk (rng), budget - reported);
                break; // zero now and then
            case Arrival::oversized:
                n = 10 * budget;
                break;
        }
        finished = fft.advance (n);
        reported += n;
    }
    // finished holds the answer of the call that reached the budget, so this is the deadline
    // check. A failure leaves only this helper; the caller still goes on to compare the buffer.
    ASSERT_TRUE (finished);
    ASSERT_TRUE (fft.advance (0));
    ASSERT_TRUE (fft.isFinished());
}

// Largest magnitude in x, used to scale the tolerance with the size of the spectrum.
double peakOf (const float* x, int32_t n)
{
    double peak = 0.0;
    for (int32_t i = 0; i < n; ++i)
        peak = std::max (peak, (double) std::abs (x[i]));
    return peak;
}
} // namespace

TEST (IncrementalFFT, ForwardAndInverseEqualRealFFTForEverySizeAndArrivalPattern)
{
    for (const int32_t size : { 4, 8, 16, 64, 256, 1024, 4096 })
        for (const int32_t budget : { 3, 64, 1000 })
            for (const auto arrival : { Arrival::wholeBudget, Arrival::oneByOne, Arrival::randomChunks, Arrival::oversized })
            {
                SCOPED_TRACE (testing::Message() << "size " << size << " budget " << budget << " arrival " << (int) arrival);
                const auto input = noise (size, (unsigned) (size + budget));

                RealFFT reference (size);
                // RealFFT needs two floats more than the size; only the first size elements are
                // compared.
                std::vector<float> expected ((size_t) size + 2, 0.0f);
                std::copy (input.begin(), input.end(), expected.begin());
                reference.forward (expected.data());

                IncrementalFFT fft;
                fft.prepare (size, budget);
                ASSERT_EQ (fft.getSize(), size);
                std::copy (input.begin(), input.end(), fft.getBuffer());
                runTransform (fft, IncrementalFFT::Direction::forward, arrival, 7);

                // Allows for rounding that grows with the number of stages: at size 1024 the bound
                // is 10 * 4e-7, or 4e-6 of the peak.
                const double tolerance = 4e-7 * std::log2 ((double) size) * peakOf (expected.data(), size);
                for (int32_t i = 0; i < size; ++i)
                    ASSERT_NEAR (fft.getBuffer()[i], expected[(size_t) i], tolerance) << "element " << i;

                // Back again: N/2 times the input, like RealFFT's inverse times N/2.
                runTransform (fft, IncrementalFFT::Direction::inverse, arrival, 8);
                // Undoes the factor N/2: at size 8 the inverse returns 4 times the input, and the
                // scale is 0.25.
                const float scale = 2.0f / (float) size;
                for (int32_t i = 0; i < size; ++i)
                    ASSERT_NEAR (fft.getBuffer()[i] * scale, input[(size_t) i], 2e-6 * std::log2 ((double) size)) << "sample " << i;
            }
}

TEST (IncrementalFFT, WorkFollowsTheArrivingSamples)
{
    IncrementalFFT fft;
    fft.prepare (1024, 256);
    const auto input = noise (1024, 3);
    std::copy (input.begin(), input.end(), fft.getBuffer());
    fft.start (IncrementalFFT::Direction::forward);

    // Nothing arrived: only the first unit of the first phase may run.
    EXPECT_FALSE (fft.advance (0));
    // Half the budget: not done, but done with the rest.
    EXPECT_FALSE (fft.advance (128));
    // 255 of 256 samples have arrived, so completion now would mean that the work runs ahead of
    // the samples; the last one must finish it.
    EXPECT_FALSE (fft.advance (127));
    EXPECT_TRUE (fft.advance (1));
}

TEST (IncrementalFFT, StepsAllocateNothingAndUnpreparedIsHarmless)
{
    IncrementalFFT unprepared;
    unprepared.start (IncrementalFFT::Direction::forward);
    // With nothing prepared there is no work left, which counts as complete.
    EXPECT_TRUE (unprepared.advance (10));
    unprepared.stepDcNyquist();

    IncrementalFFT fft;
    fft.prepare (512, 64);
    const auto input = noise (512, 4);
    std::copy (input.begin(), input.end(), fft.getBuffer());

    // Starts after prepare and the copy, so that only start and the steps are counted.
    Zo::Testing::AllocationGuard guard;
    fft.start (IncrementalFFT::Direction::forward);
    // 64 single samples are exactly the budget given to prepare.
    for (int i = 0; i < 64; ++i)
        fft.advance (1);
    EXPECT_TRUE (fft.isFinished());
    EXPECT_EQ (guard.count(), 0);
}
