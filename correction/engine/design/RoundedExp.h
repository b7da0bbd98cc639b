#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Zo::Products::Qel3::Correction::Engine
{

/** exp (x) rounded to float, to the bit what static_cast<float> (std::exp (x))
    gives, mostly without the exponential, for a run of arguments each close
    to the one before (the logarithms of neighbouring spline samples): exp (x)
    is the previous exponential times a short series in the difference.
    Each value then waits for the one before, so this pays where the
    arguments come one by one anyway (a walk along a curve), not where the
    library's exponentials of independent arguments can overlap.

    The series (its remainder below 1e-18) and the product add a few ulp of
    double per link, the library's exponential less than one; wherever the
    chained value lies closer to a point halfway between two floats than
    `tolerance` (well above what `maxLinks` links can add up to), where that
    error could round it the other way, the exponential itself is taken, as
    it is for a step too long for the series and after `maxLinks` links.

    For arguments whose exponentials are normal floats (others take the
    exponential). A plain value; allocates nothing. */
class RoundedExp
{
public:
    float operator() (double x) noexcept
    {
        const double d = x - lastX;
        if (links < maxLinks && std::abs (d) < maxStep)
        {
            const double series = 1.0 + d * (1.0 + d * (1.0 / 2.0 + d * (1.0 / 6.0 + d * (1.0 / 24.0 + d * (1.0 / 120.0 + d * (1.0 / 720.0))))));
            const double e = lastValue * series;
            const auto rounded = static_cast<float> (e);
            if (isClearOfHalfway (e, rounded))
            {
                lastX = x;
                lastValue = e;
                ++links;
                return rounded;
            }
        }
        lastX = x;
        lastValue = std::exp (x);
        links = 0;
        return static_cast<float> (lastValue);
    }

    /** The next argument starts a new run. */
    void restart() noexcept { links = maxLinks; }

private:
    static constexpr int maxLinks = 32;
    static constexpr double maxStep = 1.0 / 128.0; // the remainder d^7 / 5040 < 1e-18
    static constexpr double tolerance = 1.0e-13;

    // Whether e (positive, rounded to the normal float r) lies more than the
    // tolerance inside r's rounding interval. At a power of two the interval
    // is lopsided: taken as unclear.
    static bool isClearOfHalfway (double e, float r) noexcept
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &r, sizeof bits);
        const auto exponent = static_cast<int> ((bits >> 23) & 0xffu);
        if (exponent == 0 || exponent == 0xff || (bits & 0x7fffffu) == 0)
            return false;
        // Half the float's ulp, 2^(exponent - 151), built as a double.
        const auto halfUlpBits = static_cast<std::uint64_t> (exponent - 151 + 1023) << 52;
        double halfUlp = 0.0;
        std::memcpy (&halfUlp, &halfUlpBits, sizeof halfUlp);
        return std::abs (e - static_cast<double> (r)) < halfUlp - tolerance * e;
    }

    double lastX = 0.0, lastValue = 1.0;
    int links = maxLinks;
};

} // namespace Zo::Products::Qel3::Correction::Engine
