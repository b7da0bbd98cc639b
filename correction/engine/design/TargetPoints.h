#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** The six user-editable points of the target curve: (frequency Hz, linear
    gain) in slot order. A plain value; no threads, allocates nothing. */
class TargetPoints
{
public:
    static constexpr int numPoints = 6;

    struct Point
    {
        float frequency = 1000.0f;
        float gain = 0.0f;
    };

    TargetPoints() noexcept;

    /** Frequencies outside 20 Hz .. 20 kHz are clamped to the nearer end, so
        every point has a position on the curve's log axis. A slot outside
        0 .. 5 is ignored. */
    void setPoint (int slot, float frequencyHz, float linearGain) noexcept;
    Point getPoint (int slot) const noexcept;

    /** Back to six points evenly spaced in log frequency, each with gain 0. */
    void reset() noexcept;

    /** The curve of `evaluateTargetCurve` at arbitrary frequencies (the
        graph's own), sampled with twice as many spline points as requested
        frequencies. Allocates. */
    std::vector<float> evaluate (const std::vector<float>& frequenciesHz) const;

private:
    std::array<Point, numPoints> points;
};

/** Fills `output` with transformSize floats: the smooth target curve through
    the points on the bins of a transformSize-point real FFT at sampleRate,
    in the packed layout ([0] DC, [1] Nyquist, [2i] bin i, [2i+1] zero). The
    curve is a uniform cubic B-spline over the points sorted by log
    frequency (it passes near, not through them), flat beyond its ends.
    Allocates; runs on the filter calculator's thread and the message thread. */
void evaluateTargetCurve (const TargetPoints& points, std::vector<float>& output, float sampleRate, int transformSize);

/** evaluateTargetCurve for a caller that evaluates curves one after another
    (the filter calculator): where each bin falls between the spline's
    samples depends on the points' frequencies, the rate and the size alone,
    so it is kept, and a curve whose points changed only their gains (a
    point dragged up or down) is evaluated from it without the walk along
    the samples and their exponentials. To the bit what evaluateTargetCurve
    gives. Allocates on first use; a plain single-threaded object. */
class TargetCurveBins
{
public:
    void evaluate (const TargetPoints& points, std::vector<float>& output, float sampleRate, int transformSize);

    // A bin's value: linear between samples lo and lo + 1 at t, or the
    // first or the last sample's gain.
    static constexpr int firstSample = -1, lastSample = -2;
    struct Bracket
    {
        int lo;
        float t;
    };

private:
    std::vector<Bracket> brackets; // bins 0 .. transformSize/2 - 1, then Nyquist
    std::array<float, TargetPoints::numPoints> keyFrequencies {};
    float rate = 0.0f;
    int size = 0;
    bool valid = false;
};

/** One point of a uniform cubic B-spline segment at parameter a (0 .. 1).
    Inline: the target curve evaluates it twice per sample. */
inline double cubicBSplinePoint (double p0, double p1, double p2, double p3, double a) noexcept
{
    const double a2 = a * a;
    const double a3 = a2 * a;
    const double oneMinus = 1.0 - a;
    const double b0 = oneMinus * oneMinus * oneMinus / 6.0;
    const double b1 = (3.0 * a3 - 6.0 * a2 + 4.0) / 6.0;
    const double b2 = (-3.0 * a3 + 3.0 * a2 + 3.0 * a + 1.0) / 6.0;
    const double b3 = a3 / 6.0;
    return b0 * p0 + b1 * p1 + b2 * p2 + b3 * p3;
}

} // namespace Zo::Products::Qel3::Correction::Engine
