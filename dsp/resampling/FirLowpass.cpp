#include "dsp/resampling/FirLowpass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Zo::Lor::TK
{

FirLowpass::FirLowpass() = default;

FirLowpass::~FirLowpass()
{
    if (initialised)
        release();
}

void FirLowpass::setup (float cutoffHz, int32_t numTaps)
{
    cutoff = cutoffHz;
    taps = std::max (numTaps, 1);
    convolver.init();
    if (maxBlock > 0)
        convolver.setBlockSize (std::max (maxBlock, taps / 2));
    initialised = true;
}

void FirLowpass::setBlockSize (int32_t n)
{
    maxBlock = n;
    // A flush of half a kernel must fit in one call.
    convolver.setBlockSize (std::max (n, taps / 2));
}

void FirLowpass::design (float* h, int32_t n, float cutoffHz, float rate) noexcept
{
    constexpr float pi = 3.14159265358979f;
    const int32_t c = n / 2;
    const float omega = 2.0f * pi * cutoffHz / rate;

    // Every tap, including tap 0 and (for odd lengths) the one right of the
    // centre, comes from the same formula, so the kernel is symmetric about c.
    for (int32_t i = 0; i < n; ++i)
    {
        const auto d = static_cast<float> (i - c);
        const float sinc = i == c ? 2.0f * cutoffHz / rate : std::sin (d * omega) / (d * pi);
        const float window = 0.5f + 0.5f * std::cos (2.0f * pi * d / static_cast<float> (n));
        h[i] = sinc * window;
    }
}

void FirLowpass::setSampleRate (float rate)
{
    sampleRate = rate;
    if (! initialised || rate <= 0.0f)
        return;

    std::vector<float> h (static_cast<std::size_t> (taps));
    design (h.data(), taps, cutoff, sampleRate);

    auto next = std::make_unique<Conv::Kernel> (h.data(), taps, true, std::min (taps, 64));
    // A rate change keeps the shape; the signal state stays.
    if (! convolver.setKernel (*next))
        convolver.replaceKernel (*next);
    kernel = std::move (next);
}

void FirLowpass::process (const float* in, float* out, int32_t n) noexcept
{
    convolver.process (in, out, n);
}

void FirLowpass::flush (float* buffer, int32_t n) noexcept
{
    if (n <= 0)
        return;
    std::memset (buffer, 0, static_cast<std::size_t> (n) * sizeof (float));
    convolver.process (buffer, buffer, n);
}

void FirLowpass::reset() noexcept
{
    convolver.reset();
}

void FirLowpass::release()
{
    convolver.release();
    kernel.reset();
    initialised = false;
}

} // namespace Zo::Lor::TK
