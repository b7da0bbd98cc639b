/*
 * Checks a level follower that jumps up at once, falls exponentially and reports whether its level
 * lies inside a fixed window. Samples enter through trackEnvelope, and the level is then read as a
 * linear value or in decibels. Without a sample rate there is no decay.
 */
#include "dsp/meters/LevelFollower.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Zo::Lor::TK;

TEST (LevelFollower, WithoutSampleRateFollowsTheLastSample)
{
    LevelFollower follower;
    follower.prepare();
    const float block[] = { 0.9f, -0.2f, 0.05f, -0.1f };
    // Each sample replaces the level by its magnitude, so the result is |-0.1| = 0.1, which lies
    // inside the window.
    follower.trackEnvelope (block, 4);
    EXPECT_EQ (follower.getLevel (false), 0.1f);
    EXPECT_TRUE (follower.isLevelInRange());
}

TEST (LevelFollower, WindowBoundsAreExcluded)
{
    struct Case
    {
        float level;
        bool inRange;
    };
    // The two limits are -30 dB and -10 dB as linear values. Both comparisons are strict, so a
    // level on a limit counts as outside.
    for (const auto& c : { Case { 0.031622775f, false }, Case { 0.31622776f, false }, Case { 0.0317f, true },
                           Case { 0.3162f, true }, Case { 0.01f, false }, Case { 0.5f, false } })
    {
        LevelFollower follower;
        follower.trackEnvelope (&c.level, 1);
        EXPECT_EQ (follower.isLevelInRange(), c.inRange) << c.level;
    }

    LevelFollower silent;
    EXPECT_EQ (silent.getLevel (true), -std::numeric_limits<float>::infinity());
    const float half = 0.5f;
    silent.trackEnvelope (&half, 1);
    EXPECT_NEAR (silent.getLevel (true), -6.0206f, 1e-3f);
}

TEST (LevelFollower, InstantAttackAndTwentyDecibelsPerOneAndAHalfSeconds)
{
    LevelFollower follower;
    follower.prepare();
    follower.setSampleRate (48000.0f);

    std::vector<float> block (72000, 0.0f);
    block[0] = 1.0f;
    Zo::Testing::AllocationGuard guard;
    follower.trackEnvelope (block.data(), 1);
    EXPECT_EQ (follower.getLevel (false), 1.0f); // instant attack
    // 71999 zeros at 48 kHz are one sample short of 1.5 s, hence about a tenth of the peak.
    follower.trackEnvelope (block.data() + 1, 71999);
    EXPECT_NEAR (follower.getLevel (false), 0.1f, 1e-3f);
    follower.trackEnvelope (block.data() + 1, 71999);
    follower.trackEnvelope (block.data() + 1, 1);
    EXPECT_NEAR (follower.getLevel (false), 0.01f, 1e-4f);
    EXPECT_EQ (guard.count(), 0);

    // reset restarts the envelope; the level keeps its value until the next sample.
    follower.reset();
    EXPECT_NEAR (follower.getLevel (false), 0.01f, 1e-4f);
    const float small = 0.001f;
    follower.trackEnvelope (&small, 1);
    // The old envelope near 0.01 would outweigh this small sample, so 0.001 shows that reset
    // cleared it.
    EXPECT_EQ (follower.getLevel (false), 0.001f);
}
