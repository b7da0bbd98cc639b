/*
 * Checks the recursive filter sections, the complex division helper and the one-pole smoother
 * against independent references. Typed tests run the same cases on sections of order 1, 2 and 4
 * with float and double coefficients. The usual path is to design coefficients, load them, push a
 * block through process and compare it with a reference, an expected steady state or a second
 * instance fed differently. Sections carry state from one process call to the next, so the order
 * of calls on one object matters. Later tests compare the direct form with the transposed one and
 * follow RampedBiquad sample by sample as it glides between sets.
 */
#include "dsp/filters/FilterDesigners.h"
#include "dsp/filters/FilterSections.h"
#include "tests/support/AllocationGuard.h"

#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using Zo::Testing::noise;
using Signal = std::vector<float>;

/** The difference equation y[n] = sum b_k x[n-k] - sum a_k y[n-k] in long
        double: the reference every section form must reproduce. */
std::vector<double> directReference (const std::vector<double>& b, const std::vector<double>& a, const Signal& x)
{
    // The recursion feeds its own rounding errors back, so it runs in long double and is narrowed
    // to double on return. That keeps the reference error well below the tolerances used by the
    // callers.
    std::vector<long double> y (x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        long double acc = 0;
        // Stopping at k <= n treats input before the first sample as zero, which matches a section
        // with cleared state.
        for (size_t k = 0; k < b.size() && k <= n; ++k)
            acc += (long double) b[k] * x[n - k];
        // The leading denominator coefficient 1 is not stored, so a[0] is a_1 and pairs with y[n -
        // 1]. This is why the loop starts at 1 and reads a[k - 1].
        for (size_t k = 1; k <= a.size() && k <= n; ++k)
            acc -= (long double) a[k - 1] * y[n - k];
        y[n] = acc;
    }
    return { y.begin(), y.end() };
}

// A stable, clearly non-trivial design of each order at 48 kHz.
template <typename T>
void designOrder (int order, T* b, T* a)
{
    // b receives order + 1 values and a receives order values. The default branch serves order 4,
    // so a section type of another order would overrun its arrays here unless it gets its own
    // case.
    switch (order)
    {
        case 1:
            designOnePoleLowpass (b, a, 0.8f, 2000.0f, 48000.0f);
            break;
        case 2:
            designButterworthHighpass2 (b, a, 1.2f, 300.0f, 48000.0f);
            break;
        default:
            designButterworthLowpass4 (b, a, 0.9f, 3000.0f, 48000.0f);
            break;
    }
}
} // namespace

//==============================================================================
template <typename Section>
class TransposedSectionTest : public ::testing::Test
{
};

using SectionTypes = ::testing::Types<OnePoleFilter, OnePoleFilterDouble, Biquad, BiquadDouble,
                                      FourthOrderFilter, FourthOrderFilterDouble>;
// Each TYPED_TEST below is instantiated once per listed type. A type joining the list must offer
// CoefficientType, order and the process, response and reset calls the tests use.
TYPED_TEST_SUITE (TransposedSectionTest, SectionTypes);

// A section without coefficients must copy its input. 37 is 9 * 4 + 1, so a leftover sample is
// covered besides whole groups of four.
TYPED_TEST (TransposedSectionTest, NewSectionIsTheIdentity)
{
    TypeParam section;
    const auto in = noise (37, 1);
    Signal out (in.size());
    section.process (in.data(), out.data(), (int32_t) in.size());
    // Exact equality holds for the double sections too, because a float survives the trip to
    // double and back unchanged.
    EXPECT_EQ (in, out);

    const auto h = section.response (0.7);
    EXPECT_EQ (h.real(), 1);
    EXPECT_EQ (h.imag(), 0);
}

