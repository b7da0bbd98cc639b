#pragma once

namespace Zo::Lor::TK
{

// Decibel, gain and frequency conversions. Pure functions: real-time safe.

/** The analog frequency whose bilinear transform lands on f; f <= 0 gives 0 and
    anything above 0.45 * sampleRate designs as 0.45 * sampleRate. */
float prewarpFrequency (float frequency, float sampleRate) noexcept;

float gainToDecibels (float gain) noexcept;     // 20 log10 x; 0 gives -inf
float decibelsToGain (float decibels) noexcept; // 10^(dB / 20)
double gainToDecibels (double gain) noexcept;
double decibelsToGain (double decibels) noexcept;

/** Position on the 20 Hz .. 20 kHz logarithmic axis (0 .. 1, not clamped). */
float frequencyToNormalised (float frequency) noexcept;
float normalisedToFrequency (float position) noexcept;

/** MIDI note number (440 Hz is 69); -1 for frequencies not above 0. */
float frequencyToNote (float frequency) noexcept;
float noteToFrequency (float note) noexcept;

/** a * (b / a)^p */
float interpolateGeometric (float proportion, float a, float b) noexcept;

/** ln(x / lo) / ln(hi / lo) with x clamped into lo .. hi. */
float logPosition (float x, float lo, float hi) noexcept;

} // namespace Zo::Lor::TK
