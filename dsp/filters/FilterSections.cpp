/*
 * Runs samples through recursive filter sections and a one-pole smoother, and evaluates the
 * sections' frequency response. Coefficients are stored apart from the state, so setting them
 * leaves the filter's memory alone, while a response is computed from coefficients only. resetTo
 * works out the state of a long constant input from the DC gain, falling back to zero state when
 * that gain is not finite. Processing carries state from call to call, so splitting a signal into
 * blocks does not alter the output. RampedBiquad adds a queue of one coefficient set that process
 * picks up between ramps.
 */
#include "dsp/filters/FilterSections.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace Zo::Lor::TK
{

// Both branches compute num * conj(den) / |den|^2 without forming |den|^2 itself, which in float
// would already overflow for parts around 1e20.
template <typename T>
std::complex<T> divideComplex (std::complex<T> num, std::complex<T> den) noexcept
{
    const T r = den.real(), s = den.imag();
    const T p = num.real(), q = num.imag();

    // Gives NaN in both parts, not an infinity, for a zero denominator, so a response taken
    // exactly on a pole is easy to recognise.
    if (std::isnan (r) || std::isnan (s) || (r == T (0) && s == T (0)))
    {
        const T nan = std::numeric_limits<T>::quiet_NaN();
        return { nan, nan };
    }

    // Dividing by the larger part keeps the intermediate products in range.
    if (std::abs (r) >= std::abs (s))
    {
        // |e| is at most 1 here, and f equals (r^2 + s^2) / r.
        const T e = s / r;
        const T f = r + s * e;
        return { (p + q * e) / f, (q - p * e) / f };
    }

    // The mirrored case. For (1 + 2i) / (3 + 4i), e = 0.75 and f = 6.25, which gives 2.75 / 6.25 =
    // 0.44 and 0.5 / 6.25 = 0.08i.
    const T e = r / s;
    const T f = r * e + s;
    return { (p * e + q) / f, (q * e - p) / f };
}

// The template body lives in this source file, so other files can link only against the float and
// double versions made here.
template std::complex<float> divideComplex (std::complex<float>, std::complex<float>) noexcept;
template std::complex<double> divideComplex (std::complex<double>, std::complex<double>) noexcept;

namespace
{
    /** Horner evaluation of (c0 z^N + c1 z^(N-1) + ... + cN) with an optional
        implied leading 1. */
    template <typename T, std::size_t M>
    std::complex<T> polynomialAt (const std::array<T, M>& c, std::complex<T> z, bool leadingOne) noexcept
    {
        // Starting from 1 supplies the a0 that is not stored: for a1, a2 the loop yields (z + a1)
        // z + a2. Starting from 0 makes the first round yield c0 alone.
        std::complex<T> sum = leadingOne ? std::complex<T> (1) : std::complex<T> (0);
        for (std::size_t i = 0; i < M; ++i)
            sum = sum * z + c[i];
        return sum;
    }

    // Expects one more numerator than denominator value, so that both polynomials have degree N
    // and the powers of z match the filter's delays.
    template <typename T, std::size_t NB, std::size_t NA>
    std::complex<T> rationalAt (const std::array<T, NB>& b, const std::array<T, NA>& a, std::complex<T> z) noexcept
    {
        return divideComplex (polynomialAt (b, z, false), polynomialAt (a, z, true));
    }

    // omega = 0 is DC and omega = pi is Nyquist.
    template <typename T>
    std::complex<T> unitCircle (T omega) noexcept
    {
        return { std::cos (omega), std::sin (omega) };
    }

    /** Steady output gain (sum of b) / (1 + sum of a), or NaN without one. */
    template <typename T, std::size_t NB, std::size_t NA>
    T steadyGain (const std::array<T, NB>& b, const std::array<T, NA>& a) noexcept
    {
        // This is H(z) at z = 1. For b = 0.25, 0.25 and a = -0.5 it is 0.5 / 0.5 = 1. Callers test
        // the result with isfinite, which catches the NaN as well as an overflow.
        T num = 0, den = 1;
        for (auto v : b)
            num += v;
        for (auto v : a)
            den += v;
        if (den == T (0))
            return std::numeric_limits<T>::quiet_NaN();
        return num / den;
    }
} // namespace

//==============================================================================
template <typename Coeff, int Order>
void TransposedSection<Coeff, Order>::setCoefficients (const Coeff* numerator, const Coeff* denominator) noexcept
{
    // Reads Order + 1 numerator and Order denominator values and copies them, so the caller may
    // reuse its arrays at once.
    for (int i = 0; i <= Order; ++i)
        b[(std::size_t) i] = numerator[i];
    for (int i = 0; i < Order; ++i)
        a[(std::size_t) i] = denominator[i];
}

template <typename Coeff, int Order>
void TransposedSection<Coeff, Order>::getCoefficients (Coeff* numerator, Coeff* denominator) const noexcept
{
    for (int i = 0; i <= Order; ++i)
        numerator[i] = b[(std::size_t) i];
    for (int i = 0; i < Order; ++i)
        denominator[i] = a[(std::size_t) i];
}

template <typename Coeff, int Order>
Coeff TransposedSection<Coeff, Order>::dcGain() const noexcept
{
    return steadyGain (b, a);
}

template <typename Coeff, int Order>
void TransposedSection<Coeff, Order>::resetTo (float x) noexcept
{
    // A non-finite gain would put NaN or infinity into the state, and the feedback would keep it
    // there for later samples.
    const Coeff g = dcGain();
    if (! std::isfinite (g))
    {
        reset();
        return;
    }

    const Coeff in = x, out = g * in;
    // From the last state backwards: s_k = b_k x - a_k y + s_(k+1).
    Coeff next = 0;
    // Each state depends on the one after it, so the walk must start at the last, which has no
    // successor. With b = 0.5, 0 and a = -0.5, x = 1 gives the state 0.5, and the next output is
    // 0.5 * 1 + 0.5 = 1.
    for (int k = Order; k >= 1; --k)
    {
        next = b[(std::size_t) k] * in - a[(std::size_t) k - 1] * out + next;
        s[(std::size_t) k - 1] = next;
    }
}

template <typename Coeff, int Order>
void TransposedSection<Coeff, Order>::process (const float* in, float* out, int32_t n) noexcept
{
    // Coefficients and state in locals so they live in registers; four samples
    // per round, then the remainder.
    const auto bb = b;
    const auto aa = a;
    auto st = s;

    // The output comes first because the state updates feed it back. The states are then updated
    // in ascending order, so st[k + 1] still holds its value from the previous sample when st[k]
    // reads it; for Order = 1 that loop is empty. Feedback uses y in Coeff precision, and only the
    // returned sample is rounded to float.
    auto tick = [&] (float input) noexcept -> float {
        const Coeff x = input;
        const Coeff y = bb[0] * x + st[0];
        for (int k = 0; k < Order - 1; ++k)
            st[(std::size_t) k] = bb[(std::size_t) k + 1] * x - aa[(std::size_t) k] * y + st[(std::size_t) k + 1];
        st[Order - 1] = bb[Order] * x - aa[Order - 1] * y;
        return (float) y;
    };

    int32_t i = 0;
    // For n = 10 this runs two rounds and leaves two samples to the loop below; n of 0 or less
    // touches no sample. Each input is read before its output is written, which is what permits
    // filtering in place.
    for (; i + 4 <= n; i += 4)
    {
        out[i] = tick (in[i]);
        out[i + 1] = tick (in[i + 1]);
        out[i + 2] = tick (in[i + 2]);
        out[i + 3] = tick (in[i + 3]);
    }
    for (; i < n; ++i)
        out[i] = tick (in[i]);

    // Without this write-back the next block would start from the state before this one.
    s = st;
}

template <typename Coeff, int Order>
auto TransposedSection<Coeff, Order>::response (Complex z) const noexcept -> Complex
{
    return rationalAt (b, a, z);
}

template <typename Coeff, int Order>
auto TransposedSection<Coeff, Order>::response (Coeff omega) const noexcept -> Complex
{
    return response (unitCircle (omega));
}

// Only these orders and precisions link. Order 3 is not among them, so coefficients of a
// third-order design need another home than this template.
template class TransposedSection<float, 1>;
template class TransposedSection<float, 2>;
template class TransposedSection<float, 4>;
template class TransposedSection<double, 1>;
template class TransposedSection<double, 2>;
template class TransposedSection<double, 4>;

//==============================================================================
void BiquadDirectForm1::setCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept
{
    b = { b0, b1, b2 };
    a = { a1, a2 };
}

void BiquadDirectForm1::setCoefficients (const float* numerator, const float* denominator) noexcept
{
    setCoefficients (numerator[0], numerator[1], numerator[2], denominator[0], denominator[1]);
}

void BiquadDirectForm1::getCoefficients (float& b0, float& b1, float& b2, float& a1, float& a2) const noexcept
{
    b0 = b[0];
    b1 = b[1];
    b2 = b[2];
    a1 = a[0];
    a2 = a[1];
}

void BiquadDirectForm1::getCoefficients (float* numerator, float* denominator) const noexcept
{
    getCoefficients (numerator[0], numerator[1], numerator[2], denominator[0], denominator[1]);
}

void BiquadDirectForm1::resetTo (float x) noexcept
{
    const float g = steadyGain (b, a);
    if (! std::isfinite (g))
    {
        reset();
        return;
    }
    x1 = x2 = x;
    y1 = y2 = g * x;
}

void BiquadDirectForm1::process (const float* in, float* out, int32_t n) noexcept
{
    const float b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[0], a2 = a[1];
    float sx1 = x1, sx2 = x2, sy1 = y1, sy2 = y2;

    // The older value must be moved on before the newer one is overwritten; the other way round
    // both delays would hold the same sample.
    auto tick = [&] (float x) noexcept -> float {
        const float y = b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2;
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
        return y;
    };

    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        out[i] = tick (in[i]);
        out[i + 1] = tick (in[i + 1]);
        out[i + 2] = tick (in[i + 2]);
        out[i + 3] = tick (in[i + 3]);
    }
    for (; i < n; ++i)
        out[i] = tick (in[i]);

    x1 = sx1;
    x2 = sx2;
    y1 = sy1;
    y2 = sy2;
}

