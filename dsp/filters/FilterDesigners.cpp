/*
 * Turns a cutoff or corner frequency, a gain and a sample rate into the b and a coefficients of
 * recursive filters. The Butterworth path builds an analogue polynomial pair in s, sends it
 * through a bilinear transform and scales the numerator last; the one-pole and shelf paths use
 * closed forms that are already divided by the leading denominator coefficient. The public
 * functions are thin wrappers that fix the order, precision and response type of a shared
 * template. The K-weighting function alone goes further and loads its results straight into two
 * biquads. No state survives a call, so calls may come in any order.
 */
#include "dsp/filters/FilterDesigners.h"

#include "dsp/filters/BilinearTransform.h"
#include "dsp/core/DspMath.h"

#include <cmath>

namespace Zo::Lor::TK
{

namespace
{
    // Declared without a body, so a design asked for in a type other than float or double fails to
    // compile instead of using constants of the wrong precision.
    template <typename T>
    struct DesignConstants;

    template <>
    struct DesignConstants<float>
    {
        static constexpr float pi = 3.1415927f;
        static constexpr float twoPi = 6.2831855f;
        static constexpr float sqrt2 = 1.4142135f;
        // Middle coefficients of the fourth-order Butterworth polynomial, the product of two
        // quadratics with damping terms 0.765367 and 1.847759: c1 is their sum, 2.613126, and c2
        // is 2 plus their product, 3.414214.
        static constexpr float c1 = 2.613126f;
        static constexpr float c2 = 3.4142137f;
    };

    template <>
    struct DesignConstants<double>
    {
        static constexpr double pi = 3.141592653589793;
        static constexpr double twoPi = 6.283185307179586;
        static constexpr double sqrt2 = 1.4142135623731;
        static constexpr double c1 = 2.6131259297528;
        static constexpr double c2 = 3.4142135623731;
    };

    // Selects the numerator only; within one design family the denominator, and so the poles, is
    // the same for the three kinds.
    enum class Kind
    {
        highpass,
        lowpass,
        allpass
    };

    /** Butterworth prototype of order N (ascending powers of s) at time
        constant tau, bilinearly transformed and scaled by the gain. */
    template <int N, typename T>
    void designButterworth (T* b, T* a, Kind kind, float gain, float cutoff, float sampleRate) noexcept
    {
        using C = DesignConstants<T>;
        // The warped frequency stays in float even when T is double, so the double designs gain
        // precision only from here on. tau is 1 / (2 pi f), which puts the prototype's corner at
        // |s * tau| = 1.
        const float warped = prewarpFrequency (cutoff, sampleRate);
        const T tau = T (1) / (C::twoPi * T (warped));

        // Denominator in ascending powers of s, so A[k] carries tau^k. For N = 3 it is (1 + tau
        // s)(1 + tau s + tau^2 s^2), which multiplies out to 1, 2, 2, 1 times those powers.
        T A[N + 1] {};
        if constexpr (N == 1)
        {
            A[0] = 1;
            A[1] = tau;
        }
        else if constexpr (N == 2)
        {
            A[0] = 1;
            A[1] = C::sqrt2 * tau;
            A[2] = tau * tau;
        }
        else if constexpr (N == 3)
        {
            A[0] = 1;
            A[1] = 2 * tau;
            A[2] = 2 * tau * tau;
            A[3] = tau * tau * tau;
        }
        else
        {
            const T tau2 = tau * tau;
            A[0] = 1;
            A[1] = C::c1 * tau;
            A[2] = C::c2 * tau2;
            A[3] = C::c1 * tau2 * tau;
            A[4] = tau2 * tau2;
        }

        T B[N + 1] {};
        switch (kind)
        {
            // A constant over A(s) gives exactly 1 at s = 0, because A[0] is 1; the other entries
            // of B stay 0 from the initialiser.
            case Kind::lowpass:
                B[0] = 1;
                break;
            // Taking the top coefficient from A makes the ratio tend to 1 at high frequencies,
            // while the N-fold zero at s = 0 blocks DC.
            case Kind::highpass:
                B[N] = A[N]; // tau^N s^N
                break;
            // B(s) = A(-s) has the same magnitude as A(s) on the imaginary axis, so only the phase
            // changes. The result is +gain at DC and (-1)^N * gain at Nyquist; for N = 1 that is
            // the opposite polarity to the one-pole all-pass below.
            case Kind::allpass:
                for (int k = 0; k <= N; ++k)
                    B[k] = (k % 2 == 1) ? -A[k] : A[k];
                break;
        }

        // The choice must be made at compile time: for a small N the other branches would index
        // past the ends of A and B. Arguments go in ascending powers, numerator first.
        if constexpr (N == 1)
            bilinearTransform1 (b, a, B[0], B[1], A[0], A[1], sampleRate);
        else if constexpr (N == 2)
            bilinearTransform2 (b, a, B[0], B[1], B[2], A[0], A[1], A[2], sampleRate);
        else if constexpr (N == 3)
            bilinearTransform3 (b, a, B[0], B[1], B[2], B[3], A[0], A[1], A[2], A[3], sampleRate);
        else
            bilinearTransform4 (b, a, B[0], B[1], B[2], B[3], B[4], A[0], A[1], A[2], A[3], A[4], sampleRate);

        // Scaling b after the transform leaves the poles independent of the gain.
        for (int k = 0; k <= N; ++k)
            b[k] *= T (gain);
    }

