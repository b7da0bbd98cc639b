#pragma once

#include <array>
#include <complex>
#include <cstdint>

namespace Zo::Lor::TK
{

/*  IIR filter sections: first-, second- and fourth-order transposed direct
    form II sections, a direct-form-I biquad, a biquad that crossfades its
    coefficients, and a one-pole smoother.

    Threads: every call is real-time safe (no allocation, no lock); an
    instance belongs to one thread at a time. Objects own nothing on the heap.

    Samples are always float. The Coeff parameter is the precision of the
    coefficients, the state and the arithmetic (float or double); the usual
    names are the aliases below (`Biquad`, `BiquadDouble`, ...). The leading
    denominator coefficient a0 is 1 and never stored: numerator arrays hold
    b0 .. bN, denominator arrays a1 .. aN.
*/

/** A transposed direct form II section of order N. Use it through its named
    kinds `OnePoleFilter` (N = 1), `Biquad` (N = 2), `FourthOrderFilter` (N = 4). */
template <typename Coeff, int Order>
class TransposedSection
{
public:
    static_assert (Order >= 1);
    static constexpr int order = Order;
    using CoefficientType = Coeff;
    using Complex = std::complex<Coeff>;

    /** A new section is the identity: b0 = 1, everything else 0. */
    TransposedSection() noexcept { b[0] = Coeff (1); }

    /** Stores b0 .. bN and a1 .. aN; the state is kept. */
    void setCoefficients (const Coeff* numerator, const Coeff* denominator) noexcept;
    void getCoefficients (Coeff* numerator, Coeff* denominator) const noexcept;
    void copyCoefficientsFrom (const TransposedSection& other) noexcept
    {
        b = other.b;
        a = other.a;
    }

    /** All state to 0. */
    void reset() noexcept { s.fill (Coeff (0)); }

    /** Sets the state a constant input x would have reached after forever, so
        feeding x from now on outputs the steady value g * x at once. A section
        without a finite DC gain (a pole at z = 1) has no such state and is
        reset to 0 instead. */
    void resetTo (float x) noexcept;

    /** Filters n samples; in and out may be the same buffer. */
    void process (const float* in, float* out, int32_t n) noexcept;

    /** H(z) = (b0 z^N + ... + bN) / (z^N + a1 z^(N-1) + ... + aN); NaN in both
        parts where the denominator is zero or not a number. */
    Complex response (Complex z) const noexcept;
    /** H(e^(i omega)), omega in radians per sample. */
    Complex response (Coeff omega) const noexcept;

    /** Sum of b over 1 + sum of a: the gain at DC. */
    Coeff dcGain() const noexcept;

protected:
    std::array<Coeff, Order + 1> b {};
    std::array<Coeff, Order> a {};
    std::array<Coeff, Order> s {};
};

template <typename Coeff>
class OnePoleFilterOf : public TransposedSection<Coeff, 1>
{
public:
    using TransposedSection<Coeff, 1>::setCoefficients;
    using TransposedSection<Coeff, 1>::getCoefficients;

    void setCoefficients (Coeff b0, Coeff b1, Coeff a1) noexcept
    {
        this->b = { b0, b1 };
        this->a = { a1 };
    }

    void getCoefficients (Coeff& b0, Coeff& b1, Coeff& a1) const noexcept
    {
        b0 = this->b[0];
        b1 = this->b[1];
        a1 = this->a[0];
    }
};

template <typename Coeff>
class BiquadOf : public TransposedSection<Coeff, 2>
{
public:
    using TransposedSection<Coeff, 2>::setCoefficients;
    using TransposedSection<Coeff, 2>::getCoefficients;

    void setCoefficients (Coeff b0, Coeff b1, Coeff b2, Coeff a1, Coeff a2) noexcept
    {
        this->b = { b0, b1, b2 };
        this->a = { a1, a2 };
    }

    void getCoefficients (Coeff& b0, Coeff& b1, Coeff& b2, Coeff& a1, Coeff& a2) const noexcept
    {
        b0 = this->b[0];
        b1 = this->b[1];
        b2 = this->b[2];
        a1 = this->a[0];
        a2 = this->a[1];
    }
};

template <typename Coeff>
class FourthOrderFilterOf : public TransposedSection<Coeff, 4>
{
public:
    using TransposedSection<Coeff, 4>::setCoefficients;
    using TransposedSection<Coeff, 4>::getCoefficients;

    void setCoefficients (Coeff b0, Coeff b1, Coeff b2, Coeff b3, Coeff b4,
                          Coeff a1, Coeff a2, Coeff a3, Coeff a4) noexcept
    {
        this->b = { b0, b1, b2, b3, b4 };
        this->a = { a1, a2, a3, a4 };
    }

