/*
 * Checks the bilinear-transform functions, orders one to four, from two sides. One side evaluates
 * the resulting digital filter on the unit circle and compares it with the analog prototype at the
 * matching warped frequency. The other compares coefficients directly: float against double,
 * results against closed forms, and the zero/pole calls against the polynomial calls.
 * callPolynomial turns coefficient lists into the right fixed-order call, so one table of
 * prototypes can drive several tests. Digital denominators leave out their leading 1 throughout,
 * while analog ones are complete.
 */
#include "dsp/filters/BilinearTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
using C = std::complex<double>;
constexpr double twoPi = 6.283185307179586;

// Sums both polynomials in ascending powers of z^-1. The denominator starts at 1 for the omitted
// leading coefficient, so a[k - 1] belongs to z^-k and a needs one entry fewer than b.
C digitalResponse (const std::vector<double>& b, const std::vector<double>& a, double omega)
{
    // omega is in radians per sample: 0 is DC, where the powers are all 1, and pi is Nyquist,
    // where they alternate in sign.
    const C zInv = std::polar (1.0, -omega);
    C num = 0, den = 1, power = 1;
    for (size_t k = 0; k < b.size(); ++k)
    {
        num += b[k] * power;
        if (k > 0)
            den += a[k - 1] * power;
        power *= zInv;
    }
    return num / den;
}

// Evaluates B(s) / A(s) on the imaginary axis. A holds its constant term too, so the denominator
// starts at 0 here, and A must be at least as long as B.
C analogResponse (const std::vector<double>& B, const std::vector<double>& A, double radiansPerSecond)
{
    const C s (0.0, radiansPerSecond);
    C num = 0, den = 0, power = 1;
    for (size_t k = 0; k < B.size(); ++k)
    {
        num += B[k] * power;
        den += A[k] * power;
        power *= s;
    }
    return num / den;
}

/** Calls the polynomial form of order B.size() - 1 in the precision T. */
template <typename T>
void callPolynomial (std::vector<double>& bOut, std::vector<double>& aOut,
                     const std::vector<double>& B, const std::vector<double>& A, float fs)
{
    // The length of B alone selects the order, so B and A must be equally long, with two to five
    // entries; a numerator of lower degree has to be padded with zeros.
    const int n = (int) B.size() - 1;
    T b[5] {}, a[4] {};
    // Converts each coefficient to T so that the values match the type of the output arrays; the
    // sample rate stays float in both precisions.
    auto c = [] (double v) { return (T) v; };
    switch (n)
    {
        case 1:
            bilinearTransform1 (b, a, c (B[0]), c (B[1]), c (A[0]), c (A[1]), fs);
            break;
        case 2:
            bilinearTransform2 (b, a, c (B[0]), c (B[1]), c (B[2]), c (A[0]), c (A[1]), c (A[2]), fs);
            break;
        case 3:
            bilinearTransform3 (b, a, c (B[0]), c (B[1]), c (B[2]), c (B[3]), c (A[0]), c (A[1]), c (A[2]), c (A[3]), fs);
            break;
        default:
            bilinearTransform4 (b, a, c (B[0]), c (B[1]), c (B[2]), c (B[3]), c (B[4]),
                                c (A[0]), c (A[1]), c (A[2]), c (A[3]), c (A[4]), fs);
            break;
    }
    // Only the entries the chosen order uses are copied: n + 1 for b and n for a. Widening float
    // to double is exact, so it adds no error to later comparisons.
    bOut.assign (b, b + n + 1);
    aOut.assign (a, a + n);
}

struct Prototype
{
    const char* name;
    std::vector<double> B, A; // ascending powers of s
};

// Stable prototypes with poles between ~100 Hz and ~5 kHz and assorted zeros.
const Prototype prototypes[] = {
    { "first-order shelf", { 2000.0, 1.0 }, { 6000.0, 1.0 } },
    { "second-order band-pass", { 0.0, 3000.0, 0.0 }, { 4.0e7, 3000.0, 1.0 } },
    { "second-order notch with gain", { 2.0 * 1.0e7, 0.0, 2.0 }, { 1.0e7, 1000.0, 1.0 } },
    { "third-order", { 1.0e9, 3.0e5, 40.0, 0.5 }, { 2.0e9, 4.0e6, 3000.0, 1.0 } },
    { "fourth-order", { 1.0, 0.0, 0.0, 0.0, 3.0 }, { 1.0e13, 8.0e9, 3.0e6, 5000.0, 1.0 } },
};

