/*
 * Feeds synthetic sweep recordings to the measurement analyser and checks the status it returns,
 * the start time it finds, the data it stores and the averaged spectrum it computes. Two
 * generators supply the recordings: one filters the sweep train through a modelled room and adds
 * noise, the other only scales and shifts it. An analyser has to be prepared and given a supported
 * sample rate before it accepts captures, and the averaged response is computed from those
 * accepted so far. Spectra come back as 16384 pairs, with the magnitude in the even slot and a
 * second value in the odd one. The room model also yields its exact magnitude, which serves as the
 * reference for the whole chain.
 */
#include "dsp/analysis/MeasurementAnalyser.h"
#include "dsp/fft/RealFFT.h"
#include "dsp/analysis/SpectrumSmoother.h"
#include "dsp/analysis/TestSweep.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Signal = std::vector<float>;
constexpr double pi = std::numbers::pi;

// Returns an analyser that accepts captures at once. Both calls are needed, since either one
// missing leaves addCapture answering NotReady; their order does not matter, because a rate set
// first takes effect at prepare.
std::unique_ptr<MeasurementAnalyser> makeAnalyser (float rate)
{
    auto analyser = std::make_unique<MeasurementAnalyser>();
    analyser->prepare();
    analyser->setSampleRate (rate);
    return analyser;
}

// A synthetic room: a resonance (peaking biquad) followed by a direct sound
// and a few reflections (delays in samples, gains).
struct Room
{
    // These defaults pass the input through the filter unchanged, but with no taps the room's
    // output is still silent.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // Delay in samples and linear gain of each arrival. The direct sound has to come first,
    // because directDelay reads the front entry.
    std::vector<std::pair<int, double>> taps;

    // Derives the filter from centre frequency, q and gain. The gain in decibels is divided by 40
    // because the filter reaches a squared at its centre: 8 dB gives a = 1.585, and 1.585 squared
    // is 2.51, which is 8 dB again.
    static Room make (double rate, double resonanceHz, double q, double gainDb, std::vector<std::pair<int, double>> taps)
    {
        // Peaking equaliser of the audio EQ cookbook.
        const double a = std::pow (10.0, gainDb / 40.0);
        const double w = 2.0 * pi * resonanceHz / rate;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha / a;
        Room room;
        // Dividing all coefficients by a0 makes the leading feedback coefficient 1, which both the
        // recursion in apply and the formula in magnitude take for granted.
        room.b0 = (1.0 + alpha * a) / a0;
        room.b1 = -2.0 * std::cos (w) / a0;
        room.b2 = (1.0 - alpha * a) / a0;
        room.a1 = -2.0 * std::cos (w) / a0;
        room.a2 = (1.0 - alpha / a) / a0;
        room.taps = std::move (taps);
        return room;
    }

    // Runs the resonance first and then sums delayed copies of its output. The result is as long
    // as the input, so whatever would ring on past the end is cut off.
    Signal apply (const Signal& x) const
    {
        // The recursion is kept in double, since a resonance at 42 Hz puts the poles very close to
        // the unit circle, where float rounding would colour the result.
        std::vector<double> y (x.size());
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            const double v = b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[n];
            y2 = y1;
            y1 = v;
            y[n] = v;
        }
        Signal out (x.size(), 0.0f);
        for (std::size_t n = 0; n < x.size(); ++n)
        {
            // A tap contributes only once n has reached its delay; without that test the unsigned
            // subtraction would wrap to a huge index.
            double sum = 0.0;
            for (const auto& [delay, gain] : taps)
                if (n >= static_cast<std::size_t> (delay))
                    sum += gain * y[n - static_cast<std::size_t> (delay)];
            out[n] = static_cast<float> (sum);
        }
        return out;
    }

    // Exact magnitude at a normalised angular frequency.
    double magnitude (double w) const
    {
        // Multiplying by z1 stands for a delay of one sample at angle w, so the filter is
        // evaluated directly from its coefficients and each tap becomes a rotated gain. A delay
        // shared by all taps turns the whole sum and leaves its magnitude alone.
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = z1 * z1;
        std::complex<double> echoes = 0.0;
        for (const auto& [delay, gain] : taps)
            echoes += gain * std::polar (1.0, -w * delay);
        return std::abs ((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2)) * std::abs (echoes);
    }

    // Needs at least one tap, as front on an empty vector is undefined.
    int directDelay() const { return taps.front().first; }
};