TYPED_TEST (TransposedSectionTest, MatchesTheDifferenceEquation)
{
    using Coeff = typename TypeParam::CoefficientType;
    constexpr int N = TypeParam::order;

    // N + 1 numerator values but N denominator values, since the leading 1 of the denominator is
    // implied.
    Coeff b[N + 1], a[N];
    designOrder<Coeff> (N, b, a);
    TypeParam section;
    section.setCoefficients (b, a);

    const auto in = noise (203, 2);
    Signal out (in.size());
    section.process (in.data(), out.data(), (int32_t) in.size());

    const auto ref = directReference ({ b, b + N + 1 }, { a, a + N }, in);
    // Double coefficients cannot bring the error to zero: storing a result near 1 as float already
    // costs up to about 6e-8, so 2e-7 leaves a few such roundings.
    const double tolerance = sizeof (Coeff) == sizeof (float) ? 2e-5 : 2e-7; // the output is float
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], ref[i], tolerance) << "sample " << i;
}

TYPED_TEST (TransposedSectionTest, InPlaceAndSplitBlocksGiveTheSameSamples)
{
    using Coeff = typename TypeParam::CoefficientType;
    constexpr int N = TypeParam::order;
    Coeff b[N + 1], a[N];
    designOrder<Coeff> (N, b, a);

    // Three instances get the same coefficients because each carries its own state. Reusing one
    // would start the second run from the tail of the first.
    TypeParam whole, inPlace, halves;
    for (auto* s : { &whole, &inPlace, &halves })
        s->setCoefficients (b, a);

    const auto in = noise (101, 3); // odd, so the four-sample rounds leave a remainder
    Signal outWhole (in.size()), buffer = in, outHalves (in.size());

    // The block sizes leave different remainders: 101 is 25 * 4 + 1, 50 is 12 * 4 + 2 and 51 is 12
    // * 4 + 3.
    whole.process (in.data(), outWhole.data(), 101);
    inPlace.process (buffer.data(), buffer.data(), 101);
    // The second call must continue from the state left by the first. If state were dropped or
    // rounded between calls, samples from index 50 on would differ.
    halves.process (in.data(), outHalves.data(), 50);
    halves.process (in.data() + 50, outHalves.data() + 50, 51);

    // Compared exactly, so grouped samples and leftover samples have to go through the same
    // arithmetic in the same order. A rewrite that merely reorders additions can fail here.
    EXPECT_EQ (outWhole, buffer);
    EXPECT_EQ (outWhole, outHalves);
}

TYPED_TEST (TransposedSectionTest, ResetToGivesTheSteadyStateWithoutTransient)
{
    using Coeff = typename TypeParam::CoefficientType;
    constexpr int N = TypeParam::order;
    Coeff b[N + 1], a[N];
    designOrder<Coeff> (N, b, a);

    TypeParam section;
    section.setCoefficients (b, a);
    const float x = 0.7f;
    // Puts the section in the state it would reach after an endless constant input of 0.7, so the
    // very first output already equals dcGain times 0.7. The order 2 design is a high-pass and
    // therefore rests near 0.
    section.resetTo (x);

    const auto expected = (float) (section.dcGain() * Coeff (x));
    Signal in (64, x), out (64);
    section.process (in.data(), out.data(), 64);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected, 4e-5f) << "sample " << i;

    // With the state cleared, no earlier input or output contributes, so the first sample is just
    // b0 * x. This would fail if the steady state set by resetTo survived.
    section.reset();
    section.process (in.data(), out.data(), 1);
    EXPECT_NEAR (out[0], (float) (b[0] * Coeff (x)), 1e-6f);
}

