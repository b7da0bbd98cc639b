/*
 * Compares the generated frequency grid and device level arrays with expected figures written out
 * here as text or integers. A frequency label such as "1001.37" is turned into a grid index by
 * exact float lookup, and Table exposes one device's levels under that same index, so the tests
 * share a single coordinate. The grid cases matter to all the others, because a label finds its
 * point only when the stored frequency is exactly the float the label parses to. Helpers that scan
 * a stretch of curve return an AssertionResult, so the caller's EXPECT_TRUE prints the offending
 * point. The cases share only constant data and build their own Table objects, so they can run in
 * any order.
 */
#include "correction/virtual_monitoring/VirtualMonitoringTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Checks the generated device tables against every figure the catalogue must
// keep. Levels are compared exactly, in thousandths of a dB: every stored level
// has at most three decimals, so these integers are the levels themselves.

namespace VM = Zo::Products::Qel3::Correction::Engine::VirtualMonitoringTables;

namespace
{
// Rounding to the nearest integer removes the float's representation error: 62.345f is not exactly
// 62.345, but it still becomes 62345. Truncating could give 62344.
int milli (double level)
{
    return static_cast<int> (std::lround (level * 1000.0));
}

// Sends expected text through the same rounding as stored levels, so "62.345" and the stored float
// meet as the same integer.
int milli (const char* text)
{
    return milli (std::strtod (text, nullptr));
}

// Scales, rounds and scales back. std::round takes halves away from zero whatever the current
// rounding mode: 1001.374 to two decimals goes through 100137.4 and 100137 to 1001.37.
double roundHalfAway (double value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    return std::round (value * scale) / scale;
}

// Recomputes the frequency of grid point k, with 96 points to the octave from 20 Hz, independently
// of the stored array. The order of the roundings is part of the rule, since rounding twice can
// differ from rounding once when a digit lies near a half.
float gridRule (int k)
{
    // The narrowing to float comes before any decimal rounding, so the later steps start from the
    // single-precision value and not from the exact power.
    const auto single = static_cast<float> (20.0 * std::exp2 (k / 96.0));
    const auto three = roundHalfAway (single, 3);
    // Keeps six significant digits: the floor of the logarithm is one less than the count of
    // integer digits. At 1001.37 it is 3, leaving two decimals; at 22013.4 it is 4, leaving one;
    // at 20.145 it is 1, and four decimals change nothing after the rounding to three.
    const auto six = roundHalfAway (three, 5 - static_cast<int> (std::floor (std::log10 (three))));
    return static_cast<float> (six);
}

/** The grid point whose stored frequency is written `hz`; -1 when none. */
int gridPoint (const char* hz)
{
    // Parsed straight to float, the type compared below. The search uses exact equality, so a
    // label with a digit missing is not found, however close it is.
    const auto frequency = std::strtof (hz, nullptr);
    const auto* end = VM::gridFrequencies + VM::gridSize;
    const auto* found = std::find (VM::gridFrequencies, end, frequency);
    return found == end ? -1 : static_cast<int> (found - VM::gridFrequencies);
}

// Linear search by id text; nullptr tells the caller that no device has that id.
const VM::Device* findDevice (std::string_view id)
{
    for (const auto& device : VM::devices)
        if (id == device.id)
            return &device;
    return nullptr;
}

/** One device's levels by grid point, in milli-dB. */
class Table
{
public:
    // Converts all levels once, so the tests work on integers. An unknown id records a failure and
    // leaves first at 0 and last at -1, an empty range over which a loop from first to last does
    // not run.
    explicit Table (std::string_view id) : device (findDevice (id))
    {
        if (device == nullptr)
        {
            ADD_FAILURE() << "no device " << id;
            return;
        }
        first = device->firstGridPoint;
        // The last point is inclusive: OstraMM starts at 96 with 876 points and so ends at 971.
        last = first + device->numPoints - 1;
        for (int n = 0; n < device->numPoints; ++n)
            levels.push_back (milli (device->levels[n]));
    }

    // Takes a grid index, not an offset into levels. For a device that starts at 96, point 542 is
    // element 446.
    int level (int k) const
    {
        if (k < first || k > last)
        {
            // Records the failure and returns 0 instead of stopping, so the calling test goes on
            // and can report further mismatches.
            ADD_FAILURE() << device->id << " has no point " << k;
            return 0;
        }
        return levels[static_cast<size_t> (k - first)];
    }

    // Level at a frequency label. An unknown label gives -1, which lies below every device's first
    // point, so level reports it as well and returns 0.
    int at (const char* hz) const
    {
        const auto k = gridPoint (hz);
        EXPECT_GE (k, 0) << hz << " Hz is no grid point";
        return level (k);
    }

    /** Steps from k to k + 1 for k0 <= k < k1. */
    std::vector<int> steps (int k0, int k1) const
    {
        // Element i is the step that starts at k0 + i, and there are k1 - k0 of them. Both k0 and
        // k1 must be points of the device, since the final step reads k1.
        std::vector<int> result;
        for (int k = k0; k < k1; ++k)
            result.push_back (level (k + 1) - level (k));
        return result;
    }