// What the engine hands over: four one-second periods of the sweep, each
// recording beginning where its sweep starts to play, the room behind an
// interface delay, plus noise; 4.75 seconds and a little more.
Signal renderCapture (float rate, const Room& room, int interfaceDelay, float noiseRms, unsigned seed)
{
    const auto sweep = TestSweep::getSweep (rate);
    const auto period = static_cast<int> (rate);
    // Each sweep lasts half a period, so the fourth ends at 3.5 periods plus the interface delay.
    // The fifth period leaves room for that delay and for the decay, and it keeps the unchecked
    // index below within the buffer for delays of up to one and a half periods.
    Signal played (static_cast<std::size_t> (5 * period), 0.0f);
    for (int j = 0; j < 4; ++j)
        for (std::size_t i = 0; i < sweep.size(); ++i)
            played[static_cast<std::size_t> (j * period + interfaceDelay) + i] = sweep[i];
    auto capture = room.apply (played);
    // A fixed seed per capture gives each position its own noise while repeated runs see the same
    // samples.
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, noiseRms);
    for (auto& s : capture)
        s += noise (rng);
    return capture;
}

// log-frequency-weighted geometric mean over the band of the analyser, in double.
double bandMean (const std::vector<double>& magnitudes, double rate)
{
    // Frequencies become bins of a 32768-point transform, rounded down: at 48000 Hz, 100 Hz is
    // 68.27 and gives bin 68, and 10000 Hz is 6826.67 and gives bin 6826.
    const int lo = static_cast<int> (32768.0 / rate * 100.0), hi = static_cast<int> (32768.0 / rate * 10000.0);
    double logs = 0.0, weights = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        // The weight is the bin's width on a logarithmic frequency axis, about 0.0147 for bin 68
        // but only 0.00015 for bin 6826. Every octave therefore counts alike, however many bins it
        // holds. Bin 0 must stay outside the band, as its lower edge would be negative.
        const double w = std::log ((k + 0.5) / (k - 0.5));
        logs += std::log (magnitudes[static_cast<std::size_t> (k)]) * w;
        weights += w;
    }
    return std::exp (logs / weights);
}

// Measured and expected spectra both go through this function with the same window settings, so
// the smoothing itself cannot show up as a difference between them.
Signal smoothed (const std::vector<double>& bins)
{
    SpectrumSmoother smoother;
    smoother.prepare (static_cast<int32_t> (bins.size()));
    smoother.setLogFrequencyWindow (true);
    Signal in (bins.begin(), bins.end()), out (bins.size());
    smoother.smooth (in.data(), out.data(), 1.0f / 6.0f);
    return out;
}
} // namespace

// Carries no state of its own; the parameter is the sample rate in Hz, and the test builds a new
// analyser for it.
class AnalyserEndToEnd : public ::testing::TestWithParam<float>
{
};

