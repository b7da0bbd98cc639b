/*
 * Feeds known signals to an FFTSource and checks the levels, the number of waiting samples and the
 * listener calls that result. Where audio is processed the path is the same: pushInput queues
 * samples in a FIFO, processFrames takes frames of 2 * numPoints samples and moves on by the frame
 * length over the overlap after each, and getLevels then holds one decibel value per point.
 * Settings go in through the constructor and can be replaced by configure. Listener calls are
 * turned into strings so that a whole sequence can be compared at once.
 */
#include "correction/engine/analyser/FFTSource.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using Zo::Products::Qel3::Correction::Engine::FFTSource;

namespace
{
// Each callback appends one string, with the count where it is given one. The spectrum pointer is
// not looked at, since the tests read values through getLevels.
struct Recorder : FFTSource::Listener
{
    void settingsChanged (FFTSource&, const FFTSource::Settings& previous, const FFTSource::Settings& current) override
    {
        events.push_back ("settings");
        lastPrevious = previous;
        lastCurrent = current;
    }
    void spectraStarting (FFTSource&, int32_t count) override { events.push_back ("start " + std::to_string (count)); }
    void spectrumReady (FFTSource&, int32_t remaining, const float*) override { events.push_back ("ready " + std::to_string (remaining)); }
    void spectraFinished (FFTSource&) override { events.push_back ("finished"); }

    std::vector<std::string> events;
    FFTSource::Settings lastPrevious, lastCurrent;
};

// An overlap of 1 makes frames follow end to end, so the number of frames is easy to work out.
// averagingMode 0 is the mode whose level falls with releaseMs. Tests alter single fields of the
// returned copy.
FFTSource::Settings analyserSettings (int32_t points, double rate, float slope = 0.0f)
{
    FFTSource::Settings s;
    s.numPoints = points;
    s.sampleRate = rate;
    s.overlap = 1;
    s.channelMode = 2;
    s.windowType = 3;
    s.averagingMode = 0;
    s.releaseMs = 500.0f;
    s.slopeDbPerOctave = slope;
    return s;
}

// A frequency of k * rate / (2 * points) makes exactly k cycles in a frame, which puts the tone on
// the centre of point k.
std::vector<float> sine (int32_t length, double frequency, double rate, float amplitude = 1.0f)
{
    std::vector<float> x (static_cast<std::size_t> (length));
    for (int32_t i = 0; i < length; ++i)
        x[static_cast<std::size_t> (i)] = amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * frequency * i / rate));
    return x;
}
} // namespace

// Each channel counts for half, so equal full-scale sines add up to 0 dB and one alone reads 20 *
// log10 (0.5) = -6.02 dB. The single-channel modes keep that half weight even when both channels
// carry the tone.
TEST (FFTSource, FullScaleSineReadsAboutZeroDecibelsOnBothChannelsAndMinusSixOnOne)
{
    constexpr int32_t points = 1024;
    constexpr double rate = 48000.0;
    const auto signal = sine (2 * points, 40 * rate / (2 * points), rate); // the centre of point 40
    const std::vector<float> silence (signal.size(), 0.0f);

    struct Case
    {
        int32_t channelMode;
        bool leftOn, rightOn;
        float expected;
    };
    const Case cases[] = {
        { 2, true, true, 0.0f },    // left plus right of a full-scale sine
        { 2, true, false, -6.02f }, // one channel alone
        { 0, true, true, -6.02f },
        { 1, false, true, -6.02f },
        { 3, true, false, -6.02f },
        { 3, true, true, -200.0f }, // left minus right of equal channels
    };
    for (const auto& c : cases)
    {
        auto settings = analyserSettings (points, rate);
        settings.channelMode = c.channelMode;
        FFTSource source (FFTSource::defaultCapacity, settings);
        // Exactly one frame goes in, so neither release nor averaging can affect the reading.
        source.pushInput (c.leftOn ? signal.data() : silence.data(), c.rightOn ? signal.data() : silence.data(), 2 * points);
        source.processFrames();
        EXPECT_NEAR (source.getLevels()[40], c.expected, 0.1f) << c.channelMode << c.leftOn << c.rightOn;
        // Point 200 lies far from the tone, so anything there is leakage of the window.
        EXPECT_LT (source.getLevels()[200], -80.0f);
    }
}

