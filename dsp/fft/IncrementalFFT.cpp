/*
 * Computes a real FFT in place, in small portions that follow the arrival of samples. prepare
 * sizes the buffer and twiddle tables and splits the sample budget among three paced phases; start
 * rewinds their saved states for one direction; advance then walks the phases in that direction's
 * order, handing each the samples its share still lacks. Each phase keeps its loop variables in a
 * state struct, so it can stop after any unit of work and resume on the next call. The phases work
 * on the same buffer, so its contents must be left alone between start and completion.
 */
#include "dsp/fft/IncrementalFFT.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Zo::Lor::TK
{

namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Rounds up, so 5 gives 8; the limit of 2^30 keeps the shift from overflowing a signed 32-bit
    // integer.
    int32_t nextPowerOfTwo (int32_t n) noexcept
    {
        int32_t p = 1;
        while (p < n && p < (1 << 30))
            p <<= 1;
        return p;
    }
} // namespace

int32_t IncrementalFFT::Pacing::allowanceAfter (int32_t samplesArrived) noexcept
{
    // Samples beyond the budget are ignored, so arrived stays within 0 .. budget.
    arrived += std::clamp (samplesArrived, 0, budget - arrived);
    // The extra unit makes up for a product that rounds to just below a whole number, so a spent
    // budget always allows the full total. It also lets a phase begin its first unit before a
    // sample has arrived.
    const auto allowed = (int64_t) std::floor ((double) arrived * unitsPerSample) + 1;
    return (int32_t) std::min<int64_t> (allowed, totalUnits);
}

void IncrementalFFT::prepare (int32_t newSize, int32_t sampleBudget)
{
    release();

    size = nextPowerOfTwo (std::max (newSize, 4));
    totalBudget = std::max (sampleBudget, 3);
    buffer.allocate (size);

    // Twiddles of every butterfly stage in the order the stages use them:
    // stage of span mmax (floats) has mmax / 2 steps of angle 2 pi p / mmax.
    const int32_t numTwiddles = size / 2 - 1;
    // The spans contribute 1 + 2 + 4 + ... steps, which sum to size / 2 - 1; size 8 has spans 2
    // and 4 and so 3 entries.
    cosTable.resize ((size_t) numTwiddles);
    sinTable.resize ((size_t) numTwiddles);
    int32_t index = 0;
    for (int32_t mmax = 2; mmax < size; mmax *= 2)
        for (int32_t p = 0; p < mmax / 2; ++p, ++index)
        {
            const double angle = twoPi * (double) p / (double) mmax;
            cosTable[(size_t) index] = (float) std::cos (angle);
            sinTable[(size_t) index] = (float) std::sin (angle);
        }

    const int32_t complexCount = size / 2;
    int32_t stages = 0;
    for (int32_t n = complexCount; n > 1; n >>= 1)
        ++stages;

    bitReversalPacing.totalUnits = size; // two per complex index
    butterflyPacing.totalUnits = complexCount / 2 * stages;
    untanglingPacing.totalUnits = size / 4;

    // Budget shares by rough cost per unit: a swap check, a complex
    // multiply-add pair, an untangled bin pair.
    const double costBitReversal = (double) complexCount;
    const double costButterflies = 3.0 * butterflyPacing.totalUnits;
    const double costUntangling = 4.0 * untanglingPacing.totalUnits;
    const double totalCost = costBitReversal + costButterflies + costUntangling;

    // Every phase needs at least one sample, and the shares add up to the budget.
    bitReversalPacing.budget = std::clamp ((int32_t) (totalBudget * costBitReversal / totalCost), 1, totalBudget - 2);
    butterflyPacing.budget = std::clamp ((int32_t) (totalBudget * costButterflies / totalCost), 1,
                                         totalBudget - bitReversalPacing.budget - 1);
    // Taking the remainder gives this phase the samples lost to truncation in the other two
    // shares.
    untanglingPacing.budget = totalBudget - bitReversalPacing.budget - butterflyPacing.budget;

    // With size 8 and a budget of 24 the costs are 4, 12 and 8, which are then also the shares;
    // the rates become 2, 1/3 and 1/4 units per sample.
    for (auto* p : { &bitReversalPacing, &butterflyPacing, &untanglingPacing })
        p->unitsPerSample = (double) p->totalUnits / (double) p->budget;

    // Nothing is pending until start is called, so advance reports completion without touching the
    // buffer.
    nextPhase = numPhases;
}