    const VM::Device* device = nullptr;
    int first = 0;
    // Together with first = 0 this makes an empty range until the constructor has found its
    // device.
    int last = -1;
    std::vector<int> levels;
};

// Label lookup for use inside expressions. A missing label is recorded as a failure here, yet the
// caller still receives -1 and carries on.
int k (const char* hz)
{
    const auto point = gridPoint (hz);
    EXPECT_GE (point, 0) << hz << " Hz is no grid point";
    return point;
}

// The first two values demand a strict change at each step; the last two accept equal neighbours,
// which occur where levels rounded to three decimals repeat.
enum class Direction
{
    rising,     // every step up
    falling,    // every step down
    neverFalls, // no step down
    neverRises  // no step up
};

// Tests each step between the two labels, both end points included, and stops at the first that
// breaks the direction. From 22.449 Hz to 23.784 Hz, for example, that is points 16 to 24, or
// eight steps.
testing::AssertionResult runs (const Table& t, const char* fromHz, const char* toHz, Direction direction)
{
    const auto k0 = k (fromHz), k1 = k (toHz);
    // Without this, swapped labels or an unknown end label would leave the loop with nothing to
    // test and the run would pass.
    if (k0 >= k1)
        return testing::AssertionFailure() << "empty run " << fromHz << " to " << toHz;
    for (int p = k0; p < k1; ++p)
    {
        const auto step = t.level (p + 1) - t.level (p);
        const bool ok = direction == Direction::rising       ? step > 0
                        : direction == Direction::falling    ? step < 0
                        : direction == Direction::neverFalls ? step >= 0
                                                             : step <= 0;
        if (! ok)
            return testing::AssertionFailure() << "step " << step << " from k = " << p << " in the run from "
                                               << fromHz << " Hz to " << toHz << " Hz";
    }
    return testing::AssertionSuccess();
}

// Both the points and the level limits are inclusive, with limits in milli-dB. The caller passes
// k0 no greater than k1, and the first level outside ends the scan.
testing::AssertionResult within (const Table& t, int k0, int k1, int lo, int hi)
{
    for (int p = k0; p <= k1; ++p)
        if (t.level (p) < lo || t.level (p) > hi)
            return testing::AssertionFailure() << "level " << t.level (p) << " at k = " << p << " outside " << lo
                                               << " to " << hi;
    return testing::AssertionSuccess();
}

// A dip is strictly lower than both neighbours, so a flat bottom two points wide does not count.
// The label must not be a device's first or last point, because the levels on either side are
// read.
testing::AssertionResult isDip (const Table& t, const char* hz)
{
    const auto p = k (hz);
    if (t.level (p - 1) > t.level (p) && t.level (p) < t.level (p + 1))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "no dip at " << hz << " Hz";
}

/** The grid points of a device whose stored frequency lies in [lo, hi] Hz. */
std::pair<int, int> pointsBetween (const Table& t, float lo, float hi)
{
    // Both stay at -1 when nothing matches. The caller's within then asks for level -1, which
    // records a failure, so an empty band cannot pass unnoticed.
    int k0 = -1, k1 = -1;
    for (int p = t.first; p <= t.last; ++p)
        if (VM::gridFrequencies[p] >= lo && VM::gridFrequencies[p] <= hi)
        {
            // The first match fixes k0 while k1 moves on with each match. As the grid ascends, the
            // pair bounds one unbroken stretch. For 100 to 20480 Hz it is 223 to 960, the point
            // below 223 lying at about 99.35 Hz.
            if (k0 < 0)
                k0 = p;
            k1 = p;
        }
    return { k0, k1 };
}
} // namespace

TEST (VirtualMonitoringGrid, FollowsTheRoundingRule)
{
    for (int p = 0; p < VM::gridSize; ++p)
        EXPECT_EQ (VM::gridFrequencies[p], gridRule (p)) << "k = " << p;

    // Figures written by hand, so a mistake shared by gridRule and the stored array would still
    // show. Points 970, 971, 980 and 981 are where the devices' tables end.
    const std::vector<std::pair<int, const char*>> written {
        { 0, "20" },
        { 1, "20.145" },
        { 2, "20.291" },
        { 96, "40" },
        { 374, "297.71" },
        { 542, "1001.37" },
        { 576, "1280" },
        { 960, "20480" },
        { 970, "22013.4" },
        { 971, "22172.9" },
        { 980, "23661.6" },
        { 981, "23833.1" },
    };
    for (const auto& [p, hz] : written)
        EXPECT_EQ (VM::gridFrequencies[p], std::strtof (hz, nullptr)) << "k = " << p;

    // Whole octaves are exact in float and must survive the rounding untouched: p = 960 gives 1 <<
    // 10, or 1024, times 20, which is 20480.
    for (int p = 0; p < VM::gridSize; p += 96)
        EXPECT_EQ (VM::gridFrequencies[p], 20.0f * static_cast<float> (1 << (p / 96))) << "k = " << p;
    // Strict ascent means no two points share a frequency, so a label can match only one point and
    // pointsBetween can rely on the order.
    for (int p = 1; p < VM::gridSize; ++p)
        EXPECT_LT (VM::gridFrequencies[p - 1], VM::gridFrequencies[p]) << "k = " << p;
}

