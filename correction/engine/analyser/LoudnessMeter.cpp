/*
 * Filters each channel with the K-weighting, feeds the result to a 400 ms and a 3 s mean-square
 * window, and sums the channels. Every call files the momentary value in a histogram, from which
 * the integrated loudness is worked out anew with two gates. All results are stored as mean
 * squares and become LUFS in the getters. process does nothing until prepare or
 * setMaximumBlockSize has made the scratch and setSampleRate has designed the filters.
 */
#include "correction/engine/analyser/LoudnessMeter.h"

#include "dsp/filters/FilterDesigners.h"

#include <algorithm>
#include <cmath>

namespace Zo::Products::Qel3::Correction::Engine
{

namespace
{
    // The mean square at the foot of each histogram level: the same for
    // every meter, made once per process when the first one measures.
    const std::array<double, LoudnessMeter::numLevels>& levelTable()
    {
        static const auto table = [] {
            std::array<double, LoudnessMeter::numLevels> levels {};
            for (int32_t i = 0; i < LoudnessMeter::numLevels; ++i)
                levels[static_cast<std::size_t> (i)] = std::pow (10.0, (i * 0.10012515644555695 - 69.94993742177722) / 10.0);
            return levels;
        }();
        return table;
    }
} // namespace

// The gate is -70 LUFS as a mean square: (-70 + 0.691) / 10 = -6.9309, the same sum
// lufsToMeanSquare does.
LoudnessMeter::LoudnessMeter()
    : absoluteGate (std::pow (10.0, -6.9309))
{
    // The scratch waits for prepare: a meter is made with every plug-in
    // instance, long before it measures anything.
}

LoudnessMeter::~LoudnessMeter()
{
    if (prepared)
        release();
}

void LoudnessMeter::prepare()
{
    // A size set beforehand has already allocated the scratch, so this allocates just when it is
    // absent.
    if (scratch[0].size() != maximumBlock)
        setMaximumBlockSize (maximumBlock);
    reset();
    for (int c = 0; c < 2; ++c)
    {
        momentaryWindows[static_cast<std::size_t> (c)].enable (true);
        shortTermWindows[static_cast<std::size_t> (c)].enable (true);
    }
    prepared = true;
}

void LoudnessMeter::release()
{
    for (int c = 0; c < 2; ++c)
    {
        momentaryWindows[static_cast<std::size_t> (c)].release();
        shortTermWindows[static_cast<std::size_t> (c)].release();
    }
    // Clearing ready stops process until setSampleRate is called again; prepare alone does not set
    // it.
    prepared = ready = false;
}

void LoudnessMeter::setMaximumBlockSize (int32_t samples)
{
    maximumBlock = std::max (samples, 0);
    for (auto& s : scratch)
        s.allocate (maximumBlock);
}

void LoudnessMeter::setSampleRate (double rate)
{
    sampleRate = rate;
    // As a float, 0.4 is slightly more than 0.4, so rounding up gives 19201 samples at 48 kHz, not
    // 19200. The short-term window has exactly 144000.
    momentaryLength = static_cast<int32_t> (std::ceil (rate * static_cast<double> (0.4f)));
    shortTermLength = static_cast<int32_t> (std::ceil (rate * 3.0));

    // The 23 kHz lowpass is for higher rates; at 44.1 kHz its corner would lie above half the
    // sample rate.
    lowpassActive = rate > 48000.0;
    for (std::size_t c = 0; c < 2; ++c)
    {
        Lor::TK::designKWeighting (shelf[c], highpass[c], static_cast<float> (rate));
        shelf[c].reset();
        highpass[c].reset();
        momentaryWindows[c].setLength (momentaryLength);
        shortTermWindows[c].setLength (shortTermLength);
        if (lowpassActive)
        {
            float b[5], a[4];
            Lor::TK::designButterworthLowpass4 (b, a, 1.0f, 23000.0f, static_cast<float> (rate));
            lowpass[c].setCoefficients (b, a);
            lowpass[c].reset();
        }
    }
    ready = true;
}

void LoudnessMeter::process (const float* const* channels, int32_t count, int32_t numChannels) noexcept
{
    // Samples beyond the scratch size are dropped, not split into further blocks.
    count = std::min (count, scratch[0].size()); // none before the scratch exists
    if (! ready || count <= 0 || numChannels <= 0)
        return;

    const int32_t c = std::min (numChannels, 2);
    for (std::size_t ch = 0; ch < static_cast<std::size_t> (c); ++ch)
    {
        float* x = scratch[ch].data();
        // Filtering works on a copy, so the caller's samples stay untouched.
        std::copy (channels[ch], channels[ch] + count, x);
        shelf[ch].process (x, x, count);
        highpass[ch].process (x, x, count);
        if (lowpassActive)
            lowpass[ch].process (x, x, count);
        momentaryWindows[ch].push (x, count);
        shortTermWindows[ch].push (x, count);
    }

    // Loudness adds the channels' mean squares, so equal signals in both read about 3 dB above one
    // alone. With mono input the second channel's windows are left out.
    momentary = momentaryWindows[0].getMeanSquare();
    shortTerm = shortTermWindows[0].getMeanSquare();
    if (c == 2)
    {
        momentary += momentaryWindows[1].getMeanSquare();
        shortTerm += shortTermWindows[1].getMeanSquare();
    }
    maxMomentary = std::max (maxMomentary, momentary);
    maxShortTerm = std::max (maxShortTerm, shortTerm);

    // The absolute gate: quieter moments never enter the histogram and so cannot pull the average
    // down.
    if (momentary > absoluteGate)
        ++histogram[static_cast<std::size_t> (findLevel (momentary))];

    const auto& levels = levelTable();
    double weighted = 0.0, entries = 0.0;
    for (std::size_t i = 0; i < histogram.size(); ++i)
    {
        weighted += histogram[i] * levels[i];
        entries += histogram[i];
    }
    // The relative gate is a tenth of the mean, which is 10 dB lower: a mean of 0.01 sets it at
    // 0.001.
    const double relativeThreshold = entries > 0.0 ? weighted / entries * relativeGateFactor : absoluteGate;

    weighted = entries = 0.0;
    // The second pass starts at the level that contains the threshold, so that level counts in
    // full. An empty histogram gives 0, which the getters show as their floor.
    for (auto i = static_cast<std::size_t> (findLevel (relativeThreshold)); i < histogram.size(); ++i)
    {
        weighted += histogram[i] * levels[i];
        entries += histogram[i];
    }
    integrated = entries > 0.0 ? static_cast<float> (weighted / entries) : 0.0f;
}

void LoudnessMeter::reset() noexcept
{
    // Each of these also clears the maximum that belongs to its value. The filters are cleared
    // too, or their memory would ring into the emptied windows.
    resetIntegrated();
    resetShortTerm();
    resetMomentary();
    for (std::size_t c = 0; c < 2; ++c)
    {
        shelf[c].reset();
        highpass[c].reset();
        lowpass[c].reset();
    }
}

void LoudnessMeter::resetIntegrated() noexcept
{
    histogram.fill (0);
    integrated = 0.0f;
}

void LoudnessMeter::resetShortTerm() noexcept
{
    for (auto& w : shortTermWindows)
        w.reset();
    shortTerm = maxShortTerm = 0.0f;
}

void LoudnessMeter::resetMomentary() noexcept
{
    for (auto& w : momentaryWindows)
        w.reset();
    momentary = maxMomentary = 0.0f;
}

double LoudnessMeter::lufsToMeanSquare (double lufs) noexcept
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

double LoudnessMeter::meanSquareToLufs (double meanSquare) noexcept
{
    return 10.0 * std::log10 (meanSquare) - 0.691;
}

int32_t LoudnessMeter::findLevel (double meanSquare) const noexcept
{
    // Halves the range until lo is the last level whose foot is not above the value. A mean square
    // of 1 lands on level 698. Values below the table give 0 and values above it 799, so the
    // result is always a valid index.
    int32_t lo = 0, hi = numLevels;
    while (hi - lo > 1)
    {
        const int32_t mid = (lo + hi) / 2;
        if (meanSquare >= levelTable()[static_cast<std::size_t> (mid)])
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

float LoudnessMeter::toLufs (float meanSquare, float floor) const noexcept
{
    // Also catches zero and NaN before the logarithm.
    if (! (meanSquare > absoluteGate))
        return floor;
    return std::max (static_cast<float> (meanSquareToLufs (meanSquare)), floor);
}

} // namespace Zo::Products::Qel3::Correction::Engine
