#include "correction/engine/design/TargetPoints.h"

#include "dsp/analysis/CurveInterpolator.h"

#include <algorithm>
#include <cmath>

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

    // Samples the spline over the sorted points into `curve` (numSamples
    // (Hz, gain) points), flat beyond both ends.
    void buildCurve (const TargetPoints& points, int numSamples, Zo::Lor::TK::CurveInterpolator& curve)
    {
        constexpr int numControl = TargetPoints::numPoints + 2;
        std::array<ControlPoint, numControl> cp {};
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

void evaluateTargetCurve (const TargetPoints& points, std::vector<float>& output, float sampleRate, int transformSize)
{
    output.assign (static_cast<std::size_t> (std::max (transformSize, 2)), 0.0f);
    if (transformSize < 2)
        return;
    Zo::Lor::TK::CurveInterpolator curve;
    buildCurve (points, 2 * transformSize, curve);

    output[0] = curve.evaluate (0.0f);
    output[1] = curve.evaluate (sampleRate * 0.5f);
    const float binWidth = sampleRate / static_cast<float> (transformSize);
    // One pass over the ascending bins (the curve walks its segments).
    const int bins = transformSize / 2;
    std::vector<float> frequencies (static_cast<std::size_t> (std::max (bins - 1, 0)));
    for (int i = 1; i < bins; ++i)
        frequencies[static_cast<std::size_t> (i - 1)] = static_cast<float> (i) * binWidth;
    std::vector<float> gains (frequencies.size());
    curve.evaluate (frequencies.data(), gains.data(), static_cast<int32_t> (gains.size()));
    for (int i = 1; i < bins; ++i)
        output[static_cast<std::size_t> (2 * i)] = gains[static_cast<std::size_t> (i - 1)];
}

} // namespace Zo::Products::Qel3::Correction::Engine
