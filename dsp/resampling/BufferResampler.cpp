/*
 * Converts whole buffers between two sample rates: prepare picks the path and sizes the storage,
 * process runs it. Equal rates just copy. Downsampling with taps filters into work first and
 * interpolates from there, while upsampling, or zero taps, interpolates straight from the input.
 */
#include "dsp/resampling/BufferResampler.h"

#include <algorithm>
#include <cstring>

namespace Zo::Lor::TK
{

namespace
{
    constexpr int32_t filterChunk = 1024;
}

int32_t BufferResampler::convertedLength (int32_t length, float from, float to) noexcept
{
    if (from <= 0.0f || length <= 0)
        return 0;
    // Rounds to the nearest sample: 1001 samples from 44100 to 48000 give 1089.52, hence 1090,
    // which process then cuts to 1088.
    return static_cast<int32_t> (static_cast<double> (length) * to / from + 0.5);
}

void BufferResampler::prepare (float from, float to, int32_t maximumLength, int32_t antiAliasTaps, int32_t halfWidth)
{
    // This also clears bypass, which an earlier prepare with equal rates leaves set and nothing
    // below resets.
    if (prepared)
        release();

    fromRate = from;
    toRate = to;
    if (from == to)
    {
        bypass = true;
        prepared = true;
        return;
    }

    antiAlias = antiAliasTaps > 0;
    upsampling = from < to;
    maxLength = std::max (maximumLength, 0);
    groupDelay = antiAlias ? antiAliasTaps / 2 : 0;
    interpolator.prepare (from, to, halfWidth);

    if (upsampling)
        work.allocate (groupDelay + static_cast<int32_t> (static_cast<double> (maxLength) * to / from) + 1);
    else
        work.allocate (groupDelay + maxLength);

    if (! upsampling && antiAlias)
    {
        // The factor puts the cutoff just under half the target rate, the highest frequency the
        // result can hold: 20947.5 for 44100.
        antiAliasFilter.setup (0.475f * to, antiAliasTaps);
        // process hands over at most filterChunk samples at a time, but flush asks for groupDelay
        // in one call, which is more from 2050 taps on.
        antiAliasFilter.setBlockSize (std::max (filterChunk, groupDelay));
        antiAliasFilter.setSampleRate (from);
    }
    prepared = true;
}

bool BufferResampler::process (const float* input, int32_t length, float* output, int32_t capacity) noexcept
{
    if (! prepared || capacity <= 0)
        return false;
    length = std::max (length, 0);

    if (bypass)
    {
        if (input != output)
            std::memmove (output, input, static_cast<std::size_t> (std::min (capacity, length)) * sizeof (float));
        return true;
    }

    // When filtering, work has room for maxLength samples plus the delay, so a longer input would
    // run past its end.
    if (length > maxLength)
    {
        std::memset (output, 0, static_cast<std::size_t> (capacity) * sizeof (float));
        return false;
    }

    // Whole groups of four: the convolvers that take the result work in
    // vectors of four, and the last one to three samples of a filter's tail
    // carry nothing they would miss.
    const int32_t n = std::min (convertedLength (length, fromRate, toRate), capacity) & ~3;

    const float* source = input;
    if (! upsampling && antiAlias)
    {
        // Each buffer starts from silence, not from the previous one's tail.
        antiAliasFilter.reset();
        float* w = work.data();
        for (int32_t done = 0; done < length;)
        {
            const int32_t chunk = std::min (filterChunk, length - done);
            antiAliasFilter.process (input + done, w + done, chunk);
            done += chunk;
        }
        // The tail brings work to length + groupDelay samples, so a full length remains after the
        // delay is skipped.
        antiAliasFilter.flush (w + length, groupDelay);
        // The filter delays by half its length: reading from there aligns it.
        source = w + groupDelay;
    }

    interpolator.process (source, fromRate, length, output, toRate, n);

    // Offsets the changed sample count when the result is summed in a convolution: from 48000 to
    // 96000 there are twice as many samples, each halved.
    const float gain = fromRate / toRate;
    for (int32_t i = 0; i < n; ++i)
        output[i] *= gain;
    if (n < capacity)
        std::memset (output + n, 0, static_cast<std::size_t> (capacity - n) * sizeof (float));
    return true;
}

void BufferResampler::release()
{
    // A bypassing prepare returns before it sets up the interpolator or work, so there is nothing
    // to give back.
    if (! bypass)
    {
        interpolator.release();
        work.free();
        if (antiAliasFilter.isInitialised())
            antiAliasFilter.release();
    }
    bypass = false;
    prepared = false;
}

void BufferResampler::reset() noexcept
{
    if (antiAliasFilter.isInitialised())
        antiAliasFilter.reset();
}

} // namespace Zo::Lor::TK