TYPED_TEST (TransposedSectionTest, ResponseAtDcNyquistAndAtAPoleOnTheUnitCircle)
{
    using Coeff = typename TypeParam::CoefficientType;
    constexpr int N = TypeParam::order;
    Coeff b[N + 1], a[N];
    // For order 2 this gives b = 0.125, 0.25, 0.375 and, in the next loop, a = -0.0625, 0.125.
    for (int k = 0; k <= N; ++k)
        b[k] = Coeff (0.125) * Coeff (k + 1); // dyadic, so the sums below are exact
    for (int k = 0; k < N; ++k)
        a[k] = Coeff (0.0625) * Coeff (k + 1) * (k % 2 == 0 ? -1 : 1);

    TypeParam section;
    section.setCoefficients (b, a);

    // At z = 1 the response is the plain sum of b over 1 plus the sum of a; at z = -1 the terms
    // alternate in sign. altA starts with the sign of z^N, which belongs to the implied leading 1.
    Coeff sumB = 0, sumA = 1, altB = 0, altA = (N % 2 == 0 ? 1 : -1);
    for (int k = 0; k <= N; ++k)
    {
        sumB += b[k];
        altB += ((N - k) % 2 == 0 ? 1 : -1) * b[k]; // z = -1: b_k z^(N-k)
    }
    // For order 2 the totals are sumB = 0.75, sumA = 1.0625, altB = 0.25 and altA = 1.1875, so the
    // expected responses are about 0.706 at DC and 0.211 at Nyquist.
    for (int k = 1; k <= N; ++k)
    {
        sumA += a[k - 1];
        altA += ((N - k) % 2 == 0 ? 1 : -1) * a[k - 1];
    }

    const double tolerance = sizeof (Coeff) == sizeof (float) ? 1e-5 : 1e-12;
    // A real argument is an angle, so 0 means z = 1. The complex overload used for Nyquist takes
    // the point z itself.
    const auto atDc = section.response (Coeff (0));
    EXPECT_NEAR (atDc.real(), sumB / sumA, tolerance);
    EXPECT_NEAR (atDc.imag(), 0, tolerance);
    const auto atNyquist = section.response (std::complex<Coeff> (-1, 0));
    EXPECT_NEAR (atNyquist.real(), altB / altA, tolerance);

    // Moving the last denominator coefficient so that 1 + sum a = 0 puts a
    // pole at z = 1: the response there is NaN, and resetTo falls back to 0.
    a[N - 1] -= sumA;
    // For order 2 the last coefficient becomes 0.125 - 1.0625 = -0.9375, and 1 - 0.0625 - 0.9375
    // is exactly 0. With values that round, the denominator could miss zero and give a huge number
    // instead of NaN.
    section.setCoefficients (b, a);
    const auto atPole = section.response (Coeff (0));
    EXPECT_TRUE (std::isnan (atPole.real()) && std::isnan (atPole.imag()));

    section.resetTo (1.0f);
    // out starts at 1 so that an output left unwritten fails the check. A NaN left in the state
    // would fail it as well, because NaN compares unequal to 0.
    float zero = 0.0f, out = 1.0f;
    section.process (&zero, &out, 1);
    EXPECT_EQ (out, 0.0f);
}

TYPED_TEST (TransposedSectionTest, CoefficientsRoundTripAndCopy)
{
    using Coeff = typename TypeParam::CoefficientType;
    constexpr int N = TypeParam::order;
    Coeff b[N + 1], a[N], b2[N + 1], a2[N];
    designOrder<Coeff> (N, b, a);

    // copy starts as the identity, so matching values can only have come from source. Exact
    // equality means that loading, copying and reading back do no conversion.
    TypeParam source, copy;
    source.setCoefficients (b, a);
    copy.copyCoefficientsFrom (source);
    copy.getCoefficients (b2, a2);
    for (int k = 0; k <= N; ++k)
        EXPECT_EQ (b[k], b2[k]);
    for (int k = 0; k < N; ++k)
        EXPECT_EQ (a[k], a2[k]);
}

TEST (FilterSections, NamedCoefficientsMatchTheArrays)
{
    Biquad biquad;
    // The named form takes the numerator first and then the denominator without its leading 1.
    // b[2] and a[0] sit on either side of that boundary, so a shift by one place shows up.
    biquad.setCoefficients (0.1f, 0.2f, 0.3f, -0.4f, 0.5f);
    float b[3], a[2];
    biquad.getCoefficients (b, a);
    EXPECT_EQ (b[2], 0.3f);
    EXPECT_EQ (a[0], -0.4f);

    FourthOrderFilterDouble fourth;
    // The nine values are 1 to 9 in argument order: b0 to b4 take 1 to 5 and a1 to a4 take 6 to 9,
    // which makes b4 = 5 and a4 = 9.
    fourth.setCoefficients (1, 2, 3, 4, 5, 6, 7, 8, 9);
    double b0, b1, b2, b3, b4, a1, a2, a3, a4;
    fourth.getCoefficients (b0, b1, b2, b3, b4, a1, a2, a3, a4);
    EXPECT_EQ (b4, 5.0);
    EXPECT_EQ (a4, 9.0);

    OnePoleFilter onePole;
    onePole.setCoefficients (0.25f, 0.5f, -0.75f);
    float p0, p1, q1;
    onePole.getCoefficients (p0, p1, q1);
    EXPECT_EQ (p1, 0.5f);
    EXPECT_EQ (q1, -0.75f);
}

