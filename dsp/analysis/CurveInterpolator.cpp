/*
 * Evaluates a curve of straight segments through given points, continued beyond both ends with a
 * slope of its own on either side. Points are set first, and until then the curve evaluates to 0.
 * A shear can then shift each point sideways in proportion to its y, starting from the stored
 * original x. Single values are found by binary search, while lists walk from segment to segment
 * and give the same results.
 */
#include "dsp/analysis/CurveInterpolator.h"

namespace Zo::Lor::TK
{

void CurveInterpolator::setSlopes (float below, float above) noexcept
{
    // The base slopes keep the unsheared values from which shear computes.
    slopeBelow = baseSlopeBelow = below;
    slopeAbove = baseSlopeAbove = above;
}

void CurveInterpolator::updateEnds() noexcept
{
    // Needs at least one point, which the callers check before they get here.
    count = static_cast<int32_t> (points.size());
    lastIndex = count - 1;
    xFirst = points.front().x;
    xLast = points.back().x;
    ready = true;
}

void CurveInterpolator::setPoints (const float* xs, const float* ys, int32_t n, float below, float above)
{
    if (n < 1 || xs == nullptr || ys == nullptr)
        return clear();
    points.resize (static_cast<std::size_t> (n));
    // The x is stored twice: shear moves the first and reads the second.
    for (int32_t i = 0; i < n; ++i)
        points[static_cast<std::size_t> (i)] = { xs[i], ys[i], xs[i] };
    setSlopes (below, above);
    updateEnds();
}

void CurveInterpolator::setPoints (const float* xy, int32_t n, float below, float above)
{
    // Takes the points as x, y pairs in one array of 2 n values.
    if (n < 1 || xy == nullptr)
        return clear();
    points.resize (static_cast<std::size_t> (n));
    for (int32_t i = 0; i < n; ++i)
        points[static_cast<std::size_t> (i)] = { xy[2 * i], xy[2 * i + 1], xy[2 * i] };
    setSlopes (below, above);
    updateEnds();
}

void CurveInterpolator::setUniformPoints (float firstX, float lastX, const float* ys, int32_t n, float below, float above)
{
    if (n < 1)
        return clear();
    points.resize (static_cast<std::size_t> (n));
    for (int32_t i = 0; i < n; ++i)
    {
        // From 0 to 10 with n = 5 the points lie at 0, 2.5, 5, 7.5 and 10. A single point sits at
        // firstX, without dividing by zero.
        const double t = n > 1 ? static_cast<double> (i) / (n - 1) : 0.0;
        const auto x = static_cast<float> (firstX + t * (static_cast<double> (lastX) - firstX));
        points[static_cast<std::size_t> (i)] = { x, ys != nullptr ? ys[i] : 0.0f, x };
    }
    setSlopes (below, above);
    updateEnds();
}

void CurveInterpolator::setUniformPoints (float firstX, float lastX, int32_t n)
{
    setUniformPoints (firstX, lastX, nullptr, n, 0.0f, 0.0f);
}

void CurveInterpolator::setYValues (const float* ys, float below, float above) noexcept
{
    // Reads one y per existing point. The x positions stay as they are, so a sheared curve needs
    // shear again to follow the new values.
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i].y = ys[i];
    setSlopes (below, above);
}

void CurveInterpolator::shear (float s) noexcept
{
    if (! ready)
        return;
    // Starts from baseX, so a new shear replaces the last one and a shear of 0 restores the curve.
    for (auto& p : points)
        p.x = p.baseX - s * p.y;
    // A step of 1 in x now covers 1 - slope * s: slope 0.5 with s = 1 becomes 0.5 / 0.5 = 1. The
    // product of slope and s must not be 1, where the end line would be vertical.
    slopeBelow = baseSlopeBelow / (1.0f - baseSlopeBelow * s);
    slopeAbove = baseSlopeAbove / (1.0f - baseSlopeAbove * s);
    xFirst = points.front().x;
    xLast = points.back().x;
}

void CurveInterpolator::clear()
{
    points.clear();
    points.shrink_to_fit();
    ready = false;
    count = lastIndex = 0;
    xFirst = xLast = 0.0f;
    slopeBelow = slopeAbove = baseSlopeBelow = baseSlopeAbove = 0.0f;
}

float CurveInterpolator::evaluate (float x) const noexcept
{
    if (! ready)
        return 0.0f;
    if (x <= xFirst)
        return points[0].y + (x - points[0].x) * slopeBelow;
    const auto& last = points[static_cast<std::size_t> (lastIndex)];
    if (x >= xLast)
        return last.y + (x - last.x) * slopeAbove;

    // Keeps points[lo].x <= x < points[hi].x, so the final segment has a width above zero even
    // where points share an x. With points at 0, 1, 2 and 4, x = 3 moves lo to 1, then to 2, and t
    // is 0.5.
    int32_t lo = 0, hi = lastIndex;
    while (hi - lo > 1)
    {
        const int32_t mid = (lo + hi) / 2;
        if (x >= points[static_cast<std::size_t> (mid)].x)
            lo = mid;
        else
            hi = mid;
    }
    const auto& a = points[static_cast<std::size_t> (lo)];
    const auto& b = points[static_cast<std::size_t> (lo + 1)];
    const float t = (x - a.x) / (b.x - a.x);
    return (1.0f - t) * a.y + t * b.y;
}

void CurveInterpolator::evaluate (const float* xs, float* ys, int32_t numValues) const noexcept
{
    // A strong shear can fold the points back over each other, and then the walk below could
    // settle on another segment than the search.
    bool ascending = true; // and free of NaN
    for (std::size_t i = 1; i < points.size() && ascending; ++i)
        ascending = points[i - 1].x <= points[i].x;
    if (! ready || ! ascending)
    {
        for (int32_t k = 0; k < numValues; ++k)
            ys[k] = evaluate (xs[k]);
        return;
    }

    // Queries come mostly in ascending order (bins, pixel columns): walk on
    // from the previous segment instead of searching again. Over ascending
    // points the segment is the one the search finds, the only one with
    // a.x <= x < b.x, so the values are the same.
    int32_t lo = 0;
    for (int32_t k = 0; k < numValues; ++k)
    {
        const float x = xs[k];
        // Values at or beyond the ends, or before the current segment, go to the search, and the
        // walk restarts from the first segment.
        if (x <= xFirst || x >= xLast || x < points[static_cast<std::size_t> (lo)].x)
        {
            ys[k] = evaluate (x);
            lo = 0;
            continue;
        }
        // Stops at the last point at the latest, because x is below xLast here.
        while (points[static_cast<std::size_t> (lo + 1)].x <= x)
            ++lo;
        const auto& a = points[static_cast<std::size_t> (lo)];
        const auto& b = points[static_cast<std::size_t> (lo + 1)];
        const float t = (x - a.x) / (b.x - a.x);
        ys[k] = (1.0f - t) * a.y + t * b.y;
    }
}

} // namespace Zo::Lor::TK
