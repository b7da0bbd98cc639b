/*
 * Checks a piecewise-linear scale that turns meter values into proportions of the meter's length
 * and back, and a set of optional conversion functions that a widget inherits. Each scale is built
 * from a range plus control points, either by addPoint or from one flat list of numbers, and is
 * then queried in both directions. The cases move from ordinary interpolation to the edges: values
 * outside the range, too few points, falling or level proportions and a range of zero width. Exact
 * comparisons appear where single-precision storage is itself the expected result.
 */
#include "toolkit/core/MeterScale.h"
#include "toolkit/core/ValueFormatter.h"

#include <gtest/gtest.h>

#include <cmath>

using Zo::Pim::MeterScale;

namespace
{
constexpr double singleTolerance = 1.0e-6;
} // namespace

TEST (MeterScale, MapsValuesThroughItsControlPointsAndBack)
{
    // The three points make two segments of unequal steepness: the lower 40 units fill the first
    // half of the meter, the upper 20 units the second.
    MeterScale scale (-60.0, 0.0);
    scale.addPoint (-60.0, 0.0);
    scale.addPoint (-20.0, 0.5);
    scale.addPoint (0.0, 1.0);

    struct Case
    {
        double value, proportion;
    };
    // -40 is halfway from -60 to -20, so it gets half of 0.5, which is 0.25. Values beyond the end
    // points, 12 and -100, stay at 1 and 0.
    for (const auto c : { Case { -40.0, 0.25 }, Case { -10.0, 0.75 }, Case { 0.0, 1.0 }, Case { 12.0, 1.0 },
                          Case { -60.0, 0.0 }, Case { -100.0, 0.0 }, Case { -20.0, 0.5 } })
        EXPECT_NEAR (scale.valueToProportion (c.value), c.proportion, singleTolerance) << c.value;

    // Values outside the range are left out here because clamping can't be undone: 12 maps to 1.0,
    // which comes back as 0.
    for (const auto c : { Case { -40.0, 0.25 }, Case { -10.0, 0.75 }, Case { -60.0, 0.0 }, Case { 0.0, 1.0 } })
    {
        EXPECT_NEAR (scale.proportionToValue (c.proportion), c.value, 1.0e-4) << c.proportion;
        // A position is the plain linear place in the range, unbent by the points: proportion 0.25
        // is value -40, at 20 / 60 = 0.333.
        EXPECT_NEAR (scale.proportionToPosition (c.proportion), (c.value + 60.0) / 60.0, singleTolerance) << c.proportion;
    }
    // Position 0.5 is value -30, three quarters of the way through the lower segment: 0.75 * 0.5 =
    // 0.375.
    EXPECT_NEAR (scale.positionToProportion (0.5), 0.375, singleTolerance);
}

TEST (MeterScale, ProductScalesShowTheirMarks)
{
    // The plug-in's level meters: 0 dB lies at 0.85.
    const MeterScale meters { -50.0, 5.0, -50.0, 0.0, -40.0, 0.1, -30.0, 0.2, -25.0, 0.3, -20.0, 0.4,
                              -15.0, 0.5, -10.0, 0.6, -5.0, 0.7, 5.0, 1.0 };
    // Twenty numbers: two for the range, eighteen for nine points.
    EXPECT_EQ (meters.getPoints().size(), 9u);
    // No point sits at 0 dB; it is the middle of the last segment, between 0.7 at -5 and 1.0 at 5.
    EXPECT_NEAR (meters.valueToProportion (0.0), 0.85, singleTolerance);
    EXPECT_NEAR (meters.valueToProportion (-27.5), 0.25, singleTolerance);

    // The microphone meter puts -30..-10 dB between 0.583 and 0.917.
    const MeterScale mic { -70.0, 0.0, -70.0, 0.0, -30.0, 0.5833332, -10.0, 0.916573912, 0.0, 1.0 };
    EXPECT_NEAR (mic.valueToProportion (-30.0), 0.5833332, singleTolerance);
    EXPECT_NEAR (mic.proportionToValue (0.916573912), -10.0, 1.0e-4);
}

