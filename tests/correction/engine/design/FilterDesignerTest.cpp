/*
 * Checks FilterDesigner by measuring what it designs: makeDesigner loads spectra and settings, a
 * design call fills the taps, and responseDb turns them back into levels to compare at chosen
 * frequencies. The expected gain in a bin is the target times 0.01 over the measured magnitude,
 * held at the boost limit and applied only inside the low-to-high range. Flat spectra make that
 * gain easy to state, while random rooms serve where the impulse's shape or the equality of two
 * designs matters. Further tests cover the filter cached for predictions, odd inputs, and one
 * designer kept through many settings.
 */
#include "correction/engine/design/FilterDesigner.h"
#include "dsp/fft/RealFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;

namespace
{
constexpr int N = 32768;
constexpr float pi = 3.14159265358979f;

// A measured spectrum with the same magnitude in every real slot.
std::vector<float> flatMeasurement (float value)
{
    // Slots 0 and 1 are the real DC and Nyquist values. From slot 2 on, even slots hold real parts
    // and odd ones imaginary parts, which stay 0.
    std::vector<float> m (N, 0.0f);
    for (int i = 0; i < N; ++i)
        if (i < 2 || i % 2 == 0)
            m[static_cast<std::size_t> (i)] = value;
    return m;
}

// Scatters the bins around 0.01 on a logarithmic scale: one deviation of 0.6 is a factor of 1.82,
// about 5.2 dB. The exponential keeps each magnitude positive, and DC and Nyquist stay at 0.01.
// Different seeds give left and right channels that differ.
std::vector<float> roomMeasurement (unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> dev (0.0f, 0.6f);
    auto m = flatMeasurement (0.01f);
    for (int k = 1; k < N / 2; ++k)
        m[static_cast<std::size_t> (2 * k)] *= std::exp (dev (rng));
    return m;
}

// Configured the way the filter calculator configures it.
std::unique_ptr<FilterDesigner> makeDesigner (const std::vector<float>& left, const std::vector<float>& right,
                                              bool linear, int sizeIndex, double fs = 48000.0)
{
    auto d = std::make_unique<FilterDesigner>();
    d->setLinearPhase (linear ? 1 : 0);
    d->setIRSizeIndex (sizeIndex);
    d->setBoostLimitDb (12.0f);
    d->setSmoothingLow (0.3f);
    d->setSmoothingHigh (0.7f);
    d->setSplitLow (150.0f);
    d->setSplitHigh (300.0f);
    d->setCombinedLR (false);
    d->setLowRange (20.0f);
    d->setHighRange (20000.0f);
    // This vector is gone when the function returns, and callers may pass temporaries for left and
    // right. The tests therefore rely on the setters having taken the values by then, not on
    // pointers that stay valid.
    const auto flatTarget = flatMeasurement (1.0f);
    d->setTarget (flatTarget.data());
    d->setSpectrumL (left.data(), fs, static_cast<int> (left.size()));
    d->setSpectrumR (right.data(), fs, static_cast<int> (right.size()));
    return d;
}

// Magnitude response in dB of a filter on the 32768-point grid.
std::vector<float> responseDb (const float* taps, int length)
{
    // Zeros after the taps stretch a short filter to 32768 samples, so that its response can be
    // read at the same bins as a measurement. The two extra slots are room for the transform,
    // which works in place.
    std::vector<float> buffer (N + 2, 0.0f);
    std::copy (taps, taps + length, buffer.begin());
    Zo::Lor::TK::RealFFT fft (N);
    fft.forward (buffer.data());
    std::vector<float> db (N / 2 + 1);
    // DC and Nyquist share the first two slots as lone real values, so they are handled apart from
    // the complex pairs. The loop takes 10 log10 of the squared magnitude, which equals 20 log10
    // of the magnitude without needing a root.
    db[0] = 20.0f * std::log10 (std::abs (buffer[0]));
    db[N / 2] = 20.0f * std::log10 (std::abs (buffer[1]));
    for (int k = 1; k < N / 2; ++k)
        db[static_cast<std::size_t> (k)] = 10.0f * std::log10 (buffer[static_cast<std::size_t> (2 * k)] * buffer[static_cast<std::size_t> (2 * k)] + buffer[static_cast<std::size_t> (2 * k + 1)] * buffer[static_cast<std::size_t> (2 * k + 1)]);
    return db;
}

// Reads the nearest bin without interpolating: 1000 Hz at 48 kHz falls on 682.67 and so gives bin
// 683. A frequency above half of fs would index past the N / 2 + 1 values.
float dbAt (const std::vector<float>& db, double fs, float hz)
{
    return db[static_cast<std::size_t> (std::lround (hz * N / fs))];
}

struct Design
{
    std::vector<float> left, right;
    // A latency is never negative, so -1 exposes a design that did not write one.
    float latency = -1.0f;
    float maxGainDb = 0.0f;
};

// The buffers take the designer's current length, so the size and phase settings must be final
// before this call. The peak gain describes the latest design and is therefore read after it.
Design designStereo (FilterDesigner& d)
{
    Design r;
    r.left.assign (static_cast<std::size_t> (d.getIRLength()), 0.0f);
    r.right.assign (static_cast<std::size_t> (d.getIRLength()), 0.0f);
    d.designStereo (r.left.data(), r.right.data(), r.latency);
    r.maxGainDb = d.getMaxGainDb();
    return r;
}
} // namespace

