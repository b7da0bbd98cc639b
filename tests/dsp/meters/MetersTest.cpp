/*
 * Checks the time constant formula, the envelope follower, the power-based level meter and two
 * sliding-window measures. The followers are fed steps, bursts and silence whose decay can be
 * worked out by hand. The meter runs on squared samples and hands its own times to an inner
 * follower at prepare. The sliding maximum and mean square are compared with a simple window that
 * stores each sample and rescans it, over pushes both shorter and longer than the window.
 */
#include "dsp/meters/EnvelopeFollower.h"
#include "dsp/meters/LevelMeter.h"
#include "dsp/meters/SlidingMax.h"
#include "dsp/meters/SlidingMeanSquare.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

TEST (TimeConstantCoefficient, ShrinksTheDistanceBy20DecibelsInTheGivenTime)
{
    // A time or rate that is not positive gives 0, meaning no smoothing, instead of a division by
    // zero.
    EXPECT_EQ (timeConstantCoefficient (0.0f, 48000.0f), 0.0f);
    EXPECT_EQ (timeConstantCoefficient (-5.0f, 48000.0f), 0.0f);
    EXPECT_EQ (timeConstantCoefficient (10.0f, 0.0f), 0.0f);

    for (float ms : { 1.0f, 10.0f, 250.0f, 1500.0f })
    {
        const float c = timeConstantCoefficient (ms, 48000.0f);
        const double samples = ms * 48.0;
        // After the given time the remaining distance must be a tenth. For 10 ms that is c^480 =
        // 0.1, so c is about 0.9952. Raising a float to the power 72000 for 1500 ms magnifies its
        // rounding, hence the loose tolerance.
        EXPECT_NEAR (std::pow (static_cast<double> (c), samples), 0.1, 1e-3) << ms;
    }
}

TEST (EnvelopeFollower, WithoutSampleRateFollowsTheRectifiedInputTimesGain)
{
    EnvelopeFollower follower;
    // 6 dB is a factor of about 1.995, so the input -0.25 gives about 0.499.
    follower.setGainDecibels (6.0f);
    const float in[] = { 0.5f, -0.25f, 0.0f, -1.0f };
    float out[4];
    follower.process (in, out, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR (out[i], std::abs (in[i]) * follower.getGain(), 1e-6f);
    EXPECT_NEAR (follower.getGainDecibels(), 6.0f, 1e-4f);
}

TEST (EnvelopeFollower, AttackAndReleaseReachTheirTargetsOnTime)
{
    EnvelopeFollower follower;
    follower.setAttackMs (1.0f);
    follower.setReleaseMs (250.0f);
    follower.setSampleRate (48000.0f);

    std::vector<float> step (48, 1.0f), out (48);
    follower.process (step.data(), out.data(), 48);
    // 48 samples are exactly 1 ms, so index 47 has covered 90 percent of the step. Index 46 is one
    // sample earlier at about 0.895, which needs the wider tolerance.
    EXPECT_NEAR (out[46], 0.9f, 0.01f);
    EXPECT_NEAR (out[47], 0.9f, 0.005f);

    // Starts the release at exactly 1 instead of the 0.9 left by the attack; 12000 samples are 250
    // ms, so the end value is 0.1.
    follower.setState (1.0f);
    std::vector<float> silence (12000, 0.0f), fall (12000);
    Zo::Testing::AllocationGuard guard;
    follower.process (silence.data(), fall.data(), 12000); // in place works too
    EXPECT_EQ (guard.count(), 0);
    EXPECT_NEAR (fall.back(), 0.1f, 0.001f);
}

TEST (LevelMeter, FollowsPowerAndHoldsItsPeakUntilTaken)
{
    LevelMeter meter;
    meter.setAttackMs (0.0f); // instant attack: the level jumps to x^2
    meter.setReleaseMs (100.0f);
    meter.setSampleRate (48000.0f);
    meter.prepare();
    EXPECT_TRUE (meter.getFollower().isPrepared());

    const float burst[] = { 0.5f, -0.5f };
    meter.process (burst, 2);
    // Both samples have the power 0.25, so the level does not fall between them and its root is
    // 0.5.
    EXPECT_NEAR (meter.getRms(), 0.5f, 1e-6f);

    std::vector<float> silence (4800, 0.0f); // 100 ms: the power falls by 20 dB
    meter.process (silence.data(), static_cast<int32_t> (silence.size()));
    // The power drops from 0.25 to 0.025, so the RMS value falls by the square root of 0.1, to
    // about 0.158.
    EXPECT_NEAR (meter.getRms(), 0.5f * std::sqrt (0.1f), 1e-3f);

    // The peak still dates from the burst, although the level has fallen since. Taking it clears
    // it, so a second call with no processing in between returns 0.
    EXPECT_NEAR (meter.takePeakRms(), 0.5f, 1e-6f);
    EXPECT_EQ (meter.takePeakRms(), 0.0f);

    // Makes level and peak nonzero again, so that the zeros after reset mean something.
    meter.process (burst, 2);
    meter.reset();
    EXPECT_EQ (meter.getRms(), 0.0f);
    EXPECT_EQ (meter.takePeakRms(), 0.0f);
    meter.release();
    EXPECT_FALSE (meter.getFollower().isPrepared());
}

TEST (LevelMeter, TimesReachTheFollowerOnlyAtPrepare)
{
    LevelMeter meter;
    meter.setSampleRate (44100.0f);
    meter.setAttackMs (5.0f);
    // The follower still has its default of 1 ms, because the meter keeps the new time to itself
    // until prepare.
    EXPECT_EQ (meter.getFollower().getAttackMs(), 1.0f);
    meter.prepare();
    EXPECT_EQ (meter.getFollower().getAttackMs(), 5.0f);
    EXPECT_EQ (meter.getFollower().getReleaseMs(), 1200.0f);
    EXPECT_NEAR (meter.getFollower().getAttackCoefficient(), timeConstantCoefficient (5.0f, 44100.0f), 1e-7f);
}

namespace
{
// Brute-force sliding window over the same pushes.
struct NaiveWindow
{
    std::size_t length;
    std::deque<float> samples;

    void push (const float* x, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            samples.push_back (x[i]);
            // Dropping the oldest sample right after adding one keeps the size at most length, so
            // the window grows from empty and then slides.
            if (samples.size() > length)
                samples.pop_front();
        }
    }
    float max() const
    {
        // Starting from 0 makes a window of negative samples report 0, the same floor SlidingMax
        // is tested for.
        float m = 0.0f;
        for (float s : samples)
            m = std::max (m, s);
        return m;
    }
    double meanSquare() const
    {
        double sum = 0.0;
        // Each square is capped at 1 before summing: a sample of 1.2 counts as 1, not 1.44.
        for (float s : samples)
            sum += std::min (1.0, static_cast<double> (s) * s);
        // Divides by the samples present, not by the window length, so a partly filled window is
        // not diluted by missing ones.
        return samples.empty() ? 0.0 : sum / static_cast<double> (samples.size());
    }
};
} // namespace