// Expected summary of one device. Levels and frequencies are kept as text and converted when
// compared, while reference and weight are floats compared exactly.
struct DeviceFigures
{
    const char* id;
    // These three must agree with each other: pairs equals last - first + 1, as in 971 - 96 + 1 =
    // 876.
    int pairs, first, last;
    const char *firstHz, *lastHz;
    float reference, weight;
    const char* levelAt1001;
    const char* lowest;
    // Lists every point that reaches the extreme, in ascending order, because ties are compared as
    // whole lists.
    std::vector<const char*> lowestAt;
    const char* highest;
    std::vector<const char*> highestAt;
};

// Row order must match VM::devices, since the test pairs the two by index. OstraMM shows a tie:
// its highest level stands at two neighbouring points.
const std::vector<DeviceFigures> deviceFigures {
    { "OstraMM", 876, 96, 971, "40", "22172.9", 62.0f, 0.8f, "62.345", "31.849", { "40" }, "62.878", { "17221.6", "17346.4" } },
    { "OstraMTM", 982, 0, 981, "20", "23833.1", 59.5f, 1.0f, "59.775", "5.668", { "24.305" }, "60.902", { "158.849" } },
    { "K22", 971, 0, 970, "20", "22013.4", 57.0f, 0.6f, "57.826", "19.277", { "23.784" }, "59.635", { "1555.52" } },
    { "R17", 981, 0, 980, "20", "23661.6", 142.0f, 1.0f, "142.85", "109.03", { "20" }, "143.829", { "570.175" } },
    { "M48C", 982, 0, 981, "20", "23833.1", 62.0f, 1.0f, "63.306", "2.843", { "20" }, "65.148", { "73.892" } },
    { "M52C", 971, 0, 970, "20", "22013.4", 57.3f, 1.0f, "57.212", "26.337", { "20" }, "58.249", { "11086.5" } },
    { "T714", 982, 0, 981, "20", "23833.1", 54.0f, 1.0f, "53.845", "25.268", { "20" }, "58.36", { "14273.9" } },
    { "V882", 982, 0, 981, "20", "23833.1", 54.0f, 1.0f, "54.361", "15.589", { "26.697" }, "60.582", { "23322.4" } },
    { "R63", 982, 0, 981, "20", "23833.1", 60.0f, 1.0f, "60.159", "42.191", { "20" }, "62.497", { "3835.67" } },
    { "Laptop15", 982, 0, 981, "20", "23833.1", 97.0f, 0.5f, "91.789", "55.783", { "33.154" }, "102.524", { "6785.21" } },
    { "Phone61", 886, 96, 981, "40", "23833.1", 94.0f, 0.4f, "87.518", "36.833", { "23833.1" }, "98.849", { "4431.55" } },
    { "TV49", 886, 96, 981, "40", "23833.1", 64.0f, 0.8f, "62.394", "22.88", { "51.874" }, "72.478", { "119.865" } },
    { "TV26", 875, 96, 970, "40", "22013.4", 50.0f, 0.5f, "52.253", "9.093", { "76.608" }, "52.507", { "4463.66" } },
    { "Car", 982, 0, 981, "20", "23833.1", 102.0f, 1.0f, "98.657", "71.775", { "23833.1" }, "107.492", { "47.226" } },
};

