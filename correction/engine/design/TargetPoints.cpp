#include "correction/engine/design/TargetPoints.h"

#include "dsp/analysis/CurveInterpolator.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace
{
    constexpr double lowestHz = 20.0;
    constexpr double highestHz = 20000.0;
    const double log10Lowest = std::log10 (lowestHz);
    const double log10Span = std::log10 (highestHz) - std::log10 (lowestHz);

    double toPosition (double hz) { return (std::log10 (hz) - log10Lowest) / log10Span; }
    // exp is a third of pow's cost, and the curve takes 65,536 of these.
    const double ln10 = std::log (10.0);
    double toHz (double position) { return std::exp ((position * log10Span + log10Lowest) * ln10); }

    struct ControlPoint
    {
        double u;
        double gain;
    };

    constexpr int numControl = TargetPoints::numPoints + 2;
    using ControlPoints = std::array<ControlPoint, numControl>;

    // The points sorted by position, with a copy of the first and last at
    // either end of the axis.
    ControlPoints controlPoints (const TargetPoints& points)
    {
        ControlPoints cp {};
        for (int i = 0; i < TargetPoints::numPoints; ++i)
        {
            const auto p = points.getPoint (i);
            cp[static_cast<std::size_t> (i + 1)] = { toPosition (p.frequency), p.gain };
        }
        // Points at the same frequency keep their slot order.
        std::stable_sort (cp.begin() + 1, cp.end() - 1,
                          [] (const ControlPoint& a, const ControlPoint& b) { return a.u < b.u; });
        cp.front() = { 0.0, cp[1].gain };
        cp.back() = { 1.0, cp[numControl - 2].gain };
        return cp;
    }

    // Samples the spline over the sorted points into `curve` (numSamples
    // (Hz, gain) points), flat beyond both ends.
    void buildCurve (const TargetPoints& points, int numSamples, Zo::Lor::TK::CurveInterpolator& curve)
    {
        const auto cp = controlPoints (points);

        std::vector<float> xs (static_cast<std::size_t> (numSamples));
        std::vector<float> ys (static_cast<std::size_t> (numSamples));
        // t rises with s, so the segment (the last control point at or
        // below t) only ever moves forward. t < 1 = cp[7].u keeps j below 7.
        int j = 0;
        for (int s = 0; s < numSamples; ++s)
        {
            const double t = static_cast<double> (s) / numSamples;
            while (j + 1 < numControl - 1 && ! (t < cp[static_cast<std::size_t> (j + 1)].u))
                ++j;
            const auto& p0 = cp[static_cast<std::size_t> (std::max (j - 1, 0))];
            const auto& p1 = cp[static_cast<std::size_t> (j)];
            const auto& p2 = cp[static_cast<std::size_t> (j + 1)];
            const auto& p3 = cp[static_cast<std::size_t> (std::min (j + 2, numControl - 1))];
            const double a = (t - p1.u) / (p2.u - p1.u);
            xs[static_cast<std::size_t> (s)] = static_cast<float> (toHz (cubicBSplinePoint (p0.u, p1.u, p2.u, p3.u, a)));
            ys[static_cast<std::size_t> (s)] = static_cast<float> (cubicBSplinePoint (p0.gain, p1.gain, p2.gain, p3.gain, a));
        }
        xs.front() = 0.0f;
        xs.back() = 22000.0f;
        curve.setPoints (xs.data(), ys.data(), numSamples, 0.0f, 0.0f);
    }
} // namespace

//==============================================================================
TargetPoints::TargetPoints() noexcept
{
    reset();
}

void TargetPoints::reset() noexcept
{
    for (int i = 0; i < numPoints; ++i)
        points[static_cast<std::size_t> (i)] = { static_cast<float> (lowestHz * std::pow (10.0, (i + 0.5) / 2.0)), 0.0f };
}

void TargetPoints::setPoint (int slot, float frequencyHz, float linearGain) noexcept
{
    if (slot < 0 || slot >= numPoints)
        return;
    // NaN lands on the low end rather than poisoning the sort.
    float f = frequencyHz > 20.0f ? frequencyHz : 20.0f;
    f = std::min (f, 20000.0f);
    points[static_cast<std::size_t> (slot)] = { f, linearGain };
}

TargetPoints::Point TargetPoints::getPoint (int slot) const noexcept
{
    return points[static_cast<std::size_t> (std::clamp (slot, 0, numPoints - 1))];
}

std::vector<float> TargetPoints::evaluate (const std::vector<float>& frequenciesHz) const
{
    std::vector<float> values (frequenciesHz.size());
    if (frequenciesHz.empty())
        return values;
    Zo::Lor::TK::CurveInterpolator curve;
    buildCurve (*this, 2 * static_cast<int> (frequenciesHz.size()), curve);
    curve.evaluate (frequenciesHz.data(), values.data(), static_cast<int32_t> (values.size()));
    return values;
}

