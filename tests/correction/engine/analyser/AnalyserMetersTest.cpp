/*
 * Checks the analyser's sample FIFO and its peak, dynamic range and loudness meters against
 * signals whose readings can be worked out by hand. The meters are configured, prepared and given
 * a sample rate, in that order, before blocks are fed in and readings taken. Times are set in
 * milliseconds and turned into sample counts from the rate, so many expectations are counts of
 * samples. The helpers make the tones and cut long signals into blocks the loudness meter accepts.
 */
#include "correction/engine/analyser/DynamicRangeMeter.h"
#include "correction/engine/analyser/LoudnessMeter.h"
#include "correction/engine/analyser/PeakMeter.h"
#include "correction/engine/analyser/StereoFifo.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;

namespace
{
std::vector<float> sine (int64_t length, double frequency, double rate, double amplitude)
{
    std::vector<float> x (static_cast<std::size_t> (length));
    for (int64_t i = 0; i < length; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * frequency * static_cast<double> (i) / rate));
    return x;
}

// Turns decibels into a peak amplitude, where 0 gives 1.0 and -20 gives 0.1.
double dbfs (double decibels) { return std::pow (10.0, decibels / 20.0); }

void configureLikeTheAnalyser (PeakMeter& meter, float rate)
{
    meter.setAttackMs (0.0f);
    meter.setReleaseMs (500.0f);
    meter.setHoldMs (1000.0f);
    // A clip hold of 0 means no time limit: the indicator then stays on until reset().
    meter.setClipHoldMs (0.0f);
    meter.setClipRunLength (0);
    meter.prepare();
    meter.setSampleRate (rate);
}

// Feeds left and right through the loudness meter in blocks as the analyser does.
void feed (LoudnessMeter& meter, const std::vector<float>& left, const std::vector<float>* right, int32_t block = 8192)
{
    // The length comes from left alone, so right must be at least as long. The last block may be
    // shorter than the others. Without a right channel the count passed is 1 and the second
    // pointer is null.
    for (std::size_t start = 0; start < left.size(); start += static_cast<std::size_t> (block))
    {
        const auto n = static_cast<int32_t> (std::min<std::size_t> (static_cast<std::size_t> (block), left.size() - start));
        const float* channels[] = { left.data() + start, right != nullptr ? right->data() + start : nullptr };
        meter.process (channels, n, right != nullptr ? 2 : 1);
    }
}

struct Loudness : ::testing::Test
{
    void SetUp() override
    {
        // Matches the default block size of feed(). A longer block would be cut to this length and
        // its remaining samples ignored.
        meter.setMaximumBlockSize (8192);
        meter.prepare();
        meter.setSampleRate (48000.0);
    }
    LoudnessMeter meter;
};
} // namespace

TEST (StereoFifo, HoldsOneLessThanItsCapacityWrapsAndDropsTheRest)
{
    StereoFifo fifo (8);
    std::vector<float> l { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, r { -1, -2, -3, -4, -5, -6, -7, -8, -9, -10 };
    // Seven of the ten samples fit in a capacity of 8; 8, 9 and 10 are dropped.
    EXPECT_EQ (fifo.write (10, l.data(), r.data()), 7);
    std::vector<float> outL (8), outR (8);
    // A null destination skips copying that channel but still consumes it: the next read of the
    // right channel starts at -6, not -1.
    EXPECT_EQ (fifo.read (5, outL.data(), nullptr), 5);
    EXPECT_EQ (outL[4], 5.0f);
    // 6 and 7 are still waiting, and 8, 9 and 10 join them. That makes 5 ready and leaves 7 - 5 =
    // 2 free.
    EXPECT_EQ (fifo.write (3, l.data() + 7, r.data() + 7), 3); // wraps around the end
    EXPECT_EQ (fifo.getNumReady(), 5);
    EXPECT_EQ (fifo.getFreeSpace(), 2);
    EXPECT_EQ (fifo.read (8, outL.data(), outR.data()), 5);
    const std::vector<float> expectedL { 6, 7, 8, 9, 10 }, expectedR { -6, -7, -8, -9, -10 };
    EXPECT_TRUE (std::equal (expectedL.begin(), expectedL.end(), outL.begin()));
    EXPECT_TRUE (std::equal (expectedR.begin(), expectedR.end(), outR.begin()));
    EXPECT_EQ (fifo.getNumReady(), 0);

    // A default-constructed FIFO has no room, so both calls move nothing.
    StereoFifo none;
    EXPECT_EQ (none.write (4, l.data(), r.data()), 0);
    EXPECT_EQ (none.read (4, outL.data(), outR.data()), 0);
}

TEST (PeakMeter, FullScaleSamplesSetTheClipIndicatorWhichStaysOn)
{
    PeakMeter meter;
    configureLikeTheAnalyser (meter, 48000.0f);
    const std::vector<float> nearly (512, 0.99f);
    meter.process (nearly.data(), 512);
    EXPECT_FALSE (meter.isClipping());

    std::vector<float> square (512);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 16) % 2 == 0 ? 1.0f : -1.0f;
    meter.process (square.data(), 512);
    EXPECT_TRUE (meter.isClipping());
    // Two seconds at 48 kHz, far longer than the release, and the indicator still does not go out.
    const std::vector<float> silence (96000, 0.0f);
    meter.process (silence.data(), 96000);
    EXPECT_TRUE (meter.isClipping());
    meter.reset();
    EXPECT_FALSE (meter.isClipping());

    // A clip hold lets the indicator go after that time; a run length asks for
    // that many full-scale samples in a row. Without release the follower
    // drops at once, so only the hold keeps the indicator on.
    meter.setReleaseMs (0.0f);
    meter.setClipHoldMs (10.0f); // 480 samples
    meter.setClipRunLength (3);
    // Two full-scale samples are one short of the run of three.
    const std::vector<float> two { 1.0f, 1.0f, 0.5f };
    meter.process (two.data(), 3);
    EXPECT_FALSE (meter.isClipping());
    // A single sample above full scale sets the indicator at once, although the run length is
    // still 3.
    const std::vector<float> over { 1.5f };
    meter.process (over.data(), 1);
    EXPECT_TRUE (meter.isClipping());
    meter.process (silence.data(), 479); // the clipping sample counts as the first
    EXPECT_TRUE (meter.isClipping());
    meter.process (silence.data(), 1);
    EXPECT_FALSE (meter.isClipping());
}