    void getCoefficients (Coeff& b0, Coeff& b1, Coeff& b2, Coeff& b3, Coeff& b4,
                          Coeff& a1, Coeff& a2, Coeff& a3, Coeff& a4) const noexcept
    {
        b0 = this->b[0];
        b1 = this->b[1];
        b2 = this->b[2];
        b3 = this->b[3];
        b4 = this->b[4];
        a1 = this->a[0];
        a2 = this->a[1];
        a3 = this->a[2];
        a4 = this->a[3];
    }
};

using OnePoleFilter = OnePoleFilterOf<float>;
using OnePoleFilterDouble = OnePoleFilterOf<double>;
using Biquad = BiquadOf<float>;
using BiquadDouble = BiquadOf<double>;
using FourthOrderFilter = FourthOrderFilterOf<float>;
using FourthOrderFilterDouble = FourthOrderFilterOf<double>;

//==============================================================================
/** A biquad in direct form I (state x1, x2, y1, y2), single precision. */
class BiquadDirectForm1
{
public:
    using Complex = std::complex<float>;

    BiquadDirectForm1() noexcept { b[0] = 1.0f; }

    void setCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept;
    void setCoefficients (const float* numerator, const float* denominator) noexcept;
    void getCoefficients (float& b0, float& b1, float& b2, float& a1, float& a2) const noexcept;
    void getCoefficients (float* numerator, float* denominator) const noexcept;
    void copyCoefficientsFrom (const BiquadDirectForm1& other) noexcept
    {
        b = other.b;
        a = other.a;
    }

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
    /** Steady state for the constant input x (reset to 0 without a finite DC gain). */
    void resetTo (float x) noexcept;
    void process (const float* in, float* out, int32_t n) noexcept;

    Complex response (Complex z) const noexcept;
    Complex response (float omega) const noexcept;

private:
    std::array<float, 3> b {};
    std::array<float, 2> a {};
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

//==============================================================================
/** A direct-form-I biquad whose coefficient changes glide linearly over a ramp
    of a given number of samples.

    New coefficients are held as pending until no ramp runs; the next sample
    then starts a ramp from the current set to them, whose first sample still
    uses the current set and after which (ramp length samples later) the new set
    is in force exactly.
*/
class RampedBiquad
{
public:
    using Complex = std::complex<float>;
    using Coefficients = std::array<float, 5>; // b0, b1, b2, a1, a2

    RampedBiquad() noexcept;

    /** Samples a ramp lasts; values below 1 count as 1 (the change then takes
        effect on the sample after the one that starts it). */
    void setRampLength (float samples) noexcept;
    float getRampLength() const noexcept { return rampLength; }

    void setCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept;
    void setCoefficients (const float* numerator, const float* denominator) noexcept;
    void copyCoefficientsFrom (const RampedBiquad& other) noexcept;
    /** The pending set: the latest coefficients asked for. */
    void getCoefficients (float& b0, float& b1, float& b2, float& a1, float& a2) const noexcept;
    void getCoefficients (float* numerator, float* denominator) const noexcept;

    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
    /** Puts the pending set in force at once and sets the steady state for the
        constant input x; no ramp remains. */
    void resetTo (float x) noexcept;
    /** Puts the pending set in force at once, keeping the state. */
    void snap() noexcept;

    void process (const float* in, float* out, int32_t n) noexcept;

    /** Response of the pending set. */
    Complex response (Complex z) const noexcept;
    Complex response (float omega) const noexcept;

private:
    float rampLength = 64.0f;
    Coefficients current {}, target {}, pending {};
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    float position = 0.0f;
    float step = 0.0f;
    bool pendingFlag = false;
};

//==============================================================================
/** y <- (y - x) * k + x per sample: an exponential glide towards the input. */
template <typename Coeff>
class OnePoleSmootherOf
{
public:
    /** k such that after seconds * sampleRate samples the distance to the target
        has shrunk to the factor base; 0 (no smoothing) when that product is not
        positive. */
    static Coeff coefficientFor (Coeff base, Coeff seconds, Coeff sampleRate) noexcept;

    void setCoefficient (Coeff newK) noexcept { k = newK; }
    Coeff getCoefficient() const noexcept { return k; }
    void setState (Coeff y) noexcept { state = y; }
    Coeff getState() const noexcept { return state; }

    void process (const float* in, float* out, int32_t n) noexcept;
    /** The glide towards a constant target. */
    void fill (float target, float* out, int32_t n) noexcept;
    Coeff step (Coeff x) noexcept
    {
        state = (state - x) * k + x;
        return state;
    }

private:
    Coeff k = 0;
    Coeff state = 0;
};

using OnePoleSmoother = OnePoleSmootherOf<float>;
using OnePoleSmootherDouble = OnePoleSmootherOf<double>;

//==============================================================================
/** Complex division num / den by the scaled method that divides by the larger
    of den's parts; NaN in both parts when den is zero or has a NaN part. */
template <typename T>
std::complex<T> divideComplex (std::complex<T> num, std::complex<T> den) noexcept;

} // namespace Zo::Lor::TK