TEST (SlidingWindows, ShortSequencesOfSingleSamples)
{
    SlidingMax max;
    max.setLength (4);
    SlidingMeanSquare meanSquare;
    meanSquare.setLength (4);

    // At index 4 the window is 5, 2, 3, 0 and still gives 5; at index 5 the 5 has left and 3
    // remains. The mean square at index 2 is 2 / 3, as three samples have arrived.
    const float maxInput[] = { 1, 5, 2, 3, 0, 0 };
    const float maxExpected[] = { 1, 5, 5, 5, 5, 3 };
    const float msInput[] = { 1, 1, 0, 0, 0, 0 };
    const float msExpected[] = { 1.0f, 1.0f, 2.0f / 3.0f, 0.5f, 0.25f, 0.0f };
    for (int i = 0; i < 6; ++i)
    {
        max.push (&maxInput[i], 1);
        meanSquare.push (&msInput[i], 1);
        EXPECT_EQ (max.getMax(), maxExpected[i]) << i;
        EXPECT_NEAR (meanSquare.getMeanSquare(), msExpected[i], 1e-7f) << i;
    }

    max.reset();
    const float negatives[] = { -1.0f, -0.5f, -3.0f };
    max.push (negatives, 3);
    EXPECT_EQ (max.getMax(), 0.0f);

    meanSquare.reset();
    const float overFullScale = 2.0f;
    meanSquare.push (&overFullScale, 1);
    EXPECT_EQ (meanSquare.getMeanSquare(), 1.0f);
    EXPECT_EQ (meanSquare.getRms(), 1.0f);
}

TEST (SlidingWindows, MatchBruteForceOverRandomPushSizes)
{
    // Besides a window of one sample, the lengths straddle 256 from both sides and reach several
    // times that size.
    for (int length : { 1, 4, 255, 256, 257, 1000, 3000 })
    {
        SlidingMax max;
        max.setLength (length);
        SlidingMeanSquare meanSquare;
        meanSquare.setLength (length);
        NaiveWindow naive { static_cast<std::size_t> (length), {} };

        std::mt19937 rng (static_cast<unsigned> (length));
        std::uniform_real_distribution<float> value (-1.2f, 1.2f);
        std::uniform_int_distribution<int> size (0, 2 * length + 300);
        std::vector<float> block;
        for (int round = 0; round < 200; ++round)
        {
            // Every seventh round may push up to 2 * length + 300 samples, more than the window
            // holds. The others stay at 40 or fewer, and a push of 0 samples can occur.
            const int n = round % 7 == 0 ? size (rng) : std::min (size (rng), 40);
            block.resize (static_cast<std::size_t> (n));
            for (auto& s : block)
                s = value (rng);

            // Placed after the resize, which may allocate, and read before the naive window is
            // pushed, whose deque may allocate too.
            Zo::Testing::AllocationGuard guard;
            max.push (block.data(), n);
            meanSquare.push (block.data(), n);
            ASSERT_EQ (guard.count(), 0);

            naive.push (block.data(), n);
            // The maximum is one of the pushed values or 0, so it must match exactly, while the
            // mean square carries rounding from its sum.
            ASSERT_EQ (max.getMax(), naive.max()) << "length " << length << " round " << round;
            ASSERT_NEAR (meanSquare.getMeanSquare(), naive.meanSquare(), 1e-6) << "length " << length << " round " << round;
        }
    }
}

TEST (SlidingWindows, ClearingAndReleasing)
{
    SlidingMax max;
    max.setLength (8);
    max.enable (true);
    const float ones[] = { 1, 1, 1 };
    max.push (ones, 3);
    // Clears the contents and the enabled flag but keeps the window: the next push of 0.5 is
    // measured, and the earlier ones no longer count.
    max.clearState();
    EXPECT_FALSE (max.isEnabled());
    EXPECT_EQ (max.getMax(), 0.0f);
    const float half = 0.5f;
    max.push (&half, 1);
    EXPECT_EQ (max.getMax(), 0.5f);

    SlidingMeanSquare meanSquare;
    meanSquare.setLength (8);
    meanSquare.enable (true);
    meanSquare.push (ones, 3);
    meanSquare.release();
    EXPECT_FALSE (meanSquare.isEnabled());
    EXPECT_EQ (meanSquare.getMeanSquare(), 0.0f);
    meanSquare.push (ones, 3); // no window left: ignored, no crash
    EXPECT_EQ (meanSquare.getMeanSquare(), 0.0f);
}