TEST (FilterSections, ComplexDivisionIsScaledAndSafe)
{
    using C = std::complex<double>;
    // The first quotient is (1 + 2i)(3 + 4i) / 25 = -0.2 + 0.4i. In the last pair the squared
    // magnitude of the denominator would be about 1e600, beyond the range of double, so the
    // textbook formula overflows although the quotient is simply i.
    const C cases[][2] = { { { 1, 2 }, { 3, -4 } }, { { -5, 0.5 }, { 0.1, 7 } }, { { 1e300, 1e300 }, { 1e300, -1e300 } } };
    for (const auto& c : cases)
    {
        const auto q = divideComplex (c[0], c[1]);
        // Dividing both operands by the same factor leaves the quotient unchanged and turns the
        // last pair into (1 + i) / (1 - i).
        const auto expected = (c[0] / 1e300) / (c[1] / 1e300);
        EXPECT_NEAR (q.real(), expected.real(), 1e-12 * std::abs (expected));
        EXPECT_NEAR (q.imag(), expected.imag(), 1e-12 * std::abs (expected));
    }
    const double nan = std::nan ("");
    // A zero denominator and a NaN in either part must give NaN in both parts, not infinity or a
    // half-valid number. The response at a pole is expected to look the same.
    for (const C den : { C (0, 0), C (nan, 1), C (1, nan) })
    {
        const auto q = divideComplex (C (1, 1), den);
        EXPECT_TRUE (std::isnan (q.real()) && std::isnan (q.imag()));
    }
}

//==============================================================================
TEST (BiquadDirectForm1, MatchesTheTransposedForm)
{
    float b[3], a[2];
    designButterworthLowpass2 (b, a, 1.0f, 500.0f, 44100.0f);

    // Direct form 1 needs the previous inputs as well as the previous outputs. Processing in place
    // overwrites those inputs, so directInPlace checks that they are kept aside in time.
    BiquadDirectForm1 direct, directInPlace;
    Biquad transposed;
    direct.setCoefficients (b, a);
    directInPlace.setCoefficients (b, a);
    transposed.setCoefficients (b, a);

    const auto in = noise (99, 4);
    Signal outDirect (in.size()), outTransposed (in.size()), buffer = in;
    // The cut at 40 falls on a multiple of four, while the following 59 samples leave a remainder
    // of three.
    direct.process (in.data(), outDirect.data(), 40);
    direct.process (in.data() + 40, outDirect.data() + 40, 59);
    directInPlace.process (buffer.data(), buffer.data(), 99);
    transposed.process (in.data(), outTransposed.data(), 99);

    EXPECT_EQ (outDirect, buffer);
    // The two structures round differently, so they agree within a tolerance, whereas the same
    // structure run in place has to match bit for bit.
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (outDirect[i], outTransposed[i], 1e-5f);

    // Taking the magnitude of the complex difference compares phase as well as gain.
    EXPECT_NEAR (std::abs (direct.response (0.3f) - transposed.response (0.3f)), 0.0f, 1e-6f);

    // direct still holds the state left by the noise. resetTo must replace it completely, and with
    // a passband gain of 1 the output then stays at the input value.
    direct.resetTo (-0.4f);
    Signal constant (16, -0.4f), out (16);
    direct.process (constant.data(), out.data(), 16);
    for (float y : out)
        ASSERT_NEAR (y, -0.4f, 1e-5f);
}

//==============================================================================
namespace
{
// Advances the ramp by samplesBefore silent samples and then records the impulse response. The
// response vector must not be empty, because its size sets the impulse length and its first
// element is returned. samplesBefore may be 0, which happens for a ramp length of 1.
float impulseResponseAfter (RampedBiquad& ramped, int samplesBefore, Signal& response)
{
    Signal silence ((std::size_t) samplesBefore, 0.0f), scratch ((std::size_t) samplesBefore);
    ramped.process (silence.data(), scratch.data(), samplesBefore);
    Signal impulse (response.size(), 0.0f);
    impulse[0] = 1.0f;
    ramped.process (impulse.data(), response.data(), (int32_t) response.size());
    return response[0];
}
} // namespace