TEST (VirtualMonitoringTables, DevicesInOrderWithTheirRangesAndExtremes)
{
    // Fatal on mismatch, because the loop indexes both arrays with the same n.
    ASSERT_EQ (deviceFigures.size(), static_cast<size_t> (VM::numDevices));
    int totalPairs = 0;

    for (size_t n = 0; n < deviceFigures.size(); ++n)
    {
        const auto& figures = deviceFigures[n];
        const auto& device = VM::devices[n];
        SCOPED_TRACE (figures.id);
        // Also fatal: if the order is off, every later figure would be compared with the wrong
        // device.
        ASSERT_STREQ (device.id, figures.id);
        EXPECT_EQ (device.numPoints, figures.pairs);
        EXPECT_EQ (device.firstGridPoint, figures.first);
        EXPECT_EQ (device.firstGridPoint + device.numPoints - 1, figures.last);
        EXPECT_TRUE (figures.first == 0 || figures.first == 96);
        EXPECT_TRUE (figures.last == 970 || figures.last == 971 || figures.last == 980 || figures.last == 981);
        EXPECT_EQ (VM::gridFrequencies[figures.first], std::strtof (figures.firstHz, nullptr));
        EXPECT_EQ (VM::gridFrequencies[figures.last], std::strtof (figures.lastHz, nullptr));
        EXPECT_EQ (device.referenceLevel, figures.reference);
        EXPECT_EQ (device.weight, figures.weight);
        totalPairs += device.numPoints;

        const Table t (figures.id);
        // Point 542 is 1001.37 Hz, which lies inside every device's range.
        EXPECT_EQ (t.level (542), milli (figures.levelAt1001));

        const auto lowest = *std::min_element (t.levels.begin(), t.levels.end());
        const auto highest = *std::max_element (t.levels.begin(), t.levels.end());
        EXPECT_EQ (lowest, milli (figures.lowest));
        EXPECT_EQ (highest, milli (figures.highest));
        // Gathers every point equal to an extreme, not just the first that min_element or
        // max_element finds, so an unlisted tie fails as surely as a missing one.
        std::vector<int> lowestAt, highestAt, expectedLowestAt, expectedHighestAt;
        for (int p = t.first; p <= t.last; ++p)
        {
            if (t.level (p) == lowest)
                lowestAt.push_back (p);
            if (t.level (p) == highest)
                highestAt.push_back (p);
        }
        for (const auto* hz : figures.lowestAt)
            expectedLowestAt.push_back (k (hz));
        for (const auto* hz : figures.highestAt)
            expectedHighestAt.push_back (k (hz));
        EXPECT_EQ (lowestAt, expectedLowestAt);
        EXPECT_EQ (highestAt, expectedHighestAt);
    }

    // The sum of the fourteen point counts.
    EXPECT_EQ (totalPairs, 13320);
}

TEST (VirtualMonitoringTables, LevelsHaveAtMostThreeDecimals)
{
    for (const auto& device : VM::devices)
        for (int n = 0; n < device.numPoints; ++n)
        {
            const auto level = device.levels[n];
            // Round trip through thousandths: 62.345f becomes 62345 and returns as the same float,
            // whereas 62.3454f would return as 62.345f and fail. This is what lets the other tests
            // compare integers without losing anything.
            EXPECT_EQ (level, static_cast<float> (milli (level) / 1000.0)) << device.id << " point " << n;
        }
}

