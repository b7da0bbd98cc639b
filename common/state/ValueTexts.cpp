/*
 * Formats levels and frequencies as display text and reduces a sampled curve to interpolated
 * values, ranges and per-band peaks. Both band functions go through bandPeaks and differ only in
 * what their lambda stores: bandPeaks turns each band into two fractional positions and takes the
 * maximum from findRangeMinMax, which reads the ends by cubic or straight-line interpolation. No
 * state is kept between calls, and the caller provides room for bandCount results.
 */
#include "common/state/ValueTexts.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    // Frequencies: JUCE's fixed-decimal text; with no decimals the whole
    // number, which JUCE's own text would give in its general format instead.
    juce::String fixed (double value, int decimals)
    {
        if (decimals > 0)
            return juce::String (value, decimals);

        // Halves round away from zero: 12500 Hz arrives here as 12.5 and gives "13".
        return juce::String (static_cast<juce::int64> (std::llround (value)));
    }

    bool showsZero (const juce::String& digits)
    {
        // Expects text without a sign: "0.00" passes, "0.01" does not.
        return digits.isNotEmpty() && digits.containsOnly ("0.");
    }

    float linearAt (const float* values, int count, double position)
    {
        const auto last = count - 1;
        const auto base = std::floor (position);
        // At the last sample both indices land on it, so the fraction no longer matters. Needs
        // count of at least 1, or the clamp has no valid range.
        const auto i0 = std::clamp (static_cast<int> (base), 0, last);
        const auto i1 = std::clamp (i0 + 1, 0, last);
        const auto t = static_cast<float> (position - base);
        return values[i0] + (values[i1] - values[i0]) * t;
    }

    template <typename Store>
    void bandPeaks (const float* spectrum, int binCount, double sampleRate,
                    const float* bands, int bandCount, Store&& store)
    {
        if (bandCount <= 0)
            return;

        // Bins per hertz: 1024 bins at 48000 Hz give 1024 / 24000, so 1000 Hz lies at bin 42.67,
        // which is position 41.67 once bin 0 is left out.
        const auto scale = binCount / (sampleRate * 0.5);
        const auto* values = spectrum + 1; // position 0 is bin 1
        const auto count = binCount - 1;

        for (int k = 0; k < bandCount; ++k)
        {
            // The first band is bounded below by its own frequency, as the last
            // one is above, so that every band covers its half-way neighbourhood.
            const double f = bands[k];
            const double lower = bands[std::max (0, k - 1)];
            const double upper = bands[std::min (bandCount - 1, k + 1)];
            // With bands at 100, 200 and 400 Hz, the middle one searches from 150 to 300 Hz.
            // Ranges beyond the spectrum are clamped by the search.
            const auto from = (f + lower) * 0.5 * scale - 1.0;
            const auto to = (f + upper) * 0.5 * scale - 1.0;
            store (k, findRangeMinMax (values, count, from, to).second);
        }
    }
} // namespace

juce::String formatDecibels (float value, int decimals, float floor, bool showPlus, bool withUnit)
{
    juce::String text;

    if (value <= floor)
    {
        text = "-Inf";
    }
    else if (value > 0.0f)
    {
        text = juce::String (static_cast<double> (value), decimals);
        if (showPlus)
            text = "+" + text;
    }
    else if (value < 0.0f)
    {
        // Formatted without its sign so the rounded digits can be tested: at one decimal, -0.04
        // gives "0.0" and -0.06 gives "-0.1".
        const auto magnitude = juce::String (-static_cast<double> (value), decimals);
        // A small negative level that rounds to zero shows as zero, whatever
        // the number of decimals.
        text = showsZero (magnitude) ? magnitude : "-" + magnitude;
    }
    else
    {
        // Reached by zero and also by NaN, for which each comparison above is false.
        text = juce::String (0.0, decimals);
    }

    if (withUnit)
        text << " dB";

    return text;
}

juce::String formatFrequency (double hertz, int decimals)
{
    if (hertz >= 1000.0)
        return fixed (hertz / 1000.0, decimals) + " kHz";

    return juce::String (static_cast<juce::int64> (std::floor (hertz + 0.5))) + " Hz";
}

double interpolateCubic (const float* values, int count, double position)
{
    const auto base = std::floor (position);
    const auto i = static_cast<int> (base);
    const auto t = position - base;
    const auto at = [values, count] (int index) { return static_cast<double> (values[std::clamp (index, 0, count - 1)]); };

    const auto p0 = at (i - 1), p1 = at (i), p2 = at (i + 1), p3 = at (i + 2);
    // Gives exactly p1 at t = 0 and approaches p2 at t = 1. Between them it can overshoot: samples
    // 0, 1, 1, 0 give 1.125 half-way.
    return p1 + 0.5 * t * ((p2 - p0) + t * ((2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) + t * (3.0 * (p1 - p2) + p3 - p0)));
}

std::pair<float, float> findRangeMinMax (const float* values, int count, double from, double to)
{
    if (count <= 0)
        return { 0.0f, 0.0f };

    const double last = count - 1;
    from = std::clamp (from, 0.0, last);
    to = std::clamp (to, 0.0, last);
    if (from > to)
        std::swap (from, to);

    float a, b;
    // Ends closer than a fifth of a sample are read from the cubic; wider ranges use straight
    // lines, which stay between the neighbouring samples.
    if (to - from < 0.2)
    {
        a = static_cast<float> (interpolateCubic (values, count, from));
        b = static_cast<float> (interpolateCubic (values, count, to));
    }
    else
    {
        a = linearAt (values, count, from);
        b = linearAt (values, count, to);
    }

    auto minimum = std::min (a, b);
    auto maximum = std::max (a, b);

    // From 2.3 to 5.6 this visits samples 3, 4 and 5; from 2.3 to 2.4 it visits none, and the two
    // ends decide alone.
    for (auto i = static_cast<int> (std::ceil (from)), end = static_cast<int> (std::floor (to)); i <= end; ++i)
    {
        minimum = std::min (minimum, values[i]);
        maximum = std::max (maximum, values[i]);
    }

    return { minimum, maximum };
}

void computeBandPeaks (const float* spectrum, int binCount, double sampleRate,
                       const float* bandFrequencies, int bandCount, float* out)
{
    bandPeaks (spectrum, binCount, sampleRate, bandFrequencies, bandCount,
               [out] (int k, float peak) { out[k] = peak; });
}

void computeBandPeaksDb (const float* spectrum, int binCount, double sampleRate,
                         const float* bandFrequencies, int bandCount, float* out)
{
    // Zero and negative peaks have no usable logarithm and go straight to -100. A peak of 0.5
    // gives about -6, and 0.000001 would give -120 and is raised to -100.
    bandPeaks (spectrum, binCount, sampleRate, bandFrequencies, bandCount,
               [out] (int k, float peak) { out[k] = peak > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (peak)) : -100.0f; });
}
} // namespace Zo::Products::Qel3::Common::State
