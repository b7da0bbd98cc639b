/*
 * Tests the filter designers by what their coefficients do. Most checks evaluate the transfer
 * function in double, straight from the arrays a designer fills, and compare gains at DC, Nyquist
 * and the corner with theory; this keeps design errors apart from those of a running filter. The
 * Butterworth tests reach each designer through a table indexed by kind and order, and the
 * first-order tests run once per precision. The later K-weighting tests work on Biquad objects
 * instead, checking coefficients, the combined response and that a redesign keeps the filter's
 * state.
 */
#include "dsp/core/DspMath.h"
#include "dsp/filters/FilterDesigners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
constexpr double pi = 3.141592653589793;

/** H(e^(i w)) of numerator b0 .. bN over 1, a1 .. aN, evaluated in double. */
template <typename T>
std::complex<double> responseAt (const T* b, const T* a, int order, double omega)
{
    const std::complex<double> zInv = std::polar (1.0, -omega);
    std::complex<double> num = 0, den = 1, power = 1;
    // Reads b[0] to b[order] and a[0] to a[order - 1], so larger arrays may be passed.
    // Coefficients are widened before use, which keeps single-precision rounding out of the
    // evaluation itself.
    for (int k = 0; k <= order; ++k)
    {
        num += (double) b[k] * power;
        if (k > 0)
            den += (double) a[k - 1] * power;
        power *= zInv;
    }
    return num / den;
}

// Takes the frequency in hertz and converts it to radians per sample; 12000 Hz at a rate of 48000
// becomes pi / 2.
template <typename T>
double magnitudeAt (const T* b, const T* a, int order, double frequency, double sampleRate)
{
    return std::abs (responseAt (b, a, order, 2.0 * pi * frequency / sampleRate));
}

// For amplitude ratios: 1 / sqrt (2) gives -3.0103. A gain of zero gives minus infinity, so the
// tests compare expected zeros as linear magnitudes.
double dB (double gain) { return 20.0 * std::log10 (gain); }

// The enumerator values are the row numbers of the table in butterworth, so the two orders must
// change together.
enum class Kind
{
    lowpass,
    highpass,
    allpass
};

// Gain, cutoff and sample rate are float for both precisions; only the coefficient arrays follow
// T.
template <typename T>
using Design = void (*) (T*, T*, float, float, float) noexcept;

// order must be 1 to 4, as it is used as a column index without a check.
template <typename T>
Design<T> butterworth (Kind kind, int order)
{
    // The element type Design<T> selects the float or double version of each named function.
    const Design<T> table[3][4] = {
        { designButterworthLowpass1, designButterworthLowpass2, designButterworthLowpass3, designButterworthLowpass4 },
        { designButterworthHighpass1, designButterworthHighpass2, designButterworthHighpass3, designButterworthHighpass4 },
        { designButterworthAllpass1, designButterworthAllpass2, designButterworthAllpass3, designButterworthAllpass4 },
    };
    return table[(int) kind][order - 1];
}

struct ButterworthCase
{
    float cutoff, sampleRate;
};