TEST (FFTSource, PeakLevelFallsAtTheReleaseRateAfterTheSignalStops)
{
    constexpr int32_t points = 512;
    constexpr double rate = 48000.0;
    auto settings = analyserSettings (points, rate);
    settings.overlap = 4; // hop 256
    FFTSource source (FFTSource::defaultCapacity, settings);

    const auto tone = sine (2 * points, 20 * rate / (2 * points), rate);
    source.pushInput (tone.data(), tone.data(), 2 * points);
    source.processFrames();
    const float peak = source.getLevels()[20];
    EXPECT_NEAR (peak, 0.0f, 0.1f);

    // Each further frame consumes one hop; with silence behind the tone the
    // frames soon hold nothing but silence, and the level only falls.
    const std::vector<float> silence (8 * points, 0.0f);
    // The next four frames start 256 samples into the tone and hold 768, 512, 256 and 0 samples of
    // it, so only the last is wholly silent.
    source.pushInput (silence.data(), silence.data(), static_cast<int32_t> (silence.size()));
    // The number of frames comes from whole frame lengths, 4864 / 1024 = 4, and not from how many
    // hops would fit.
    source.processFrames(); // ready = (1024 - 256) + 4096 samples: 4 frames
    // The release time is the time for a fall of 40 dB. At 187.5 hops a second, 80 dB per second
    // gives about -0.427 dB per frame.
    const float perFrame = -(40.0f / 0.5f) / static_cast<float> (rate / 256.0);
    EXPECT_NEAR (perFrame, -80.0f * 256.0f / 48000.0f, 1e-5f);       // 80 dB per second
    EXPECT_NEAR (source.getLevels()[20], peak + 4 * perFrame, 0.5f); // first frame still holds most of the tone
    // The upper bound makes sure the level really falls: after four frames it must be at least
    // three steps, about 1.27 dB, below the peak.
    EXPECT_LT (source.getLevels()[20], peak + 3 * perFrame + 0.01f);

    // With no release every frame shows only itself: a silent frame reads silent.
    auto noRelease = analyserSettings (points, rate);
    noRelease.releaseMs = 0.0f;
    FFTSource instant (FFTSource::defaultCapacity, noRelease);
    instant.pushInput (tone.data(), tone.data(), 2 * points);
    // With the tone this makes 3072 samples, or three frames of 1024 end to end, and the last two
    // hold no tone at all.
    instant.pushInput (silence.data(), silence.data(), 4 * points);
    instant.processFrames();
    EXPECT_EQ (instant.getLevels()[20], FFTSource::silentLevel);
}

TEST (FFTSource, SlopeTiltsAboutOneKilohertzAtAnyRateAndStaysFiniteAtPointZero)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 32000.0 })
    {
        FFTSource source (FFTSource::defaultCapacity, analyserSettings (4096, rate, 3.0f));
        const float* tilt = source.getSlopeTable();
        const double pointHz = rate / (2 * 4096);
        // The nearest point is seldom exactly at f, which is why the checks allow 0.05 dB. At 48
        // kHz a point is 5.86 Hz wide, so 1000 Hz lands on point 171 at 1002 Hz, where the tilt is
        // about 0.008 dB.
        const auto at = [&] (double f) { return tilt[std::lround (f / pointHz)]; };
        EXPECT_NEAR (at (1000.0), 0.0f, 0.05f) << rate;
        EXPECT_NEAR (at (2000.0), 3.0f, 0.05f) << rate;
        EXPECT_NEAR (at (500.0), -3.0f, 0.05f) << rate;
        EXPECT_TRUE (std::isfinite (tilt[0])) << rate;
        // Point 0 is 0 Hz and has no finite logarithm, so it takes the tilt of point 1.
        EXPECT_FLOAT_EQ (tilt[0], tilt[1]) << rate;
    }

    // A flat slope must not turn point 0 into NaN (0 times an infinite log).
    FFTSource flat (FFTSource::defaultCapacity, analyserSettings (256, 48000.0, 0.0f));
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ (flat.getSlopeTable()[i], 0.0f) << i;

    // Changing only the rate rebuilds the table.
    FFTSource source (FFTSource::defaultCapacity, analyserSettings (4096, 48000.0, 3.0f));
    source.configure (analyserSettings (4096, 96000.0, 3.0f));
    EXPECT_NEAR (source.getSlopeTable()[std::lround (2000.0 / (96000.0 / 8192))], 3.0f, 0.05f);

    // The levels the display receives are finite everywhere, point 0 included.
    const auto noise = sine (8192, 1000.0, 96000.0, 0.5f);
    // 8192 samples are exactly one frame at 4096 points, enough to fill every level once.
    source.pushInput (noise.data(), noise.data(), 8192);
    source.processFrames();
    for (int32_t i = 0; i < 4096; ++i)
        ASSERT_TRUE (std::isfinite (source.getLevels()[i])) << i;
}