void IncrementalFFT::release()
{
    buffer.free();
    cosTable = {};
    sinTable = {};
    size = 0;
    totalBudget = 0;
    nextPhase = numPhases;
}

// The inverse has to rebuild the half-length complex spectrum before transforming it, so its
// untangling and DC step come first. index must be below numPhases.
IncrementalFFT::Phase IncrementalFFT::phaseAt (int index) const noexcept
{
    static constexpr Phase forwardOrder[numPhases] = { Phase::bitReversal, Phase::butterflies, Phase::untangling, Phase::dcNyquist };
    static constexpr Phase inverseOrder[numPhases] = { Phase::dcNyquist, Phase::untangling, Phase::bitReversal, Phase::butterflies };
    return direction == Direction::forward ? forwardOrder[index] : inverseOrder[index];
}

void IncrementalFFT::start (Direction newDirection) noexcept
{
    if (size == 0)
        return;

    // Set before the calls below, since setUpUntangling takes its signs from the direction.
    direction = newDirection;
    nextPhase = 0;

    bitReversalPacing.restart();
    butterflyPacing.restart();
    untanglingPacing.restart();

    bitReversal = {};
    resetButterflies();
    setUpUntangling();
}

bool IncrementalFFT::advance (int32_t samplesArrived) noexcept
{
    int32_t remaining = std::max (samplesArrived, 0);

    while (nextPhase < numPhases)
    {
        const Phase phase = phaseAt (nextPhase);
        if (phase == Phase::dcNyquist)
        {
            // Constant work on one pair of values, so it uses no samples and has no pacing.
            stepDcNyquist();
            ++nextPhase;
            continue;
        }

        // A phase takes the samples its budget still lacks; the rest carries
        // over to the next phase.
        auto& pacing = phase == Phase::bitReversal   ? bitReversalPacing
                       : phase == Phase::butterflies ? butterflyPacing
                                                     : untanglingPacing;
        const int32_t taken = std::min (remaining, pacing.remainingBudget());
        remaining -= taken;

        const bool finished = phase == Phase::bitReversal   ? stepBitReversal (taken)
                              : phase == Phase::butterflies ? stepButterflies (taken)
                                                            : stepUntangling (taken);
        // An unfinished phase has taken all the samples on offer, because one whose budget is
        // spent is allowed its full total and finishes.
        if (! finished)
            return false;

        ++nextPhase;
    }

    return true;
}

//==============================================================================
bool IncrementalFFT::stepBitReversal (int32_t samplesArrived) noexcept
{
    auto& pacing = bitReversalPacing;
    const int32_t allowance = pacing.allowanceAfter (samplesArrived);
    const int32_t complexCount = size / 2;
    float* x = buffer.data();
    auto& st = bitReversal;

    while (pacing.units < allowance && st.i < complexCount)
    {
        // Swapping only when j is the larger exchanges each pair once; a second swap would undo
        // the first. With 8 complex values, index 1 swaps with 4, and index 4 then leaves 1 alone.
        if (st.j > st.i)
        {
            std::swap (x[2 * st.i], x[2 * st.j]);
            std::swap (x[2 * st.i + 1], x[2 * st.j + 1]);
        }

        // Increment j in reversed bit order: clear the leading ones from the
        // top, then set the first zero.
        int32_t m = complexCount >> 1;
        // For 8 values j runs 0, 4, 2, 6, 1, 5, 3, 7. After the last one m reaches 0 and j returns
        // to 0.
        while (m >= 1 && st.j >= m)
        {
            st.j -= m;
            m >>= 1;
        }
        st.j += m;

        ++st.i;
        pacing.units += 2;
    }

    return st.i >= complexCount;
}

void IncrementalFFT::resetButterflies() noexcept
{
    // The default twiddle of 1 + 0i equals the first table entry in both directions, as its angle
    // is 0, so no table read is needed here.
    butterflies = {};
}

