/*
 * Generates the sweep and its inverse filter for a rate in one go and hands out views of them.
 * Both getters go through tablesFor, whose static tables outlive the calls, so the spans stay
 * valid without an owner. An unsupported rate yields a null table, which the getters turn into an
 * empty span.
 */
#include "dsp/analysis/TestSweep.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace Zo::Lor::TK::TestSweep
{

namespace
{
    struct Tables
    {
        std::vector<float> sweep, inverse;
    };

    Tables generate (int32_t rate)
    {
        const int32_t n = rate / 2;
        const double fs = rate;
        const double endFrequency = fs / 2.0;
        const double duration = n / fs;
        const double logRatio = std::log (endFrequency / startFrequency);
        // At 48000 Hz, ln (24000 / 2) = 9.39 e-folds in 0.5 s give about 0.0532 s.
        const double sweepRate = duration / logRatio; // seconds per e-fold of frequency
        const auto fadeIn = static_cast<int32_t> (fadeInSeconds * fs);

        Tables t;
        t.sweep.resize (static_cast<std::size_t> (n));
        for (int32_t i = 0; i < n; ++i)
        {
            const double time = i / fs;
            // The integral of 2 pi f(t) with f(t) = startFrequency * exp (t / sweepRate), which
            // reaches endFrequency at t = duration.
            const double phase = 2.0 * std::numbers::pi * startFrequency * sweepRate * (std::exp (time / sweepRate) - 1.0);
            double gain = 1.0;
            if (i < fadeIn)
                gain = 0.5 - 0.5 * std::cos (std::numbers::pi * i / fadeIn);
            // 0 at the last sample, whose gain is therefore 0; a distance of 10 gives 0.5, and
            // from 20 on the fade has no effect.
            const int32_t fromEnd = n - 1 - i;
            if (fromEnd < fadeOutSamples)
                gain *= 0.5 - 0.5 * std::cos (std::numbers::pi * fromEnd / fadeOutSamples);
            t.sweep[static_cast<std::size_t> (i)] = static_cast<float> (gain * std::sin (phase));
        }

        // Reversed, the sweep starts at the top; the amplitude follows the
        // instantaneous frequency of the sample played there, relative to the
        // Nyquist frequency, which flattens the sweep's pink energy density.
        t.inverse.resize (static_cast<std::size_t> (n));
        for (int32_t i = 0; i < n; ++i)
        {
            // Time of the source sample in the forward sweep: at 48000 Hz the envelope falls from
            // nearly 1 at i = 0 to 2 / 24000 at the end.
            const double played = (n - 1 - i) / fs;
            const double envelope = startFrequency * std::exp (played / sweepRate) / endFrequency;
            t.inverse[static_cast<std::size_t> (i)] = static_cast<float> (envelope) * t.sweep[static_cast<std::size_t> (n - 1 - i)];
        }
        return t;
    }

    const Tables* tablesFor (double rate)
    {
        // Generated once each, thread-safely, on first use.
        if (rate == 44100.0)
        {
            static const Tables tables = generate (44100);
            return &tables;
        }
        if (rate == 48000.0)
        {
            static const Tables tables = generate (48000);
            return &tables;
        }
        return nullptr;
    }
} // namespace

// The comparison is exact, and the list must match tablesFor, or getLength would disagree with the
// spans.
bool isSupportedRate (double sampleRate) noexcept { return sampleRate == 44100.0 || sampleRate == 48000.0; }

int32_t getLength (double sampleRate) noexcept
{
    return isSupportedRate (sampleRate) ? static_cast<int32_t> (sampleRate) / 2 : 0;
}

std::span<const float> getSweep (double sampleRate)
{
    const auto* t = tablesFor (sampleRate);
    return t != nullptr ? std::span<const float> (t->sweep) : std::span<const float>();
}

std::span<const float> getInverseFilter (double sampleRate)
{
    const auto* t = tablesFor (sampleRate);
    return t != nullptr ? std::span<const float> (t->inverse) : std::span<const float>();
}

} // namespace Zo::Lor::TK::TestSweep
