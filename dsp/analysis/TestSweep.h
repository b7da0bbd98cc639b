#pragma once

#include <cstdint>
#include <span>

namespace Zo::Lor::TK
{

/** The measurement's test signal: an exponential sine sweep of half a second
    (rate / 2 samples) from about 2 Hz to the Nyquist frequency, peak 1.0,
    faded in over its first 0.13 s and out over its last 20 samples, and its
    matched inverse filter, for the two rates a measurement runs at.

    The measurement engine plays this sweep (and uses it as the level test's
    signal); the measurement analyser deconvolves recordings with the inverse
    filter and takes the sweep convolved with it as the response of a perfect
    system, which therefore matches what was played exactly.

    Threads: the tables are generated on the first call for a rate (which
    allocates), so fetch them during preparation; from then on they are
    immutable and may be read from any thread, the audio thread included.
*/
namespace TestSweep
{
    /** 44100 and 48000 Hz; no other rate has a sweep. */
    bool isSupportedRate (double sampleRate) noexcept;

    /** The number of samples of the sweep (and of its inverse) at a supported
        rate, rate / 2; 0 for any other rate. */
    int32_t getLength (double sampleRate) noexcept;

    /** The sweep for a supported rate; empty for any other. */
    std::span<const float> getSweep (double sampleRate);

    /** The inverse filter: the time-reversed sweep with an amplitude falling by
        6 dB per octave, so that the sweep convolved with it is one sharp peak
        at sample length - 1. Empty for an unsupported rate. */
    std::span<const float> getInverseFilter (double sampleRate);

    // Shape of the sweep.
    constexpr double startFrequency = 2.0;
    constexpr double fadeInSeconds = 0.13;
    constexpr int32_t fadeOutSamples = 20;
} // namespace TestSweep

} // namespace Zo::Lor::TK
