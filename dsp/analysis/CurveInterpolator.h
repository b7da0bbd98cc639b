#pragma once

#include <cstdint>
#include <vector>

namespace Zo::Lor::TK
{

/** A piecewise-linear curve through (x, y) points, ascending in x, extended
    linearly beyond both ends with its own slopes (slope 0 extends the end
    values flat).

    Threads: setting points allocates; evaluation allocates nothing. A plain
    single-threaded object.
*/
class CurveInterpolator
{
public:
    struct Point
    {
        float x = 0.0f;
        float y = 0.0f;
        float baseX = 0.0f; // x before any shear
    };

    CurveInterpolator() = default;
    ~CurveInterpolator() { clear(); }

    /** Copies n >= 1 points (n < 1 clears the curve). */
    void setPoints (const float* xs, const float* ys, int32_t n, float slopeBelow, float slopeAbove);
    /** The same from n interleaved (x, y) pairs. */
    void setPoints (const float* xyPairs, int32_t n, float slopeBelow, float slopeAbove);
    /** n points at uniform x from first to last (computed in double) with the given ys. */
    void setUniformPoints (float firstX, float lastX, const float* ys, int32_t n, float slopeBelow, float slopeAbove);
    /** n points at uniform x from first to last, every y 0, both slopes 0. */
    void setUniformPoints (float firstX, float lastX, int32_t n);
    /** Replaces every y (as many as there are points) and both slopes. */
    void setYValues (const float* ys, float slopeBelow, float slopeAbove) noexcept;
    /** Sets every x to base x - s * y and the slopes in use to base / (1 - base * s). */
    void shear (float s) noexcept;
    void clear();

    bool isReady() const noexcept { return ready; }
    int32_t getNumPoints() const noexcept { return count; }

    float evaluate (float x) const noexcept;
    void evaluate (const float* xs, float* ys, int32_t numValues) const noexcept;

private:
    void setSlopes (float below, float above) noexcept;
    void updateEnds() noexcept;

    bool ready = false;
    int32_t count = 0;
    int32_t lastIndex = 0;
    float xFirst = 0.0f, xLast = 0.0f;
    float slopeBelow = 0.0f, slopeAbove = 0.0f;
    float baseSlopeBelow = 0.0f, baseSlopeAbove = 0.0f;
    std::vector<Point> points;
};

} // namespace Zo::Lor::TK