// Runs every kind and order for each case. The tolerance applies to linear gains, while the cutoff
// checks use a fixed 0.02 dB in both precisions.
template <typename T>
void checkButterworthFamily (double tolerance, std::initializer_list<ButterworthCase> cases)
{
    // A gain other than 1 shows whether the designer applies it at all.
    const float gain = 0.75f;
    for (const auto& c : cases)
        for (int order = 1; order <= 4; ++order)
        {
            SCOPED_TRACE (testing::Message() << "order " << order << " cutoff " << c.cutoff << " rate " << c.sampleRate);
            // Sized for order four; lower orders use only the front of each array.
            T b[5], a[4];

            butterworth<T> (Kind::lowpass, order) (b, a, gain, c.cutoff, c.sampleRate);
            EXPECT_NEAR (std::abs (responseAt (b, a, order, 0.0)), gain, tolerance);
            EXPECT_NEAR (std::abs (responseAt (b, a, order, pi)), 0.0, tolerance);
            // Dividing by the gain leaves the filter's own shape, which has half its power at the
            // cutoff whatever the order. Finding that point at the requested frequency means the
            // design makes up for the bilinear warping.
            EXPECT_NEAR (dB (magnitudeAt (b, a, order, c.cutoff, c.sampleRate) / gain), -3.0103, 0.02);

            butterworth<T> (Kind::highpass, order) (b, a, gain, c.cutoff, c.sampleRate);
            EXPECT_NEAR (std::abs (responseAt (b, a, order, 0.0)), 0.0, tolerance);
            EXPECT_NEAR (std::abs (responseAt (b, a, order, pi)), gain, tolerance);
            EXPECT_NEAR (dB (magnitudeAt (b, a, order, c.cutoff, c.sampleRate) / gain), -3.0103, 0.02);

            butterworth<T> (Kind::allpass, order) (b, a, gain, c.cutoff, c.sampleRate);
            // An all-pass has the same magnitude everywhere, so a sweep up to just below Nyquist
            // replaces the end and cutoff checks. Phase is not examined.
            for (double f = 10.0; f < 0.5 * c.sampleRate; f *= 1.7)
                EXPECT_NEAR (magnitudeAt (b, a, order, f, c.sampleRate), gain, tolerance) << f << " Hz";
        }
}
} // namespace

TEST (ButterworthDesigners, DcGainNyquistGainCutoffAndFlatAllpassSingle)
{
    // Single precision cannot place fourth-order poles much closer to z = 1.
    checkButterworthFamily<float> (2e-3, { { 1000.0f, 48000.0f }, { 23000.0f, 96000.0f }, { 12000.0f, 48000.0f } });
}

TEST (ButterworthDesigners, DcGainNyquistGainCutoffAndFlatAllpassDouble)
{
    // The 40 Hz case, with its poles very near z = 1, is run in double only.
    checkButterworthFamily<double> (1e-5, { { 1000.0f, 48000.0f }, { 23000.0f, 96000.0f }, { 12000.0f, 48000.0f }, { 40.0f, 44100.0f } });
}

TEST (ButterworthDesigners, SteeperWithOrderAndCappedAtFortyFivePercentOfTheRate)
{
    // One octave above the cutoff a Butterworth low-pass of order N is down
    // 10 log10 (1 + 4^N) dB (bilinear warping makes it a little more).
    double previous = 0.0;
    for (int order = 1; order <= 4; ++order)
    {
        double b[5], a[4];
        butterworth<double> (Kind::lowpass, order) (b, a, 1.0f, 1000.0f, 48000.0f);
        const double atOctave = dB (magnitudeAt (b, a, order, 2000.0, 48000.0));
        // The formula gives about -7.0 dB for order 1 and -24.1 dB for order 4.
        EXPECT_NEAR (atOctave, -10.0 * std::log10 (1.0 + std::pow (4.0, order)), 0.2);
        // previous starts at 0 dB, so order 1 must attenuate and each further order must attenuate
        // more than the one before.
        EXPECT_LT (atOctave, previous);
        previous = atOctave;
    }

    for (const auto kind : { Kind::lowpass, Kind::highpass, Kind::allpass })
        for (int order = 1; order <= 4; ++order)
        {
            float b1[5], a1[4], b2[5], a2[4];
            // 30000 Hz lies above the Nyquist frequency of 24000 Hz and must act like the cap,
            // 0.45 * 48000 = 21600 Hz. The comparison is exact, so a capped cutoff has to equal
            // the float product used in the second call.
            butterworth<float> (kind, order) (b1, a1, 1.0f, 30000.0f, 48000.0f);
            butterworth<float> (kind, order) (b2, a2, 1.0f, 0.45f * 48000.0f, 48000.0f);
            for (int k = 0; k <= order; ++k)
                EXPECT_EQ (b1[k], b2[k]);
            for (int k = 0; k < order; ++k)
                EXPECT_EQ (a1[k], a2[k]);
        }
}