TEST (MeterScale, ListConstructionTakesRangeThenPairs)
{
    // Numbers absent from the list keep their defaults, so an empty list gives the range 0 to 1.
    const MeterScale empty {};
    EXPECT_EQ (empty.getMinimum(), 0.0);
    EXPECT_EQ (empty.getMaximum(), 1.0);

    const MeterScale onlyMinimum { -10.0 };
    EXPECT_EQ (onlyMinimum.getMinimum(), -10.0);
    EXPECT_EQ (onlyMinimum.getMaximum(), 1.0);

    // The final 5.0 has no proportion to pair with and is dropped.
    const MeterScale trailing { 0.0, 10.0, 0.0, 0.0, 10.0, 1.0, 5.0 };
    EXPECT_EQ (trailing.getPoints().size(), 2u);
}

TEST (MeterScale, PointPlacement)
{
    MeterScale scale (-60.0, 0.0);
    // addPoint returns the index at which the point was inserted; the list stays sorted by
    // position.
    EXPECT_EQ (scale.addPoint (-20.0, 0.5), 0);
    EXPECT_EQ (scale.addPoint (-90.0, 0.0), 0); // below the range: position 0, value kept
    EXPECT_EQ (scale.addPoint (6.0, 1.0), 2);
    EXPECT_EQ (scale.addPoint (-20.0, 0.6), 2); // same position: after the earlier one

    // Held by reference, so the removals further down show through it.
    const auto& points = scale.getPoints();
    ASSERT_EQ (points.size(), 4u);
    EXPECT_EQ (points[0].value, -90.0);
    EXPECT_EQ (points[0].position, 0.0);
    EXPECT_EQ (points[3].value, 6.0);
    EXPECT_EQ (points[3].position, 1.0);
    // Proportions are rounded to float and widened again, so the exact comparison must be with
    // 0.5f and 0.6f, not with the double literals.
    EXPECT_EQ (points[1].proportion, (double) 0.5f);
    EXPECT_EQ (points[2].proportion, (double) 0.6f);
    EXPECT_EQ (points[0].proportion, 0.0);

    // An index outside the list, here one below and one past the last, is ignored.
    scale.removePoint (-1);
    scale.removePoint (4);
    EXPECT_EQ (points.size(), 4u);
    // The later points move down one place, so the 0.6 point now has index 1.
    scale.removePoint (1);
    EXPECT_EQ (points[1].proportion, (double) 0.6f);

    // Stored in single precision.
    MeterScale fine (0.0, 3.0);
    fine.addPoint (0.1, 1.0 / 3.0);
    EXPECT_EQ (fine.getPoints()[0].value, (double) 0.1f);
    EXPECT_EQ (fine.getPoints()[0].proportion, (double) (float) (1.0 / 3.0));
    // The division is done in double and rounded once; dividing two floats could end on a
    // neighbouring value.
    EXPECT_EQ (fine.getPoints()[0].position, (double) (float) (0.1 / 3.0));
}

TEST (MeterScale, FallingProportionsInvertToo)
{
    // Proportions fall as values rise, so the inverse has to find a segment whose ends are in
    // descending order: 10 gives 0.75, which lies between 1.0 and 0.5.
    const MeterScale reversed { 0.0, 100.0, 0.0, 1.0, 20.0, 0.5, 100.0, 0.0 };
    for (const double v : { 0.0, 10.0, 20.0, 60.0, 100.0 })
        EXPECT_NEAR (reversed.proportionToValue (reversed.valueToProportion (v)), v, 1.0e-4) << v;
}