auto BiquadDirectForm1::response (Complex z) const noexcept -> Complex
{
    return rationalAt (b, a, z);
}

auto BiquadDirectForm1::response (float omega) const noexcept -> Complex
{
    return response (unitCircle (omega));
}

//==============================================================================
RampedBiquad::RampedBiquad() noexcept
{
    // The three sets start as the identity, so an instance that was given no coefficients passes
    // its input through.
    current = target = pending = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
}

// Affects the next ramp only: one already running keeps the step it computed when it started.
void RampedBiquad::setRampLength (float samples) noexcept
{
    // A ramp shorter than one sample would never let the position reach 1
    // when negative, and a NaN length would freeze the ramp.
    rampLength = samples >= 1.0f ? samples : 1.0f;
}

// Only records the request; process or snap puts it in force. A second call before then overwrites
// the first, so intermediate sets are skipped.
void RampedBiquad::setCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept
{
    pending = { b0, b1, b2, a1, a2 };
    pendingFlag = true;
}

void RampedBiquad::setCoefficients (const float* numerator, const float* denominator) noexcept
{
    setCoefficients (numerator[0], numerator[1], numerator[2], denominator[0], denominator[1]);
}

// Takes the set the other filter is heading for, not the one it uses at this moment. The ramp
// length and signal state stay this filter's own.
void RampedBiquad::copyCoefficientsFrom (const RampedBiquad& other) noexcept
{
    pending = other.pending;
    pendingFlag = true;
}