// Each index doubles the length, starting from 512. An index outside 0 to 5 is held at the nearer
// end.
TEST (FilterDesigner, IRLengthsByIndex)
{
    const int lengths[] = { 512, 1024, 2048, 4096, 8192, 16384 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (FilterDesigner::irLengthForIndex (i), lengths[i]);
    EXPECT_EQ (FilterDesigner::irLengthForIndex (-1), 512);
    EXPECT_EQ (FilterDesigner::irLengthForIndex (9), 16384);
}

TEST (FilterDesigner, MeasurementAtTheReferenceGivesAUnitTapAndNoGain)
{
    // 0.01 is the level the designer treats as 0 dB: the correction is flat,
    // so the filter is a single 1 at L/2 (linear) or at 0 (minimum phase).
    const auto m = flatMeasurement (0.01f);
    for (bool linear : { true, false })
        for (int index = 0; index < 6; ++index)
        {
            SCOPED_TRACE (testing::Message() << (linear ? "linear " : "minimum ") << index);
            auto d = makeDesigner (m, m, linear, index);
            const auto r = designStereo (*d);
            const int L = d->getIRLength();
            // Both positions lie where the fades at the ends weigh 1, so even 512 taps keep the
            // peak whole.
            const int peakAt = linear ? L / 2 : 0;
            EXPECT_EQ (r.latency, linear ? static_cast<float> (L / 2) : 0.0f);
            EXPECT_NEAR (r.maxGainDb, 0.0f, 1e-4f);
            for (const auto* taps : { &r.left, &r.right })
            {
                EXPECT_NEAR ((*taps)[static_cast<std::size_t> (peakAt)], 1.0f, 1e-4f);
                float rest = 0.0f;
                for (int i = 0; i < L; ++i)
                    if (i != peakAt)
                        rest = std::max (rest, std::abs ((*taps)[static_cast<std::size_t> (i)]));
                EXPECT_LT (rest, 1e-4f);
                const auto db = responseDb (taps->data(), L);
                for (float v : db)
                    ASSERT_NEAR (v, 0.0f, 0.05f);
            }
        }
}

// The inverse of 0.005 against the reference 0.01 is 2, or 6.0206 dB. Each case probes two
// frequencies that must get this boost and two beyond the range that must stay at 0 dB, one on
// either side.
TEST (FilterDesigner, HalfTheReferenceIsBoostedBySixDecibelsInsideTheRangeOnly)
{
    struct Case
    {
        double fs;
        float lowRange, highRange;
        float boostedHz[2];
        float unityHz[2];
    };
    // The upper limit stretches above 15 kHz (20 kHz -> 21 kHz); 14 kHz is
    // not stretched and its smoothing reaches only up to the limit.
    const Case cases[] = {
        { 48000.0, 200.0f, 20000.0f, { 1000.0f, 20500.0f }, { 60.0f, 21800.0f } },
        { 44100.0, 200.0f, 20000.0f, { 1000.0f, 20500.0f }, { 60.0f, 21700.0f } },
        { 48000.0, 100.0f, 14000.0f, { 500.0f, 8000.0f }, { 40.0f, 17000.0f } },
    };
    const auto m = flatMeasurement (0.005f);
    for (const auto& c : cases)
        for (bool linear : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.fs << " " << c.highRange << (linear ? " linear" : " minimum"));
            // Index 5 gives 16384 taps, which resolve about 48000 / 16384 = 2.9 Hz. A short filter
            // would smear the edges of the range over the probes near them.
            auto d = makeDesigner (m, m, linear, 5, c.fs);
            d->setLowRange (c.lowRange);
            d->setHighRange (c.highRange);
            const auto r = designStereo (*d);
            EXPECT_NEAR (r.maxGainDb, 6.0206f, 1e-3f);
            const auto db = responseDb (r.left.data(), d->getIRLength());
            for (float hz : c.boostedHz)
                EXPECT_NEAR (dbAt (db, c.fs, hz), 6.0206f, 0.05f) << hz;
            for (float hz : c.unityHz)
                EXPECT_NEAR (dbAt (db, c.fs, hz), 0.0f, 0.05f) << hz;
        }
}