// The rows at k = 0, 32, ... 960; an empty cell lies below the device's first point.
const char* const thirdOctaveRows[31][15] = {
    { "20", "", "14.236", "21.117", "109.03", "2.843", "26.337", "25.268", "23.314", "42.191", "67.636", "", "", "", "85.929" },
    { "25.198", "", "8.814", "25.771", "125.813", "14.392", "33.705", "32.684", "23.041", "48.273", "64.766", "", "", "", "90.445" },
    { "31.748", "", "32.824", "30.695", "131.763", "20.383", "43.067", "39.759", "29.449", "51.955", "57.368", "", "", "", "96.806" },
    { "40", "31.849", "53.793", "33.766", "135.874", "31.582", "51.242", "46.314", "38.611", "54.872", "68.623", "50.882", "25.29", "21.769", "106.015" },
    { "50.397", "59.873", "59.442", "38.227", "139.462", "46.036", "52.502", "49.951", "43.17", "57.64", "64.316", "48.734", "23.916", "14.851", "107.135" },
    { "63.496", "62.6", "59.07", "42.531", "141.801", "60.639", "51.702", "50.878", "46.852", "59.584", "61.199", "42.602", "29.964", "12.938", "104.006" },
    { "80", "62.15", "58.825", "47.025", "142.599", "63.898", "52.916", "51.237", "50.07", "60.295", "73.907", "51.143", "48.593", "9.548", "105.113" },
    { "100.794", "61.887", "59.245", "51.294", "142.604", "59.57", "54.738", "52.44", "52.439", "59.878", "84.497", "56.281", "58.594", "20.887", "103.918" },
    { "126.992", "62.445", "60.1", "53.87", "142.228", "60.611", "56.191", "53.323", "53.583", "60.241", "87.517", "54.581", "72.043", "22.338", "107.1" },
    { "160", "62.406", "60.891", "54.577", "142.238", "62.269", "57.139", "54.13", "54.2", "60.476", "88.193", "63.872", "63.179", "28.788", "107.019" },
    { "201.587", "62.11", "60.256", "54.377", "142.416", "62.545", "57.202", "54.026", "54.256", "59.916", "88.127", "70.773", "63.015", "40.066", "105.357" },
    { "253.984", "61.729", "59.913", "54.295", "142.281", "62.388", "57.03", "54.331", "54.556", "60.055", "92.616", "77.911", "61.784", "50.749", "100.426" },
    { "320", "62.149", "59.618", "54.204", "142.468", "62.108", "56.567", "54.09", "54.147", "59.57", "91.218", "80.24", "63.822", "51.638", "100.719" },
    { "403.175", "61.931", "59.59", "55.068", "142.408", "62.171", "56.844", "54.138", "54.829", "59.455", "93.22", "83.235", "64.008", "46.456", "100.552" },
    { "507.968", "61.84", "59.559", "54.892", "143.408", "61.875", "56.445", "53.363", "54.803", "60.342", "95.818", "82.479", "63.412", "48.695", "100.8" },
    { "640", "61.387", "59.379", "56.51", "143.167", "62.362", "56.702", "54.393", "54.558", "60.214", "98.581", "84.271", "60.541", "50.649", "95.145" },
    { "806.349", "62.591", "58.952", "56.593", "141.815", "62.404", "57.358", "54.793", "54.743", "60.485", "91.739", "89.281", "61.87", "48.626", "97.83" },
    { "1015.94", "62.383", "59.939", "57.92", "142.778", "63.409", "57.162", "53.775", "54.278", "60.168", "91.931", "87.54", "62.914", "52.339", "98.463" },
    { "1280", "61.668", "59.472", "59.191", "142.036", "64.337", "56.053", "54.099", "52.941", "60.476", "89.483", "89.196", "58.603", "51.25", "94.758" },
    { "1612.7", "61.088", "58.411", "59.609", "141.377", "62.552", "56.37", "55.086", "52.898", "59.833", "97.729", "88.939", "58.201", "52.163", "97.998" },
    { "2031.87", "62.116", "59.223", "57.829", "140.231", "61.471", "56.275", "52.676", "53.651", "59.998", "90.245", "83.962", "61.381", "49.505", "100.542" },
    { "2560", "62.006", "60.335", "56.887", "139.971", "63.216", "56.744", "54.478", "53.336", "60.453", "90.435", "91.782", "64.769", "51.227", "102.235" },
    { "3225.4", "60.718", "58.691", "56.068", "141.265", "63.016", "56.935", "53.441", "53.79", "61.583", "90.48", "89.699", "68.133", "49.398", "100.884" },
    { "4063.75", "61.45", "58.976", "54.177", "142.236", "61.767", "56.528", "53.785", "53.916", "62.216", "90.97", "97.622", "55.853", "52.005", "100.477" },
    { "5120", "62.352", "58.01", "55.317", "140.753", "62.576", "57.321", "54.618", "55.496", "60.142", "97.422", "97.283", "55.931", "50.11", "99.034" },
    { "6450.8", "61.036", "58.637", "53.933", "141.398", "61.481", "57.802", "54.501", "49.484", "60.444", "102.421", "82.507", "58.692", "45.838", "101.561" },
    { "8127.49", "61.656", "59.351", "53.791", "141.034", "61.675", "55.982", "54.174", "54.048", "60.441", "91.83", "98.619", "64.879", "47.083", "100.286" },
    { "10240", "61.976", "60.538", "55.126", "142.859", "62.424", "57.88", "53.232", "53.833", "61.022", "92.709", "89.373", "67.834", "46.758", "99.742" },
    { "12901.6", "61.94", "59.308", "53.724", "142.452", "61.998", "57.359", "56.022", "54.007", "60.694", "86.869", "80.233", "64.653", "39.301", "96.779" },
    { "16255", "62.538", "58.647", "53.289", "142.428", "64.157", "57.578", "57.154", "54.23", "60.56", "86.196", "79.658", "62.135", "29.716", "91.428" },
    { "20480", "59.818", "60.423", "51.129", "140.028", "59.045", "57.187", "55.661", "58.031", "58.278", "86.6", "73.675", "58.639", "33.719", "83.912" },
};

TEST (VirtualMonitoringTables, OneThirdOctaveRows)
{
    for (int row = 0; row < 31; ++row)
    {
        // 32 points are a third of the 96 in an octave, so row 3 is point 96, or 40 Hz, and row 30
        // is point 960, or 20480 Hz.
        const auto p = 32 * row;
        EXPECT_EQ (VM::gridFrequencies[p], std::strtof (thirdOctaveRows[row][0], nullptr)) << "k = " << p;

        for (int n = 0; n < VM::numDevices; ++n)
        {
            const auto& device = VM::devices[n];
            // Column 0 holds the frequency, so device n sits in column n + 1 and the columns must
            // keep the order of VM::devices.
            const auto* cell = thirdOctaveRows[row][n + 1];
            if (*cell == 0)
            {
                // A blank is itself checked: it is accepted only below the device's first point,
                // so it cannot hide a level that the table does hold.
                EXPECT_LT (p, device.firstGridPoint) << device.id << " at k = " << p;
                continue;
            }
            const Table t (device.id);
            EXPECT_EQ (t.level (p), milli (cell)) << device.id << " at k = " << p;
        }
    }
}

// Steps larger than the usual limit, each allowed only where named: the
// smallest and largest rise (milli-dB, negative for a fall) of every step from
// k0 up to k1.
struct NamedSteps
{
    const char* id;
    // The steps covered start at fromHz and end at toHz; the step that leaves toHz is not exempt.
    const char *fromHz, *toHz;
    // Bounds are signed, so for falls the smallest is the steepest: -2384 is a larger drop than
    // -1588.
    int smallest, largest;
};