void RampedBiquad::getCoefficients (float& b0, float& b1, float& b2, float& a1, float& a2) const noexcept
{
    b0 = pending[0];
    b1 = pending[1];
    b2 = pending[2];
    a1 = pending[3];
    a2 = pending[4];
}

void RampedBiquad::getCoefficients (float* numerator, float* denominator) const noexcept
{
    getCoefficients (numerator[0], numerator[1], numerator[2], denominator[0], denominator[1]);
}

// Clearing position and step abandons a running ramp, and clearing the flag keeps process from
// starting a ramp towards the set already in force.
void RampedBiquad::snap() noexcept
{
    current = target = pending;
    position = step = 0.0f;
    pendingFlag = false;
}

void RampedBiquad::resetTo (float x) noexcept
{
    // Snapping first makes the steady state below belong to the very coefficients the next sample
    // uses. They stay in force even when the gain turns out not to be finite and the state is
    // cleared.
    snap();
    const float den = 1.0f + pending[3] + pending[4];
    const float g = (pending[0] + pending[1] + pending[2]) / den;
    if (den == 0.0f || ! std::isfinite (g))
    {
        reset();
        return;
    }
    x1 = x2 = x;
    y1 = y2 = g * x;
}

void RampedBiquad::process (const float* in, float* out, int32_t n) noexcept
{
    for (int32_t i = 0; i < n; ++i)
    {
        // step is 0 exactly when no ramp runs, so a set that arrives during a ramp waits here.
        // Copying it to target fixes the end point, and later requests cannot bend the ramp under
        // way.
        if (pendingFlag && step == 0.0f)
        {
            target = pending;
            pendingFlag = false;
            step = 1.0f / rampLength;
        }

        Coefficients c = current;
        // At position 0 the current set is used unblended. For a length of 4 the samples see
        // positions 0, 0.25, 0.5 and 0.75, and the fifth uses the target. The stable region of
        // (a1, a2) is a triangle and therefore convex, so a blend of two sets with poles inside
        // the unit circle has its poles inside too.
        if (position != 0.0f)
            for (size_t k = 0; k < c.size(); ++k)
                c[k] = target[k] * position + current[k] * (1.0f - position);

        // The state holds signal values free of any coefficient, so it keeps its meaning while the
        // coefficients change from sample to sample.
        const float x = in[i];
        const float y = c[0] * x + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = y;

        if (step != 0.0f)
        {
            position += step;
            // Summing 1 / length in float can land a hair below 1 after length
            // steps (or above it one step early); half a step of slack makes
            // every ramp end after exactly its length.
            if (position >= 1.0f - 0.5f * step)
            {
                // Copying the target drops the rounding of the blend, and zeroing step lets a
                // waiting set start its ramp on the next sample.
                current = target;
                position = step = 0.0f;
            }
        }
    }
}