TEST (FilterDesigner, BoostStopsAtTheLimit)
{
    // 0.001 asks for +20 dB; the calculator's limit of 12 dB holds it at 3.981.
    const auto m = flatMeasurement (0.001f);
    for (int index : { 0, 3, 5 })
        for (bool linear : { true, false })
        {
            SCOPED_TRACE (testing::Message() << index << (linear ? " linear" : " minimum"));
            auto d = makeDesigner (m, m, linear, index);
            const auto r = designStereo (*d);
            // The reported peak gain is held much closer to the limit than the response of the
            // taps, which may ripple past it where the impulse is cut off.
            EXPECT_NEAR (r.maxGainDb, 12.0f, 1e-3f);
            const auto db = responseDb (r.left.data(), d->getIRLength());
            // The shortest filter, 512 taps, resolves only about 94 Hz, so the probes keep well
            // away from the range's lower edge.
            for (float hz : { 2000.0f, 5000.0f, 10000.0f })
                EXPECT_NEAR (dbAt (db, 48000.0, hz), 12.0f, 0.1f) << hz;
            float highest = -100.0f;
            for (float v : db)
                highest = std::max (highest, v);
            EXPECT_LT (highest, 13.0f); // only the truncation ripple at the range's edges
        }
}

// The average is taken over the inverses, not the measurements: (1 + 4) / 2 = 2.5, or 7.96 dB.
// Averaging the magnitudes first would give 0.00625 and an inverse of 1.6, or 4.08 dB, which the
// tolerance tells apart.
TEST (FilterDesigner, CombinedChannelsAverageTheInversesAndGiveEqualFilters)
{
    // Left 0.01 (inverse 1), right 0.0025 (inverse 4): combined, both use 2.5.
    const auto left = flatMeasurement (0.01f);
    const auto right = flatMeasurement (0.0025f);
    for (bool linear : { true, false })
    {
        SCOPED_TRACE (linear ? "linear" : "minimum");
        auto d = makeDesigner (left, right, linear, 4);
        d->setCombinedLR (true);
        const auto combined = designStereo (*d);
        EXPECT_EQ (combined.left, combined.right);
        EXPECT_NEAR (dbAt (responseDb (combined.left.data(), 8192), 48000.0, 3000.0f), 20.0f * std::log10 (2.5f), 0.05f);

        // The same designer goes back to separate channels, so nothing of the combined design may
        // carry over into this one.
        d->setCombinedLR (false);
        const auto separate = designStereo (*d);
        EXPECT_NEAR (dbAt (responseDb (separate.left.data(), 8192), 48000.0, 3000.0f), 0.0f, 0.05f);
        // An inverse of 4 asks for 12.04 dB, so the right channel is already held by the limit of
        // 12.
        EXPECT_NEAR (dbAt (responseDb (separate.right.data(), 8192), 48000.0, 3000.0f), 12.0f, 0.05f);

        // Uneven rooms too: a stereo design never lets one channel leak into the other's state.
        auto rooms = makeDesigner (roomMeasurement (1), roomMeasurement (2), linear, 3);
        rooms->setCombinedLR (true);
        const auto roomDesign = designStereo (*rooms);
        EXPECT_EQ (roomDesign.left, roomDesign.right);
    }
}