TEST (PeakMeter, HoldKeepsThePeakForItsTimeThenFollowsTheBlockPeak)
{
    PeakMeter meter;
    configureLikeTheAnalyser (meter, 48000.0f);
    EXPECT_EQ (meter.getHoldLength(), 48000);

    // With an attack of 0 ms one sample is enough to bring the follower to 0.8.
    const std::vector<float> hit { 0.8f };
    meter.process (hit.data(), 1);
    EXPECT_FLOAT_EQ (meter.readLevel(), 0.8f);

    // The follower falls by 20 dB every 500 ms; each read gives the largest
    // value since the previous read, the start of the block just processed.
    const std::vector<float> silence (4800, 0.0f);
    for (int block = 0; block < 10; ++block)
    {
        meter.process (silence.data(), 4800);
        // 20 dB in 500 ms is a factor of 0.1 every 24000 samples. Block 0 gives 0.8, block 1 gives
        // 0.8 * 0.1^0.2 = 0.505 and block 5 gives 0.08.
        EXPECT_NEAR (meter.readLevel(), 0.8 * std::pow (0.1, block * 4800 / 24000.0), 0.001) << block;
        EXPECT_FLOAT_EQ (meter.getPeakHold(), 0.8f) << block; // 48000 samples later: still held
    }
    // The hold has now run out and the reading drops to this block's own peak, 0.8 * 0.1^2 =
    // 0.008, which lies between the two limits below.
    meter.process (silence.data(), 4800);
    EXPECT_LT (meter.getPeakHold(), 0.01f);
    EXPECT_GT (meter.getPeakHold(), 0.0f);

    // Two reads without a block between return the same block peak.
    const float again = meter.readLevel();
    EXPECT_EQ (meter.readLevel(), again);
}

TEST (PeakMeter, SampleRateScalesTheHold)
{
    PeakMeter meter;
    configureLikeTheAnalyser (meter, 44100.0f);
    // The hold of 1000 ms is converted again for the new rate, without another prepare().
    meter.setSampleRate (96000.0f);
    EXPECT_EQ (meter.getHoldLength(), 96000);
}