// Measures three positions with noise and compares the averaged spectrum with the mean of the
// rooms' exact magnitudes. Both sides are brought to the same level and smoothed alike, so what
// remains is the error of the capture, alignment and averaging chain.
TEST_P (AnalyserEndToEnd, AveragedSpectrumMatchesTheRoom)
{
    const float rate = GetParam();
    const int interfaceDelay = rate == 48000.0f ? 317 : 1234;
    // Tap delays are written as the direct delay plus an offset. The first two positions share a
    // boost at 42 Hz, while the third has a cut at 55 Hz and a direct gain below 1.
    const std::vector<Room> rooms = {
        Room::make (rate, 42.0, 4.0, 8.0, { { 96, 1.0 }, { 96 + 211, 0.45 }, { 96 + 530, -0.3 }, { 96 + 977, 0.2 } }),
        Room::make (rate, 42.0, 4.0, 8.0, { { 120, 1.0 }, { 120 + 150, 0.5 }, { 120 + 700, 0.25 } }),
        Room::make (rate, 55.0, 3.0, -6.0, { { 80, 0.9 }, { 80 + 330, -0.4 }, { 80 + 1400, 0.3 }, { 80 + 2900, 0.15 } }),
    };

    auto analyser = makeAnalyser (rate);
    for (std::size_t p = 0; p < rooms.size(); ++p)
    {
        const auto capture = renderCapture (rate, rooms[p], interfaceDelay, 1e-4f, static_cast<unsigned> (p));
        ASSERT_EQ (analyser->addCapture (capture.data(), static_cast<int32_t> (capture.size())), CaptureStatus::Ok);
        // The analyser reports the sample just before the direct sound. For the first room at
        // 48000 Hz that is 317 + 96 - 1 = 412 samples, or 8.58 ms.
        const int start = interfaceDelay + rooms[p].directDelay() - 1;
        EXPECT_NEAR (analyser->getCaptureStartMs(), start * 1000.0f / rate, 1e-3f);
    }

    const auto result = analyser->computeAverageResponse();
    ASSERT_EQ (result.size(), 32768u);

    // Unpacks the even slots into one magnitude per bin, so that index k means the same frequency
    // in both vectors.
    std::vector<double> measured (16384), expected (16384, 0.0);
    measured[0] = result[0];
    for (int k = 1; k < 16384; ++k)
    {
        measured[static_cast<std::size_t> (k)] = result[static_cast<std::size_t> (2 * k)];
        EXPECT_EQ (result[static_cast<std::size_t> (2 * k + 1)], 0.0f); // Flat microphone
    }
    // Positions are averaged as plain magnitudes, not as powers or complex values, so their
    // different delays cannot cancel each other. Bin k lies at the angle 2 pi k / 32768.
    for (int k = 0; k < 16384; ++k)
        for (const auto& room : rooms)
            expected[static_cast<std::size_t> (k)] += room.magnitude (2.0 * pi * k / 32768.0) / static_cast<double> (rooms.size());
    // Scales the reference to a band mean of 0.01, the -40 dB level at which the analyser delivers
    // its result. Without this step the comparison would show a constant offset.
    const double norm = 0.01 / bandMean (expected, rate);
    for (auto& e : expected)
        e *= norm;

    const auto m = smoothed (measured), e = smoothed (expected);
    double worst = 0.0;
    int worstBin = 0;
    // Only the largest deviation is kept, so a failure gives one message with its frequency
    // instead of one for each bin. Bins outside 30 Hz to 16 kHz do not count.
    for (int k = 1; k < 16384; ++k)
    {
        const double f = k * rate / 32768.0;
        if (f < 30.0 || f > 16000.0)
            continue;
        const double error = std::abs (20.0 * std::log10 (m[static_cast<std::size_t> (k)] / e[static_cast<std::size_t> (k)]));
        if (error > worst)
        {
            worst = error;
            worstBin = k;
        }
    }
    EXPECT_LT (worst, 0.5) << "worst at " << worstBin * rate / 32768.0f << " Hz";
}

INSTANTIATE_TEST_SUITE_P (BothRates, AnalyserEndToEnd, ::testing::Values (44100.0f, 48000.0f));

namespace
{
// The sweep train alone (a perfect system), scaled, behind a delay; a
// negative delay drops the head of the first sweep.
Signal perfectCapture (float rate, int delay, float gain, int length = -1)
{
    const auto sweep = TestSweep::getSweep (rate);
    const auto period = static_cast<int> (rate);
    // A negative length, the default, means five full periods; zero is a real request and gives an
    // empty signal.
    Signal capture (static_cast<std::size_t> (length < 0 ? 5 * period : length), 0.0f);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < static_cast<int> (sweep.size()); ++i)
        {
            // Samples landing outside the buffer are skipped at either end. With a delay of -100
            // the first sweep loses its samples 0 to 99 and sample 100 lands at index 0, while the
            // later sweeps stay whole. A short length cuts the train off in the same way.
            const int at = j * period + delay + i;
            if (at >= 0 && at < static_cast<int> (capture.size()))
                capture[static_cast<std::size_t> (at)] = gain * sweep[static_cast<std::size_t> (i)];
        }
    return capture;
}

CaptureStatus add (MeasurementAnalyser& analyser, const Signal& capture)
{
    return analyser.addCapture (capture.data(), static_cast<int32_t> (capture.size()));
}

// Reads one period of the slot without consulting the capture count, so it can also inspect a slot
// whose capture was refused.
double rmsOfSlot (const MeasurementAnalyser& analyser, int slot, int period)
{
    double sum = 0.0;
    for (int i = 0; i < period; ++i)
        sum += static_cast<double> (analyser.getCapture (slot)[i]) * analyser.getCapture (slot)[i];
    return std::sqrt (sum / period);
}
} // namespace

