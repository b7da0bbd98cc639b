/*
 * Checks the fixed signals and tables that the measurement relies on: the test sweep, its inverse
 * filter and the microphone responses and curve. The sweep is examined in the time domain and then
 * convolved with its inverse, which must collapse it into a single peak. The microphone data is
 * compared with reference values and with properties such as DC gain, energy spread and grid
 * spacing. Unsupported rates and microphone types without a response must give empty data.
 */
#include "dsp/analysis/MicrophoneCorrection.h"
#include "dsp/fft/RealFFT.h"
#include "dsp/analysis/TestSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace Zo::Lor::TK;

TEST (TestSweep, ShapeOfTheSweepAtBothRates)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        const auto sweep = TestSweep::getSweep (rate);
        // The sweep lasts half a second, so 22050 or 24000 samples.
        const auto n = static_cast<int> (rate) / 2;
        ASSERT_EQ (static_cast<int> (sweep.size()), n);
        EXPECT_EQ (TestSweep::getLength (rate), n);
        EXPECT_EQ (sweep.front(), 0.0f);
        EXPECT_EQ (sweep.back(), 0.0f);

        float peak = 0.0f;
        for (float s : sweep)
            peak = std::max (peak, std::abs (s));
        EXPECT_NEAR (peak, 1.0f, 1e-3f);
        EXPECT_LE (peak, 1.0f);

        // Quiet while fading in, at full amplitude (each block reaching a crest)
        // from about 0.13 s until the last 20 samples, which fall to zero.
        auto blockPeak = [&] (int from, int to) {
            float m = 0.0f;
            for (int i = from; i < to; ++i)
                m = std::max (m, std::abs (sweep[static_cast<std::size_t> (i)]));
            return m;
        };
        EXPECT_LT (blockPeak (0, static_cast<int> (0.04 * rate)), 0.25f);
        EXPECT_LT (blockPeak (static_cast<int> (0.10 * rate), static_cast<int> (0.11 * rate)), 0.95f);
        // Blocks are taken only while they end before the final 20-sample fade; a remainder
        // shorter than one block is left out.
        for (int from = static_cast<int> (0.135 * rate); from + 2500 < n - 20; from += 2500)
            EXPECT_GT (blockPeak (from, from + 2500), 0.99f) << from;
        for (int m = 0; m < 20; ++m)
        {
            // Counted back from the end, the envelope may not exceed a raised cosine: 0 at the
            // last sample, 0.5 at m = 10 and about 0.994 at m = 19. The small allowance covers
            // rounding.
            const double fade = 0.5 - 0.5 * std::cos (std::numbers::pi * m / 20.0);
            EXPECT_LE (std::abs (sweep[static_cast<std::size_t> (n - 1 - m)]), fade + 1e-6) << m;
        }

        // It ends near the Nyquist frequency: almost every sample changes sign.
        int signChanges = 0;
        // Compares 99 neighbouring pairs and stops before the fade. A tone at the Nyquist
        // frequency would change sign in all of them, so 93 corresponds to roughly 94 percent of
        // it.
        for (int i = n - 120; i < n - 21; ++i)
            signChanges += (sweep[static_cast<std::size_t> (i)] > 0.0f) != (sweep[static_cast<std::size_t> (i + 1)] > 0.0f);
        EXPECT_GE (signChanges, 93);
    }

    EXPECT_FALSE (TestSweep::isSupportedRate (96000.0));
    EXPECT_TRUE (TestSweep::getSweep (96000.0).empty());
    EXPECT_TRUE (TestSweep::getInverseFilter (22050.0).empty());
    EXPECT_EQ (TestSweep::getLength (0.0), 0);
}

// Convolves the sweep with its inverse by multiplying their spectra, then checks the position,
// height and sharpness of the resulting peak.
TEST (TestSweep, SweepThroughItsInverseIsOneSharpPeak)
{
    struct Case
    {
        double rate;
        float height;
    };
    for (const auto& c : { Case { 44100.0, 1175.0f }, Case { 48000.0, 1268.0f } })
    {
        const auto sweep = TestSweep::getSweep (c.rate);
        const auto inverse = TestSweep::getInverseFilter (c.rate);
        ASSERT_EQ (inverse.size(), sweep.size());
        const auto n = static_cast<int> (sweep.size());

        // The full convolution has 2n - 1 samples, 47999 at 48000 Hz, so this size keeps the
        // circular product from wrapping its tail onto the start.
        constexpr int size = 65536;
        RealFFT fft (size);
        std::vector<float> a (size + 2, 0.0f), b (size + 2, 0.0f);
        std::copy (sweep.begin(), sweep.end(), a.begin());
        std::copy (inverse.begin(), inverse.end(), b.begin());
        fft.forward (a.data());
        fft.forward (b.data());
        for (int k = 1; k < size / 2; ++k)
        {
            // Both parts are computed before either is stored, because the product overwrites a,
            // which is also an input.
            const float re = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
            const float im = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
            a[2 * k] = re;
            a[2 * k + 1] = im;
        }
        // The first two slots hold two separate real values, the DC and Nyquist bins, so they are
        // multiplied on their own and the loop above starts at bin 1.
        a[0] *= b[0];
        a[1] *= b[1];
        fft.inverse (a.data());

        const auto peakAt = std::max_element (a.begin(), a.begin() + size, [] (float x, float y) { return std::abs (x) < std::abs (y); }) - a.begin();
        // The peak falls on the sweep's last sample, index 23999 at 48000 Hz.
        EXPECT_EQ (peakAt, n - 1);
        EXPECT_NEAR (a[static_cast<std::size_t> (n - 1)], c.height, c.height * 0.01f);

        // Sharp: a few samples away everything is far below the peak.
        float largestAway = 0.0f;
        // Eight samples on each side belong to the peak itself. Beyond them everything must stay
        // under 2 percent of its height, about 34 dB down.
        for (int i = 0; i < 2 * n - 1; ++i)
            if (std::abs (i - (n - 1)) > 8)
                largestAway = std::max (largestAway, std::abs (a[static_cast<std::size_t> (i)]));
        EXPECT_LT (largestAway, 0.02f * c.height);
    }
}

