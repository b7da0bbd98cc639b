#pragma once

#include "dsp/convolution/ConvConvolver.h"
#include "dsp/convolution/ConvKernel.h"

#include <cstdint>
#include <memory>

namespace Zo::Lor::TK
{

/** Linear-phase low-pass: a Hann-windowed sinc of N taps run through a
    zero-latency convolver, so its only delay is the kernel's N/2 samples.

    Threads: setup, setBlockSize, setSampleRate and release allocate and belong
    to preparation; process, flush and reset allocate nothing, take no lock and
    are real-time safe. Before a kernel is designed, process outputs silence. */
class FirLowpass
{
public:
    FirLowpass();
    ~FirLowpass();
    FirLowpass (const FirLowpass&) = delete;
    FirLowpass& operator= (const FirLowpass&) = delete;

    void setup (float cutoffHz, int32_t numTaps);
    void setBlockSize (int32_t n);
    void setSampleRate (float rate);

    /** n up to max(block size, taps / 2); in and out may be the same array. */
    void process (const float* in, float* out, int32_t n) noexcept;
    /** Zeroes n samples and filters them in place: the tail of what came before. */
    void flush (float* buffer, int32_t n) noexcept;
    void reset() noexcept;
    void release();

    bool isInitialised() const noexcept { return initialised; }
    int32_t getNumTaps() const noexcept { return taps; }

    /** The kernel the design gives for these values (N taps, centre N / 2). */
    static void design (float* h, int32_t numTaps, float cutoffHz, float rate) noexcept;

private:
    bool initialised = false;
    float sampleRate = 0.0f;
    int32_t maxBlock = 0;
    float cutoff = 0.0f;
    int32_t taps = 0;
    std::unique_ptr<Conv::Kernel> kernel;
    Conv::Convolver convolver;
};

} // namespace Zo::Lor::TK