TEST (FilterDesigner, LinearPhaseFadesTheEndsOfTheCentredImpulse)
{
    // The centred impulse does not depend on the length, and the 16384-tap
    // filter leaves the middle 8192 samples unweighted: the ratio of a
    // shorter filter to the matching taps of the long one is its window.
    const auto m = roomMeasurement (3);
    auto d = makeDesigner (m, m, true, 5);
    d->setSmoothingLow (0.05f);
    d->setSmoothingHigh (0.1f);
    std::vector<float> longest (16384), latencyUnused (1);
    d->design (longest.data(), 0);

    for (int index : { 0, 3 })
    {
        d->setIRSizeIndex (index);
        const int L = d->getIRLength();
        const int q = L / 4;
        std::vector<float> taps (static_cast<std::size_t> (L));
        d->design (taps.data(), 0);
        // Both filters are cut from an impulse centred at sample 16384 of 32768, and this is the
        // distance between their first taps. It comes to 8192 - L / 2: for L = 512 tap 0 matches
        // tap 7936 of the long filter, and tap 256 matches its centre, 8192.
        const int offset = (16384 - L / 2) - (16384 - 8192);
        int checked = 0;
        for (int i = 0; i < L; ++i)
        {
            // A raised cosine over a quarter of the length at each end. It isn't symmetric:
            // counting from i + 1 leaves the first tap a small weight above 0 and brings tap q - 1
            // to exactly 1, while the last tap falls to exactly 0. For L = 512, q is 128 and taps
            // 127 to 383 keep their full value.
            float weight = 1.0f;
            if (i < q)
                weight = 0.5f - 0.5f * std::cos (static_cast<float> (i + 1) * pi / static_cast<float> (q));
            else if (i >= L - q)
                weight = 0.5f + 0.5f * std::cos (static_cast<float> (i - (L - q) + 1) * pi / static_cast<float> (q));
            const float reference = longest[static_cast<std::size_t> (offset + i)];
            // A tap this close to 0 gives no usable ratio.
            if (std::abs (reference) < 1e-30f)
                continue;
            ++checked;
            ASSERT_NEAR (taps[static_cast<std::size_t> (i)] / reference, weight, 1e-5f) << "L " << L << " tap " << i;
        }
        // Keeps the test from passing on skipped taps: more than nine in ten must really have been
        // compared.
        EXPECT_GT (checked, L * 9 / 10);
        EXPECT_EQ (taps[static_cast<std::size_t> (q - 1)], longest[static_cast<std::size_t> (offset + q - 1)]); // weight 1
        EXPECT_EQ (taps[static_cast<std::size_t> (L - 1)], 0.0f);                                               // weight 0
    }
}