auto RampedBiquad::response (Complex z) const noexcept -> Complex
{
    // Splits the five-value set into the two arrays rationalAt takes. During a ramp the result
    // describes the destination, not what is heard at that instant.
    const std::array<float, 3> nb { pending[0], pending[1], pending[2] };
    const std::array<float, 2> na { pending[3], pending[4] };
    return rationalAt (nb, na, z);
}

auto RampedBiquad::response (float omega) const noexcept -> Complex
{
    return response (unitCircle (omega));
}

//==============================================================================
template <typename Coeff>
Coeff OnePoleSmootherOf<Coeff>::coefficientFor (Coeff base, Coeff seconds, Coeff sampleRate) noexcept
{
    // The distance shrinks by k per sample, so k^samples = base gives k = base^(1 / samples). For
    // base 0.001 over 0.01 s at 48000 that is 480 samples and k = 0.9857. A NaN product fails the
    // comparison and also gives 0.
    const Coeff samples = seconds * sampleRate;
    return samples > Coeff (0) ? std::pow (base, Coeff (1) / samples) : Coeff (0);
}

template <typename Coeff>
void OnePoleSmootherOf<Coeff>::process (const float* in, float* out, int32_t n) noexcept
{
    Coeff y = state;
    const Coeff kk = k;
    for (int32_t i = 0; i < n; ++i)
    {
        const Coeff x = in[i];
        // With k = 0 this returns x itself. From state 0 towards 1 with k = 0.5 the outputs are
        // 0.5, 0.75, 0.875.
        y = (y - x) * kk + x;
        out[i] = (float) y;
    }
    state = y;
}

// Same recursion and same state as process, so the two can alternate without a jump. The glide
// does not snap to the target; a caller that needs the exact value sets the state.
template <typename Coeff>
void OnePoleSmootherOf<Coeff>::fill (float target, float* out, int32_t n) noexcept
{
    Coeff y = state;
    const Coeff kk = k, x = target;
    for (int32_t i = 0; i < n; ++i)
    {
        y = (y - x) * kk + x;
        out[i] = (float) y;
    }
    state = y;
}

template class OnePoleSmootherOf<float>;
template class OnePoleSmootherOf<double>;

} // namespace Zo::Lor::TK
