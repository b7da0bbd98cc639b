/*
 * Checks the conversion of whole buffers between sample rates. prepare fixes the two rates, the
 * longest input and the filter settings; process then converts one buffer as a unit and reports
 * whether it accepted the length. The tests compare the output with input samples, with the
 * anti-alias kernel and with the gain expected from the rate ratio, and look at what happens to
 * output space beyond the converted samples.
 */
#include "dsp/resampling/BufferResampler.h"
#include "dsp/resampling/FirLowpass.h"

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
using Signal = std::vector<float>;

} // namespace

TEST (BufferResampler, ConvertedLengths)
{
    // The result is rounded to the nearest sample: 1088.4 becomes 1088, while 918.75 becomes 919.
    EXPECT_EQ (BufferResampler::convertedLength (1000, 44100.0f, 48000.0f), 1088);
    EXPECT_EQ (BufferResampler::convertedLength (1000, 48000.0f, 44100.0f), 919);
    EXPECT_EQ (BufferResampler::convertedLength (1000, 48000.0f, 96000.0f), 2000);
    EXPECT_EQ (BufferResampler::convertedLength (16384, 44100.0f, 48000.0f), 17833);
}

TEST (BufferResampler, EqualRatesCopyOnly)
{
    BufferResampler resampler;
    resampler.prepare (48000.0f, 48000.0f, 100, 128, 64);
    const auto x = noise (100, 1);
    // The value 9 marks untouched output. With equal rates the samples past the input keep it,
    // whereas a real conversion fills them with zeros.
    Signal y (120, 9.0f);
    ASSERT_TRUE (resampler.process (x.data(), 100, y.data(), 120));
    for (std::size_t i = 0; i < 100; ++i)
        ASSERT_EQ (y[i], x[i]);
    for (std::size_t i = 100; i < 120; ++i)
        ASSERT_EQ (y[i], 9.0f);
}

TEST (BufferResampler, DoublingTheRateKeepsEveryInputSampleHalved)
{
    BufferResampler resampler;
    resampler.prepare (48000.0f, 96000.0f, 500, 128, 64);
    const auto x = noise (500, 2);
    Signal y (1004, 9.0f);
    ASSERT_TRUE (resampler.process (x.data(), 500, y.data(), 1004));
    // Every second output falls exactly on an input sample. The factor 0.5 is the ratio 48000 /
    // 96000 by which the output is scaled.
    for (std::size_t i = 0; i < 500; ++i)
        ASSERT_NEAR (y[2 * i], 0.5f * x[i], 1e-6f) << i;
    for (std::size_t i = 1000; i < 1004; ++i)
        EXPECT_EQ (y[i], 0.0f);
}

TEST (BufferResampler, HalvingTheRateFiltersWithoutDelayAndScales)
{
    BufferResampler resampler;
    resampler.prepare (96000.0f, 48000.0f, 1000, 128, 64);
    Signal x (1000, 0.0f);
    x[100] = 1.0f;
    Signal y (500);
    ASSERT_TRUE (resampler.process (x.data(), 1000, y.data(), 500));

    // The anti-alias kernel (cut-off 22800 Hz at 96 kHz), centred on the
    // impulse, every second tap, times 2.
    Signal h (128);
    FirLowpass::design (h.data(), 128, 0.475f * 48000.0f, 96000.0f);
    EXPECT_EQ (std::max_element (y.begin(), y.end()) - y.begin(), 50);
    for (int k = 0; k < 500; ++k)
    {
        // Output k sits at input position 2k, and tap 64 is the kernel centre. k = 50 therefore
        // reads tap 64, k = 18 reads tap 0, and k = 82 would read tap 128, which is past the end.
        const int tap = 2 * k - 100 + 64;
        const float want = tap >= 0 && tap < 128 ? 2.0f * h[static_cast<std::size_t> (tap)] : 0.0f;
        ASSERT_NEAR (y[static_cast<std::size_t> (k)], want, 1e-5f) << k;
    }
    // The centre tap is 2 * 22800 / 96000 = 0.475, and the scaling by 2 makes it 0.95.
    EXPECT_NEAR (y[50], 0.95f, 1e-5f);
}

TEST (BufferResampler, OutputIsRoundedDownToAMultipleOfFour)
{
    // 1000 samples from 48 to 44.1 kHz convert to 919: 916 are computed,
    // the rest of the output is zero.
    BufferResampler resampler;
    resampler.prepare (48000.0f, 44100.0f, 1000, 128, 64);
    const Signal x (1000, 1.0f);
    Signal y (925, 9.0f);
    ASSERT_TRUE (resampler.process (x.data(), 1000, y.data(), 925));
    // A constant input comes out scaled by the rate ratio, about 1.088. Index 500 is far from both
    // ends, where the kernel would reach into silence.
    const float gain = 48000.0f / 44100.0f;
    EXPECT_NEAR (y[500], gain, 0.01f * gain);
    EXPECT_GT (y[915], 0.1f);
    for (std::size_t i = 916; i < 925; ++i)
        EXPECT_EQ (y[i], 0.0f) << i;

    // A shorter output is filled to its capacity rounded down the same way.
    Signal shortOut (301, 9.0f);
    ASSERT_TRUE (resampler.process (x.data(), 1000, shortOut.data(), 301));
    // 301 rounds down to 300, so index 299 is the last computed sample and index 300 is zero.
    EXPECT_NEAR (shortOut[299], gain, 0.01f * gain);
    EXPECT_EQ (shortOut[300], 0.0f);
}

TEST (BufferResampler, EachBufferStartsFromSilence)
{
    const auto first = noise (800, 3);
    Signal second (600, 0.0f);
    second[10] = 1.0f;

    BufferResampler reused, fresh;
    reused.prepare (96000.0f, 44100.0f, 1000, 128, 64);
    fresh.prepare (96000.0f, 44100.0f, 1000, 128, 64);
    Signal a (400), b (400);
    ASSERT_TRUE (reused.process (first.data(), 800, a.data(), 400));
    // Overwrites the result of the first buffer. Any filter history left from the noise would make
    // this output differ from that of the fresh resampler.
    ASSERT_TRUE (reused.process (second.data(), 600, a.data(), 400));
    ASSERT_TRUE (fresh.process (second.data(), 600, b.data(), 400));
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (a[i], b[i]) << i;
}

TEST (BufferResampler, ALengthAboveThePreparedMaximumIsRefused)
{
    // One rate lowers and the other raises the sample rate, so both directions must refuse.
    for (float to : { 44100.0f, 96000.0f })
    {
        SCOPED_TRACE (to);
        BufferResampler resampler;
        resampler.prepare (48000.0f, to, 100, 128, 64);
        const auto x = noise (200, 4);
        Signal y (400, 9.0f);
        // A refusal still writes: the whole output becomes zero instead of keeping old data. The
        // resampler stays usable, as the accepted call with 100 samples shows.
        EXPECT_FALSE (resampler.process (x.data(), 200, y.data(), 400));
        for (float s : y)
            ASSERT_EQ (s, 0.0f);
        EXPECT_TRUE (resampler.process (x.data(), 100, y.data(), 400));
    }
}
