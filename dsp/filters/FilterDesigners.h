#pragma once

#include "dsp/filters/FilterSections.h"

namespace Zo::Lor::TK
{

/*  Filter designers: coefficients for the sections of FilterSections.h.

    Every design writes the numerator b0 .. bN into `numerator` (N + 1 values)
    and the denominator a1 .. aN into `denominator` (N values; a0 = 1), in the
    precision of the arrays; `Biquad::setCoefficients` and its kin take the two
    arrays as they are. `gain` is linear and scales every numerator coefficient.

    Pure functions apart from designKWeighting, which writes into two biquads;
    none allocates, so all are real-time safe.
*/

// Butterworth family, orders 1 to 4. The cutoff is pre-warped (so the -3 dB
// point lands on it) and limited to 0.45 times the sample rate.
void designButterworthHighpass1 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthHighpass2 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthHighpass3 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthHighpass4 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass1 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass2 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass3 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass4 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass1 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass2 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass3 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass4 (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;

void designButterworthHighpass1 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthHighpass2 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthHighpass3 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthHighpass4 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass1 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass2 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass3 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthLowpass4 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass1 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass2 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass3 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designButterworthAllpass4 (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;

// First-order designs without pre-warp (numerator: two values, denominator: one).
// The all-pass gives -gain at DC and +gain at Nyquist.
void designOnePoleHighpass (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designOnePoleLowpass (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designOnePoleAllpass (float* numerator, float* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designOnePoleHighpass (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designOnePoleLowpass (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;
void designOnePoleAllpass (double* numerator, double* denominator, float gain, float cutoff, float sampleRate) noexcept;

// First-order shelves. The low shelf has gain * shelf gain at DC and gain at
// Nyquist, the high shelf the other way round; the corner is where the
// response sits half way (in power) between the two.
void designLowShelf (float* numerator, float* denominator, float gain, float shelfDecibels, float corner, float sampleRate) noexcept;
void designHighShelf (float* numerator, float* denominator, float gain, float shelfDecibels, float corner, float sampleRate) noexcept;
void designLowShelf (double* numerator, double* denominator, float gain, float shelfDecibels, float corner, float sampleRate) noexcept;
void designHighShelf (double* numerator, double* denominator, float gain, float shelfDecibels, float corner, float sampleRate) noexcept;

// First-order shelves whose transition is centred geometrically on `centre`
// (unwarped bilinear transforms of (s + G wc) / (s + wc / G) and its mirror).
void designLowShelfCentred (float* numerator, float* denominator, float gain, float shelfDecibels, float centre, float sampleRate) noexcept;
void designHighShelfCentred (float* numerator, float* denominator, float gain, float shelfDecibels, float centre, float sampleRate) noexcept;
void designLowShelfCentred (double* numerator, double* denominator, float gain, float shelfDecibels, float centre, float sampleRate) noexcept;
void designHighShelfCentred (double* numerator, double* denominator, float gain, float shelfDecibels, float centre, float sampleRate) noexcept;

/** The ITU-R BS.1770 K-weighting pre-filter at the given rate: the +4 dB
    high shelf into `shelf`, the 38 Hz high-pass into `highpass`. Only the
    coefficients change; the biquads' state is kept. */
void designKWeighting (Biquad& shelf, Biquad& highpass, float sampleRate) noexcept;

} // namespace Zo::Lor::TK
