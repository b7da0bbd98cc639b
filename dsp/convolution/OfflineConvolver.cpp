#include "dsp/convolution/OfflineConvolver.h"

#include <algorithm>

namespace Zo::Lor::TK
{

OfflineConvolver::OfflineConvolver() = default;
OfflineConvolver::~OfflineConvolver() = default;

void OfflineConvolver::setImpulseResponse (const float* taps, int32_t count)
{
    release();
    if (taps == nullptr || count < 1)
        return;

    // Twice the response at least, so each transform yields at least as many
    // output samples as it has taps.
    int32_t n = 64;
    while (n < 2 * count)
        n *= 2;

    numTaps = count;
    transformSize = n;
    fft = std::make_unique<RealFFT> (n);
    spectrum.allocate (n + 2);
    segment.allocate (n + 2);
    std::copy (taps, taps + count, spectrum.data());
    fft->forward (spectrum.data());
}

void OfflineConvolver::release() noexcept
{
    fft.reset();
    spectrum.free();
    segment.free();
    numTaps = 0;
    transformSize = 0;
}

void OfflineConvolver::process (const float* in, int32_t numInput, float* out, int32_t first, int32_t end) noexcept
{
    if (end <= first)
        return;
    if (fft == nullptr || in == nullptr)
    {
        std::fill (out, out + (end - first), 0.0f);
        return;
    }

    const int32_t n = transformSize;
    // Of each circular convolution the first numTaps - 1 samples wrap round;
    // the rest are the linear convolution's.
    const int32_t history = numTaps - 1;
    const int32_t step = n - history;
    float* s = segment.data();
    const float* h = spectrum.data();

    for (int32_t start = first; start < end; start += step)
    {
        // The segment holds in[start - history .. start - history + n).
        const int32_t from = start - history;
        const int32_t lo = std::clamp (-from, 0, n);
        const int32_t hi = std::clamp (numInput - from, lo, n);
        std::fill (s, s + lo, 0.0f);
        if (hi > lo)
            std::copy (in + (from + lo), in + (from + hi), s + lo);
        std::fill (s + hi, s + n, 0.0f);

        fft->forward (s);
        s[0] *= h[0];
        s[1] *= h[1];
        for (int32_t k = 2; k < n; k += 2)
        {
            const float re = s[k] * h[k] - s[k + 1] * h[k + 1];
            const float im = s[k] * h[k + 1] + s[k + 1] * h[k];
            s[k] = re;
            s[k + 1] = im;
        }
        fft->inverse (s);

        const int32_t count = std::min (step, end - start);
        std::copy (s + history, s + history + count, out + (start - first));
    }
}

} // namespace Zo::Lor::TK