TEST (RampedBiquad, ReachesNewCoefficientsAfterExactlyTheRampLength)
{
    float b[3], a[2];
    designButterworthLowpass2 (b, a, 1.0f, 2000.0f, 48000.0f);

    BiquadDirectForm1 reference;
    reference.setCoefficients (b, a);
    Signal expected (32), impulse (32, 0.0f);
    impulse[0] = 1.0f;
    reference.process (impulse.data(), expected.data(), 32);

    // The lengths include multiples of four, one that is not, and a ramp of a single sample.
    for (const float length : { 64.0f, 100.0f, 37.0f, 1.0f })
    {
        SCOPED_TRACE (length);
        // Silence keeps the state at zero whatever the coefficients, so an
        // impulse after k samples shows the coefficients in force from then on.
        for (const int before : { (int) length - 1, (int) length })
        {
            if (before < 0)
                continue;
            RampedBiquad ramped;
            ramped.setRampLength (length);
            ramped.setCoefficients (b, a);
            Signal response (32);
            // With a length of 64, 63 silent samples leave the impulse on the last interpolated
            // set, 63/64 of the way, while 64 put it on the target.
            impulseResponseAfter (ramped, before, response);
            // Exact equality requires the ramp to end on the target values themselves.
            // Coefficients reached by summing rounded increments could miss it by a bit.
            if (before == (int) length)
                EXPECT_EQ (response, expected);
            else
                EXPECT_NE (response, expected);
        }
    }
}

