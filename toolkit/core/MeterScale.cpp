/*
 * Keeps control points sorted by position and interpolates linearly between neighbours, in both
 * directions. addPoint maintains the order, and the binary search in positionToProportion depends
 * on it. A value is first normalised to a position and then looked up, while the two reverse
 * lookups share inverse, which scans the segments.
 */
#include "toolkit/core/MeterScale.h"

#include <algorithm>
#include <cmath>

namespace Zo::Pim
{

namespace
{
    double single (double x) noexcept { return (double) (float) x; }
} // namespace

MeterScale::MeterScale (double min, double max) : minimum (min), maximum (max) {}

MeterScale::MeterScale (std::initializer_list<double> numbers)
{
    const auto* n = numbers.begin();
    const auto count = numbers.size();
    // The bounds come first because addPoint normalises each value against them.
    minimum = count > 0 ? n[0] : 0.0;
    maximum = count > 1 ? n[1] : 1.0;
    for (size_t i = 2; i + 1 < count; i += 2)
        addPoint (n[i], n[i + 1]);
}

int32_t MeterScale::addPoint (double value, double proportion)
{
    const double span = maximum - minimum;
    const double position = span != 0.0 ? (clampToRange (value) - minimum) / span : 0.0;
    // The position is rounded before the search, so it is compared in the precision of the stored
    // ones and equal positions stay in insertion order. In a range of -60 to 0, the value -15 gets
    // position 45 / 60 = 0.75.
    const Point p { single (value), single (position), single (proportion) };

    const auto at = std::upper_bound (points.begin(), points.end(), p.position,
                                      [] (double pos, const Point& q) { return pos < q.position; });
    const auto inserted = points.insert (at, p);
    return (int32_t) (inserted - points.begin());
}

void MeterScale::removePoint (int index)
{
    if (index >= 0 && index < (int) points.size())
        points.erase (points.begin() + index);
}

double MeterScale::clampToRange (double value) const noexcept
{
    // A range may run downwards, with minimum above maximum, and std::clamp needs the lower bound
    // first.
    return std::clamp (value, std::min (minimum, maximum), std::max (minimum, maximum));
}

double MeterScale::valueToProportion (double value) const noexcept
{
    const double span = maximum - minimum;
    return positionToProportion (span != 0.0 ? (value - minimum) / span : 0.0);
}

double MeterScale::positionToProportion (double position) const noexcept
{
    // Without points the scale is linear.
    if (points.empty())
        return std::clamp (position, 0.0, 1.0);
    // Written as a negation so that NaN also leaves here.
    if (! (position > 0.0) || points.size() < 2)
        return points.front().proportion;

    const auto after = std::upper_bound (points.begin(), points.end(), position,
                                         [] (double pos, const Point& q) { return pos < q.position; });
    if (after == points.begin())
        return points.front().proportion;
    if (after == points.end())
        return points.back().proportion;

    const auto& a = *(after - 1);
    const auto& b = *after;
    // The search leaves a.position <= position < b.position, so the divisor is above zero even
    // where points share a position.
    const double t = (position - a.position) / (b.position - a.position);
    return (1.0 - t) * a.proportion + t * b.proportion;
}

double MeterScale::proportionToValue (double proportion) const noexcept
{
    return inverse (proportion, &Point::value, minimum, maximum);
}

double MeterScale::proportionToPosition (double proportion) const noexcept
{
    return inverse (proportion, &Point::position, 0.0, 1.0);
}

double MeterScale::inverse (double proportion, double Point::*field, double low, double high) const noexcept
{
    if (points.empty())
        return low + std::clamp (proportion, 0.0, 1.0) * (high - low);

    // The first enclosing segment wins where the curve rises and falls again. With values -60,
    // -20, 0 at proportions 0, 0.5, 1, the proportion 0.75 gives -20 + 0.25 * 20 / 0.5 = -10.
    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        if (proportion < std::min (a.proportion, b.proportion) || proportion > std::max (a.proportion, b.proportion))
            continue;
        // A flat segment would divide by zero; its start stands for all of it.
        if (a.proportion == b.proportion)
            return a.*field;
        return a.*field + (proportion - a.proportion) * (b.*field - a.*field) / (b.proportion - a.proportion);
    }

    // No segment encloses it: the end point whose proportion lies nearer.
    const auto& first = points.front();
    const auto& last = points.back();
    return std::abs (proportion - first.proportion) <= std::abs (proportion - last.proportion) ? first.*field : last.*field;
}

} // namespace Zo::Pim
