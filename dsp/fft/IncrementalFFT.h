#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "dsp/core/AlignedBuffer.h"

#include <cstdint>
#include <vector>

namespace Zo::Lor::TK
{

/** A single-precision real FFT of N samples whose work is cut into resumable
    phases, so that one transform can be spread over the arrival of a block's
    samples rather than computed at once.

    The transform is a radix-2 decimation-in-time complex FFT of the N/2
    complex values formed by sample pairs, followed by the untangling step that
    turns it into the spectrum of the N real samples. A forward result has
    RealFFT's packed layout in buffer[0 .. N-1]: [0] DC, [1] Nyquist, then real
    and imaginary parts of bins 1 .. N/2-1 (the same sign convention). The
    inverse takes that layout and yields the samples times N/2: scaling by
    2/N is the caller's.

    Usage: prepare once, then per transform fill getBuffer(), call start, and
    report arriving samples with advance until it returns true. Each phase
    (bit reversal, butterflies, untangling) owns a share of the sample budget
    in proportion to its cost and does its work in proportion to the samples
    that have arrived; once the whole budget has been reported the transform
    is complete.

    Threads: prepare and release allocate and belong off the audio thread.
    start, advance and the phase steps allocate nothing, take no lock and are
    real-time safe. One thread at a time per instance.
*/
class IncrementalFFT
{
public:
    enum class Direction
    {
        forward,
        inverse
    };

    IncrementalFFT() = default;
    IncrementalFFT (const IncrementalFFT&) = delete;
    IncrementalFFT& operator= (const IncrementalFFT&) = delete;

    /** size: N, a power of two of at least 4 (smaller sizes are raised to 4).
        sampleBudget: samples over which one transform is spread (at least 3,
        one per phase). Allocates the buffer and the twiddle tables. */
    void prepare (int32_t size, int32_t sampleBudget);
    void release();

    int32_t getSize() const noexcept { return size; }
    int32_t getSampleBudget() const noexcept { return totalBudget; }
    float* getBuffer() noexcept { return buffer.data(); }
    const float* getBuffer() const noexcept { return buffer.data(); }

    /** Begins a transform of the buffer's current contents. */
    void start (Direction direction) noexcept;

    /** Reports n samples arrived since the last call and does the work they
        allow; true once the transform is complete (and on every later call). */
    bool advance (int32_t samplesArrived) noexcept;
    bool isFinished() const noexcept { return nextPhase >= numPhases; }

    // The phases, for callers that schedule them themselves; start and advance
    // drive them in the order of the direction. Each takes the samples that
    // arrived since its last call and returns whether it has finished.
    bool stepBitReversal (int32_t samplesArrived) noexcept;
    bool stepButterflies (int32_t samplesArrived) noexcept;
    bool stepUntangling (int32_t samplesArrived) noexcept;
    void stepDcNyquist() noexcept;
    void resetButterflies() noexcept;

private:
    enum class Phase
    {
        bitReversal,
        butterflies,
        untangling,
        dcNyquist
    };
    static constexpr int numPhases = 4;

    struct Pacing
    {
        int32_t budget = 1;
        int32_t arrived = 0;
        double unitsPerSample = 0.0;
        int32_t units = 0;
        int32_t totalUnits = 0;

        void restart() noexcept
        {
            arrived = 0;
            units = 0;
        }
        int32_t allowanceAfter (int32_t samplesArrived) noexcept;
        int32_t remainingBudget() const noexcept { return budget - arrived; }
    };

    struct BitReversalState
    {
        int32_t i = 0; // complex index reached
        int32_t j = 0; // its bit-reversed counterpart
    };

    struct ButterflyState
    {
        // Float indexes counted from 1, as the butterflies pair interleaved
        // real and imaginary values.
        int32_t mmax = 2, m = 1, i = 1, istep = 4;
        float wr = 1.0f, wi = 0.0f;
        int32_t twiddleIndex = 0;
    };

    struct UntanglingState
    {
        int32_t k = 1;
        float c1 = 0.5f, c2 = -0.5f;
        double wr = 1.0, wi = 0.0, wpr = 0.0, wpi = 0.0;
    };

    Phase phaseAt (int index) const noexcept;
    void setUpUntangling() noexcept;

    AlignedBuffer buffer;
    std::vector<float> cosTable, sinTable;
    int32_t size = 0;
    int32_t totalBudget = 0;
    Direction direction = Direction::forward;
    int nextPhase = numPhases;

    Pacing bitReversalPacing, butterflyPacing, untanglingPacing;
    BitReversalState bitReversal;
    ButterflyState butterflies;
    UntanglingState untangling;
};

} // namespace Zo::Lor::TK