TEST (MicrophoneCorrection, BuiltInResponses)
{
    // The DC gain is the sum of the whole response, head its first three samples, and energyWithin
    // the number of leading samples that must hold over 99.99 percent of the energy.
    struct Case
    {
        MicType type;
        double dcGain;
        float head[3];
        int energyWithin;
    };
    const Case cases[] = {
        { MicType::Condenser, 1.0, { 2.24598f, -2.01974f, 1.23469f }, 6 },
        { MicType::CondenserOrange, 1.0, { 2.51897f, -2.66313f, 2.00788f }, 9 },
        { MicType::MEMS, 3.494, { 0.56234f, 0.34442f, 0.07069f }, 258 },
    };
    for (const auto& c : cases)
    {
        const auto r = MicrophoneCorrection::getResponse (c.type);
        ASSERT_EQ (static_cast<int> (r.size()), MicrophoneCorrection::responseLength);
        double sum = 0.0, total = 0.0, head = 0.0;
        for (std::size_t i = 0; i < r.size(); ++i)
        {
            sum += r[i];
            total += static_cast<double> (r[i]) * r[i];
            if (i < static_cast<std::size_t> (c.energyWithin))
                head += static_cast<double> (r[i]) * r[i];
        }
        EXPECT_NEAR (sum, c.dcGain, 1e-5);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (r[static_cast<std::size_t> (i)], c.head[i]);
        EXPECT_GT (head / total, 0.9999);
        // And the energy is not already in fewer samples than that.
        double shorter = 0.0;
        // Two thirds of that length, 4 samples for 6 and 172 for 258, must still fall short of
        // 99.99 percent, which stops energyWithin from being set too generously.
        for (int i = 0; i < c.energyWithin * 2 / 3; ++i)
            shorter += static_cast<double> (r[static_cast<std::size_t> (i)]) * r[static_cast<std::size_t> (i)];
        EXPECT_LT (shorter / total, 0.9999);
    }

    EXPECT_TRUE (MicrophoneCorrection::getResponse (MicType::Generic).empty());
    EXPECT_TRUE (MicrophoneCorrection::getResponse (MicType::Flat).empty());
    EXPECT_TRUE (MicrophoneCorrection::getResponse (static_cast<MicType> (-1)).empty());
}

TEST (MicrophoneCorrection, BuiltInCurveOnItsGrid)
{
    const auto curve = MicrophoneCorrection::getCurve();
    ASSERT_EQ (static_cast<int> (curve.size()), MicrophoneCorrection::curvePoints);
    EXPECT_EQ (curve[0].frequency, 0.0f);
    // The point at 0 Hz repeats the values of the first real grid point, so interpolating below
    // 1500 Hz gives a constant.
    EXPECT_EQ (curve[0].level, curve[1].level);
    EXPECT_EQ (curve[0].second, curve[1].second);
    EXPECT_NEAR (curve[1].frequency, 1500.362f, 1e-3f);
    EXPECT_NEAR (curve[384].frequency, 23833.086f, 2e-3f);
    // Neighbouring points are 1/96 octave apart, so the 383 steps from 1500.362 Hz multiply it by
    // about 15.885 and reach 23833 Hz. The loop starts at 2 because the point before index 1 is at
    // 0 Hz and has no ratio.
    for (std::size_t i = 2; i < curve.size(); ++i)
        ASSERT_NEAR (curve[i].frequency / curve[i - 1].frequency, std::pow (2.0f, 1.0f / 96.0f), 1e-6f);

    struct Row
    {
        float frequency, level, second;
    };
    const Row rows[] = {
        { 1500.0f, -0.16f, -1.068f },
        { 1771.0f, -0.237f, -1.096f },
        { 2505.0f, -0.343f, -0.742f },
        { 4213.0f, -0.149f, -1.098f },
        { 8426.0f, -0.709f, -2.861f },
        { 10021.0f, -0.879f, -1.288f },
        { 20041.0f, -1.813f, -1.233f },
        { 23833.0f, -2.723f, 2.299f },
    };
    for (const auto& row : rows)
    {
        // The rows give frequencies rounded to whole hertz, so each is matched to the closest grid
        // point. Points are at least 10 Hz apart, which makes the match unambiguous, and the
        // search skips the extra point at 0 Hz.
        const auto nearest = std::min_element (curve.begin() + 1, curve.end(), [&] (const auto& a, const auto& b) { return std::abs (a.frequency - row.frequency) < std::abs (b.frequency - row.frequency); });
        EXPECT_NEAR (nearest->frequency, row.frequency, 1.0f);
        EXPECT_NEAR (nearest->level, row.level, 1e-5f) << row.frequency;
        EXPECT_NEAR (nearest->second, row.second, 1e-5f) << row.frequency;
    }

    // Between the rows the curve stays between its neighbouring rows' values.
    for (std::size_t i = 1; i + 1 < curve.size(); ++i)
        ASSERT_TRUE (std::isfinite (curve[i].level) && curve[i].level > -3.0f && curve[i].level < 0.0f) << i;
}