    // Bilinear transform of a first-order prototype with s / wc replaced by (fs / w) (z - 1) / (z
    // + 1), where w = pi * cutoff. Without pre-warp the -3 dB point falls below the requested
    // cutoff as that nears Nyquist: 12000 Hz at a rate of 48000 lands near 10172 Hz. A positive
    // cutoff and rate put the pole, (fs - w) / (fs + w), inside the unit circle, rounding aside.
    template <typename T>
    void onePole (T* b, T* a, Kind kind, float gain, float cutoff, float sampleRate) noexcept
    {
        const T g = gain, fs = sampleRate;
        const T w = DesignConstants<T>::pi * T (cutoff);

        switch (kind)
        {
            case Kind::highpass:
                b[0] = g * fs / (w + fs);
                b[1] = -b[0];
                a[0] = (w - fs) / (w + fs);
                break;
            // For 1000 Hz at 48000, w = 3141.6, so b0 = b1 = 0.0614 and a1 = -0.8771; the DC gain
            // is 0.1229 / 0.1229 = 1.
            case Kind::lowpass:
                b[0] = g * w / (w + fs);
                b[1] = b[0];
                a[0] = (w - fs) / (w + fs);
                break;
            // The numerator is the denominator reversed and negated, which keeps the magnitude at
            // g for any beta.
            case Kind::allpass:
            {
                const T beta = (fs - w) / (fs + w);
                b[0] = g * beta;
                b[1] = -g;
                a[0] = -beta;
                break;
            }
        }
    }

    // Sum of a first-order low-pass and high-pass that share the pole alpha, with the shelf gain A
    // applied to one of them. At the corner both are at half power and 90 degrees apart, so their
    // powers add. The corner must lie strictly between 0 and half the sample rate to keep |alpha|
    // below 1. The pole ignores the shelf gain, so a cut is not the exact inverse of the equal
    // boost.
    template <typename T>
    void shelf (T* b, T* a, bool low, float gain, float shelfDecibels, float corner, float sampleRate) noexcept
    {
        using C = DesignConstants<T>;
        const T g = gain;
        const T A = decibelsToGain (T (shelfDecibels));
        const T omega = C::twoPi * T (corner) / T (sampleRate);

        // alpha = (1 - sin w) / cos w, written as its equal tan (pi/4 - w/2):
        // the quotient form is 0 / 0 at a quarter of the sample rate and loses
        // all its digits near it, where the true value is close to 0.
        const T alpha = std::tan (C::pi / 4 - omega / 2);

        // With g = 1, A = 2 and the corner at a quarter of the rate, alpha is 0: the low shelf
        // gets b = 1.5, 0.5 (2 at DC, 1 at Nyquist) and the high shelf b = 1.5, -0.5 (1 at DC, 2
        // at Nyquist).
        if (low)
        {
            b[0] = T (0.5) * g * ((1 + alpha) + A * (1 - alpha));
            b[1] = T (-0.5) * g * ((1 + alpha) - A * (1 - alpha));
        }
        else
        {
            b[0] = T (0.5) * g * ((1 - alpha) + A * (1 + alpha));
            b[1] = T (-0.5) * g * (A * (1 + alpha) - (1 - alpha));
        }
        a[0] = -alpha;
    }