// The tolerance scales with 1 + |expected|, which keeps it usable where the response is zero. For
// the notch the DC gain is 2.0e7 / 1.0e7 = 2, so 1e-7 allows an error of 3e-7.
void checkFrequencyMapping (double relativeTolerance)
{
    const float fs = 48000.0f;
    for (const auto& p : prototypes)
    {
        SCOPED_TRACE (p.name);
        std::vector<double> b, a;
        callPolynomial<double> (b, a, p.B, p.A, fs);

        // DC to DC, infinity to Nyquist, and in between s = 2 fs tan (w / 2).
        const auto expectedDc = p.B[0] / p.A[0];
        // As s goes to infinity only the highest powers count, so the ratio of the last
        // coefficients is the limit. It gets its own check because tan (w / 2) has no finite value
        // at w = pi.
        const auto expectedNyquist = p.B.back() / p.A.back();
        EXPECT_NEAR (std::abs (digitalResponse (b, a, 0.0) - expectedDc), 0.0, relativeTolerance * (1.0 + std::abs (expectedDc)));
        EXPECT_NEAR (std::abs (digitalResponse (b, a, M_PI) - expectedNyquist), 0.0,
                     relativeTolerance * (1.0 + std::abs (expectedNyquist)));

        // Geometric steps give low frequencies as much attention as high ones: 20 points from
        // 0.001 to about 2.2 radians per sample.
        for (double w = 0.001; w < 3.1; w *= 1.5)
        {
            const C analog = analogResponse (p.B, p.A, 2.0 * fs * std::tan (w / 2.0));
            const C digital = digitalResponse (b, a, w);
            EXPECT_NEAR (std::abs (digital - analog), 0.0, relativeTolerance * (1.0 + std::abs (analog))) << "w " << w;
        }
    }
}
} // namespace

TEST (BilinearTransform, MapsTheAnalogResponseOntoTheWarpedAxis)
{
    checkFrequencyMapping (1e-7);
}

TEST (BilinearTransform, SinglePrecisionMatchesDouble)
{
    for (const auto& p : prototypes)
    {
        SCOPED_TRACE (p.name);
        std::vector<double> bf, af, bd, ad;
        callPolynomial<float> (bf, af, p.B, p.A, 44100.0f);
        callPolynomial<double> (bd, ad, p.B, p.A, 44100.0f);
        // The max makes the tolerance absolute for coefficients below 1 and relative above. b has
        // one more entry than a, hence the separate loops.
        for (size_t k = 0; k < bd.size(); ++k)
            EXPECT_NEAR (bf[k], bd[k], 1e-5 * std::max (1.0, std::abs (bd[k])));
        for (size_t k = 0; k < ad.size(); ++k)
            EXPECT_NEAR (af[k], ad[k], 1e-5 * std::max (1.0, std::abs (ad[k])));
    }
}

// The prototype is s tau / (1 + s tau). With s = K (1 - z^-1) / (1 + z^-1) and tau K = 88200 / 500
// = 176.4, a[0] becomes -175.4 / 177.4, about -0.9887.
TEST (BilinearTransform, FirstOrderHighpass)
{
    const float tau = 1.0f / 500.0f, fs = 44100.0f, K = 2.0f * fs;
    float b[2], a[1];
    bilinearTransform1 (b, a, 0.0f, tau, 1.0f, tau, fs);
    // Opposite numerator coefficients put the zero at z = 1, which blocks DC.
    EXPECT_FLOAT_EQ (b[0], -b[1]);
    EXPECT_FLOAT_EQ (a[0], (1.0f - tau * K) / (1.0f + tau * K));

    double bd[2], ad[1];
    bilinearTransform1 (bd, ad, 0.0, (double) tau, 1.0, (double) tau, fs);
    EXPECT_DOUBLE_EQ (bd[0], -bd[1]);
    // K is widened before the product; a product rounded to float would be too coarse for a
    // tolerance of 1e-15.
    EXPECT_NEAR (ad[0], (1.0 - tau * (double) K) / (1.0 + tau * (double) K), 1e-15);
}

