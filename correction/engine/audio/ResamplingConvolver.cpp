/*
 * Convolves one channel with a filter whose rate may differ from the host's. A new host rate or a
 * new filter ends in configure, which asks pathFor for a route and loads the stored filter copy
 * either as it is or resampled. Keeping that copy lets a rate change reload the filter without the
 * caller's samples. Audio then goes straight through the convolver or, on a route with a factor
 * above 1, through downsampling, convolution and upsampling. The latency figures come from the
 * same pathFor, so they follow the route that was loaded.
 */
#include "correction/engine/audio/ResamplingConvolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Zo::Lor::FX::Qel3
{

namespace
{
    constexpr int32_t shortFilter = 512; // not worth convolving at a lower rate
    constexpr int32_t antiAliasTaps = 128;
    constexpr int32_t interpolationHalfWidth = 64;

    // Doubles from 1: 600 gives 1024, 512 stays 512, and anything up to 1 gives 1.
    int32_t nextPowerOfTwo (int32_t n) noexcept
    {
        int32_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }

    // Grows to the largest size asked for and never shrinks.
    void ensureCapacity (Lor::TK::AlignedBuffer& buffer, int32_t n)
    {
        if (buffer.size() < n)
            buffer.allocate (n);
    }
} // namespace

void ResamplingConvolver::reset()
{
    if (convolver.isPrepared())
        convolver.release();
    // Starts the convolver with no filter; irLength and filterCopy stay as they are, and only a
    // later configure loads a filter again.
    convolver.init (0, 0);
    if (blockSize > 0)
        convolver.setMaxBlockSize (blockSize);
    oversampler.prepare();
    if (blockSize > 0)
        oversampler.setMaxBlockSize (blockSize);
}

void ResamplingConvolver::release()
{
    convolver.release();
    oversampler.release();
    filterCopy.free();
    resampledFilter.free();
    paddedFilter.free();
    work1.free();
    work2.free();
}

void ResamplingConvolver::clear() noexcept
{
    convolver.reset();
    oversampler.reset();
}

void ResamplingConvolver::setSampleRate (float rate)
{
    hostRate = rate;
    oversampler.setSampleRate (rate);
    configure();
}

void ResamplingConvolver::setBlockSize (int32_t n)
{
    blockSize = std::max (n, 0);
    work1.allocate (blockSize);
    work2.allocate (blockSize);
    // An unprepared convolver gets the block size later, from reset or from whichever load
    // initialises it.
    if (convolver.isPrepared())
        convolver.setMaxBlockSize (blockSize);
    oversampler.setMaxBlockSize (blockSize);
}

void ResamplingConvolver::storeFilter (const float* samples, int32_t length)
{
    ensureCapacity (filterCopy, length);
    // Null samples stand for a silent filter of this length, which is how setSilentImpulseResponse
    // works.
    if (samples != nullptr)
        std::memcpy (filterCopy.data(), samples, static_cast<std::size_t> (length) * sizeof (float));
    else
        std::memset (filterCopy.data(), 0, static_cast<std::size_t> (length) * sizeof (float));
}

void ResamplingConvolver::setImpulseResponse (const float* samples, int32_t length, float rate, int32_t newPreDelay,
                                              int32_t newTrailingZeros, int32_t newLatencyBudget, bool alt)
{
    length = std::max (length, 0);
    // The copy must be made before configure, because both loaders read filterCopy and not the
    // caller's pointer.
    storeFilter (samples, length);
    irLength = length;
    irRate = rate;
    preDelay = std::max (newPreDelay, 0);
    trailingZeros = std::max (newTrailingZeros, 0);
    latencyBudget = std::max (newLatencyBudget, 0);
    altOversampler = alt;
    configure();
}

void ResamplingConvolver::setSilentImpulseResponse (int32_t length, float rate, int32_t newPreDelay,
                                                    int32_t newTrailingZeros, int32_t newLatencyBudget, bool alt)
{
    setImpulseResponse (nullptr, length, rate, newPreDelay, newTrailingZeros, newLatencyBudget, alt);
}

// Example: a 4096-tap filter at 48000 on a 192000 host gets factor 4 and loads unchanged. On a
// 176400 host it gets factor 2 and is resampled to 88200. With 512 taps or fewer the factor stays
// 1 and the filter is resampled to the host rate.
ResamplingConvolver::Path ResamplingConvolver::pathFor (float host, float rate, int32_t length, int32_t delay,
                                                        bool alt) noexcept
{
    Path path;
    if (host == rate)
    {
        path.processingRate = rate;
        return path;
    }

    if (host >= 4.0f * rate && length > shortFilter)
    {
        path.factor = 4;
        path.oversamplerMode = alt ? 14 : 12;
    }
    else if (host >= 2.0f * rate && length > shortFilter)
    {
        path.factor = 2;
        path.oversamplerMode = alt ? 15 : 13;
    }

    const float lowRate = host / static_cast<float> (path.factor);
    // The factor was chosen with host at least factor times rate, so this holds only when the two
    // are equal.
    if (path.factor > 1 && host <= static_cast<float> (path.factor) * rate)
    {
        // The host runs at exactly the factor times the filter's rate.
        path.processingRate = rate;
        return path;
    }
    path.loadRate = lowRate;
    path.processingRate = lowRate;
    // Only resampled filters are padded with the pre-delay, so the other routes leave this at 0.
    // 64 samples at 48000 become 235.2 at a 176400 host.
    path.preDelayLatency = static_cast<float> (delay) * host / rate;
    return path;
}

float ResamplingConvolver::latencyFor (float host, float rate, int32_t length, int32_t delay, int32_t budget,
                                       bool alt) noexcept
{
    if (length <= 0 || rate <= 0.0f || host <= 0.0f)
        return -1.0f;
    const auto path = pathFor (host, rate, length, std::max (delay, 0), alt);
    // The budget counts samples at the convolving rate: 32 at 88200 are 64 at a 176400 host.
    float latency = static_cast<float> (std::max (budget, 0)) * host / path.processingRate;
    if (path.factor > 1)
    {
        const auto type = Lor::TK::Oversampler::filterTypeFor (path.oversamplerMode, host, false);
        latency += Lor::TK::Oversampler::latencyOfType (type) * static_cast<float> (Lor::TK::Oversampler::factorOfType (type));
    }
    return latency + path.preDelayLatency;
}

void ResamplingConvolver::configure()
{
    // Until the host rate and a filter are both known nothing is loaded, so they can be set in
    // either order.
    if (hostRate <= 0.0f || irLength <= 0 || irRate <= 0.0f)
        return;

    const auto path = pathFor (hostRate, irRate, irLength, preDelay, altOversampler);
    multirate = path.factor > 1;
    if (multirate)
        oversampler.setMode (path.oversamplerMode);

    if (path.loadRate > 0.0f)
        loadResampled (path.loadRate);
    else
        loadDirect();
    processingRate = path.processingRate;
    preDelayLatency = path.preDelayLatency;

    // Drops history left from the previous filter or mode.
    if (multirate)
        oversampler.reset();
}

void ResamplingConvolver::loadDirect()
{
    convolver.release();
    convolver.init (irLength, latencyBudget);
    if (blockSize > 0)
        convolver.setMaxBlockSize (blockSize);
    convolver.setImpulseResponse (filterCopy.data(), irLength);
    processingRate = irRate;
    preDelayLatency = 0.0f;
}

void ResamplingConvolver::loadResampled (float rate)
{
    const int32_t total = trailingZeros + preDelay + irLength;
    // The product is taken in double to keep precision. A total of 4224 samples going from 48000
    // to 88200 gives 7761, which rounds up to 8192 taps.
    const auto scaled = static_cast<int32_t> (static_cast<double> (total) * rate / irRate);
    const int32_t n = nextPowerOfTwo (std::max (scaled, 1));

    ensureCapacity (paddedFilter, total);
    ensureCapacity (resampledFilter, n);
    // The buffer may still hold a longer earlier filter; clearing it also makes the pre-delay and
    // trailing zeros around the copied taps.
    std::memset (paddedFilter.data(), 0, static_cast<std::size_t> (total) * sizeof (float));
    std::memcpy (paddedFilter.data() + preDelay, filterCopy.data(), static_cast<std::size_t> (irLength) * sizeof (float));
    std::memset (resampledFilter.data(), 0, static_cast<std::size_t> (n) * sizeof (float));

    resampler.prepare (irRate, rate, total, antiAliasTaps, interpolationHalfWidth);
    resampler.process (paddedFilter.data(), total, resampledFilter.data(), n);
    // The resampler is needed only for this one conversion, so its storage is not kept.
    resampler.release();

    convolver.release();
    convolver.init (n, latencyBudget);
    if (blockSize > 0)
        convolver.setMaxBlockSize (blockSize);
    convolver.setImpulseResponse (resampledFilter.data(), n);
}

void ResamplingConvolver::processPiece (float* samples, int32_t n) noexcept
{
    int32_t count = n;
    // work1 takes the downsampled input and work2 the convolved result, which is then upsampled
    // over the original samples.
    oversampler.downsample (samples, work1.data(), count);
    convolver.process (work1.data(), work2.data(), count);
    oversampler.upsample (work2.data(), samples, count);
}

void ResamplingConvolver::processInPlace (float* samples, int32_t n) noexcept
{
    if (n <= 0)
        return;
    if (! multirate)
    {
        convolver.process (samples, samples, n);
        return;
    }
    // The work buffers hold one block: longer calls go in block-sized pieces.
    const int32_t piece = blockSize > 0 ? blockSize : n;
    // Without work buffers the lower-rate route cannot run, so the output is silence and not the
    // unfiltered input.
    if (work1.data() == nullptr)
    {
        std::memset (samples, 0, static_cast<std::size_t> (n) * sizeof (float));
        return;
    }
    // With a block of 256, a call of 600 runs as 256, 256 and 88. Each piece must be a multiple of
    // the factor, so blockSize must be one too when calls are longer than it.
    for (int32_t start = 0; start < n; start += piece)
        processPiece (samples + start, std::min (piece, n - start));
}

void ResamplingConvolver::process (const float* input, float* output, int32_t n) noexcept
{
    if (n <= 0)
        return;
    // memmove allows the two buffers to overlap partly.
    if (input != output)
        std::memmove (output, input, static_cast<std::size_t> (n) * sizeof (float));
    processInPlace (output, n);
}

float ResamplingConvolver::getLatency() const noexcept
{
    if (processingRate == 0.0f)
        return -1.0f; // never configured
    return latencyFor (hostRate, irRate, irLength, preDelay, latencyBudget, altOversampler);
}

} // namespace Zo::Lor::FX::Qel3
