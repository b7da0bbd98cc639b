#pragma once

#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Variable-width fractional-octave smoothing of a magnitude spectrum (bins
    0 .. n-1): the log-frequency weighted geometric mean of the bins within
    width/2 octaves either side, each bin weighted by its width in log
    frequency, ln((i + 0.5) / (i - 0.5)). Samples outside lowestBin ..
    highestBin read the value at the nearer of the two.

    The weights (LogFrequencyWeights, the core it shares with the drawing
    smoother) telescope and the weighted log values are summed once into a
    prefix array, so each smoothed bin costs one subtraction and one
    exponential instead of a logarithm per bin in its window. Agrees with
    `smoothDirect` to well within 0.01 dB.

    `prepare` allocates on first use (or when n grows); `smooth` allocates
    nothing. A plain single-threaded object (`smooth` keeps the factors of
    the last width it was asked for). */
class FractionalOctaveSmoother
{
public:
    /** Takes one pass over `magnitude` (n values, all > 0). lowestBin and
        highestBin are clamped into 0 .. n-1. */
    void prepare (const float* magnitude, int n, int lowestBin, int highestBin);

    /** The smoothed value of bin k (0 .. n-1) at a width of `octaves` >= 0;
        bin 0 is returned unchanged. */
    float smooth (int k, float octaves) const noexcept;

    /** smooth (k, octaves) into out[k] for k = first .. last: the same
        values, with the exponentials of the bins taken together, where
        they overlap. */
    void smoothRange (int first, int last, float octaves, float* out) const noexcept;

    /** The same sum taken term by term, in single precision: the reference
        the fast form is checked against. */
    static float smoothDirect (const float* magnitude, int n, int lowestBin, int highestBin, int k, float octaves) noexcept;

private:
    double cumulative (long i) const noexcept;

    std::vector<double> prefix;        // prefix[i]: sum over j = 1 .. i of w_j ln(sample_j)
    mutable std::vector<double> means; // smoothRange's log means, sized by prepare
    double logLowest = 0.0, logHighest = 0.0;
    // The window factors 2^(-x/2) and 2^(x/2) of the last width x asked for.
    mutable float windowOctaves = -1.0f, windowBelow = 1.0f, windowAbove = 1.0f;
    float bin0 = 1.0f;
    int lowest = 0, highest = 0;
};

} // namespace Zo::Products::Qel3::Correction::Engine