TEST (FFTSource, OverlapBelowOneIsTakenAsOne)
{
    auto settings = analyserSettings (256, 48000.0);
    settings.overlap = 0;
    FFTSource source (FFTSource::defaultCapacity, settings);
    const std::vector<float> block (1024, 0.25f);
    source.pushInput (block.data(), block.data(), 1024);
    source.processFrames(); // two frames of 512, each advancing a whole frame
    EXPECT_EQ (source.getNumWaiting(), 0);

    std::vector<float> out (100);
    source.pushInput (block.data(), block.data(), 100);
    // The right pointer may be null when only one channel is wanted. With the overlap taken as 1,
    // the read uses up all 100 samples.
    EXPECT_EQ (source.readRaw (out.data(), nullptr, 100), 100);
    EXPECT_EQ (source.getNumWaiting(), 0);
}

TEST (FFTSource, OverlappingFramesConsumeOneHopEach)
{
    auto settings = analyserSettings (256, 48000.0);
    settings.overlap = 4; // frame 512, hop 128
    FFTSource source (FFTSource::defaultCapacity, settings);
    Recorder perFrame;
    source.addListener (&perFrame, true, false);

    const std::vector<float> block (2048, 0.1f);
    source.pushInput (block.data(), block.data(), 2048);
    source.processFrames();
    // 2048 waiting: four frames of 512, each advancing by 128.
    EXPECT_EQ (source.getNumWaiting(), 2048 - 4 * 128);
    const std::vector<std::string> expected { "start 4", "ready 3", "ready 2", "ready 1", "ready 0", "finished" };
    // The start call carries the number of frames, and the ready calls count down to 0, which
    // marks the last spectrum of the batch.
    EXPECT_EQ (perFrame.events, expected);

    std::vector<float> left (300), right (300);
    EXPECT_EQ (source.readRaw (left.data(), right.data(), 300), 300);
    // readRaw hands out all 300 samples but uses up only 300 / 4 = 75, as overlapping frames do,
    // so 1536 waiting become 1461.
    EXPECT_EQ (source.getNumWaiting(), 2048 - 4 * 128 - 300 / 4);
    source.removeListener (&perFrame);
}

TEST (FFTSource, FramesLongerThanTheFifoNeverProduceASpectrum)
{
    // These sizes need frames of 32768 and 65536 samples, more than the FIFO can ever hold.
    for (int32_t points : { 1 << 14, 1 << 15 })
    {
        FFTSource source;
        source.configure (analyserSettings (points, 48000.0));
        Recorder recorder;
        source.addListener (&recorder, false, false);
        const std::vector<float> block (30000, 0.5f);
        source.pushInput (block.data(), block.data(), 30000);
        // The FIFO holds one sample less than its capacity, and the part of the push that does not
        // fit is dropped.
        EXPECT_EQ (source.getNumWaiting(), FFTSource::defaultCapacity - 1);
        source.processFrames();
        EXPECT_TRUE (recorder.events.empty()) << points;
        EXPECT_TRUE (source.isClear());
    }
}

TEST (FFTSource, DisabledSourceClearsEmptiesAndStaysSilent)
{
    FFTSource source (FFTSource::defaultCapacity, analyserSettings (256, 48000.0));
    const auto tone = sine (512, 1000.0, 48000.0);
    source.pushInput (tone.data(), tone.data(), 512);
    source.processFrames();
    EXPECT_FALSE (source.isClear());

    Recorder recorder;
    source.addListener (&recorder, false, false);
    source.pushInput (tone.data(), tone.data(), 512);
    source.setEnabled (false);
    source.pushInput (tone.data(), tone.data(), 512); // ignored while disabled
    // Disabling leaves the 512 queued samples where they are and only refuses new ones. The next
    // processFrames call empties the FIFO and clears the levels, without telling the listeners.
    EXPECT_EQ (source.getNumWaiting(), 512);
    source.processFrames();
    EXPECT_EQ (source.getNumWaiting(), 0);
    EXPECT_TRUE (source.isClear());
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ (source.getLevels()[i], FFTSource::silentLevel);
    EXPECT_TRUE (recorder.events.empty());
    source.removeListener (&recorder);
}