TEST (MeasurementAnalyser, FindsTheStartOfTheSweepAndClampsAnEarlyOne)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        auto analyser = makeAnalyser (rate);
        EXPECT_EQ (add (*analyser, perfectCapture (rate, 500, 0.5f)), CaptureStatus::Ok);
        // The start lies one sample before the sweep's first sample, hence 499 for a delay of 500.
        EXPECT_NEAR (analyser->getCaptureStartMs(), 499 * 1000.0f / rate, 1e-3f);

        // Without interface delay the start is clamped from -1 to 0.
        EXPECT_EQ (add (*analyser, perfectCapture (rate, 0, 0.5f)), CaptureStatus::Ok);
        EXPECT_EQ (analyser->getCaptureStartMs(), 0.0f);

        // A recording that begins after its sweep started: the peak lies in the
        // first half second, so the start is clamped, or refused when asked.
        const auto late = perfectCapture (rate, -100, 0.5f);
        EXPECT_EQ (add (*analyser, late), CaptureStatus::Ok);
        EXPECT_EQ (analyser->getCaptureStartMs(), 0.0f);
        EXPECT_EQ (analyser->getCaptureCount(), 3);

        analyser->setRejectEarlyStart (true);
        // This capture sets a start of 299 samples first, so that the refusal below would be
        // noticed if it overwrote the start with a clamped 0.
        EXPECT_EQ (add (*analyser, perfectCapture (rate, 300, 0.5f)), CaptureStatus::Ok);
        const float lastStart = analyser->getCaptureStartMs();
        EXPECT_EQ (add (*analyser, late), CaptureStatus::StartTooEarly);
        // A refused capture changes neither the count nor the reported start.
        EXPECT_EQ (analyser->getCaptureCount(), 4);
        EXPECT_EQ (analyser->getCaptureStartMs(), lastStart);
    }
}

TEST (MeasurementAnalyser, PeakSearchPrefersTheEarliestOfEqualMaxima)
{
    // The sign is ignored and only a strictly larger value replaces the current maximum: -3 at
    // index 1 wins over the equal magnitudes at 3 and 4. In the next array 2.5 beats the earlier
    // 2, so index 2 wins.
    const float ties[] = { 0.0f, -3.0f, 1.0f, 3.0f, -3.0f };
    EXPECT_EQ (MeasurementAnalyser::findPeak (ties, 5), 1);
    const float later[] = { 0.0f, 2.0f, -2.5f, 2.5f };
    EXPECT_EQ (MeasurementAnalyser::findPeak (later, 4), 2);
    const float zeros[] = { 0.0f, 0.0f, 0.0f };
    EXPECT_EQ (MeasurementAnalyser::findPeak (zeros, 3), 0);

    // A silent capture (level check off) therefore starts at its first sample.
    auto analyser = makeAnalyser (48000.0f);
    analyser->setLevelCheckEnabled (false);
    const Signal silence (5 * 48000, 0.0f);
    EXPECT_EQ (add (*analyser, silence), CaptureStatus::Ok);
    EXPECT_EQ (analyser->getCaptureStartMs(), 0.0f);
}

TEST (MeasurementAnalyser, LevelFloorIsMinus48DecibelsRms)
{
    const float rate = 48000.0f;
    auto analyser = makeAnalyser (rate);
    ASSERT_EQ (add (*analyser, perfectCapture (rate, 200, 1.0f)), CaptureStatus::Ok);
    // RMS grows in proportion to the gain, so a gain of floor / unitRms lands exactly on the
    // floor. The factors 1.001 and 0.999 then test the comparison within 0.1 percent on either
    // side.
    const double unitRms = rmsOfSlot (*analyser, 0, 48000);

    // Scaled just above and just below the floor.
    const double floor = MeasurementAnalyser::levelFloor;
    EXPECT_EQ (add (*analyser, perfectCapture (rate, 200, static_cast<float> (floor / unitRms * 1.001))), CaptureStatus::Ok);
    EXPECT_EQ (analyser->getCaptureCount(), 2);
    EXPECT_EQ (add (*analyser, perfectCapture (rate, 200, static_cast<float> (floor / unitRms * 0.999))), CaptureStatus::TooWeak);
    EXPECT_EQ (analyser->getCaptureCount(), 2);
    // The uncounted slot holds the refused data until the next capture overwrites it.
    EXPECT_NEAR (rmsOfSlot (*analyser, 2, 48000), floor * 0.999, floor * 1e-4);

    // With the check off, even a gain of 1e-4 is accepted, and the count moves on to include the
    // slot that held the refused data.
    analyser->setLevelCheckEnabled (false);
    EXPECT_EQ (add (*analyser, perfectCapture (rate, 200, 1e-4f)), CaptureStatus::Ok);
    EXPECT_EQ (analyser->getCaptureCount(), 3);
}