// The -1000000 for Phone61 leaves the fall effectively unbounded below, while -1501 demands that
// each of those steps really exceed the usual 1500.
const std::vector<NamedSteps> namedSteps {
    { "R17", "20", "20.145", 11883, 11883 },
    { "V882", "23.784", "23.956", 1704, 1704 },
    { "V882", "23661.6", "23833.1", -4737, -4737 },
    { "Phone61", "11494", "12177.5", -1000000, -1501 },
    { "Phone61", "21232.9", "23833.1", -2384, -1588 },
};

TEST (VirtualMonitoringTables, StepsBetweenNeighbours)
{
    for (const auto& device : VM::devices)
    {
        const Table t (device.id);
        // R17 moves smoothly: no step but its first exceeds 0.192 dB.
        const auto limit = std::string_view (device.id) == "R17" ? 192 : 1500;
        // Maps the starting point of each named step to its row. For V882, 23.784 Hz is point 24
        // and 23.956 Hz is point 25, so only key 24 is added.
        std::map<int, const NamedSteps*> named;
        for (const auto& steps : namedSteps)
            if (steps.id == std::string_view (device.id))
                for (int p = k (steps.fromHz); p < k (steps.toHz); ++p)
                    named[p] = &steps;

        for (int p = t.first; p < t.last; ++p)
        {
            const auto step = t.level (p + 1) - t.level (p);
            // A named step has to lie within its own bounds and is not held to the limit. R17's
            // first step is 120913 - 109030 = 11883, far beyond its limit of 192.
            if (const auto found = named.find (p); found != named.end())
            {
                EXPECT_GE (step, found->second->smallest) << device.id << " k = " << p;
                EXPECT_LE (step, found->second->largest) << device.id << " k = " << p;
            }
            else
            {
                EXPECT_LE (std::abs (step), limit) << device.id << " k = " << p;
            }
        }
    }

    // Phone61: eight steep steps into the dip; sixteen falls of 1.588 to
    // 2.384 dB, both bounds reached, to the last point.
    const Table phone ("Phone61");
    // Fixes the number of exempt steps, so changed labels cannot quietly widen the exemption.
    EXPECT_EQ (k ("12177.5") - k ("11494"), 8);
    const auto tail = phone.steps (k ("21232.9"), phone.last);
    // Fatal, because the lines below dereference the extremes and need a non-empty list.
    ASSERT_EQ (tail.size(), 16u);
    EXPECT_EQ (*std::min_element (tail.begin(), tail.end()), -2384);
    EXPECT_EQ (*std::max_element (tail.begin(), tail.end()), -1588);
    EXPECT_EQ (k ("23.956") - k ("23.784"), 1);
}

/** The named features of each device's curve: levels at grid points, runs
    that only rise or fall, bands the curve stays in, and dips. A band's ends
    are grid labels, "last" for the device's last point, or, when loHz is set,
    every point whose stored frequency lies in [loHz, hiHz]. */
struct Band
{
    // Both ends belong to the band. They are null in rows that use loHz and hiHz instead.
    const char* from;
    const char* to;
    // Inclusive limits in milli-dB.
    int lo, hi;
    // The defaults let a row with labels leave these out; loHz at zero is what selects the label
    // form.
    float loHz = 0.0f, hiHz = 0.0f;
};

// One stretch between two labels, handed to runs with the direction it must keep.
struct Run
{
    const char* from;
    const char* to;
    Direction direction;
};

// Everything expected of one curve. Any list may be empty, and its loop in the test then checks
// nothing.
struct Shape
{
    const char* id;
    std::vector<std::pair<const char*, int>> levels;
    std::vector<Run> runs;
    std::vector<Band> bands;
    std::vector<const char*> dips;
};