// A minimum-phase filter starts at tap 0, so a fade there would damage its main part. The
// 16384-tap filter fades only its last 4096 taps, which leaves the first 8192 as an unweighted
// reference for the shorter one.
TEST (FilterDesigner, MinimumPhaseFadesOnlyTheTail)
{
    const auto m = roomMeasurement (4);
    auto d = makeDesigner (m, m, false, 5);
    d->setSmoothingLow (0.05f);
    d->setSmoothingHigh (0.1f);
    std::vector<float> longest (16384);
    d->design (longest.data(), 0);
    d->setIRSizeIndex (4);
    std::vector<float> taps (8192);
    d->design (taps.data(), 0);

    const int L = 8192, q = L / 4;
    for (int i = 0; i < L; ++i)
    {
        // Counts back from the last tap. With q = 2048 the fade covers taps 6144 to 8191; its
        // weight is 1 at the first of these and just above 0 at the last.
        const int j = L - 1 - i;
        const float weight = j < q ? 0.5f - 0.5f * std::cos (static_cast<float> (j + 1) * pi / static_cast<float> (q)) : 1.0f;
        if (std::abs (longest[static_cast<std::size_t> (i)]) < 1e-30f)
            continue;
        ASSERT_NEAR (taps[static_cast<std::size_t> (i)] / longest[static_cast<std::size_t> (i)], weight, 1e-5f) << i;
    }
    // The response starts at once: most of the energy is in the first taps.
    double early = 0.0, total = 0.0;
    // A linear-phase filter of this length would have its peak at tap 4096, far outside the first
    // 256 taps, so the share of early energy tells the two kinds apart.
    for (int i = 0; i < L; ++i)
    {
        const double e = static_cast<double> (taps[static_cast<std::size_t> (i)]) * taps[static_cast<std::size_t> (i)];
        total += e;
        if (i < 256)
            early += e;
    }
    EXPECT_GT (early / total, 0.9);
}

TEST (FilterDesigner, PredictedResponseIsMeasurementTimesFilter)
{
    const auto left = flatMeasurement (0.005f);
    const auto right = flatMeasurement (0.01f);
    auto d = makeDesigner (left, right, true, 5);
    // Raising the lower limit from 20 to 200 Hz leaves a band below it where the measurement must
    // come through unchanged.
    d->setLowRange (200.0f);
    std::vector<float> after (N + 2, 0.0f);
    d->getCorrectedSpectrumL (after.data()); // no design yet: designs first
    // The result is packed like a measurement, so bin k is found at slot 2k: 1000 Hz gives bin 683
    // and slot 1366.
    auto magnitudeAt = [&] (float hz) { return after[static_cast<std::size_t> (2 * std::lround (hz * N / 48000.0f))]; };
    EXPECT_NEAR (magnitudeAt (1000.0f), 1.0f, 0.01f); // 0.5 (as loaded, +40 dB) x 2
    EXPECT_NEAR (magnitudeAt (50.0f), 0.5f, 0.01f);   // outside the range: uncorrected
    // The prediction is a magnitude, so the imaginary slot of bin 683 stays 0.
    EXPECT_EQ (after[2 * 683 + 1], 0.0f);

    // A setter invalidates the cached filter: the next prediction redesigns.
    d->setBoostLimitDb (3.0f);
    // Clearing the buffer makes sure that the value read next was written by this call and not
    // left from the last one.
    std::fill (after.begin(), after.end(), 0.0f);
    d->getCorrectedSpectrumL (after.data());
    // The room asks for 6.02 dB but gets only 3, so 0.5 rises to about 0.706 and no longer reaches
    // 1.
    EXPECT_NEAR (magnitudeAt (1000.0f), 0.5f * std::pow (10.0f, 3.0f / 20.0f), 0.01f);

    // So does loading another measurement.
    d->setSpectrumL (right.data(), 48000.0, N);
    std::fill (after.begin(), after.end(), 0.0f);
    d->getCorrectedSpectrumL (after.data());
    EXPECT_NEAR (magnitudeAt (1000.0f), 1.0f, 0.01f);
}

