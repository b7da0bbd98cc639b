#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** Texts in which levels and frequencies are shown to the user, and the curve
    range searches the response graph draws the analyser with. Pure functions:
    no state, no allocation beyond the returned texts; any thread.
*/
namespace Zo::Products::Qel3::Common::State
{
/** A level in dB with that many decimals: "-Inf" at or below the floor, a "+"
    before positive values when showPlus, never a minus sign before a text that
    shows zero, " dB" appended when withUnit. */
juce::String formatDecibels (float value, int decimals, float floor, bool showPlus, bool withUnit);

/** "1.0 kHz" from 1000 Hz up (value / 1000 with that many decimals), else the
    whole number of hertz (halves rounded up) and " Hz". */
juce::String formatFrequency (double hertz, int decimals);

/** Catmull-Rom interpolation of the sampled curve at a fractional position;
    indices outside the curve are clamped to its ends. */
double interpolateCubic (const float* values, int count, double position);

/** The (minimum, maximum) of the curve between two fractional positions
    (clamped into the curve, in either order): the interpolated ends and every
    whole sample between them. */
std::pair<float, float> findRangeMinMax (const float* values, int count, double from, double to);

/** The peak of the spectrum (binCount magnitudes, bin b at b x rate / 2 /
    binCount Hz, bin 0 ignored) around each band frequency, from half-way to
    the previous band to half-way to the next: one linear value per band. */
void computeBandPeaks (const float* spectrum, int binCount, double sampleRate,
                       const float* bandFrequencies, int bandCount, float* out);

/** As computeBandPeaks, in dB, never below -100. */
void computeBandPeaksDb (const float* spectrum, int binCount, double sampleRate,
                         const float* bandFrequencies, int bandCount, float* out);
} // namespace Zo::Products::Qel3::Common::State