namespace
{
    // The samples of buildCurve one at a time, each computed exactly as
    // there: the bins of a transform need only the two samples around each
    // bin, and most samples (low frequencies, where the log axis is dense)
    // lie between two bins' pairs.
    class SplineSamples
    {
    public:
        SplineSamples (const TargetPoints& points, int numSamples) : cp (controlPoints (points)), count (numSamples) {}

        int size() const noexcept { return count; }

        // The spline's position (0 .. 1 on the log axis) at sample s.
        double position (int s) const noexcept
        {
            const auto [j, a] = segment (s);
            return cubicBSplinePoint (at (j - 1).u, at (j).u, at (j + 1).u, at (j + 2).u, a);
        }

        float hz (int s) const noexcept
        {
            if (s == 0)
                return 0.0f;
            if (s == count - 1)
                return 22000.0f;
            return static_cast<float> (toHz (position (s)));
        }

        float gain (int s) const noexcept
        {
            const auto [j, a] = segment (s);
            return static_cast<float> (cubicBSplinePoint (at (j - 1).gain, at (j).gain, at (j + 1).gain, at (j + 2).gain, a));
        }

    private:
        const ControlPoint& at (int j) const noexcept { return cp[static_cast<std::size_t> (std::clamp (j, 0, numControl - 1))]; }

        // The segment (the last control point at or below t) and the
        // parameter within it, as buildCurve's walk finds them.
        std::pair<int, double> segment (int s) const noexcept
        {
            const double t = static_cast<double> (s) / count;
            int j = 0;
            while (j + 1 < numControl - 1 && ! (t < at (j + 1).u))
                ++j;
            return { j, (t - at (j).u) / (at (j + 1).u - at (j).u) };
        }

        ControlPoints cp;
        int count;
    };
} // namespace

void evaluateTargetCurve (const TargetPoints& points, std::vector<float>& output, float sampleRate, int transformSize)
{
    output.assign (static_cast<std::size_t> (std::max (transformSize, 2)), 0.0f);
    if (transformSize < 2)
        return;
    // What the sampled curve (buildCurve through a CurveInterpolator) gives
    // at each bin, linear between the two samples around it and flat beyond
    // the first and last, with the same arithmetic, but computing only the
    // samples next to a bin: a sample whose position lies clearly below a
    // bin's is passed over without its frequency's exponential.
    const SplineSamples spline (points, 2 * transformSize);
    const int last = spline.size() - 1;
    const float firstHz = spline.hz (0), lastHz = spline.hz (last);
    const float firstGain = spline.gain (0), lastGain = spline.gain (last);

    int lo = 0;
    float loHz = firstHz, hiHz = spline.hz (1);
    const auto at = [&] (float f) {
        if (f <= firstHz)
            return firstGain;
        if (f >= lastHz)
            return lastGain;
        if (f < loHz)
        {
            lo = 0;
            loHz = firstHz;
            hiHz = spline.hz (1);
        }
        // Positions carry the frequency to within 1e-8 of the axis; below
        // this margin a sample's frequency is surely below f.
        const double below = (std::log10 (static_cast<double> (f)) - log10Lowest) / log10Span - 1.0e-6;
        // Galloping: strides double while they stay below, then halve.
        bool moved = false;
        for (int stride = 1; stride > 0;)
        {
            if (lo + stride < last && spline.position (lo + stride) < below)
            {
                lo += stride;
                moved = true;
                stride *= 2;
            }
            else
            {
                stride /= 2;
            }
        }
        if (moved)
        {
            loHz = spline.hz (lo);
            hiHz = spline.hz (lo + 1);
        }
        while (hiHz <= f)
        {
            ++lo;
            loHz = hiHz;
            hiHz = spline.hz (lo + 1);
        }
        const float t = (f - loHz) / (hiHz - loHz);
        return (1.0f - t) * spline.gain (lo) + t * spline.gain (lo + 1);
    };

    output[0] = at (0.0f);
    const float nyquist = at (sampleRate * 0.5f);
    const float binWidth = sampleRate / static_cast<float> (transformSize);
    const int bins = transformSize / 2;
    lo = 0;
    loHz = firstHz;
    hiHz = spline.hz (1);
    for (int i = 1; i < bins; ++i)
        output[static_cast<std::size_t> (2 * i)] = at (static_cast<float> (i) * binWidth);
    output[1] = nyquist;
}

} // namespace Zo::Products::Qel3::Correction::Engine