// Asks only for finite values, not for particular levels, since these inputs have no meaningful
// correction. The cases aim at the places where a frequency becomes a bin index, where a rate of 0
// would divide by zero, and where a count sets how much is copied.
TEST (FilterDesigner, ImplausibleInputsStayInsideTheBuffersAndGiveFiniteFilters)
{
    struct Case
    {
        double fs;
        int count;
        float lowRange, highRange;
    };
    const Case cases[] = {
        { 8000.0, N, 20.0f, 20000.0f }, // 20 kHz lies far above Nyquist
        { 0.0, N, 20.0f, 20000.0f },
        { 768000.0, N, 20.0f, 20000.0f },
        { 48000.0, N + 1000, 20.0f, 20000.0f }, // more values than a channel holds: the rest ignored
        { 48000.0, 100, 20.0f, 20000.0f },
        { 48000.0, -5, 20.0f, 20000.0f },
        { 48000.0, N, 20000.0f, 200.0f }, // range upside down
    };
    for (const auto& c : cases)
        for (bool linear : { true, false })
        {
            SCOPED_TRACE (testing::Message() << c.fs << " " << c.count << " " << c.lowRange);
            auto m = roomMeasurement (5);
            // The vector holds at least as many values as the count claims, so the surplus of 1000
            // is real memory that the designer has to leave out by itself. For the counts 100 and
            // -5 it still holds all 32768.
            m.resize (static_cast<std::size_t> (std::max (c.count, N)), 0.01f);
            auto d = makeDesigner (flatMeasurement (0.01f), flatMeasurement (0.01f), linear, 2, c.fs);
            // Replaces the plausible left spectrum loaded by makeDesigner. The right one keeps its
            // normal count, and only the rate is shared.
            d->setSpectrumL (m.data(), c.fs, c.count);
            d->setLowRange (c.lowRange);
            d->setHighRange (c.highRange);
            const auto r = designStereo (*d);
            for (float v : r.left)
                ASSERT_TRUE (std::isfinite (v));
            std::vector<float> after (N + 2, 0.0f);
            d->getCorrectedSpectrumL (after.data());
            for (float v : after)
                ASSERT_TRUE (std::isfinite (v));
        }
}

// A target of 0 has no finite level in dB, so any step that works with logarithms could spread
// infinities or NaN into the taps. The filters must come out as practically nothing instead.
TEST (FilterDesigner, SilentTargetGivesSilentFiniteFilters)
{
    const auto m = flatMeasurement (0.01f);
    std::vector<float> silent (N, 0.0f);
    for (bool linear : { true, false })
    {
        auto d = makeDesigner (m, m, linear, 3);
        d->setTarget (silent.data());
        const auto r = designStereo (*d);
        for (float v : r.left)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 1e-6f);
    }
}

TEST (FilterDesigner, BothChannelsFromTheAveragedInverseFillBothCaches)
{
    // Separate channels, but a design of channel 2: left 0.01 (inverse 1) and
    // right 0.0025 (inverse 4) average to 2.5, and the right peak takes it.
    auto d = makeDesigner (flatMeasurement (0.01f), flatMeasurement (0.0025f), true, 3);
    std::vector<float> both (4096);
    float latency = 0.0f;
    ASSERT_TRUE (d->designBoth (both.data(), latency));
    EXPECT_EQ (latency, 2048.0f);
    EXPECT_NEAR (d->getMaxGainDb(), 20.0f * std::log10 (2.5f), 1e-3f);

    // Both predictions use that filter without designing again.
    std::vector<float> after (N + 2, 0.0f);
    // Had each prediction designed its own filter, the left would give 1 x 1 = 1 and the right
    // 0.25 x 3.98, also about 1. The values 2.5 and 0.625 can only come from the shared filter.
    d->getCorrectedSpectrumL (after.data());
    EXPECT_NEAR (after[2 * 2000], 2.5f, 0.01f); // 1 (as loaded) x 2.5
    std::fill (after.begin(), after.end(), 0.0f);
    d->getCorrectedSpectrumR (after.data());
    EXPECT_NEAR (after[2 * 2000], 0.625f, 0.01f); // 0.25 x 2.5
}

