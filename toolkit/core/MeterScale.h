#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Zo::Pim
{

/** Maps a value range (typically decibels) onto a 0..1 display proportion
    through a piecewise-linear curve of control points, and back, so a meter
    or an axis can give more room to part of its range. A value type: copies
    own their points. Points are stored rounded to single precision. */
class MeterScale
{
public:
    struct Point
    {
        double value = 0.0;      // as passed in
        double position = 0.0;   // the value clamped to the range, normalised to 0..1
        double proportion = 0.0; // where it shows
    };

    MeterScale() : MeterScale (0.0, 1.0) {}
    MeterScale (double minimum, double maximum);

    /** Minimum (0 when absent), maximum (1 when absent), then (value,
        proportion) pairs; a trailing single number is ignored. */
    MeterScale (std::initializer_list<double> numbers);

    /** Inserts the point after every point at the same or a lower position
        and returns its index. A value outside the range sits at position 0
        or 1 but keeps its value. */
    int32_t addPoint (double value, double proportion);

    /** Removes the point; an index outside the points is ignored. */
    void removePoint (int index);

    double clampToRange (double value) const noexcept;

    double valueToProportion (double value) const noexcept;
    double positionToProportion (double position) const noexcept;
    double proportionToValue (double proportion) const noexcept;
    double proportionToPosition (double proportion) const noexcept;

    double getMinimum() const noexcept { return minimum; }
    double getMaximum() const noexcept { return maximum; }
    const std::vector<Point>& getPoints() const noexcept { return points; }

    /** A caller's mark carried with the scale through copies; the scale
        itself does not read it. */
    void setFlag (bool shouldBeSet) noexcept { flag = shouldBeSet; }
    bool getFlag() const noexcept { return flag; }

private:
    double inverse (double proportion, double Point::*field, double fallbackLow, double fallbackHigh) const noexcept;

    double minimum = 0.0;
    double maximum = 1.0;
    std::vector<Point> points;
    bool flag = false;
};

} // namespace Zo::Pim