TEST (ButterworthDesigners, LowpassFourIntoAFourthOrderSection)
{
    // The loudness meter's use: 23 kHz at 96 kHz, run through the section.
    float b[5], a[4];
    designButterworthLowpass4 (b, a, 1.0f, 23000.0f, 96000.0f);
    FourthOrderFilter filter;
    filter.setCoefficients (b, a);
    EXPECT_NEAR (filter.dcGain(), 1.0f, 1e-5f);
    EXPECT_NEAR (dB (std::abs (filter.response (2.0f * (float) pi * 23000.0f / 96000.0f))), -3.0103, 0.005);

    // A 1 kHz sine passes at unity, a 40 kHz one is strongly attenuated.
    auto peakAfterSettling = [&filter] (double frequency) {
        // The lambda holds the filter by reference, so without a reset the previous sine would
        // leak into the next measurement.
        filter.reset();
        std::vector<float> x (4800);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (float) std::sin (2.0 * pi * frequency * (double) i / 96000.0);
        // Input and output are the same buffer, so this also exercises in-place processing.
        filter.process (x.data(), x.data(), (int32_t) x.size());
        double peak = 0.0;
        // Skips the first 2400 samples, 25 ms at 96 kHz, so the onset transient does not count
        // towards the peak.
        for (size_t i = 2400; i < x.size(); ++i)
            peak = std::max (peak, (double) std::abs (x[i]));
        return dB (peak);
    };
    // 1 kHz has 96 samples per period, so the nearest sample misses the true peak by at most pi /
    // 96 radians, or about 0.005 dB. That fits within the tolerance.
    EXPECT_NEAR (peakAfterSettling (1000.0), 0.0, 0.01);
    EXPECT_LT (peakAfterSettling (40000.0), -40.0);
}

//==============================================================================
template <typename T>
class FirstOrderDesigners : public ::testing::Test
{
};

using Precisions = ::testing::Types<float, double>;
// Runs each TYPED_TEST of this suite for float and for double; the fixture is empty and the type
// arrives as TypeParam.
TYPED_TEST_SUITE (FirstOrderDesigners, Precisions);

TYPED_TEST (FirstOrderDesigners, OnePoleEndGainsAndUnwarpedCutoff)
{
    using T = TypeParam;
    const float gain = 1.5f, cutoff = 3000.0f, rate = 44100.0f;
    const double tolerance = sizeof (T) == sizeof (float) ? 1e-5 : 1e-12;
    // Without pre-warp the -3 dB point lands where the bilinear transform puts
    // the analog cutoff: w = 2 atan (pi fc / fs).
    const double warpedOmega = 2.0 * std::atan (pi * cutoff / rate);
    // For 3000 Hz at 44100 Hz the warped point is about 0.421 radians per sample, or 2956 Hz.
    T b[2], a[1];

    designOnePoleLowpass (b, a, gain, cutoff, rate);
    EXPECT_NEAR (std::abs (responseAt (b, a, 1, 0.0)), gain, tolerance);
    EXPECT_NEAR (std::abs (responseAt (b, a, 1, pi)), 0.0, tolerance);
    EXPECT_NEAR (std::abs (responseAt (b, a, 1, warpedOmega)), gain / std::sqrt (2.0), tolerance);
    // Equal numerator coefficients put the zero exactly at z = -1, so this comparison has no
    // tolerance.
    EXPECT_EQ (b[0], b[1]);

    designOnePoleHighpass (b, a, gain, cutoff, rate);
    EXPECT_NEAR (std::abs (responseAt (b, a, 1, 0.0)), 0.0, tolerance);
    EXPECT_NEAR (std::abs (responseAt (b, a, 1, pi)), gain, tolerance);
    EXPECT_NEAR (std::abs (responseAt (b, a, 1, warpedOmega)), gain / std::sqrt (2.0), tolerance);

    designOnePoleAllpass (b, a, gain, cutoff, rate);
    // Magnitude alone cannot tell the two ends of an all-pass apart, so the real parts pin the
    // polarity: inverted at DC, upright at Nyquist.
    EXPECT_NEAR (responseAt (b, a, 1, 0.0).real(), -gain, tolerance);
    EXPECT_NEAR (responseAt (b, a, 1, pi).real(), gain, tolerance);
    for (double w = 0.01; w < pi; w *= 2.0)
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, w)), gain, tolerance);
}