bool IncrementalFFT::stepButterflies (int32_t samplesArrived) noexcept
{
    auto& pacing = butterflyPacing;
    const int32_t allowance = pacing.allowanceAfter (samplesArrived);
    float* x = buffer.data();
    auto& st = butterflies;
    // The forward transform turns by e^(-i angle); the inverse by the conjugate.
    const float sign = direction == Direction::forward ? -1.0f : 1.0f;

    // Butterflies that share a twiddle run together, i stepping from group to group, before m
    // moves to the next twiddle. For size 8, span 2 pairs floats 0 with 2 and 4 with 6; span 4
    // then pairs 0 with 4 and, turned by 90 degrees, 2 with 6.
    while (pacing.units < allowance && st.mmax < size)
    {
        float* p = x + (st.i - 1);
        float* q = p + st.mmax;
        const float tr = st.wr * q[0] - st.wi * q[1];
        const float ti = st.wr * q[1] + st.wi * q[0];
        q[0] = p[0] - tr;
        q[1] = p[1] - ti;
        p[0] += tr;
        p[1] += ti;
        ++pacing.units;

        st.i += st.istep;
        // i counts from 1, so passing size means that the last group has been done for this
        // twiddle.
        if (st.i > size)
        {
            st.m += 2;
            if (st.m > st.mmax)
            {
                st.mmax = st.istep;
                st.istep = 2 * st.mmax;
                st.m = 1;
            }
            st.i = st.m;

            // After the last span the index already stands on the final table entry, and one more
            // step would read past the end.
            if (st.mmax < size)
            {
                ++st.twiddleIndex;
                st.wr = cosTable[(size_t) st.twiddleIndex];
                st.wi = sign * sinTable[(size_t) st.twiddleIndex];
            }
        }
    }

    return st.mmax >= size;
}

// Starts the rotation at bin 1, one step of 2 pi / size; bin 0 is left to stepDcNyquist. c2 and
// the angle change sign with the direction, which lets both directions share one loop.
void IncrementalFFT::setUpUntangling() noexcept
{
    auto& st = untangling;
    const bool forward = direction == Direction::forward;
    const double theta = (forward ? -twoPi : twoPi) / (double) size;

    st.k = 1;
    st.c1 = 0.5f;
    st.c2 = forward ? -0.5f : 0.5f;
    st.wpr = std::cos (theta) - 1.0;
    st.wpi = std::sin (theta);
    st.wr = std::cos (theta);
    st.wi = std::sin (theta);
}

bool IncrementalFFT::stepUntangling (int32_t samplesArrived) noexcept
{
    auto& pacing = untanglingPacing;
    const int32_t allowance = pacing.allowanceAfter (samplesArrived);
    float* x = buffer.data();
    auto& st = untangling;
    const int32_t lastBin = size / 4;

    while (pacing.units < allowance && st.k <= lastBin)
    {
        // Bin k is combined with its mirror, size / 2 - k: for size 16, k = 1 uses floats 2, 3 and
        // 14, 15. At k = 4 both are the same bin, and the two writes agree up to rounding.
        const int32_t i1 = 2 * st.k, i2 = i1 + 1;
        const int32_t i3 = size - 2 * st.k, i4 = i3 + 1;
        const float wr = (float) st.wr, wi = (float) st.wi;

        // The four sums are formed before any write, since the results overwrite their own inputs.
        const float h1r = st.c1 * (x[i1] + x[i3]);
        const float h1i = st.c1 * (x[i2] - x[i4]);
        const float h2r = -st.c2 * (x[i2] + x[i4]);
        const float h2i = st.c2 * (x[i1] - x[i3]);
        x[i1] = h1r + wr * h2r - wi * h2i;
        x[i2] = h1i + wr * h2i + wi * h2r;
        x[i3] = h1r - wr * h2r + wi * h2i;
        x[i4] = -h1i + wr * h2i + wi * h2r;

        // Turns the twiddle by one bin; the imaginary part needs the real part from before the
        // update. Double precision limits the error that builds up over size / 4 steps.
        const double previous = st.wr;
        st.wr += previous * st.wpr - st.wi * st.wpi;
        st.wi += st.wi * st.wpr + previous * st.wpi;

        ++st.k;
        ++pacing.units;
    }

    return st.k > lastBin;
}

void IncrementalFFT::stepDcNyquist() noexcept
{
    if (size == 0)
        return;

    float* x = buffer.data();
    // Both inputs are saved because each output needs the two of them. Forward, 10 and 6 become 16
    // and 4; the inverse halves the sum and difference and returns 10 and 6.
    const float x0 = x[0], x1 = x[1];
    if (direction == Direction::forward)
    {
        x[0] = x0 + x1;
        x[1] = x0 - x1;
    }
    else
    {
        x[0] = (x0 + x1) * untangling.c1;
        x[1] = (x0 - x1) * untangling.c1;
    }
}

} // namespace Zo::Lor::TK