// Levels here are integers in milli-dB. Some limits are written as a reference with a margin:
// 142000 - 3000 to 142000 + 3000 is 3 dB either side of R17's 142 dB. For R63, 61001 means above
// 61 dB, and the upper limit of 1000000 lies far beyond the device's peak of 62497, so only the
// lower one has effect.
const std::vector<Shape> shapes {
    { "OstraMM",
      { { "40", 31849 }, { "50.397", 59873 }, { "3517.32", 60389 }, { "22172.9", 56794 } },
      { { "40", "50.397", Direction::rising }, { "17346.4", "22172.9", Direction::falling } },
      { { "51.13", "19897", 60389, 62878 } },
      {} },
    { "OstraMTM",
      { { "20", 14236 }, { "21.497", 16515 }, { "24.305", 5668 }, { "40", 53793 }, { "5046.6", 57865 }, { "20332.7", 60440 }, { "23833.1", 51181 } },
      { { "24.305", "40", Direction::neverFalls }, { "20332.7", "23833.1", Direction::falling } },
      { { "44.898", "22658.4", 57865, 60902 } },
      {} },
    { "K22",
      { { "22.449", 22929 }, { "23.784", 19277 }, { "25.198", 25771 }, { "100.794", 51294 } },
      { { "22.449", "23.784", Direction::neverRises }, { "25.198", "100.794", Direction::neverFalls } },
      { { "160", "last", 49782, 59635 } },
      {} },
    { "R17",
      { { "20", 109030 }, { "20.145", 120913 }, { "23661.6", 137422 } },
      { { "15565.8", "23661.6", Direction::falling } },
      { { "48.962", "21697.8", 142000 - 3000, 142000 + 3000 } },
      {} },
    { "M48C",
      { { "20", 2843 }, { "25.017", 14414 }, { "26.697", 13520 }, { "61.688", 59154 }, { "73.892", 65148 }, { "17598.7", 64439 }, { "23833.1", 50264 } },
      { { "20", "25.017", Direction::neverFalls }, { "25.017", "26.697", Direction::neverRises }, { "17598.7", "23833.1", Direction::falling } },
      { { "76.057", "20480", 59000, 65000 } },
      {} },
    { "M52C",
      { { "20", 26337 }, { "45.882", 52909 }, { "61.688", 51676 }, { "95.826", 54315 } },
      { { "20", "45.882", Direction::neverFalls }, { "45.882", "61.688", Direction::neverRises } },
      { { "95.826", "last", 57300 - 3000, 57300 + 949 } },
      {} },
    { "T714",
      { { "20", 25268 }, { "52.628", 50508 }, { "1876.74", 51055 }, { "14273.9", 58360 }, { "19897", 55796 }, { "23833.1", 48772 } },
      { { "20", "52.628", Direction::rising }, { "19897", "23833.1", Direction::falling } },
      { { nullptr, nullptr, 51055, 58360, 100.0f, 20480.0f } },
      {} },
    { "V882",
      { { "23.443", 16081 }, { "26.697", 15589 }, { "23.784", 17456 }, { "23.956", 19160 }, { "7616.14", 46665 }, { "20480", 58031 }, { "23322.4", 60582 }, { "23661.6", 59152 }, { "23833.1", 54415 } },
      { { "20480", "23322.4", Direction::neverFalls } },
      { { nullptr, nullptr, 46665, 58031, 100.0f, 20480.0f } },
      { "23.443", "26.697" } },
    { "R63",
      { { "20", 42191 }, { "68.25", 60029 }, { "14586.5", 61035 }, { "23833.1", 55107 } },
      { { "20", "68.25", Direction::rising }, { "14586.5", "23833.1", Direction::falling } },
      { { "58.648", "18916.3", 59000, 62497 }, { "2751.68", "4368.01", 61001, 1000000 } },
      {} },
    { "Laptop15",
      { { "18114.3", 92945 }, { "23833.1", 77723 } },
      { { "18114.3", "23833.1", Direction::falling } },
      {},
      {} },
    { "Phone61",
      { { "10927.5", 93802 }, { "12354.6", 73157 }, { "14069.3", 89513 }, { "16255", 79658 }, { "21232.9", 69838 } },
      { { "10927.5", "12354.6", Direction::neverRises }, { "12354.6", "14069.3", Direction::neverFalls } },
      {},
      { "12354.6" } },
    { "TV49",
      { { "40", 25290 }, { "23833.1", 52274 }, { "3088.65", 68713 }, { "4336.59", 54811 } },
      {},
      { { "160", "last", 52274, 68713 } },
      { "4336.59" } },
    { "TV26",
      { { "40", 21769 }, { "201.587", 40066 }, { "246.754", 50056 }, { "417.996", 46097 }, { "10240", 46758 }, { "16255", 29716 }, { "19470.6", 34166 }, { "22013.4", 32576 } },
      { { "10240", "16255", Direction::neverRises }, { "16255", "19470.6", Direction::neverFalls } },
      { { "246.754", "5120", 46097, 52507 } },
      {} },
    { "Car",
      { { "9458.17", 100412 } },
      { { "20", "47.226", Direction::rising }, { "9458.17", "23833.1", Direction::falling } },
      {},
      {} },
};

TEST (VirtualMonitoringShapes, NamedFeaturesOfEveryDevice)
{
    for (const auto& shape : shapes)
    {
        SCOPED_TRACE (shape.id);
        const Table t (shape.id);
        for (const auto& [hz, level] : shape.levels)
            EXPECT_EQ (t.at (hz), level) << hz << " Hz";
        for (const auto& run : shape.runs)
            EXPECT_TRUE (runs (t, run.from, run.to, run.direction));
        for (const auto& band : shape.bands)
        {
            // The form must be chosen before from and to are touched: a frequency band leaves them
            // null, and building a string_view from null is undefined.
            if (band.loHz > 0.0f)
            {
                const auto [k0, k1] = pointsBetween (t, band.loHz, band.hiHz);
                EXPECT_TRUE (within (t, k0, k1, band.lo, band.hi));
            }
            else
            {
                // "last" follows the device's own range, which is point 970 for K22 and 981 for
                // TV49.
                const auto k1 = std::string_view (band.to) == "last" ? t.last : k (band.to);
                EXPECT_TRUE (within (t, k (band.from), k1, band.lo, band.hi));
            }
        }
        for (const auto* hz : shape.dips)
            EXPECT_TRUE (isDip (t, hz));
    }
}

