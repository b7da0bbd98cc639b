#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Zo::Lor::TK
{

/** Single-precision real FFT of an even length N, in place, over N + 2 floats.

    Packed spectrum layout after `forward`:
      [0] Re X[0], [1] Re X[N/2], [2k] Re X[k], [2k+1] Im X[k] for k = 1 .. N/2-1,
      [N] Re X[N/2] again and [N+1] 0 (scratch; consumers read only 0 .. N-1).
    `forward` is unscaled; `inverse` is scaled by 1/N so inverse(forward(x)) == x.

    Plans are measured (the fastest FFTW finds on this machine), made once per
    size and process and shared; what the measuring learns is kept in a file
    (see setFFTWisdomFile), so that later processes plan in microseconds.

    Threads: construction and destruction allocate and may plan (the first
    time a size is met on a machine, up to about a second), so they belong
    to preparation; `forward` and `inverse` allocate nothing, take no lock and
    are real-time safe. One instance is used by one thread at a time (a buffer
    that is not SIMD-aligned passes through the instance's own aligned
    scratch); plans are shared process-wide per size.
*/
class RealFFT
{
public:
    explicit RealFFT (int32_t size);
    ~RealFFT();

    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    void forward (float* buffer) const noexcept;
    void inverse (float* buffer) const noexcept;

    int32_t getSize() const noexcept { return size; }

    struct Plans;

private:
    struct FreeAligned
    {
        void operator() (float* p) const noexcept;
    };

    std::unique_ptr<float[], FreeAligned> scratch;
    std::shared_ptr<const Plans> plans;
    int32_t size;
    float inverseScale;
};

/** The file in which measured plans are kept between processes; the default
    is qel3/fft-wisdom in $XDG_CACHE_HOME (when absolute) or ~/.cache. An empty
    path keeps nothing. A file that is damaged, cut short or not ours is
    ignored and replaced. Takes effect at the next plan made. */
void setFFTWisdomFile (const std::string& path);
std::string getFFTWisdomFile();

/** Frees the cached plans of sizes no live RealFFT uses, and the FFT library's
    accumulated planning data. Live instances keep working. */
void releaseFFTMemory();

enum class WindowPart : int32_t
{
    Whole = 0,      // a full periodic window over n samples
    RisingHalf = 1, // the first half of a window stretched over n samples
    FallingHalf = 2 // the second half stretched over n samples
};

// Multiply buffer[0 .. n-1] in place. A WindowPart outside the three values
// acts as RisingHalf. The flat-top window is not normalised (peak 4.636).
void applyHannWindow (float* buffer, int32_t n, WindowPart part) noexcept;
void applyHammingWindow (float* buffer, int32_t n, WindowPart part) noexcept;
void applyBlackmanHarrisWindow (float* buffer, int32_t n, WindowPart part) noexcept;
void applyFlatTopWindow (float* buffer, int32_t n, WindowPart part) noexcept;

} // namespace Zo::Lor::TK