TEST (RampedBiquad, FirstRampSampleUsesTheCurrentSetAndLaterChangesWait)
{
    RampedBiquad ramped;
    ramped.setRampLength (4.0f);
    // With the other coefficients at zero the filter is a plain gain b0, so for an input of ones
    // the output shows the b0 in force at each sample.
    ramped.setCoefficients (2.0f, 0.0f, 0.0f, 0.0f, 0.0f);

    const float in[12] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    float out[12];
    // One sample puts the ramp from 1 to 2 under way, so the next setCoefficients call arrives in
    // the middle of it.
    ramped.process (in, out, 1);
    EXPECT_EQ (out[0], 1.0f); // still the identity

    // A change during the ramp waits for it to end and then ramps on its own.
    ramped.setCoefficients (4.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    ramped.process (in, out + 1, 11);
    // Sample n of the first ramp uses 1 + n / 4, reaching 2 at index 4. There the waiting set
    // starts its own ramp in steps of (4 - 2) / 4 = 0.5 and reaches 4 at index 8.
    const float expected[12] = { 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.0f, 4.0f, 4.0f };
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (out[i], expected[i]) << "sample " << i;

    float b0, b1, b2, a1, a2;
    ramped.getCoefficients (b0, b1, b2, a1, a2);
    EXPECT_EQ (b0, 4.0f);
    EXPECT_EQ (ramped.response (0.0f).real(), 4.0f);
}

TEST (RampedBiquad, InPlaceAndSplitBlocksGiveTheSameSamplesDuringARamp)
{
    float b[3], a[2];
    designButterworthHighpass2 (b, a, 1.0f, 800.0f, 48000.0f);

    RampedBiquad whole, inPlace, pieces;
    for (auto* r : { &whole, &inPlace, &pieces })
    {
        r->setRampLength (50.0f);
        r->setCoefficients (b, a);
    }

    const auto in = noise (157, 7);
    Signal outWhole (in.size()), buffer = in, outPieces (in.size());
    whole.process (in.data(), outWhole.data(), 157);
    inPlace.process (buffer.data(), buffer.data(), 157);
    // The ramp lasts 50 samples: the first piece ends inside it, the second runs from 13 to 73
    // across its end, and the third has constant coefficients.
    for (const auto& [start, count] : { std::pair { 0, 13 }, std::pair { 13, 60 }, std::pair { 73, 84 } })
        pieces.process (in.data() + start, outPieces.data() + start, count);

    EXPECT_EQ (outWhole, buffer);
    EXPECT_EQ (outWhole, outPieces);
}

TEST (RampedBiquad, ResetToAndSnapPutThePendingSetInForceAtOnce)
{
    float b[3], a[2];
    designButterworthLowpass2 (b, a, 0.5f, 1000.0f, 48000.0f);

    RampedBiquad ramped;
    ramped.setCoefficients (b, a);
    // The new set is still pending here. resetTo must adopt it before computing the steady state,
    // which is 0.5 * 0.8 = 0.4; starting from the identity would give 0.8 first.
    ramped.resetTo (0.8f);
    Signal constant (32, 0.8f), out (32);
    ramped.process (constant.data(), out.data(), 32);
    for (float y : out)
        ASSERT_NEAR (y, 0.4f, 1e-5f);

    RampedBiquad snapped;
    snapped.setCoefficients (3.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    // Without this call the first sample would still use the identity and give 1, as in the ramp
    // test above.
    snapped.snap();
    float one = 1.0f, y = 0.0f;
    snapped.process (&one, &y, 1);
    EXPECT_EQ (y, 3.0f);

    RampedBiquad copy;
    // Copying is followed by snap because the check is made on the very first output sample.
    copy.copyCoefficientsFrom (snapped);
    copy.snap();
    copy.process (&one, &y, 1);
    EXPECT_EQ (y, 3.0f);
}

//==============================================================================
TEST (OnePoleSmoother, GlidesToTheTargetByTheBaseFactor)
{
    // The coefficient k is chosen so that k^480 = 0.001, which is about 0.9857. Starting at 1 with
    // target 0, the state after 480 steps is therefore 0.001.
    const float k = OnePoleSmoother::coefficientFor (0.001f, 0.01f, 48000.0f); // 480 samples
    OnePoleSmoother smoother;
    smoother.setCoefficient (k);
    smoother.setState (1.0f);
    Signal out (480);
    smoother.fill (0.0f, out.data(), 480);
    EXPECT_NEAR (out.back(), 0.001f, 2e-5f);
    EXPECT_LT (out[0], 1.0f);

    OnePoleSmootherDouble smootherD;
    // 0.001 s at 1000 Hz is one sample, so the factor is 0.5 and a single step from 2 towards 0
    // lands on 1.
    smootherD.setCoefficient (OnePoleSmootherDouble::coefficientFor (0.5, 0.001, 1000.0)); // one sample
    smootherD.setState (2.0);
    EXPECT_NEAR (smootherD.step (0.0), 1.0, 1e-12);

    // No time: no smoothing, the output is the input.
    EXPECT_EQ (OnePoleSmoother::coefficientFor (0.001f, 0.0f, 48000.0f), 0.0f);
    // No coefficient is set, so this also fixes the default: a new smoother follows its input at
    // once and the state of 5 leaves no trace in the output.
    OnePoleSmoother immediate;
    immediate.setState (5.0f);
    const auto in = noise (9, 5);
    Signal direct (9);
    immediate.process (in.data(), direct.data(), 9);
    EXPECT_EQ (direct, in);
}

TEST (FilterSections, ProcessingAllocatesNothing)
{
    float b[5], a[4];
    designButterworthLowpass4 (b, a, 1.0f, 1000.0f, 48000.0f);
    FourthOrderFilter fourth;
    fourth.setCoefficients (b, a);
    RampedBiquad ramped;
    ramped.setCoefficients (0.5f, 0.0f, 0.0f, 0.0f, 0.0f);
    OnePoleSmoother smoother;

    auto buffer = noise (256, 6);
    // Created after the buffer and the filters, so that their own allocations are not counted. The
    // ramp has just been requested, so ramped is processed while its coefficients move.
    Zo::Testing::AllocationGuard guard;
    fourth.process (buffer.data(), buffer.data(), 256);
    ramped.process (buffer.data(), buffer.data(), 256);
    smoother.fill (1.0f, buffer.data(), 256);
    EXPECT_EQ (guard.count(), 0);
}