TEST (MeasurementAnalyser, EnvelopeCheckComparesEachRepetitionWithTheAverage)
{
    // Identical sweeps; after each, a steady level that differs in the last
    // repetition by delta. The followers settle on the levels, so the largest
    // deviation is that of the last repetition from the average: 3/4 delta.
    const float rate = 44100.0f;
    const float tolerance = 0.031622775f; // the default, -30 dB
    // The level fills samples 24000 to 42999 of each period. That is after the sweep's 22050
    // samples and early enough to end before the next sweep begins.
    auto capture = [rate] (float delta) {
        auto c = perfectCapture (rate, 150, 0.5f);
        for (int j = 0; j < 4; ++j)
            for (int i = 24000; i < 43000; ++i)
                c[static_cast<std::size_t> (j * 44100 + 150 + i)] = j == 3 ? 0.1f + delta : 0.1f;
        return c;
    };

    auto analyser = makeAnalyser (rate);
    analyser->setEnvelopeCheckEnabled (true);
    EXPECT_EQ (add (*analyser, capture (0.0f)), CaptureStatus::Ok);
    // With 4/3 of the tolerance as delta, the deviation of 3/4 delta equals the tolerance, so 0.99
    // must pass and 1.01 must fail. The other three repetitions are only delta / 4 away from the
    // average.
    EXPECT_EQ (add (*analyser, capture (tolerance * 4.0f / 3.0f * 0.99f)), CaptureStatus::Ok);
    EXPECT_EQ (add (*analyser, capture (tolerance * 4.0f / 3.0f * 1.01f)), CaptureStatus::Inconsistent);
    EXPECT_EQ (analyser->getCaptureCount(), 2);

    // -20 dB is a linear 0.1, so the capture just refused, with a deviation of about 0.032, now
    // passes.
    analyser->setEnvelopeToleranceDb (-20.0f);
    EXPECT_NEAR (analyser->getEnvelopeTolerance(), 0.1f, 1e-6f);
    EXPECT_EQ (add (*analyser, capture (tolerance * 4.0f / 3.0f * 1.01f)), CaptureStatus::Ok);

    analyser->setEnvelopeCheckEnabled (false);
    // A delta of 0.5 deviates by 0.375, far over the tolerance, and is accepted only because the
    // check is off.
    EXPECT_EQ (add (*analyser, capture (0.5f)), CaptureStatus::Ok);
    EXPECT_EQ (analyser->getCaptureCount(), 4);
}

TEST (MeasurementAnalyser, HoldsTwentyOneCapturesAndResetReusesSlotZero)
{
    const float rate = 44100.0f;
    auto analyser = makeAnalyser (rate);
    const auto capture = perfectCapture (rate, 50, 0.5f);
    for (int i = 0; i < 21; ++i)
        ASSERT_EQ (add (*analyser, capture), CaptureStatus::Ok) << i;

    // The slot is copied before the extra capture arrives. That capture differs in delay and gain,
    // so any write into the last slot or the start time would show.
    const Signal lastSlot (analyser->getCapture (20), analyser->getCapture (20) + 44100);
    const float start = analyser->getCaptureStartMs();
    EXPECT_EQ (add (*analyser, perfectCapture (rate, 900, 0.25f)), CaptureStatus::Full);
    EXPECT_EQ (analyser->getCaptureCount(), 21);
    EXPECT_EQ (Signal (analyser->getCapture (20), analyser->getCapture (20) + 44100), lastSlot);
    EXPECT_EQ (analyser->getCaptureStartMs(), start);

    analyser->reset();
    EXPECT_EQ (analyser->getCaptureCount(), 0);
    const auto other = perfectCapture (rate, 900, 0.25f);
    ASSERT_EQ (add (*analyser, other), CaptureStatus::Ok);
    auto fresh = makeAnalyser (rate);
    ASSERT_EQ (add (*fresh, other), CaptureStatus::Ok);
    // Exact equality with a new analyser shows that nothing of the 21 earlier captures leaks into
    // the reused slot.
    EXPECT_EQ (Signal (analyser->getCapture (0), analyser->getCapture (0) + 44100),
               Signal (fresh->getCapture (0), fresh->getCapture (0) + 44100));
}

TEST (MeasurementAnalyser, AddingACaptureAllocatesNothing)
{
    auto analyser = makeAnalyser (48000.0f);
    const auto capture = perfectCapture (48000.0f, 400, 0.5f);
    // The guard is created after the analyser and the signal, so that only addCapture and the
    // check around it fall within its count.
    Zo::Testing::AllocationGuard guard;
    EXPECT_EQ (add (*analyser, capture), CaptureStatus::Ok);
    EXPECT_EQ (guard.count(), 0);
}