TEST (DynamicRangeMeter, SineSquareSilenceAndACrestOfTwo)
{
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        float rms, peak, range;
    };
    std::vector<float> square (96000), pulses (96000, 0.0f);
    for (std::size_t i = 0; i < square.size(); ++i)
    {
        // Half a period is 24 samples, so this is a 1 kHz square wave at 48 kHz.
        square[i] = (i / 24) % 2 == 0 ? 0.5f : -0.5f;
        if (i % 4 == 0)
            pulses[i] = 1.0f; // peak 1, RMS 0.5
    }
    // RMS is scaled by the square root of 2 so that a sine's RMS equals its peak. The square wave
    // then has an RMS of 0.707, above its sample peak of 0.5, and the expected peak is raised to
    // match, giving a range of 0. The pulses have sqrt(1/4) * 1.414 = 0.707 against a peak of 1,
    // which is 3.01 dB.
    const Case cases[] = {
        { "sine", sine (96000, 1000.0, 48000.0, 0.5), 0.5f, 0.5f, 0.0f },
        { "square", square, 0.5f * 1.4142135f, 0.5f * 1.4142135f, 0.0f },
        { "silence", std::vector<float> (96000, 0.0f), 0.0f, 0.0f, 0.0f },
        { "crest of two", pulses, 0.5f * 1.4142135f, 1.0f, 3.01f },
    };
    for (const auto& c : cases)
    {
        DynamicRangeMeter meter;
        meter.setWindowMs (500.0f);
        meter.prepare();
        meter.setSampleRate (48000.0f);
        EXPECT_EQ (meter.getWindowLength(), 24000);
        // 96000 is a multiple of 1600, so every block is full; other signal lengths would read
        // past the end.
        for (std::size_t start = 0; start < c.signal.size(); start += 1600)
            meter.process (c.signal.data() + start, 1600);
        EXPECT_NEAR (meter.getRms(), c.rms, 0.01f) << c.name;
        EXPECT_NEAR (meter.getPeak(), c.peak, 0.01f) << c.name;
        EXPECT_NEAR (meter.getDynamicRangeDb(), c.range, 0.05f) << c.name;
    }
}

TEST_F (Loudness, SilenceReadsTheFloorEverywhere)
{
    // Four seconds fill the three-second short-term window. The argument of each getter is the
    // value it returns when there is nothing to report, hence the exact comparisons.
    const std::vector<float> silence (48000 * 4, 0.0f);
    feed (meter, silence, &silence);
    EXPECT_EQ (meter.getMomentaryLoudness (-144.0f), -144.0f);
    EXPECT_EQ (meter.getShortTermLoudness (-144.0f), -144.0f);
    EXPECT_EQ (meter.getIntegratedLoudness (-144.0f), -144.0f);
    EXPECT_EQ (meter.getMaxMomentaryLoudness (-144.0f), -144.0f);
    EXPECT_EQ (meter.getMaxShortTermLoudness (-144.0f), -144.0f);
}

TEST_F (Loudness, KnownTonesReadTheirReferenceLoudness)
{
    // EBU Tech 3341 cases 1 and 2: a 1 kHz sine on both channels at -23 and
    // -33 dBFS reads -23 and -33 LUFS. ITU-R BS.1770: a 997 Hz sine on one
    // channel reads 3.01 dB below its level in dBFS.
    struct Case
    {
        double frequency, levelDbfs;
        bool stereo;
        double expected;
    };
    for (const auto& c : { Case { 1000.0, -23.0, true, -23.0 }, Case { 1000.0, -33.0, true, -33.0 },
                           Case { 997.0, -6.0, false, -9.01 }, Case { 997.0, -20.0, false, -23.01 } })
    {
        // A new meter for each case, as integrated loudness would otherwise carry over from the
        // previous tone.
        LoudnessMeter m;
        m.setMaximumBlockSize (8192);
        m.prepare();
        m.setSampleRate (48000.0);
        const auto tone = sine (48000 * 10, c.frequency, 48000.0, dbfs (c.levelDbfs));
        feed (m, tone, c.stereo ? &tone : nullptr);
        EXPECT_NEAR (m.getMomentaryLoudness (-144.0f), c.expected, 0.1) << c.levelDbfs;
        EXPECT_NEAR (m.getShortTermLoudness (-144.0f), c.expected, 0.1) << c.levelDbfs;
        EXPECT_NEAR (m.getIntegratedLoudness (-144.0f), c.expected, 0.1) << c.levelDbfs;
    }
}

TEST_F (Loudness, HighRatesAddTheLowpassAndLongerWindows)
{
    struct Case
    {
        double rate;
        int32_t momentary, shortTerm;
        bool lowpass;
    };
    // The momentary length is 400 ms plus one sample, for example 48000 * 0.4 + 1 = 19201. The
    // short-term length is exactly 3 s, 48000 * 3 = 144000.
    for (const auto& c : { Case { 44100.0, 17641, 132300, false }, Case { 48000.0, 19201, 144000, false },
                           Case { 96000.0, 38401, 288000, true } })
    {
        meter.setSampleRate (c.rate);
        EXPECT_EQ (meter.getMomentaryLength(), c.momentary) << c.rate;
        EXPECT_EQ (meter.getShortTermLength(), c.shortTerm) << c.rate;
        EXPECT_EQ (meter.isLowpassActive(), c.lowpass) << c.rate;
    }
    // The reading does not depend on the rate.
    meter.reset();
    // The meter is still at 96 kHz from the last round of the loop, so the tone is made at that
    // rate.
    const auto tone = sine (96000 * 5, 1000.0, 96000.0, dbfs (-23.0));
    feed (meter, tone, &tone);
    EXPECT_NEAR (meter.getShortTermLoudness (-144.0f), -23.0, 0.1);
}

