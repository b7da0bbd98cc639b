/*
 * Convolves a stream with a long impulse response by cutting the response into consecutive pieces
 * and summing the outputs of one section per piece. A direct FIR takes the first taps without
 * delay, a uniform FFT stage the next ones, and distributed FFT stages with their own block sizes
 * the rest. Each FFT section's built-in delay matches where its piece starts, so the sum lines up.
 * Call init, setMaxBlockSize and setImpulseResponse before process. The sections keep their own
 * signal history between calls, while the sum and stage buffers are scratch shared by all of them.
 */
#include "dsp/PartitionedConvolver.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Zo::Lor::TK
{

namespace
{
    void addInto (float* dest, const float* src, int32_t n) noexcept
    {
        for (int32_t i = 0; i < n; ++i)
            dest[i] += src[i];
    }

    void copyFloats (float* dest, const float* src, int32_t n) noexcept
    {
        // memmove, because DirectFIR::process slides its history within one buffer, where source
        // and target overlap when the block is shorter than the history.
        std::memmove (dest, src, static_cast<std::size_t> (n) * sizeof (float));
    }

    void zeroFloats (float* dest, int32_t n) noexcept
    {
        std::memset (dest, 0, static_cast<std::size_t> (n) * sizeof (float));
    }

    // Takes eight products at a time, then four, then single ones: n = 13 runs each of the three
    // loops once. The loads are unaligned because the history pointer advances one sample per
    // output.
    float dotProduct (const float* a, const float* b, int32_t n) noexcept
    {
        int32_t i = 0;
#if defined(__SSE2__)
        __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
        for (; i + 8 <= n; i += 8)
        {
            sum0 = _mm_add_ps (sum0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
            sum1 = _mm_add_ps (sum1, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
        }
        for (; i + 4 <= n; i += 4)
            sum0 = _mm_add_ps (sum0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        // The aligned store below needs this 16-byte alignment.
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, _mm_add_ps (sum0, sum1));
        float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#else
        float sum = 0.0f;
#endif
        for (; i < n; ++i)
            sum += a[i] * b[i];
        return sum;
    }
} // namespace

// Multiplies two packed spectra into acc, or adds the product to it. With overwrite set, acc is
// not read, so the first partition of a sum needs no cleared accumulator.
void multiplyPackedSpectra (float* acc, const float* a, const float* b, int32_t fftSize, bool overwrite) noexcept
{
    // DC and Nyquist sit in elements 0 and 1 and multiply as real numbers; the
    // vector loop treats them as one complex pair, so they are patched after.
    const float dc = a[0] * b[0] + (overwrite ? 0.0f : acc[0]);
    const float nyquist = a[1] * b[1] + (overwrite ? 0.0f : acc[1]);

    int32_t i = 0;
#if defined(__SSE2__)
    // Flips the sign of lanes 0 and 2, the real parts, which turns the addition below into ar br -
    // ai bi there.
    const __m128 signs = _mm_castsi128_ps (_mm_set_epi32 (0, static_cast<int> (0x80000000u), 0, static_cast<int> (0x80000000u)));
    for (; i + 4 <= fftSize; i += 4)
    {
        const __m128 va = _mm_loadu_ps (a + i);
        const __m128 vb = _mm_loadu_ps (b + i);
        const __m128 bRe = _mm_shuffle_ps (vb, vb, _MM_SHUFFLE (2, 2, 0, 0));
        const __m128 bIm = _mm_shuffle_ps (vb, vb, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 aSwapped = _mm_shuffle_ps (va, va, _MM_SHUFFLE (2, 3, 0, 1));
        // (ar br - ai bi, ai br + ar bi)
        const __m128 product = _mm_add_ps (_mm_mul_ps (va, bRe), _mm_xor_ps (_mm_mul_ps (aSwapped, bIm), signs));
        if (overwrite)
            _mm_storeu_ps (acc + i, product);
        else
            _mm_storeu_ps (acc + i, _mm_add_ps (_mm_loadu_ps (acc + i), product));
    }
#endif
    // Takes the pairs the vector loop left over, or all of them without SSE2.
    for (; i + 2 <= fftSize; i += 2)
    {
        const float re = a[i] * b[i] - a[i + 1] * b[i + 1];
        const float im = a[i] * b[i + 1] + a[i + 1] * b[i];
        acc[i] = (overwrite ? 0.0f : acc[i]) + re;
        acc[i + 1] = (overwrite ? 0.0f : acc[i + 1]) + im;
    }

    // For a = (2, 3) and b = (4, 5) the loop leaves -7 and 22 here, where the two real products
    // are 8 and 15.
    acc[0] = dc;
    acc[1] = nyquist;
}

//==============================================================================
PartitionedConvolver::Layout PartitionedConvolver::planLayout (int32_t length, int32_t budget) noexcept
{
    // Depends on nothing but its two arguments, which lets copyImpulseResponseFrom compare these
    // instead of whole layouts. A positive budget is raised to at least 4, so distributed blocks
    // have at least 2 samples and the division by block - 1 in catchUpTo is defined. Example:
    // length 10000 with budget 0 gives 32 head taps, 480 uniform taps in blocks of 32, then 1536
    // taps in blocks of 256 and 7952 in blocks of 1024.
    Layout plan;
    length = std::max (length, 0);
    if (budget > 0)
        budget = std::max (budget, 4);
    else
        budget = 0;

    int32_t remaining = length;
    int32_t offset = 0;      // offset used for block sizes: the piece's delay
    int32_t irPosition = 0;  // where the next piece starts in the IR

    if (budget == 0)
    {
        // The uniform stage answers one block late, so its block equals the head length: its
        // output starts exactly where the head's taps end.
        const int32_t headLength = length < 262144 ? 32 : 64;
        plan.headTaps = std::min (headLength, length);
        remaining -= plan.headTaps;
        offset = irPosition = plan.headTaps;

        // At most 15 partitions. A full uniform piece brings the offset to 16 head lengths, 512
        // for a head of 32, so the first distributed block is 256.
        const int32_t uniformTaps = std::min (remaining, 15 * headLength);
        if (uniformTaps > 0)
            plan.uniform = { irPosition, uniformTaps, headLength };
        remaining -= uniformTaps;
        offset += uniformTaps;
        irPosition += uniformTaps;
    }
    else
    {
        // No head or uniform stage here: the first distributed stage starts at tap 0 and its delay
        // becomes the latency. The offset runs ahead of irPosition by the budget from here on.
        offset = budget;
        // Two blocks of budget / 2, so an odd budget rounds down: 5 gives blocks of 2 and a
        // latency of 4.
        plan.latency = 2 * (budget / 2);
    }

    while (remaining > 0)
    {
        // A distributed stage delays by two blocks, one to collect the input and one to compute,
        // so half the offset is the block that fits. Stages followed by another are 14 or 6 blocks
        // long, hence even, so the offset keeps its parity and the rounding stays the same for
        // later stages.
        const int32_t c = offset / 2;

        // Two candidate lengths, 14 blocks (d) or 6 blocks (e). Either one becomes all that
        // remains once that is short enough or the block is large.
        int32_t d = 14 * c;
        if (remaining <= d || c > 512)
            d = remaining;
        int32_t e = 6 * c;
        if (remaining <= e || c > 1024)
            e = remaining;

        // Looks one stage ahead: f and fe are the blocks the next stage would get after d or e,
        // and g and l the taps it would then take.
        const int32_t f = (offset + d) / 2;
        const int32_t fe = (offset + e) / 2;
        const int32_t g = f > 512 ? remaining - d : std::min (remaining - d, 14 * f);
        const int32_t l = fe > 512 ? remaining - e : std::min (remaining - e, 14 * fe);
        // Whole blocks the next stage would have, capped at 14. In the example's first round, d =
        // 3584 leads to blocks of 2048 and pd = 2, while e = 1536 leads to blocks of 1024 and pe =
        // 7.
        const int32_t pd = std::min (g / f, 14);
        const int32_t pe = std::min (l / fe, 14);

        // Takes the short stage if the next one then gets more partitions. When pd is 0, less than
        // one block is left after d, so the long stage is kept.
        int32_t stageLength = (pe > pd && pd != 0) ? e : d;

        // The plan never needs more stages than there are slots; should an
        // unusual budget get there, the last slot takes all that remains.
        if (plan.numDistributed == maxDistributedStages - 1)
            stageLength = remaining;

        plan.distributed[static_cast<std::size_t> (plan.numDistributed++)] = { irPosition, stageLength, c };
        offset += stageLength;
        irPosition += stageLength;
        remaining -= stageLength;
    }

    return plan;
}

PartitionedConvolver::PartitionedConvolver() = default;
PartitionedConvolver::~PartitionedConvolver() = default;

void PartitionedConvolver::init (int32_t length, int32_t budget)
{
    // The layout and sections are made here, but the response is still to be set. The block size
    // may be given before or after this call.
    assert (! prepared);  // release first; done here for callers that forget
    if (prepared)
        release();

    layout = planLayout (length, budget);
    irLength = std::max (length, 0);
    // Stored with the same minimum as in planLayout, so budgets of 1 and 4 compare as equal in
    // copyImpulseResponseFrom.
    latencyBudget = budget > 0 ? std::max (budget, 4) : 0;

    if (layout.headTaps > 0)
    {
        head = std::make_unique<DirectFIR>();
        head->init (layout.headTaps);
    }
    if (layout.uniform.length > 0)
    {
        uniform = std::make_unique<UniformStage>();
        uniform->init (layout.uniform.length, layout.uniform.block);
    }
    numDistributed = layout.numDistributed;
    for (int32_t i = 0; i < numDistributed; ++i)
    {
        const auto& stagePlan = layout.distributed[static_cast<std::size_t> (i)];
        auto& stage = distributed[static_cast<std::size_t> (i)];
        stage = std::make_unique<DistributedStage>();
        stage->init (stagePlan.length, stagePlan.block);
    }

    prepared = true;
    // The head has just been created and does not know a block size given earlier.
    if (maxBlockSize > 0)
        setMaxBlockSize (maxBlockSize);
}

void PartitionedConvolver::setMaxBlockSize (int32_t n)
{
    // Reallocates the head's history and the scratch buffers, so it must not run alongside
    // process. The FFT stages need no call, as they cut their input into their own blocks.
    maxBlockSize = std::max (n, 0);
    if (head != nullptr)
        head->setBlockSize (maxBlockSize);
    sumBuffer.allocate (maxBlockSize);
    stageBuffer.allocate (maxBlockSize);
}

void PartitionedConvolver::setImpulseResponse (const float* ir, int32_t count) noexcept
{
    // May be shorter than the prepared length: missing taps count as zero, and surplus ones are
    // dropped. A null pointer gives a silent response. The signal history is left alone, so the
    // new response also applies to past input still held by the sections.
    if (! prepared)
        return;
    if (ir == nullptr)
        count = 0;
    count = std::clamp (count, 0, irLength);

    // Clamping keeps the pointer within the response or just past its end. With 600 taps in the
    // example layout, the stage at 512 gets 88 taps and the one at 2048 gets none.
    auto piece = [&] (int32_t offset) { return ir + std::min (offset, count); };
    auto tapsFrom = [&] (int32_t offset) { return std::max (count - offset, 0); };

    if (head != nullptr)
        head->setTaps (ir, std::min (count, head->getLength()));
    if (uniform != nullptr)
        uniform->setImpulseResponse (piece (layout.uniform.offset), tapsFrom (layout.uniform.offset));
    for (int32_t i = 0; i < numDistributed; ++i)
    {
        const int32_t offset = layout.distributed[static_cast<std::size_t> (i)].offset;
        distributed[static_cast<std::size_t> (i)]->setImpulseResponse (piece (offset), tapsFrom (offset));
    }
}

void PartitionedConvolver::reset() noexcept
{
    if (head != nullptr)
        head->reset();
    if (uniform != nullptr)
        uniform->reset();
    for (int32_t i = 0; i < numDistributed; ++i)
        distributed[static_cast<std::size_t> (i)]->reset();
    sumBuffer.clear();
    stageBuffer.clear();
}

void PartitionedConvolver::process (const float* in, float* out, int32_t numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    assert (prepared && maxBlockSize > 0);
    if (! prepared || maxBlockSize <= 0)
    {
        zeroFloats (out, numSamples);
        return;
    }

    // Blocks longer than the scratch buffers are taken in pieces: the result
    // is the same stream, as the sections keep their own state between calls.
    while (numSamples > 0)
    {
        const int32_t n = std::min (numSamples, maxBlockSize);
        float* sum = sumBuffer.data();
        float* stageOut = stageBuffer.data();

        // The head overwrites the sum and the later sections add to it, so without a head it must
        // be cleared first.
        if (head != nullptr)
            head->process (in, sum, n);
        else
            zeroFloats (sum, n);

        if (uniform != nullptr)
        {
            uniform->process (in, stageOut, n);
            addInto (sum, stageOut, n);
        }
        for (int32_t i = 0; i < numDistributed; ++i)
        {
            distributed[static_cast<std::size_t> (i)]->process (in, stageOut, n);
            addInto (sum, stageOut, n);
        }

        // Every section has read `in` by now, so `out` may be the same buffer.
        copyFloats (out, sum, n);
        in += n;
        out += n;
        numSamples -= n;
    }
}

void PartitionedConvolver::release()
{
    head.reset();
    uniform.reset();
    for (auto& stage : distributed)
        stage.reset();
    numDistributed = 0;
    sumBuffer.free();
    stageBuffer.free();
    // The block size is forgotten as well: after the next init, process gives silence until
    // setMaxBlockSize is called again.
    maxBlockSize = 0;
    prepared = false;
}

bool PartitionedConvolver::copyImpulseResponseFrom (const PartitionedConvolver& other) noexcept
{
    // Equal length and budget mean equal layouts, so both objects have the same sections and the
    // finished spectra can be copied without any FFT. The signal history is not copied. False
    // means nothing was changed.
    if (! prepared || ! other.prepared || irLength != other.irLength || latencyBudget != other.latencyBudget)
        return false;

    if (head != nullptr)
        head->copyTapsFrom (*other.head);
    if (uniform != nullptr)
        uniform->copySpectraFrom (*other.uniform);
    for (int32_t i = 0; i < numDistributed; ++i)
        distributed[static_cast<std::size_t> (i)]->copySpectraFrom (*other.distributed[static_cast<std::size_t> (i)]);
    return true;
}

//==============================================================================
void PartitionedConvolver::DirectFIR::init (int32_t taps)
{
    numTaps = std::max (taps, 0);
    reversed.allocate (numTaps);
    setBlockSize (blockSize);
}

void PartitionedConvolver::DirectFIR::setBlockSize (int32_t maxBlockSize)
{
    blockSize = std::max (maxBlockSize, 0);
    // Room for numTaps - 1 past samples followed by one block of new ones: 32 taps and blocks of
    // 128 need 159.
    history.allocate (numTaps + blockSize - 1);
}

void PartitionedConvolver::DirectFIR::reset() noexcept
{
    history.clear();
}

void PartitionedConvolver::DirectFIR::setTaps (const float* taps, int32_t count) noexcept
{
    reversed.clear();
    count = std::clamp (count, 0, numTaps);
    // Stored back to front, so that a plain dot product over rising time gives the convolution. A
    // short response leaves zeros at the start, which belong to the oldest samples.
    for (int32_t k = 0; k < count; ++k)
        reversed[numTaps - 1 - k] = taps[k];
}

void PartitionedConvolver::DirectFIR::copyTapsFrom (const DirectFIR& other) noexcept
{
    if (other.numTaps == numTaps)
        copyFloats (reversed.data(), other.reversed.data(), numTaps);
}

void PartitionedConvolver::DirectFIR::process (const float* in, float* out, int32_t n) noexcept
{
    if (n > blockSize || numTaps == 0)
    {
        zeroFloats (out, n);
        return;
    }

    float* hist = history.data();
    const float* coefficients = reversed.data();
    // The past samples sit in front of the new ones, so the window starting at hist + i ends with
    // in[i].
    const int32_t past = numTaps - 1;
    copyFloats (hist + past, in, n);

    for (int32_t i = 0; i < n; ++i)
        out[i] = dotProduct (hist + i, coefficients, numTaps);

    // Keeps the newest numTaps - 1 samples as the past of the next call.
    copyFloats (hist, hist + n, past);
}

//==============================================================================
void PartitionedConvolver::FftStage::init (int32_t stageLength, int32_t blockSize, int32_t extraSlots)
{
    // Rounds the number of partitions up, so the last one may be partly empty. The ring gets
    // extraSlots more slots than there are partitions.
    length = stageLength;
    block = blockSize;
    partitions = (length + block - 1) / block;
    slots = partitions + extraSlots;
    const int32_t fftSize = 2 * block;
    // A block of 32 gives an FFT of 64 and a stride of 72 floats, or 288 bytes.
    stride = (fftSize + 2 + 7) / 8 * 8;  // keeps every slot 32-byte aligned

    fft = std::make_unique<RealFFT> (fftSize);
    irSpectra.allocate (partitions * stride);
    inputSpectra.allocate (slots * stride);
    output.allocate (fftSize);
    accumulator.allocate (stride);
    resetSignal();
}

void PartitionedConvolver::FftStage::release()
{
    fft.reset();
    irSpectra.free();
    inputSpectra.free();
    output.free();
    accumulator.free();
    length = block = partitions = slots = stride = 0;
}

void PartitionedConvolver::FftStage::resetSignal() noexcept
{
    inputSpectra.clear();
    output.clear();
    accumulator.clear();
    ringPosition = outputHalf = position = 0;
}

void PartitionedConvolver::FftStage::setImpulseResponse (const float* ir, int32_t count) noexcept
{
    count = std::clamp (count, 0, length);
    // Partition p goes into slot partitions - 1 - p, so walking up the IR slots goes with walking
    // from the oldest input block to the newest. The second half of a slot stays zero, which keeps
    // the tail of the convolution from wrapping round onto its head.
    for (int32_t p = 0; p < partitions; ++p)
    {
        float* slot = irSlot (partitions - 1 - p);
        zeroFloats (slot, stride);
        const int32_t start = p * block;
        const int32_t taps = std::clamp (count - start, 0, block);
        if (taps > 0)
            copyFloats (slot, ir + start, taps);
        fft->forward (slot);
    }
}

void PartitionedConvolver::FftStage::copySpectraFrom (const FftStage& other) noexcept
{
    // The stride follows from the block, so equal blocks and partitions mean buffers of equal
    // size.
    if (other.block == block && other.partitions == partitions)
        copyFloats (irSpectra.data(), other.irSpectra.data(), irSpectra.size());
}

// Swaps n input samples for n output samples computed from earlier blocks. The caller keeps n
// within the rest of the block.
void PartitionedConvolver::FftStage::exchangeSamples (const float* in, float* out, int32_t n) noexcept
{
    float* slot = inputSlot (ringPosition);
    copyFloats (slot + position, in, n);
    // The slot still holds an old spectrum, so its second half must be zeroed along with the first
    // half being filled.
    zeroFloats (slot + block + position, n);
    copyFloats (out, output.data() + outputHalf * block + position, n);
    position += n;
}

void PartitionedConvolver::FftStage::overlapAdd() noexcept
{
    // The first half of the result belongs to the block about to be read out, and the second half
    // to the one after it.
    const float* result = accumulator.data();
    // The half just read out completely takes this block's tail; the other
    // half holds the previous block's tail and gets this block's head added.
    copyFloats (output.data() + outputHalf * block, result + block, block);
    outputHalf ^= 1;
    addInto (output.data() + outputHalf * block, result, block);
}

//==============================================================================
void PartitionedConvolver::UniformStage::process (const float* in, float* out, int32_t n) noexcept
{
    while (n > 0)
    {
        // Stops at block ends: block 32 at position 20 with n = 50 gives chunks of 12, 32 and 6.
        // All the FFT work falls on the sample that completes a block.
        const int32_t k = std::min (n, block - position);
        exchangeSamples (in, out, k);
        in += k;
        out += k;
        n -= k;
        if (position == block)
            finishBlock();
    }
}

void PartitionedConvolver::UniformStage::finishBlock() noexcept
{
    position = 0;
    fft->forward (inputSlot (ringPosition));
    // Must follow the forward transform, which needs the index of the slot just filled.
    ringPosition = (ringPosition + 1) % slots;

    // Slot `ringPosition` now holds the oldest block, paired with IR slot 0
    // (the last partition); the block just transformed meets partition 0.
    float* acc = accumulator.data();
    for (int32_t j = 0; j < partitions; ++j)
        multiplyPackedSpectra (acc, irSlot (j), inputSlot ((ringPosition + j) % slots), 2 * block, j == 0);

    fft->inverse (acc);
    overlapAdd();
}

//==============================================================================
void PartitionedConvolver::DistributedStage::reset() noexcept
{
    resetSignal();
    // Must go back to zero together with the position, since catchUpTo derives the steps due from
    // the position.
    stepCount = 0;
}

void PartitionedConvolver::DistributedStage::performStep (int32_t step) noexcept
{
    // One block's work in partitions + 2 steps: transform the newest completed block, multiply one
    // partition per step, transform back. With one slot more than partitions, step 1 pairs the
    // oldest block with the last partition, and the final multiply pairs the newest block with
    // partition 0. Step 1 overwrites the accumulator, which clears the previous result.
    const int32_t current = ringPosition;
    if (step == 0)
    {
        fft->forward (inputSlot ((current + slots - 1) % slots));
    }
    else if (step <= partitions)
    {
        multiplyPackedSpectra (accumulator.data(), irSlot (step - 1), inputSlot ((current + step) % slots), 2 * block, step == 1);
    }
    else
    {
        fft->inverse (accumulator.data());
    }
}

void PartitionedConvolver::DistributedStage::catchUpTo (int32_t sampleIndex) noexcept
{
    // Before the sample at `sampleIndex` is taken, floor(c (P + 2) / (B - 1))
    // steps must be done: none before the first sample, all of them before
    // the last one.
    const auto due = static_cast<int32_t> (static_cast<int64_t> (sampleIndex) * (partitions + 2) / (block - 1));
    // With blocks of 256 and 6 partitions there are 8 steps: 3 are due at sample 100 (800 / 255)
    // and all 8 at sample 255.
    while (stepCount < due)
        performStep (stepCount++);
}

void PartitionedConvolver::DistributedStage::process (const float* in, float* out, int32_t n) noexcept
{
    while (n > 0)
    {
        const int32_t k = std::min (n, block - position);
        // The steps read only completed slots, never the one being filled, so
        // catching up for the chunk's last sample first changes nothing but
        // the grouping of the work.
        catchUpTo (position + k - 1);
        exchangeSamples (in, out, k);
        in += k;
        out += k;
        n -= k;

        if (position == block)
        {
            position = 0;
            stepCount = 0;
            // The inverse transform is done by now, as the last sample's catch-up includes it. The
            // slot just filled is transformed during the next block and heard after that, which
            // makes the delay of two blocks.
            overlapAdd();
            ringPosition = (ringPosition + 1) % slots;
        }
    }
}

} // namespace Zo::Lor::TK