// The inverse of 100000 is 100 dB, so without the limit a dead channel would be driven to an
// absurd level.
TEST (FilterDesigner, SilentMeasurementIsHeldAtTheBoostLimit)
{
    // A measured magnitude of 0 has the inverse 100000, which the limit holds.
    for (bool linear : { true, false })
    {
        auto d = makeDesigner (flatMeasurement (0.0f), flatMeasurement (0.0f), linear, 3);
        const auto r = designStereo (*d);
        EXPECT_NEAR (r.maxGainDb, 12.0f, 1e-3f);
        const auto db = responseDb (r.left.data(), 4096);
        EXPECT_NEAR (dbAt (db, 48000.0, 1000.0f), 12.0f, 0.1f);
        for (float v : r.left)
            ASSERT_TRUE (std::isfinite (v));
    }
}

// One designer given every setting anew for each design, as a caller that
// keeps it does, reuses what earlier designs computed from the same inputs.
// Each step changes one input, including those the filter calculator holds
// fixed (split, boost limit, output gain): the designs, predictions and peak
// gain must be, to the bit, a new designer's, and differ from the step
// before wherever the input reaches them.
TEST (FilterDesigner, KeptResultsFollowEverySetting)
{
    const auto left = roomMeasurement (1), right = roomMeasurement (2);
    auto leftMoved = left;
    // Halves the real slot of a single bin, 500, which is 732 Hz at 48 kHz. Inputs that differ
    // this little must still count as different.
    leftMoved[2 * 500] *= 0.5f;
    const auto flatTarget = flatMeasurement (1.0f);
    auto tiltedTarget = flatTarget;
    // Rises evenly from 1 at DC to just under 1.5 at the highest bin; the Nyquist value in slot 1
    // stays 1.
    for (int k = 0; k < N / 2; ++k)
        tiltedTarget[static_cast<std::size_t> (2 * k)] = 1.0f + static_cast<float> (k) / N;

    struct Settings
    {
        int linear = 1, size = 3;
        float boost = 12.0f, smoothingLow = 0.3f, smoothingHigh = 0.7f, splitLow = 150.0f, splitHigh = 300.0f;
        bool combined = false;
        float low = 20.0f, high = 20000.0f, gainDb = 0.0f;
        double rate = 48000.0;
        // These have no default, so each Settings must name all three. They point into the vectors
        // above, which outlive every step.
        const float *target, *left, *right;
        bool both = false; // one design of the averaged inverse for both channels
    };
    // Starts from a reset and then gives every setting again, so a result can't depend on what an
    // earlier step left in the designer. Only the results it kept may survive.
    const auto apply = [] (FilterDesigner& d, const Settings& s) {
        d.resetSettings();
        d.setLinearPhase (s.linear);
        d.setIRSizeIndex (s.size);
        d.setBoostLimitDb (s.boost);
        d.setSmoothingLow (s.smoothingLow);
        d.setSmoothingHigh (s.smoothingHigh);
        d.setSplitLow (s.splitLow);
        d.setSplitHigh (s.splitHigh);
        d.setCombinedLR (s.combined);
        d.setLowRange (s.low);
        d.setHighRange (s.high);
        d.setOutputGainDb (s.gainDb);
        d.setTarget (s.target);
        d.setSpectrumL (s.left, s.rate, N);
        d.setSpectrumR (s.right, s.rate, N);
    };
    struct Output
    {
        Design design;
        std::vector<float> afterL = std::vector<float> (N + 2), afterR = std::vector<float> (N + 2);
    };
    const auto run = [] (FilterDesigner& d, const Settings& s) {
        Output out;
        if (s.both)
        {
            out.design.left.assign (static_cast<std::size_t> (d.getIRLength()), 0.0f);
            d.designBoth (out.design.left.data(), out.design.latency);
            // One set of taps serves both channels here. Copying it lets the comparisons below
            // treat this path like the stereo one.
            out.design.right = out.design.left;
            out.design.maxGainDb = d.getMaxGainDb();
        }
        else
            out.design = designStereo (d);
        // The predictions follow the design, so they also check the filter it cached for each
        // channel.
        d.getCorrectedSpectrumL (out.afterL.data());
        d.getCorrectedSpectrumR (out.afterR.data());
        return out;
    };

    struct Step
    {
        const char* what;
        std::function<void (Settings&)> change;
        bool reachesFilters;
    };
    // The changes add up: each step starts from the settings the last one left. The third and
    // fourth go to minimum phase and back, so linear results computed earlier are wanted again
    // after a design of the other kind.
    const Step steps[] = {
        { "first", [] (Settings&) {}, true },
        { "length", [] (Settings& s) { s.size = 5; }, true },
        { "minimum phase", [] (Settings& s) { s.linear = 0; }, true },
        { "linear phase again", [] (Settings& s) { s.linear = 1; }, true },
        { "nothing", [] (Settings&) {}, false },
        { "smoothing above the split", [] (Settings& s) { s.smoothingHigh = 0.5f; }, true },
        { "smoothing below the split", [] (Settings& s) { s.smoothingLow = 0.1f; }, true },
        { "output gain", [] (Settings& s) { s.gainDb = -3.0f; }, true },
        { "boost limit", [] (Settings& s) { s.boost = 3.0f; }, true },
        { "lower split", [] (Settings& s) { s.splitLow = 200.0f; }, true },
        { "upper split", [] (Settings& s) { s.splitHigh = 400.0f; }, true },
        { "low end", [] (Settings& s) { s.low = 40.0f; }, true },
        { "high end", [] (Settings& s) { s.high = 16000.0f; }, true },
        { "rate", [] (Settings& s) { s.rate = 44100.0; }, true },
        { "one bin of the left channel", [&] (Settings& s) { s.left = leftMoved.data(); }, true },
        { "target", [&] (Settings& s) { s.target = tiltedTarget.data(); }, true },
        { "combined channels", [] (Settings& s) { s.combined = true; }, true },
        { "the right channel as the left", [&] (Settings& s) { s.right = leftMoved.data(); }, true },
        { "both channels in one design", [] (Settings& s) {
             s.both = true;
             s.combined = false;
         },
          false },
        { "separate channels", [&] (Settings& s) { s.both = false; s.right = right.data(); }, true },
        { "the first again", [&] (Settings& s) { s = Settings { .target = flatTarget.data(), .left = left.data(), .right = right.data() }; }, true },
    };

    // This designer lives through all the steps, while `fresh` below is built anew in each and has
    // nothing to reuse.
    FilterDesigner kept;
    Settings settings { .target = flatTarget.data(), .left = left.data(), .right = right.data() };
    // Starts with empty filters, which is why the first step counts as reaching them.
    Output previous;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change (settings);
        apply (kept, settings);
        const auto fromKept = run (kept, settings);
        FilterDesigner fresh;
        apply (fresh, settings);
        const auto fromNew = run (fresh, settings);
        EXPECT_EQ (fromKept.design.left, fromNew.design.left);
        EXPECT_EQ (fromKept.design.right, fromNew.design.right);
        EXPECT_EQ (fromKept.design.maxGainDb, fromNew.design.maxGainDb);
        EXPECT_EQ (fromKept.afterL, fromNew.afterL);
        EXPECT_EQ (fromKept.afterR, fromNew.afterR);
        // One changed channel is enough, since moving a bin on the left leaves a separate right
        // filter as it was. Where no change is expected, both must match the previous step
        // exactly. This also guards the table itself: a setting that had no effect would make the
        // comparison with a new designer prove nothing.
        EXPECT_EQ (fromKept.design.left != previous.design.left || fromKept.design.right != previous.design.right, step.reachesFilters);
        previous = fromKept;
    }
}