TEST (MeasurementAnalyser, ShortCapturesAreRefusedWithoutReadingPastTheirEnd)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        const int period = static_cast<int> (rate);
        const int delay = 1000; // start = 999
        auto analyser = makeAnalyser (rate);
        const float before = analyser->getCaptureStartMs();

        // Heap copies of exactly the given length, so a read past the end is
        // an error that sanitizers and guard pages can see.
        for (int length : { 0, 100, period * 5 / 4 - 1, period * 5 / 4, 999 + 4 * period - 1 })
        {
            const auto full = perfectCapture (rate, delay, 0.5f);
            std::unique_ptr<float[]> exact (new float[static_cast<std::size_t> (std::max (length, 1))]);
            std::copy_n (full.begin(), length, exact.get());
            EXPECT_EQ (analyser->addCapture (exact.get(), length), CaptureStatus::TooShort) << length;
        }
        // A null pointer is refused even when the stated length would be enough.
        EXPECT_EQ (analyser->addCapture (nullptr, 10 * period), CaptureStatus::TooShort);
        EXPECT_EQ (analyser->getCaptureCount(), 0);
        EXPECT_EQ (analyser->getCaptureStartMs(), before);

        const auto enough = perfectCapture (rate, delay, 0.5f, 999 + 4 * period);
        EXPECT_EQ (add (*analyser, enough), CaptureStatus::Ok);
    }
}

TEST (MeasurementAnalyser, UnsupportedRatesAndMissingCapturesGiveNoResult)
{
    auto analyser = std::make_unique<MeasurementAnalyser>();
    auto& raw = *analyser;
    const auto capture = perfectCapture (48000.0f, 100, 0.5f);

    // Before prepare and setSampleRate nothing is accepted.
    EXPECT_EQ (add (raw, capture), CaptureStatus::NotReady);
    analyser->prepare();
    // Preparing alone is not enough, because no rate has been set yet.
    EXPECT_EQ (add (raw, capture), CaptureStatus::NotReady);
    EXPECT_TRUE (analyser->computeAverageResponse().empty());

    analyser->setSampleRate (48000.0f);
    EXPECT_TRUE (analyser->computeAverageResponse().empty()); // no capture yet: no NaN
    ASSERT_EQ (add (raw, capture), CaptureStatus::Ok);

    // Another rate must not run with the 48000 Hz tables.
    for (float rate : { 96000.0f, 22050.0f, 0.0f, std::nanf ("") })
    {
        analyser->setSampleRate (rate);
        EXPECT_FALSE (analyser->isReady());
        EXPECT_EQ (add (raw, capture), CaptureStatus::NotReady);
        EXPECT_TRUE (analyser->computeAverageResponse().empty());
    }
    // Unsupported rates suspend the analyser but keep its captures, so returning to 48000 Hz gives
    // a result without measuring again.
    EXPECT_EQ (analyser->getCaptureCount(), 1);

    analyser->setSampleRate (48000.0f);
    EXPECT_EQ (analyser->computeAverageResponse().size(), 32768u);

    // Captures of 48000 Hz cannot be averaged with the tables of 44100 Hz.
    analyser->setSampleRate (44100.0f);
    // Changing to the other supported rate discards the captures, unlike the unsupported rates
    // above.
    EXPECT_EQ (analyser->getCaptureCount(), 0);
    EXPECT_TRUE (analyser->computeAverageResponse().empty());
    analyser->release();
    EXPECT_EQ (add (raw, capture), CaptureStatus::NotReady);

    // A rate set before preparing takes effect at prepare.
    auto early = std::make_unique<MeasurementAnalyser>();
    early->setSampleRate (44100.0f);
    early->prepare();
    EXPECT_EQ (add (*early, perfectCapture (44100.0f, 100, 0.5f)), CaptureStatus::Ok);

    // Only silent captures (level check off): nothing to normalise to.
    auto silent = makeAnalyser (44100.0f);
    silent->setLevelCheckEnabled (false);
    ASSERT_EQ (add (*silent, Signal (5 * 44100, 0.0f)), CaptureStatus::Ok);
    EXPECT_TRUE (silent->computeAverageResponse().empty());
}

TEST (MeasurementAnalyser, AverageIsRepeatableAndAPerfectSystemMeasuresFlat)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        auto analyser = makeAnalyser (rate);
        // The two captures differ in delay and gain. Their flat magnitudes average to a flat one,
        // and normalising removes the remaining level, so neither setting may show in the result.
        ASSERT_EQ (add (*analyser, perfectCapture (rate, 700, 0.7f)), CaptureStatus::Ok);
        ASSERT_EQ (add (*analyser, perfectCapture (rate, 20, 0.3f)), CaptureStatus::Ok);
        const auto first = analyser->computeAverageResponse();
        const auto second = analyser->computeAverageResponse();
        ASSERT_EQ (first.size(), 32768u);
        // Bit-exact equality means that computing the average must not alter the stored captures.
        EXPECT_EQ (first, second);

        // Divided by the test system's own spectrum, a perfect system is flat
        // at -40 dB; only below 30 Hz does the frame's short lead-in before
        // the peak cut the sweep's low-frequency pre-ringing noticeably.
        for (int k = 1; k < 16384; ++k)
        {
            const float f = static_cast<float> (k) * rate / 32768.0f;
            if (f < 30.0f || f > 20000.0f)
                continue;
            ASSERT_NEAR (20.0f * std::log10 (first[static_cast<std::size_t> (2 * k)]), -40.0f, 0.15f) << f << " Hz";
        }
    }
}

