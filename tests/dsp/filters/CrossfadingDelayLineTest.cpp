#include "dsp/filters/CrossfadingDelayLine.h"
#include "tests/support/AllocationGuard.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Zo::Testing::noise;
/** The delay line's behaviour in absolute time, free of ring indexes:
        y[t] = x[t - d], and after a change from d to d' a crossfade of |d - d'|
        samples; changes during a crossfade wait for its end. */
struct Model
{
    const std::vector<float>& x;
    int delay = 0, from = 0, to = 0, length = 0, count = 0;
    bool fading = false, pending = false;
    int pendingDelay = 0;

    float at (int t, int d) const { return t - d >= 0 ? x[(size_t) (t - d)] : 0.0f; }

    void request (int d)
    {
        if (fading)
        {
            pending = true;
            pendingDelay = d;
            return;
        }
        start (d);
    }

    void start (int d)
    {
        from = delay;
        to = d;
        length = std::abs (d - delay);
        count = 0;
        fading = true;
    }

    void finishIfDone()
    {
        while (fading && count >= length)
        {
            delay = to;
            fading = false;
            if (pending)
            {
                pending = false;
                start (pendingDelay);
            }
        }
    }

    float next (int t)
    {
        finishIfDone();
        if (! fading)
            return at (t, delay);
        const float g = (float) count / (float) length;
        const float y = (1.0f - g) * at (t, from) + g * at (t, to);
        ++count;
        return y;
    }
};

struct Runner
{
    CrossfadingDelayLine line;
    std::vector<float> x;
    Model model { x };
    int t = 0;

    Runner (int maxDelay, int block, int length, unsigned seed) : x (noise (length, seed))
    {
        line.prepare (maxDelay, block);
    }

    void setDelay (int d)
    {
        line.setDelay (d);
        model.request (d);
    }

    /** Runs one block and returns the line's output; checks it against the model. */
    std::vector<float> block (int n)
    {
        std::vector<float> out ((size_t) n);
        line.write (x.data() + t, n);
        line.read (out.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_EQ (out[(size_t) i], model.next (t + i)) << "time " << t + i;
        t += n;
        return out;
    }
};
} // namespace

TEST (CrossfadingDelayLine, ChangeBy100FadesOverExactly100SamplesOnEitherSideOfTheWrap)
{
    // Ring of 512 and blocks of 64: some of these start blocks put the old and
    // the new read index either side of the ring's wrap.
    for (int startBlock = 0; startBlock < 16; ++startBlock)
    {
        SCOPED_TRACE (startBlock);
        Runner r (200, 64, 64 * 24, 11);
        ASSERT_EQ (r.line.getRingSize(), 512);
        r.setDelay (50);
        for (int b = 0; b < 2 + startBlock; ++b)
            r.block (64);
        ASSERT_FALSE (r.line.isFading());

        const int t0 = r.t;
        r.setDelay (150);
        std::vector<float> out;
        for (int b = 0; b < 3; ++b)
        {
            const auto o = r.block (64);
            out.insert (out.end(), o.begin(), o.end());
        }
        EXPECT_EQ (out[0], r.x[(size_t) t0 - 50]); // the first faded sample is the old position's
        for (int j = 100; j < 192; ++j)
            ASSERT_EQ (out[(size_t) j], r.x[(size_t) (t0 + j - 150)]) << j; // then the new alone
        EXPECT_FALSE (r.line.isFading());
    }
}

TEST (CrossfadingDelayLine, ChangeToTheSameDelayEndsAtOnce)
{
    Runner r (300, 32, 2000, 12);
    r.setDelay (80);
    for (int b = 0; b < 5; ++b)
        r.block (32);

    r.setDelay (80);
    const int t0 = r.t;
    const auto out = r.block (32);
    EXPECT_FALSE (r.line.isFading());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (out[(size_t) i], r.x[(size_t) (t0 + i - 80)]);
}

TEST (CrossfadingDelayLine, PendingChangeStartsInTheBlockWhereTheRunningFadeEnds)
{
    Runner r (400, 64, 4000, 13);
    r.setDelay (100);
    for (int b = 0; b < 4; ++b)
        r.block (64);

    r.setDelay (200); // fades over 100 samples
    r.block (64);
    r.setDelay (170); // waits 36 samples, then fades over 30 within the same block
    EXPECT_EQ (r.line.getDelay(), 200);
    r.block (64);
    EXPECT_TRUE (r.line.isFading());
    EXPECT_EQ (r.line.getDelay(), 170);
    r.block (64);
    EXPECT_FALSE (r.line.isFading());
}

TEST (CrossfadingDelayLine, RandomChangesFollowTheModel)
{
    Runner r (1000, 128, 40000, 14);
    std::mt19937 rng (99);
    std::uniform_int_distribution<int> delay (0, r.line.getMaxDelay() + 50); // some beyond the limit
    std::uniform_int_distribution<int> blockSize (0, 128);
    std::uniform_int_distribution<int> coin (0, 3);

    while (r.t + 128 <= (int) r.x.size())
    {
        if (coin (rng) == 0)
        {
            const int d = std::min (delay (rng), r.line.getMaxDelay());
            r.setDelay (d);
        }
        r.block (blockSize (rng));
        if (HasFailure())
            break;
    }
}

TEST (CrossfadingDelayLine, RealTimeCallsAllocateNothingAndUnpreparedIsSilent)
{
    CrossfadingDelayLine unprepared;
    float out[4] = { 1, 1, 1, 1 };
    unprepared.setDelay (3);
    unprepared.read (out, 4);
    EXPECT_EQ (out[3], 0.0f);

    Runner r (500, 64, 1000, 15);
    const auto in = noise (64, 16);
    std::vector<float> buffer (64);
    Zo::Testing::AllocationGuard guard;
    r.line.setDelay (200);
    for (int b = 0; b < 8; ++b)
    {
        r.line.write (in.data(), 64);
        r.line.read (buffer.data(), 64);
    }
    EXPECT_EQ (guard.count(), 0);
}