TEST (BilinearTransform, SecondOrderMatchesTheClosedForm)
{
    const double B[] = { 1.0e6, 2.0e3, 0.5 }, A[] = { 4.0e6, 1.0e3, 1.0 };
    const double K = 2.0 * 48000.0, K2 = K * K;
    // D is the denominator's constant term before normalisation, here 4.0e6 + 9.6e7 + 9.216e9 =
    // 9.316e9. Dividing everything by it makes the leading coefficient 1.
    const double D = A[0] + A[1] * K + A[2] * K2;
    double b[3], a[2];
    bilinearTransform2 (b, a, B[0], B[1], B[2], A[0], A[1], A[2], 48000.0f);
    EXPECT_NEAR (b[0], (B[0] + B[1] * K + B[2] * K2) / D, 1e-15);
    // The first-order term is missing because s contributes (1 - z^-1)(1 + z^-1) = 1 - z^-2, which
    // has no z^-1 part.
    EXPECT_NEAR (b[1], 2.0 * (B[0] - B[2] * K2) / D, 1e-15);
    EXPECT_NEAR (b[2], (B[0] - B[1] * K + B[2] * K2) / D, 1e-15);
    EXPECT_NEAR (a[0], 2.0 * (A[0] - A[2] * K2) / D, 1e-15);
    EXPECT_NEAR (a[1], (A[0] - A[1] * K + A[2] * K2) / D, 1e-15);
}

TEST (BilinearTransform, ZeroPoleFormsEqualTheirExpandedPolynomials)
{
    const float fs = 96000.0f;
    const double z[] = { 50.0, 700.0, 3000.0, 12000.0 };
    const double p[] = { 100.0, 400.0, 2500.0, 9000.0 };
    const double g = 0.6;

    for (int order = 1; order <= 4; ++order)
    {
        SCOPED_TRACE (order);
        // Expand g (s + wz1)... and (s + wp1)... in ascending powers.
        std::vector<double> B { g }, A { 1.0 };
        // Each pass multiplies in one more root, so after order passes both lists have order + 1
        // entries. The gain sits in B only.
        for (int r = 0; r < order; ++r)
        {
            for (auto* poly : { &B, &A })
            {
                // Roots are given in hertz, and the factors need radians per second.
                const double w = twoPi * (poly == &B ? z[r] : p[r]);
                std::vector<double> next (poly->size() + 1, 0.0);
                for (size_t k = 0; k < poly->size(); ++k)
                {
                    // Multiplying by (s + w) adds w times each coefficient in place and the
                    // coefficient itself one power higher. Two zeros turn { g } into { g w1, g }
                    // and then { g w1 w2, g (w1 + w2), g }. The sums go to a new list because the
                    // old values are still being read.
                    next[k] += w * (*poly)[k];
                    next[k + 1] += (*poly)[k];
                }
                *poly = next;
            }
        }

        std::vector<double> expectedB, expectedA;
        callPolynomial<double> (expectedB, expectedA, B, A, fs);

        double b[5] {}, a[4] {};
        float bf[5] {}, af[4] {};
        switch (order)
        {
            case 1:
                bilinearTransformZeroPole1 (b, a, z[0], p[0], g, fs);
                bilinearTransformZeroPole1 (bf, af, (float) z[0], (float) p[0], (float) g, fs);
                break;
            case 2:
                bilinearTransformZeroPole2 (b, a, z[0], z[1], p[0], p[1], g, fs);
                bilinearTransformZeroPole2 (bf, af, (float) z[0], (float) z[1], (float) p[0], (float) p[1], (float) g, fs);
                break;
            case 3:
                bilinearTransformZeroPole3 (b, a, z[0], z[1], z[2], p[0], p[1], p[2], g, fs);
                bilinearTransformZeroPole3 (bf, af, (float) z[0], (float) z[1], (float) z[2],
                                            (float) p[0], (float) p[1], (float) p[2], (float) g, fs);
                break;
            default:
                bilinearTransformZeroPole4 (b, a, z[0], z[1], z[2], z[3], p[0], p[1], p[2], p[3], g, fs);
                bilinearTransformZeroPole4 (bf, af, (float) z[0], (float) z[1], (float) z[2], (float) z[3],
                                            (float) p[0], (float) p[1], (float) p[2], (float) p[3], (float) g, fs);
                break;
        }

        for (int k = 0; k <= order; ++k)
        {
            // Both precisions are held against the same double expectation, so the float results
            // get the wider tolerance.
            EXPECT_NEAR (b[k], expectedB[(std::size_t) k], 1e-12);
            EXPECT_NEAR (bf[k], expectedB[(std::size_t) k], 2e-5);
        }
        for (int k = 0; k < order; ++k)
        {
            EXPECT_NEAR (a[k], expectedA[(std::size_t) k], 1e-12);
            EXPECT_NEAR (af[k], expectedA[(std::size_t) k], 2e-5);
        }
    }
}