TYPED_TEST (FirstOrderDesigners, ShelvesHaveTheirEndGainsAndMeetHalfWayAtTheCorner)
{
    using T = TypeParam;
    const double tolerance = sizeof (T) == sizeof (float) ? 2e-5 : 1e-12;
    const float gain = 0.8f, shelfDb = 6.0f, rate = 48000.0f;
    const double A = std::pow (10.0, shelfDb / 20.0);

    // A quarter of the rate (and a hair either side) is where the textbook
    // quotient for alpha is 0 / 0 or loses its digits.
    for (const float corner : { 100.0f, 1000.0f, 11999.0f, 12000.0f, 12001.0f, 20000.0f })
    {
        SCOPED_TRACE (corner);
        // The corner is used without the arctangent of the one-pole test, so these shelves are
        // expected to hit the requested frequency exactly.
        const double omega = 2.0 * pi * corner / rate;
        T b[2], a[1];

        designLowShelf (b, a, gain, shelfDb, corner, rate);
        EXPECT_TRUE (std::isfinite ((double) b[0]) && std::isfinite ((double) b[1]) && std::isfinite ((double) a[0]));
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, 0.0)), gain * A, tolerance);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, pi)), gain, tolerance);
        // Half way is meant in power here: the mean of A^2 and 1. For 6 dB, A is about 1.995, so
        // the factor is about 1.578, against sqrt (A) = 1.413 for the half in decibels.
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, omega)), gain * std::sqrt ((A * A + 1.0) / 2.0), tolerance);

        designHighShelf (b, a, gain, shelfDb, corner, rate);
        EXPECT_TRUE (std::isfinite ((double) b[0]) && std::isfinite ((double) b[1]) && std::isfinite ((double) a[0]));
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, 0.0)), gain, tolerance);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, pi)), gain * A, tolerance);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, omega)), gain * std::sqrt ((A * A + 1.0) / 2.0), tolerance);

        // A 0 dB shelf has equal end gains, so the response must be flat at the plain gain.
        designLowShelf (b, a, gain, 0.0f, corner, rate);
        for (double w = 0.001; w < pi; w *= 3.0)
            EXPECT_NEAR (std::abs (responseAt (b, a, 1, w)), gain, tolerance);
    }
}

TYPED_TEST (FirstOrderDesigners, CentredShelvesAreHalfWayInDecibelsAtTheCentre)
{
    using T = TypeParam;
    const double tolerance = sizeof (T) == sizeof (float) ? 2e-5 : 1e-12;
    const float gain = 1.25f, rate = 48000.0f, centre = 2000.0f;
    // The centre is not pre-warped, so it is looked up where the bilinear transform moves it.
    const double centreOmega = 2.0 * std::atan (pi * centre / rate);

    for (const float shelfDb : { -12.0f, 0.0f, 9.0f })
    {
        SCOPED_TRACE (shelfDb);
        // For -12 dB, A is about 0.251 and the centre factor sqrt (A) about 0.501, which is -6 dB.
        const double A = std::pow (10.0, shelfDb / 20.0);
        T b[2], a[1];

        designLowShelfCentred (b, a, gain, shelfDb, centre, rate);
        // Scaling the tolerance by A keeps the allowed error in proportion to the shelf's gain,
        // looser for a boost and tighter for a cut.
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, 0.0)), gain * A, tolerance * A);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, pi)), gain, tolerance);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, centreOmega)), gain * std::sqrt (A), tolerance);

        designHighShelfCentred (b, a, gain, shelfDb, centre, rate);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, 0.0)), gain, tolerance);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, pi)), gain * A, tolerance * A);
        EXPECT_NEAR (std::abs (responseAt (b, a, 1, centreOmega)), gain * std::sqrt (A), tolerance);
    }
}