TEST_F (Loudness, IntegratedLoudnessGatesQuietPassages)
{
    // EBU Tech 3341 case 3: -36, -23, -36 dBFS for 10, 60 and 10 seconds: the
    // relative gate keeps the quiet parts out, -23 LUFS.
    const auto quiet = sine (48000 * 10, 1000.0, 48000.0, dbfs (-36.0));
    const auto loud = sine (48000 * 60, 1000.0, 48000.0, dbfs (-23.0));
    // Without the relative gate the mean over all 80 seconds would read about -24.2, outside the
    // tolerance. The gate lies 10 below that, at about -34.2, and so excludes the parts at -36.
    feed (meter, quiet, &quiet);
    feed (meter, loud, &loud);
    feed (meter, quiet, &quiet);
    // The histogram's levels lie 0.1 dB apart: allow for its resolution.
    EXPECT_NEAR (meter.getIntegratedLoudness (-144.0f), -23.0, 0.15);
    EXPECT_NEAR (meter.getMaxShortTermLoudness (-144.0f), -23.0, 0.1);

    // Silence and tones at -75 LUFS lie below the absolute gate: they change nothing.
    const auto faint = sine (48000 * 20, 1000.0, 48000.0, dbfs (-75.0));
    const std::vector<float> silence (48000 * 20, 0.0f);
    feed (meter, faint, &faint);
    // Read after the faint tone, so the comparison below covers only the silence. The fresh meter
    // further down tests the faint tone by itself.
    const float before = meter.getIntegratedLoudness (-144.0f);
    feed (meter, silence, &silence);
    EXPECT_EQ (meter.getIntegratedLoudness (-144.0f), before);

    LoudnessMeter fresh;
    fresh.setMaximumBlockSize (8192);
    fresh.prepare();
    fresh.setSampleRate (48000.0);
    feed (fresh, faint, &faint);
    EXPECT_EQ (fresh.getIntegratedLoudness (-144.0f), -144.0f);
    // Momentary loudness reads the floor too, although the tone at -75 is well above -144.
    EXPECT_EQ (fresh.getMomentaryLoudness (-144.0f), -144.0f);
}

TEST_F (Loudness, LevelTableAndConversions)
{
    // Values outside the table are clamped to its first and last level.
    EXPECT_EQ (meter.findLevel (0.0), 0);
    EXPECT_EQ (meter.findLevel (1e9), LoudnessMeter::numLevels - 1);
    EXPECT_NEAR (LoudnessMeter::meanSquareToLufs (LoudnessMeter::lufsToMeanSquare (-23.0)), -23.0, 1e-9);
    // 10 * -6.9309 - 0.691 = -70.0.
    EXPECT_NEAR (LoudnessMeter::meanSquareToLufs (std::pow (10.0, -6.9309)), -70.0, 1e-3);
    // Converts the index back to LUFS. For -23 the exact position is about 475.8; index 475 gives
    // -23.08 and 476 gives -22.98, both within the tolerance.
    const int32_t index = meter.findLevel (LoudnessMeter::lufsToMeanSquare (-23.0));
    EXPECT_NEAR (index * 0.10012515644555695 - 69.94993742177722 - 0.691, -23.0, 0.1);
}

TEST_F (Loudness, ProcessAllocatesNothing)
{
    // Made before the guard, because building the vector allocates.
    const auto tone = sine (8192, 1000.0, 48000.0, 0.5);
    const float* channels[] = { tone.data(), tone.data() };
    Zo::Testing::AllocationGuard guard;
    for (int i = 0; i < 10; ++i)
        meter.process (channels, 8192, 2);
    EXPECT_EQ (guard.count(), 0);
}

TEST (LoudnessMeterBlocks, ABlockLongerThanTheScratchIsCutToIt)
{
    LoudnessMeter meter;
    meter.setMaximumBlockSize (64);
    meter.prepare();
    meter.setSampleRate (48000.0);
    // Quiet for the first 64 samples, then far beyond what the scratch holds.
    auto block = sine (1000, 1000.0, 48000.0, dbfs (-40.0));
    std::fill (block.begin() + 64, block.end(), 1000.0f);
    const float* channels[] = { block.data(), block.data() };
    // The count passed is 1000 although the limit is 64. Had the samples of 1000.0, 60 dB above
    // full scale, been measured, the reading would be far above -30.
    meter.process (channels, 1000, 2);
    EXPECT_LT (meter.getMomentaryLoudness (-144.0f), -30.0f);
}
