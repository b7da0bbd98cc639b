#include "correction/engine/design/TargetPoints.h"

#include "correction/engine/design/RoundedExp.h"

#include "dsp/analysis/CurveInterpolator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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
    // The frequencies the first and last samples are given in place of the
    // spline's, so that the sampled curve reaches 0 Hz and beyond 20 kHz.
    constexpr float firstSampleHz = 0.0f, lastSampleHz = 22000.0f;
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
        xs.front() = firstSampleHz;
        xs.back() = lastSampleHz;
        curve.setPoints (xs.data(), ys.data(), numSamples, 0.0f, 0.0f);
    }

    // Single samples of buildCurve's spline, each computed exactly as there,
    // for a caller that needs only a few of them.
    class SplineSamples
    {
    public:
        SplineSamples (const TargetPoints& points, int numSamples) : cp (controlPoints (points)), count (numSamples)
        {
            // The first sample of each segment: the first s whose t is not
            // below the segment's control point, as buildCurve's walk decides.
            for (std::size_t j = 1; j < numControl; ++j)
            {
                const double u = cp[j].u;
                int s = std::clamp (static_cast<int> (std::ceil (u * count)), 0, count);
                while (s > 0 && ! (static_cast<double> (s - 1) / count < u))
                    --s;
                while (s < count && static_cast<double> (s) / count < u)
                    ++s;
                firstSample[j] = s;
            }
        }

        int size() const noexcept { return count; }

        // Sample s's frequency from the logarithm sample (s) gives, as
        // buildCurve rounds it; the first and last samples are set, not
        // computed.
        float hzOf (int s, double logOfHz) const noexcept
        {
            if (s <= 0)
                return firstSampleHz;
            if (s >= count - 1)
                return lastSampleHz;
            return static_cast<float> (std::exp (logOfHz));
        }

        float gain (int s) const noexcept
        {
            const auto at = segment (s);
            return static_cast<float> (cubicBSplinePoint (at.p0->gain, at.p1->gain, at.p2->gain, at.p3->gain, at.a));
        }

        struct Sample
        {
            double logHz; // the argument of buildCurve's exponential
            float gain;   // as gain (s)
        };

        // Both at once, from one look-up of the segment, computed as there.
        Sample sample (int s) const noexcept
        {
            const auto at = segment (s);
            return { (cubicBSplinePoint (at.p0->u, at.p1->u, at.p2->u, at.p3->u, at.a) * log10Span + log10Lowest) * ln10,
                     static_cast<float> (cubicBSplinePoint (at.p0->gain, at.p1->gain, at.p2->gain, at.p3->gain, at.a)) };
        }

    private:
        struct Segment
        {
            const ControlPoint *p0, *p1, *p2, *p3;
            double a;
        };

        Segment segment (int s) const noexcept
        {
            int j = 0;
            while (j + 1 < numControl - 1 && s >= firstSample[static_cast<std::size_t> (j + 1)])
                ++j;
            const double t = static_cast<double> (s) / count;
            const auto& p1 = cp[static_cast<std::size_t> (j)];
            const auto& p2 = cp[static_cast<std::size_t> (j + 1)];
            return { &cp[static_cast<std::size_t> (std::max (j - 1, 0))], &p1, &p2,
                     &cp[static_cast<std::size_t> (std::min (j + 2, numControl - 1))], (t - p1.u) / (p2.u - p1.u) };
        }

        ControlPoints cp;
        std::array<int, numControl> firstSample {};
        int count;
    };

    // ln i for the bins of a 32768-point transform, made once per process:
    // with the logarithm of the bin width it places every bin on the
    // spline's log axis without a logarithm per bin and design.
    constexpr int tabledLogs = 16385;
    const std::vector<double>& logOfIndex()
    {
        static const std::vector<double> table = [] {
            std::vector<double> t (tabledLogs);
            for (int i = 1; i < tabledLogs; ++i)
                t[static_cast<std::size_t> (i)] = std::log (static_cast<double> (i));
            return t;
        }();
        return table;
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

// Walks the curve along the bins into output, noting in brackets (when
// given, transformSize / 2 + 1 of them) where each value came from.
static void walkTargetCurve (const TargetPoints& points, std::vector<float>& output, float sampleRate, int transformSize,
                             TargetCurveBins::Bracket* brackets)
{
    output.assign (static_cast<std::size_t> (std::max (transformSize, 2)), 0.0f);
    if (transformSize < 2)
        return;
    // What the whole sampled curve (buildCurve through a CurveInterpolator)
    // gives at each bin, to the bit: linear between the two samples around
    // the bin, flat beyond the first and the last, with the same arithmetic.
    // Only the samples next to a bin are computed: a sample whose frequency's
    // logarithm lies clearly below a bin's is passed over in galloping
    // strides without its exponential, which at low frequencies (dense on
    // the log axis) skips most of them.
    const SplineSamples spline (points, 2 * transformSize);
    const int last = spline.size() - 1;
    constexpr float lastHz = lastSampleHz;
    const float firstGain = spline.gain (0), lastGain = spline.gain (last);
    // The logarithms of a bin's frequency as computed here and from the
    // float frequency itself differ by its rounding (6e-8) at most.
    constexpr double margin = 1.0e-6;

    // The bracket: samples lo and lo + 1, their frequencies, gains and (but
    // for the first and last samples) the logarithms those are rounded from.
    using Sample = SplineSamples::Sample;
    int lo = 0;
    float loHz = 0.0f, hiHz = 0.0f, loGain = 0.0f, hiGain = 0.0f;
    double loLog = 0.0, hiLog = 0.0;
    const auto restart = [&] {
        lo = 0;
        loHz = firstSampleHz;
        loGain = firstGain;
        const auto next = spline.sample (1);
        hiLog = next.logHz;
        hiHz = spline.hzOf (1, hiLog);
        hiGain = next.gain;
    };
    restart();
    RoundedExp roundedExp;
    const auto hzAt = [&] (int s, double logOfHz) {
        return s <= 0 || s >= last ? spline.hzOf (s, logOfHz) : roundedExp (logOfHz);
    };
    // The last sample looked at beyond the bracket, kept for when it joins it.
    int seenIndex = -1;
    Sample seen {};
    const auto sampleAt = [&] (int s) {
        if (s != seenIndex)
        {
            seen = spline.sample (s);
            seenIndex = s;
        }
        return seen;
    };

    // Where valueAt notes its bracket.
    TargetCurveBins::Bracket* bracket = brackets;

    // f ascending from one call to the next; logF its natural logarithm.
    const auto valueAt = [&] (float f, double logF) {
        if (f <= 0.0f)
        {
            if (brackets != nullptr)
                *bracket = { TargetCurveBins::firstSample, 0.0f };
            return firstGain;
        }
        if (f >= lastHz)
        {
            if (brackets != nullptr)
                *bracket = { TargetCurveBins::lastSample, 0.0f };
            return lastGain;
        }
        if (f < loHz)
            restart();
        if (hiHz <= f)
        {
            // Sample lo + 1 is at or below f: the bracket moves up to it or
            // beyond. Samples surely below f are passed over by their
            // logarithms alone, without the exponential: in one jump as far
            // as the bracket's spacing (nearly even on the log axis)
            // predicts, then in strides. Where the samples are about as
            // sparse as the bins, the walk below steps through them.
            int b = lo + 1;
            double bLog = hiLog;
            float bGain = hiGain;
            bool bHzKnown = true;
            const double below = logF - margin;
            bool stride = lo == 0 || ! (hiLog > loLog);
            if (! stride)
            {
                const double ahead = std::floor ((below - hiLog) / (hiLog - loLog));
                if (ahead >= 2.0 && ahead < static_cast<double> (last - b))
                {
                    const int c = b + static_cast<int> (ahead);
                    const auto at = sampleAt (c);
                    stride = true;
                    if (at.logHz < below)
                    {
                        b = c;
                        bLog = at.logHz;
                        bGain = at.gain;
                        bHzKnown = false;
                    }
                }
            }
            for (int step = stride ? 1 : 0; step > 0;)
            {
                if (b + step < last)
                {
                    const auto at = sampleAt (b + step);
                    if (at.logHz < below)
                    {
                        b += step;
                        bLog = at.logHz;
                        bGain = at.gain;
                        bHzKnown = false;
                        step *= 2;
                        continue;
                    }
                }
                step /= 2;
            }
            float bHz = bHzKnown ? hiHz : hzAt (b, bLog);
            auto next = sampleAt (b + 1);
            float nextHz = hzAt (b + 1, next.logHz);
            while (nextHz <= f)
            {
                ++b;
                bHz = nextHz;
                bLog = next.logHz;
                bGain = next.gain;
                next = sampleAt (b + 1);
                nextHz = hzAt (b + 1, next.logHz);
            }
            lo = b;
            loHz = bHz;
            loLog = bLog;
            loGain = bGain;
            hiHz = nextHz;
            hiLog = next.logHz;
            hiGain = next.gain;
        }
        const float t = (f - loHz) / (hiHz - loHz);
        if (brackets != nullptr)
            *bracket = { lo, t };
        return (1.0f - t) * loGain + t * hiGain;
    };

    output[0] = firstGain;
    if (brackets != nullptr)
        brackets[0] = { TargetCurveBins::firstSample, 0.0f };
    const float binWidth = sampleRate / static_cast<float> (transformSize);
    const double logBinWidth = std::log (static_cast<double> (binWidth));
    const auto& logs = logOfIndex();
    const int bins = transformSize / 2;
    for (int i = 1; i < bins; ++i)
    {
        const float f = static_cast<float> (i) * binWidth;
        const double logF = i < tabledLogs ? logs[static_cast<std::size_t> (i)] + logBinWidth : std::log (static_cast<double> (f));
        if (brackets != nullptr)
            bracket = brackets + i;
        output[static_cast<std::size_t> (2 * i)] = valueAt (f, logF);
    }
    const float nyquist = sampleRate * 0.5f;
    if (brackets != nullptr)
        bracket = brackets + bins;
    output[1] = valueAt (nyquist, std::log (static_cast<double> (nyquist)));
}

void evaluateTargetCurve (const TargetPoints& points, std::vector<float>& output, float sampleRate, int transformSize)
{
    walkTargetCurve (points, output, sampleRate, transformSize, nullptr);
}

//==============================================================================
void TargetCurveBins::evaluate (const TargetPoints& points, std::vector<float>& output, float sampleRate, int transformSize)
{
    std::array<float, TargetPoints::numPoints> frequencies {};
    for (int i = 0; i < TargetPoints::numPoints; ++i)
        frequencies[static_cast<std::size_t> (i)] = points.getPoint (i).frequency;
    const auto sameBits = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    if (! (valid && transformSize == size && sameBits (sampleRate, rate) && sameBits (frequencies, keyFrequencies)))
    {
        valid = false;
        if (transformSize >= 2)
            brackets.resize (static_cast<std::size_t> (transformSize / 2 + 1));
        walkTargetCurve (points, output, sampleRate, transformSize, transformSize >= 2 ? brackets.data() : nullptr);
        keyFrequencies = frequencies;
        rate = sampleRate;
        size = transformSize;
        valid = true;
        return;
    }

    // The frequencies and their order along the curve are those of the
    // brackets: only the gains of the samples around each bin are new.
    output.assign (static_cast<std::size_t> (std::max (transformSize, 2)), 0.0f);
    if (transformSize < 2)
        return;
    const SplineSamples spline (points, 2 * transformSize);
    const int last = spline.size() - 1;
    // Neighbouring bins share their samples: the last two are kept.
    std::array<int, 2> knownSamples { -1, -1 };
    std::array<float, 2> knownGains {};
    int older = 0;
    const auto gainOf = [&] (int s) {
        if (s == knownSamples[0])
            return knownGains[0];
        if (s == knownSamples[1])
            return knownGains[1];
        const auto slot = static_cast<std::size_t> (older);
        knownSamples[slot] = s;
        knownGains[slot] = spline.gain (s);
        older = 1 - older;
        return knownGains[slot];
    };
    const auto valueOf = [&] (const Bracket& b) {
        if (b.lo == firstSample)
            return gainOf (0);
        if (b.lo == lastSample)
            return gainOf (last);
        const float loGain = gainOf (b.lo);
        const float hiGain = gainOf (b.lo + 1);
        return (1.0f - b.t) * loGain + b.t * hiGain;
    };
    const int bins = transformSize / 2;
    output[0] = valueOf (brackets[0]);
    for (int i = 1; i < bins; ++i)
        output[static_cast<std::size_t> (2 * i)] = valueOf (brackets[static_cast<std::size_t> (i)]);
    output[1] = valueOf (brackets[static_cast<std::size_t> (bins)]);
}

} // namespace Zo::Products::Qel3::Correction::Engine