TEST (MeasurementAnalyser, BandGainCoversItsBinsAtBothRates)
{
    struct Case
    {
        float rate;
        int lo, hi;
    };
    for (const auto& c : { Case { 44100.0f, 74, 7430 }, Case { 48000.0f, 68, 6826 } })
    {
        // Everything starts at a huge value and only the even slots inside the band are set to 2.
        // Reading a bin beyond either end, or an odd slot, would pull the gain far below 0.5, the
        // reciprocal of the band's mean.
        Signal spectrum (32768, 1e6f);
        for (int k = c.lo; k <= c.hi; ++k)
            spectrum[static_cast<std::size_t> (2 * k)] = 2.0f;
        EXPECT_NEAR (MeasurementAnalyser::computeBandGain (spectrum.data(), c.rate), 0.5f, 1e-4f) << c.rate;

        // Both ends are inside the band: changing either moves the gain.
        const float inside = MeasurementAnalyser::computeBandGain (spectrum.data(), c.rate);
        // The top bin holds only about 3e-5 of the total weight, but going from 2 to 1e6 raises
        // its logarithm by 13.1. The gain drops by about 0.04 percent, which is why the limit is
        // as tight as 0.01 percent.
        for (int edge : { c.lo, c.hi })
        {
            auto changed = spectrum;
            changed[static_cast<std::size_t> (2 * edge)] = 1e6f;
            EXPECT_LT (MeasurementAnalyser::computeBandGain (changed.data(), c.rate), inside * 0.9999f) << edge;
        }

        // The log-frequency weighting: a band that is 1 in its lower half and 4
        // in its upper half (on a log axis) has a geometric mean of 2.
        const float middle = std::sqrt (static_cast<float> (c.lo) * static_cast<float> (c.hi));
        for (int k = c.lo; k <= c.hi; ++k)
            spectrum[static_cast<std::size_t> (2 * k)] = static_cast<float> (k) < middle ? 1.0f : 4.0f;
        EXPECT_NEAR (MeasurementAnalyser::computeBandGain (spectrum.data(), c.rate), 0.5f, 0.01f);
    }
}