TEST (MeterScale, CopiesOwnTheirPointsAndCarryTheFlag)
{
    MeterScale original (-10.0, 10.0);
    original.addPoint (-10.0, 0.0);
    original.setFlag (true);

    MeterScale copy = original;
    copy.addPoint (10.0, 1.0);
    EXPECT_EQ (original.getPoints().size(), 1u);
    EXPECT_EQ (copy.getPoints().size(), 2u);
    EXPECT_TRUE (copy.getFlag());

    MeterScale assigned;
    assigned = copy;
    EXPECT_EQ (assigned.getMinimum(), -10.0);
    EXPECT_EQ (assigned.getPoints().size(), 2u);
    EXPECT_TRUE (assigned.getFlag());
}

TEST (MeterScale, ScalesWithTooFewPointsStayDefined)
{
    // With no points the range itself is the mapping: -30 is halfway, and 0.25 is -60 + 15 = -45.
    const MeterScale none (-60.0, 0.0);
    EXPECT_DOUBLE_EQ (none.valueToProportion (-30.0), 0.5);
    EXPECT_DOUBLE_EQ (none.proportionToValue (0.25), -45.0);

    // A single point has no slope, so it answers each query with its own proportion or its own
    // value.
    MeterScale one (-60.0, 0.0);
    one.addPoint (-60.0, 0.2);
    EXPECT_DOUBLE_EQ (one.valueToProportion (-10.0), (double) 0.2f);
    EXPECT_DOUBLE_EQ (one.proportionToValue (0.9), -60.0);

    // A proportion that no segment encloses maps to the nearer end.
    const MeterScale partial { 0.0, 1.0, 0.0, 0.2, 1.0, 0.8 };
    EXPECT_DOUBLE_EQ (partial.proportionToValue (0.0), 0.0);
    EXPECT_DOUBLE_EQ (partial.proportionToValue (1.0), 1.0);

    // Both points share one proportion, so interpolating backwards would divide by zero; the first
    // point's value is expected instead.
    const MeterScale flat { 0.0, 1.0, 0.0, 0.5, 1.0, 0.5 };
    EXPECT_DOUBLE_EQ (flat.proportionToValue (0.5), 0.0);

    // Minimum equals maximum, another possible division by zero. Only a finite result is required,
    // not a particular one.
    const MeterScale degenerate (5.0, 5.0);
    EXPECT_TRUE (std::isfinite (degenerate.valueToProportion (5.0)));
}

TEST (ValueFormatter, SetConversionsAreUsedAndEmptyOnesFallBack)
{
    // A widget's conversions: its own when set, the standard one otherwise.
    struct Knob : Zo::Pim::ValueFormatter
    {
        // An empty conversion tests as false, which selects the fallback.
        juce::String text (float v) const { return valueToText ? valueToText (v) : juce::String (v, 1); }
        float parse (const juce::String& s) const { return textToValue ? textToValue (s) : s.getFloatValue(); }
        float toProportion (float v) const { return valueToProportion ? valueToProportion (v) : v / 10.0f; }
    };

    Knob knob;
    EXPECT_EQ (knob.text (2.5f), "2.5");
    knob.setValueToText ([] (float v) { return juce::String (v, 2) + " dB"; });
    EXPECT_EQ (knob.text (2.5f), "2.50 dB");
    // Setting one direction leaves the other empty: getFloatValue reads the leading number and
    // ignores the unit.
    EXPECT_EQ (knob.parse ("3.25 dB"), 3.25f);
    EXPECT_FALSE (knob.getTextToValue());

    knob.setValueToProportion ([] (float v) { return v * v; });
    EXPECT_EQ (knob.toProportion (0.5f), 0.25f);
    // Both an empty initializer and nullptr clear a conversion; afterwards 5 gives 5 / 10 again
    // rather than 25.
    knob.setValueToProportion ({});
    knob.setValueToText (nullptr);
    EXPECT_EQ (knob.toProportion (5.0f), 0.5f);
    EXPECT_EQ (knob.text (2.5f), "2.5");
}