// What the table cannot say: a reference band crossed only in one place,
// counted notches and runs, and where the curve ends.
TEST (VirtualMonitoringShapes, FeaturesOfTheirOwn)
{
    {
        // The trace lasts to the end of its enclosing block, so each feature has its own braces
        // and its text does not attach to later failures.
        SCOPED_TRACE ("K22: at or above the reference only from 873.004 Hz to 2505.15 Hz");
        const Table t ("K22");
        // Works in one direction only: a point that reaches 57000 must lie in the range, but
        // points inside may fall below it. The two ends are checked separately to show that the
        // range is no wider than needed.
        for (int p = t.first; p <= t.last; ++p)
            if (t.level (p) >= 57000)
            {
                EXPECT_GE (p, k ("873.004"));
                EXPECT_LE (p, k ("2505.15"));
            }
        EXPECT_GE (t.at ("873.004"), 57000);
        EXPECT_GE (t.at ("2505.15"), 57000);
    }
    {
        SCOPED_TRACE ("R17 ends one point early");
        // The grid's last index is gridSize - 1, which is 981, and R17 stops at 980.
        EXPECT_EQ (Table ("R17").last, VM::gridSize - 2);
    }
    {
        SCOPED_TRACE ("M48C: within 3 dB of the reference first at 61.688 Hz");
        const Table t ("M48C");
        // Stops short of 61.688 Hz itself, where the level of 59154 is 2846 below the reference
        // and so within 3 dB.
        for (int p = t.first; p < k ("61.688"); ++p)
            EXPECT_GT (std::abs (t.level (p) - 62000), 3000) << "k = " << p;
    }
    {
        SCOPED_TRACE ("V882: below 30 Hz exactly two notches");
        const Table t ("V882");
        std::vector<int> dips;
        // Starts one past the first point because each test reads the point before.
        for (int p = t.first + 1; VM::gridFrequencies[p] < 30.0f; ++p)
            if (t.level (p - 1) > t.level (p) && t.level (p) < t.level (p + 1))
                dips.push_back (p);
        // Comparing whole lists fixes both number and place, so a third notch fails just as a
        // missing one does.
        EXPECT_EQ (dips, (std::vector<int> { k ("23.443"), k ("26.697") }));
    }
    {
        SCOPED_TRACE ("Laptop15: above the reference exactly in three runs");
        const Table t ("Laptop15");
        // The runs below span 30, 31 and 57 points, 118 in all. With these 864 they account for
        // all 982 points, which leaves none exactly at the reference.
        EXPECT_EQ (std::count_if (t.levels.begin(), t.levels.end(), [] (int level) { return level < 97000; }), 864);
        const std::vector<std::pair<int, int>> above { { k ("553.943"), k ("682.97") },
                                                       { k ("1478.85"), k ("1836.52") },
                                                       { k ("5083.17"), k ("7616.14") } };
        for (int p = t.first; p <= t.last; ++p)
        {
            const auto inside = std::any_of (above.begin(), above.end(),
                                             [p] (auto run) { return run.first <= p && p <= run.second; });
            // Equality tests both ways: each point inside a run must exceed the reference, and
            // each point outside must not.
            EXPECT_EQ (t.level (p) > 97000, inside) << "k = " << p;
        }
        // Finds a run's highest level and returns its grid point with it. Iterators count from the
        // device's first point, and the extra 1 on end takes in the run's inclusive last point.
        const auto peakOf = [&t] (std::pair<int, int> run) {
            const auto begin = t.levels.begin() + (run.first - t.first);
            const auto end = t.levels.begin() + (run.second - t.first + 1);
            const auto top = std::max_element (begin, end);
            // max_element returns the first of equal maxima, so the count confirms that the peak
            // stands at one point only.
            EXPECT_EQ (std::count (begin, end, *top), 1);
            return std::pair { t.first + static_cast<int> (top - t.levels.begin()), *top };
        };
        // Only two runs are checked here; the third holds the device's overall maximum at 6785.21
        // Hz, which deviceFigures already covers.
        EXPECT_EQ (peakOf (above[0]), std::pair (k ("626.286"), 98700));
        EXPECT_EQ (peakOf (above[1]), std::pair (k ("1746.01"), 98541));
        // Ends one point before 80 Hz, whose level of 73907 would exceed the upper limit.
        EXPECT_TRUE (within (t, t.first, k ("80") - 1, 55783, 73631));
    }
    {
        SCOPED_TRACE ("Phone61: sixteen points after 21232.9 Hz");
        const Table t ("Phone61");
        // 21232.9 Hz is point 965 and the device ends at 981, the same stretch as the sixteen
        // falls in the step test.
        EXPECT_EQ (t.last - k ("21232.9"), 16);
    }
}