TEST (MeasurementAnalyser, MicrophoneCorrectionScalesTheMagnitudes)
{
    const float rate = 48000.0f;
    const auto capture = perfectCapture (rate, 300, 0.5f);
    // Each call measures the same capture with a new analyser, so dividing by the flat result
    // leaves the microphone correction alone. The type and curves are set before the capture is
    // added.
    auto resultFor = [&] (MicType type, auto&& configure) {
        auto analyser = makeAnalyser (rate);
        analyser->setMicType (type);
        configure (*analyser);
        EXPECT_EQ (add (*analyser, capture), CaptureStatus::Ok);
        return analyser->computeAverageResponse();
    };
    auto none = [] (MeasurementAnalyser&) {};
    const auto flat = resultFor (MicType::Flat, none);

    // Built-in responses: the result is the flat one times the response's
    // magnitude (its DC sum at bin 0), checked against a direct DFT.
    for (auto type : { MicType::Condenser, MicType::CondenserOrange, MicType::MEMS })
    {
        const auto result = resultFor (type, none);
        const auto response = MicrophoneCorrection::getResponse (type);
        for (int k : { 0, 7, 300, 4000, 12000, 16383 })
        {
            std::complex<double> sum = 0.0;
            for (std::size_t n = 0; n < response.size(); ++n)
                sum += static_cast<double> (response[n]) * std::polar (1.0, -2.0 * pi * k * static_cast<double> (n) / 32768.0);
            const auto slot = static_cast<std::size_t> (k == 0 ? 0 : 2 * k);
            // Bin 0 is compared with the signed sum of the response, the other bins with a
            // magnitude. No free scale factor is allowed, so the correction must not be normalised
            // away.
            const double expected = k == 0 ? sum.real() : std::abs (sum);
            EXPECT_NEAR (result[slot] / flat[slot], expected, 1e-3 * std::abs (expected)) << k;
            if (k > 0)
            {
                EXPECT_EQ (result[slot + 1], 0.0f);
            }
        }
    }

    // Generic: the user's calibration times the built-in curve; odd slots carry
    // the sum of the two second curves.
    const float fs[] = { 100.0f, 1000.0f, 10000.0f };
    const float levels[] = { 6.0f, 0.0f, -6.0f };
    const float seconds[] = { 1.0f, 2.0f, 3.0f };
    const auto generic = resultFor (MicType::Generic, [&] (MeasurementAnalyser& a) { a.setMicResponseCurves (fs, levels, seconds, 3); });
    const auto curveOnly = resultFor (MicType::Generic, none);
    const auto emptyCalibration = resultFor (MicType::Generic, [&] (MeasurementAnalyser& a) { a.setCustomMicResponse (fs, levels, 0); });
    EXPECT_EQ (curveOnly, emptyCalibration);

    const auto curve = MicrophoneCorrection::getCurve();
    for (int k : { 10, 683, 5461, 10000, 15000 }) // ~15 Hz, 1 kHz, 8 kHz, 14.6 kHz, 22 kHz
    {
        const float f = static_cast<float> (k) * rate / 32768.0f;
        // Interpolates the built-in curve linearly in Hz, independently of the analyser. The curve
        // begins at 0 Hz and ends near 23.8 kHz, so every bin tested falls within a segment.
        float curveLevel = curve[0].level, curveSecond = curve[0].second;
        for (std::size_t i = 1; i < curve.size(); ++i)
            if (f >= curve[i - 1].frequency && f <= curve[i].frequency)
            {
                const float t = (f - curve[i - 1].frequency) / (curve[i].frequency - curve[i - 1].frequency);
                curveLevel = curve[i - 1].level + t * (curve[i].level - curve[i - 1].level);
                curveSecond = curve[i - 1].second + t * (curve[i].second - curve[i - 1].second);
            }
        // The calibration holds its end values below 100 Hz and above 10 kHz and is linear in Hz
        // between its points. Bin 5461, at about 8 kHz, gets -6 * 7000 / 9000 = -4.67 dB.
        float userLevel = f <= 100.0f ? 6.0f : f >= 10000.0f ? -6.0f
                                           : f < 1000.0f     ? 6.0f - 6.0f * (f - 100.0f) / 900.0f
                                                             : -6.0f * (f - 1000.0f) / 9000.0f;
        float userSecond = f <= 100.0f ? 1.0f : f >= 10000.0f ? 3.0f
                                            : f < 1000.0f     ? 1.0f + (f - 100.0f) / 900.0f
                                                              : 2.0f + (f - 1000.0f) / 9000.0f;

        const auto slot = static_cast<std::size_t> (2 * k);
        EXPECT_NEAR (20.0f * std::log10 (curveOnly[slot] / flat[slot]), curveLevel, 1e-3f) << f;
        // Adding levels in decibels corresponds to multiplying the two magnitudes, while the
        // second values are simply added.
        EXPECT_NEAR (20.0f * std::log10 (generic[slot] / flat[slot]), curveLevel + userLevel, 1e-3f) << f;
        EXPECT_NEAR (curveOnly[slot + 1], curveSecond, 1e-4f) << f;
        EXPECT_NEAR (generic[slot + 1], curveSecond + userSecond, 1e-4f) << f;
    }

    // Unknown types correct nothing.
    EXPECT_EQ (resultFor (static_cast<MicType> (9), none), flat);
}

TEST (MeasurementAnalyser, NoiseFloorIsMinus50DecibelsRms)
{
    struct Case
    {
        float level;
        int count;
        bool below;
    };
    // The limit is 10^(-50/20) = 0.00316, so 0.003 lies below it and 0.0033 above. A count of 0 is
    // reported as below whatever the buffer holds.
    for (const auto& c : { Case { 0.003f, 1000, true }, Case { 0.0033f, 1000, false }, Case { 0.0033f, 7, false },
                           Case { 0.0f, 5, true }, Case { 0.5f, 0, true } })
    {
        // At least one sample is allocated, so the pointer refers to real data even for a count of
        // 0.
        Signal samples (static_cast<std::size_t> (std::max (c.count, 1)));
        // Alternating signs keep the magnitude constant, so the RMS equals the level for odd and
        // even counts alike.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = i % 2 == 0 ? c.level : -c.level;
        EXPECT_EQ (MeasurementAnalyser::isBelowNoiseFloor (samples.data(), c.count), c.below) << c.level << " " << c.count;
    }
}