    // Here the pole and the zero both move with the gain, in opposite directions, so a cut exactly
    // undoes a boost of the same decibels.
    template <typename T>
    void centredShelf (T* b, T* a, bool low, float gain, float shelfDecibels, float centre, float sampleRate) noexcept
    {
        const T g = gain, fs = sampleRate;
        // Dividing by 40 rather than 20 gives the square root of the shelf's amplitude gain. For
        // +12 dB, G is 1.995 and A is 3.981, and the middle of the transition sits at G, +6 dB.
        const T G = std::pow (T (10), T (shelfDecibels) / T (40));
        const T A = G * G;
        const T w = DesignConstants<T>::pi * T (centre);

        if (low)
        {
            const T h = w + G * fs;
            b[0] = g * (A * w + G * fs) / h;
            b[1] = g * (A * w - G * fs) / h;
            a[0] = (w - G * fs) / h;
        }
        else
        {
            const T h = G * w + fs;
            b[0] = g * (G * w + A * fs) / h;
            b[1] = g * (G * w - A * fs) / h;
            a[0] = (G * w - fs) / h;
        }
    }
} // namespace

// Stamps out the three public functions of one order and precision; the order is pasted into the
// name and the precision becomes an overload on the pointer type.
#define QEL_BUTTERWORTH(T, N)                                                                           \
    void designButterworthHighpass##N (T* b, T* a, float gain, float cutoff, float sampleRate) noexcept \
    {                                                                                                   \
        designButterworth<N, T> (b, a, Kind::highpass, gain, cutoff, sampleRate);                       \
    }                                                                                                   \
    void designButterworthLowpass##N (T* b, T* a, float gain, float cutoff, float sampleRate) noexcept  \
    {                                                                                                   \
        designButterworth<N, T> (b, a, Kind::lowpass, gain, cutoff, sampleRate);                        \
    }                                                                                                   \
    void designButterworthAllpass##N (T* b, T* a, float gain, float cutoff, float sampleRate) noexcept  \
    {                                                                                                   \
        designButterworth<N, T> (b, a, Kind::allpass, gain, cutoff, sampleRate);                        \
    }

// Eight uses give the 24 functions the header declares. A new order needs its own branches in
// designButterworth first, because the final else there serves N = 4.
QEL_BUTTERWORTH (float, 1)
QEL_BUTTERWORTH (float, 2)
QEL_BUTTERWORTH (float, 3)
QEL_BUTTERWORTH (float, 4)
QEL_BUTTERWORTH (double, 1)
QEL_BUTTERWORTH (double, 2)
QEL_BUTTERWORTH (double, 3)
QEL_BUTTERWORTH (double, 4)

#undef QEL_BUTTERWORTH

void designOnePoleHighpass (float* b, float* a, float gain, float cutoff, float sampleRate) noexcept
{
    // The pointer type picks T, so the float and double overloads share one body.
    onePole (b, a, Kind::highpass, gain, cutoff, sampleRate);
}
void designOnePoleLowpass (float* b, float* a, float gain, float cutoff, float sampleRate) noexcept { onePole (b, a, Kind::lowpass, gain, cutoff, sampleRate); }
void designOnePoleAllpass (float* b, float* a, float gain, float cutoff, float sampleRate) noexcept { onePole (b, a, Kind::allpass, gain, cutoff, sampleRate); }
void designOnePoleHighpass (double* b, double* a, float gain, float cutoff, float sampleRate) noexcept { onePole (b, a, Kind::highpass, gain, cutoff, sampleRate); }
void designOnePoleLowpass (double* b, double* a, float gain, float cutoff, float sampleRate) noexcept { onePole (b, a, Kind::lowpass, gain, cutoff, sampleRate); }
void designOnePoleAllpass (double* b, double* a, float gain, float cutoff, float sampleRate) noexcept { onePole (b, a, Kind::allpass, gain, cutoff, sampleRate); }

// The bool picks the end that is raised: true for the low shelf, false for the high one.
void designLowShelf (float* b, float* a, float gain, float dB, float corner, float sampleRate) noexcept { shelf (b, a, true, gain, dB, corner, sampleRate); }
void designHighShelf (float* b, float* a, float gain, float dB, float corner, float sampleRate) noexcept { shelf (b, a, false, gain, dB, corner, sampleRate); }
void designLowShelf (double* b, double* a, float gain, float dB, float corner, float sampleRate) noexcept { shelf (b, a, true, gain, dB, corner, sampleRate); }
void designHighShelf (double* b, double* a, float gain, float dB, float corner, float sampleRate) noexcept { shelf (b, a, false, gain, dB, corner, sampleRate); }

void designLowShelfCentred (float* b, float* a, float gain, float dB, float centre, float sampleRate) noexcept { centredShelf (b, a, true, gain, dB, centre, sampleRate); }
void designHighShelfCentred (float* b, float* a, float gain, float dB, float centre, float sampleRate) noexcept { centredShelf (b, a, false, gain, dB, centre, sampleRate); }
void designLowShelfCentred (double* b, double* a, float gain, float dB, float centre, float sampleRate) noexcept { centredShelf (b, a, true, gain, dB, centre, sampleRate); }
void designHighShelfCentred (double* b, double* a, float gain, float dB, float centre, float sampleRate) noexcept { centredShelf (b, a, false, gain, dB, centre, sampleRate); }

void designKWeighting (Biquad& shelfSection, Biquad& highpass, float sampleRate) noexcept
{
    // One pair of arrays serves both sections, which works because setCoefficients copies the
    // values out before the second transform overwrites them.
    float b[3], a[2];

    // Numerator then denominator, in ascending powers of s. The equal constant terms give unity at
    // DC, and 1 / 0.63096869 = 1.585 gives the +4 dB at the top.
    bilinearTransform2 (b, a, 71043608.0f, 11917.052f, 1.0f, 71043608.0f, 9467.588f, 0.63096869f, sampleRate);
    shelfSection.setCoefficients (b, a);

    // Only the s^2 term is present in the numerator, a double zero at DC. The corner is
    // sqrt(57414.258) = 239.6 radians per second, or 38.1 Hz.
    bilinearTransform2 (b, a, 0.0f, 0.0f, 1.0049949f, 57414.258f, 478.9122f, 1.0f, sampleRate);
    highpass.setCoefficients (b, a);
}

} // namespace Zo::Lor::TK