TEST (FFTSource, ListenersAreNotifiedLastFirstWithoutDuplicatesAndMayLeave)
{
    FFTSource source (FFTSource::defaultCapacity, analyserSettings (256, 48000.0));
    Recorder a, b;
    source.addListener (&a, false, false);
    source.addListener (&a, false, false);
    source.addListener (&b, true, true); // notifies both, a first (per call list)
    const std::vector<std::string> replay { "settings", "start 1", "ready 0", "finished" };
    // The replay reaches a once although it was added twice, and it comes without any frame having
    // been processed.
    EXPECT_EQ (a.events, replay);
    EXPECT_EQ (b.events, replay);
    // The replayed settings call gives default Settings as the previous ones.
    EXPECT_EQ (a.lastPrevious, FFTSource::Settings {});

    a.events.clear();
    source.configure (source.getSettings()); // unchanged: still notified
    EXPECT_EQ (a.events, std::vector<std::string> { "settings" });

    // Leaves the list from inside its own callback, so the source must cope with a list that
    // shrinks while it is being walked.
    struct Leaver : FFTSource::Listener
    {
        void spectrumReady (FFTSource& s, int32_t, const float*) override
        {
            ++calls;
            s.removeListener (this);
        }
        int calls = 0;
    };
    // Two leavers next to each other show that one removal neither skips the neighbour nor calls
    // it twice, and that a still gets its full sequence.
    Leaver first, second;
    source.addListener (&first, false, false);
    source.addListener (&second, false, false);
    a.events.clear();
    const std::vector<float> block (512, 0.1f);
    source.pushInput (block.data(), block.data(), 512);
    source.processFrames();
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (a.events, (std::vector<std::string> { "start 1", "ready 0", "finished" }));
    source.removeListener (&a);
    source.removeListener (&b);
}

TEST (FFTSource, AveragingModesAverageMagnitudes)
{
    constexpr int32_t points = 256;
    const double f = 10 * 48000.0 / (2 * points);
    // The two tones differ only in amplitude, by a factor of two, and each fills one frame.
    const auto loud = sine (2 * points, f, 48000.0, 0.5f);
    const auto quiet = sine (2 * points, f, 48000.0, 0.25f);

    auto settings = analyserSettings (points, 48000.0);
    settings.averagingMode = 2;
    FFTSource source (FFTSource::defaultCapacity, settings);
    source.pushInput (loud.data(), loud.data(), 2 * points);
    source.pushInput (quiet.data(), quiet.data(), 2 * points);
    source.processFrames();
    // Mean of the magnitudes 0.5 and 0.25 (both channels summed).
    EXPECT_NEAR (source.getLevels()[10], 20.0f * std::log10 (0.375f), 0.05f);

    settings.averagingMode = 1;
    settings.averaging = 0.25f;
    source.configure (settings);
    source.pushInput (loud.data(), loud.data(), 2 * points);
    source.pushInput (quiet.data(), quiet.data(), 2 * points);
    source.processFrames();
    // The first frame after configure sets the average to 0.5 outright, and the second weighs in
    // with 0.25: 0.0625 + 0.375 = 0.4375, or -7.18 dB. Had the earlier mean of 0.375 been carried
    // over, the result would be lower.
    EXPECT_NEAR (source.getLevels()[10], 20.0f * std::log10 (0.25f * 0.25f + 0.75f * 0.5f), 0.05f);
}

TEST (FFTSource, ProcessingFramesAllocatesNothing)
{
    auto settings = analyserSettings (4096, 48000.0, 3.0f);
    settings.overlap = 6;
    FFTSource source (FFTSource::defaultCapacity, settings);
    const auto tone = sine (16384, 1000.0, 48000.0);

    // The guard starts after the source and the tone exist, so that only pushing and processing
    // are counted.
    Zo::Testing::AllocationGuard guard;
    source.pushInput (tone.data(), tone.data(), 16384);
    source.processFrames();
    source.processFrames();
    EXPECT_EQ (guard.count(), 0);
}