//==============================================================================
TEST (KWeighting, CoefficientsAndResponseAt48kHz)
{
    Biquad shelf, highpass;
    designKWeighting (shelf, highpass, 48000.0f);

    float b[3], a[2];
    shelf.getCoefficients (b, a);
    // These values give a gain of 1 at DC, where both coefficient sums are 0.0418215, and about
    // 1.585, or 4 dB, at Nyquist.
    const float shelfB[] = { 1.5351249f, -2.6916962f, 1.1983928f };
    const float shelfA[] = { -1.6906593f, 0.7324808f };
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (b[k], shelfB[k], 2e-6f) << "shelf b" << k;
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR (a[k], shelfA[k], 2e-6f) << "shelf a" << k + 1;

    highpass.getCoefficients (b, a);
    // The numerator is (1 - z^-1)^2, a double zero at DC. It is not scaled for unity gain: at
    // Nyquist the section gives 4 / 3.98012, about 1.005.
    const float highB[] = { 1.0f, -2.0f, 1.0f };
    const float highA[] = { -1.9900475f, 0.9900723f };
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR (b[k], highB[k], 2e-6f) << "high-pass b" << k;
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR (a[k], highA[k], 2e-6f) << "high-pass a" << k + 1;

    struct Point
    {
        float frequency;
        double decibels;
    };
    for (const auto& p : { Point { 1000.0f, 0.70 }, Point { 10000.0f, 4.04 }, Point { 40.0f, -5.57 } })
    {
        const float omega = 2.0f * (float) pi * p.frequency / 48000.0f;
        // The sections run in series, so their magnitudes multiply.
        const double cascade = std::abs (shelf.response (omega)) * std::abs (highpass.response (omega));
        EXPECT_NEAR (dB (cascade), p.decibels, 0.005) << p.frequency << " Hz";
    }
}

TEST (KWeighting, KeepsTheStateAndFollowsTheRate)
{
    Biquad shelf, highpass;
    float lb[3], la[2];
    designButterworthLowpass2 (lb, la, 1.0f, 1000.0f, 44100.0f);
    // A low-pass and a reset to 0.5 give the section a state other than zero before
    // designKWeighting replaces the coefficients.
    shelf.setCoefficients (lb, la);
    shelf.resetTo (0.5f);
    designKWeighting (shelf, highpass, 44100.0f);

    // The state survives the design: silence in still gives the stored
    // state out on the first sample.
    float zero = 0.0f, out = 0.0f;
    // With zero input, a non-zero output can only come from the stored state; a design that
    // cleared it would output 0.
    shelf.process (&zero, &out, 1);
    EXPECT_NE (out, 0.0f);

    // The shelf sits near +4 dB at the top at every rate.
    for (const float rate : { 44100.0f, 96000.0f, 192000.0f })
    {
        designKWeighting (shelf, highpass, rate);
        // 15 kHz lies below Nyquist even at 44.1 kHz, so one test frequency serves all three
        // rates.
        const float omega = 2.0f * (float) pi * 15000.0f / rate;
        EXPECT_NEAR (dB (std::abs (shelf.response (omega))), 4.0, 0.2) << rate;
        EXPECT_NEAR (std::abs (highpass.response (0.0f)), 0.0, 1e-4) << rate;
    }
}
