/*
 * Convolves a stream with an impulse response by cutting the response into pieces and summing the
 * output of one section per piece. planLayout chooses the pieces, buildStages allocates their
 * sections, and loadStages gives the sections their taps from irCopy, which is kept so a changed
 * layout can be filled again. process feeds the same input to the sections and adds their results
 * in a scratch buffer. The FFT sections share a base with a ring of input spectra, the response's
 * spectra and an overlap-add buffer; they differ in when they do the work. Both init and a
 * positive setMaxBlockSize must precede process, which otherwise writes zeros.
 */
#include "dsp/convolution/PartitionedConvolver.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace Zo::Lor::TK
{

namespace
{
    void addInto (float* dest, const float* src, int32_t n) noexcept
    {
        for (int32_t i = 0; i < n; ++i)
            dest[i] += src[i];
    }

    // The ranges may overlap: DirectFIR::process slides its history down within one buffer, so
    // memmove is needed here, not memcpy. n must not be negative, as the cast to size_t would turn
    // it into a huge count.
    void copyFloats (float* dest, const float* src, int32_t n) noexcept
    {
        std::memmove (dest, src, static_cast<std::size_t> (n) * sizeof (float));
    }

    void zeroFloats (float* dest, int32_t n) noexcept
    {
        std::memset (dest, 0, static_cast<std::size_t> (n) * sizeof (float));
    }

    // The resolver that picks a clone runs while the program is being loaded,
    // before a sanitizer's runtime is ready for the instrumented code in it:
    // sanitizer builds (QEL_NO_TARGET_CLONES) use the default code only.
#if QEL_NO_TARGET_CLONES
    #define QEL_AVX2_CLONES
#else
    #define QEL_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#endif

    // out[i] = sum over k of history[i + k] * reversed[k]. Looping over the
    // outputs innermost keeps each sum in tap order and vectorises without
    // reassociating anything.
    QEL_AVX2_CLONES
    void directConvolution (const float* __restrict history, const float* __restrict reversed,
                            float* __restrict out, int32_t n, int32_t taps) noexcept
    {
        for (int32_t i = 0; i < n; ++i)
            out[i] = 0.0f;
        for (int32_t k = 0; k < taps; ++k)
        {
            const float c = reversed[k];
            // The furthest read is history[taps - 1 + n - 1], so the history must hold taps + n -
            // 1 samples, the size DirectFIR::setBlockSize allocates.
            const float* h = history + k;
            for (int32_t i = 0; i < n; ++i)
                out[i] += h[i] * c;
        }
    }
} // namespace

namespace
{
    // Split spectrum of an FFT of size 2B: re[k] at k, im[k] at B + k for
    // k = 1 .. B-1; DC at 0 and Nyquist at B.
    void packedToSplit (const float* packed, float* split, int32_t b) noexcept
    {
        // DC and Nyquist have no imaginary part, so both fit where bin 0 would keep a complex
        // pair. The two arrays must be distinct, since the loop reorders values and would
        // overwrite some before reading them.
        split[0] = packed[0];
        split[b] = packed[1];
        for (int32_t k = 1; k < b; ++k)
        {
            split[k] = packed[2 * k];
            split[b + k] = packed[2 * k + 1];
        }
    }

    void splitToPacked (const float* split, float* packed, int32_t b) noexcept
    {
        packed[0] = split[0];
        packed[1] = split[b];
        for (int32_t k = 1; k < b; ++k)
        {
            packed[2 * k] = split[k];
            packed[2 * k + 1] = split[b + k];
        }
    }

    // The bulk of the convolver's work. Written as plain loops the compiler
    // vectorises; an AVX2 clone is picked at load time where the CPU has it.
    QEL_AVX2_CLONES
    void complexMultiplyAdd (float* __restrict accRe, float* __restrict accIm,
                             const float* __restrict aRe, const float* __restrict aIm,
                             const float* __restrict bRe, const float* __restrict bIm,
                             int32_t n, bool overwrite) noexcept
    {
        // Overwriting on the first product of a sum spares a separate pass to clear the
        // accumulator. The restrict qualifiers require that the accumulator overlaps neither
        // factor.
        if (overwrite)
        {
            for (int32_t k = 0; k < n; ++k)
            {
                accRe[k] = aRe[k] * bRe[k] - aIm[k] * bIm[k];
                accIm[k] = aRe[k] * bIm[k] + aIm[k] * bRe[k];
            }
        }
        else
        {
            for (int32_t k = 0; k < n; ++k)
            {
                accRe[k] += aRe[k] * bRe[k] - aIm[k] * bIm[k];
                accIm[k] += aRe[k] * bIm[k] + aIm[k] * bRe[k];
            }
        }
    }
} // namespace

//==============================================================================
namespace
{
    // Below this block size, or with a latency budget, planLayout uses the other layout, without a
    // block stage.
    constexpr int32_t blockLayoutMinBlock = 128;
    constexpr int32_t blockStageMaxBlock = 4096;
    constexpr int32_t blockStagePartitions = 16;
    constexpr int32_t laterStagePartitions = 6; // each later stage has four times the block
    constexpr int32_t laterStageMaxBlock = 16384;

    bool sameStage (const PartitionedConvolver::StagePlan& a, const PartitionedConvolver::StagePlan& b) noexcept
    {
        return a.offset == b.offset && a.length == b.length && a.block == b.block;
    }

    // Compares the stages in use only; entries of `distributed` past numDistributed carry no
    // meaning. Equal layouts mean the same sections with the same sizes, which is what lets
    // spectra be copied between instances.
    bool sameLayout (const PartitionedConvolver::Layout& a, const PartitionedConvolver::Layout& b) noexcept
    {
        if (! sameStage (a.block, b.block) || a.headTaps != b.headTaps || ! sameStage (a.uniform, b.uniform)
            || a.numDistributed != b.numDistributed || a.latency != b.latency)
            return false;
        for (int32_t i = 0; i < a.numDistributed; ++i)
            if (! sameStage (a.distributed[static_cast<std::size_t> (i)], b.distributed[static_cast<std::size_t> (i)]))
                return false;
        return true;
    }
} // namespace

// Pure planning: nothing is allocated and no member is touched, so setMaxBlockSize can compare a
// new plan with the current one before it rebuilds anything. A length of zero or less gives a plan
// without stages.
PartitionedConvolver::Layout PartitionedConvolver::planLayout (int32_t length, int32_t budget, int32_t maxBlock) noexcept
{
    Layout plan;
    if (budget <= 0 && maxBlock >= blockLayoutMinBlock && length > 0)
    {
        // b becomes the largest power of two from 128 up that fits both limits. With maxBlock =
        // 1000 it goes 128, 256, 512 and stops because 1024 is too long; the block stage then
        // covers the first 16 * 512 = 8192 taps.
        int32_t b = blockLayoutMinBlock;
        while (2 * b <= std::min (maxBlock, blockStageMaxBlock))
            b *= 2;
        plan.block = { 0, std::min (length, blockStagePartitions * b), b };

        // A distributed stage of block c is two blocks late: it starts at 2c.
        int32_t offset = blockStagePartitions * b;
        int32_t remaining = length - plan.block.length;
        while (remaining > 0)
        {
            int32_t c = offset / 2;
            // Six blocks of c on top of an offset of 2c put the next stage at 8c, hence a block of
            // 4c. With b = 512 and 50000 taps, the first stage is { 8192, 24576, 4096 } and the
            // second takes the remaining 17232 taps from 32768 with blocks of 16384.
            int32_t stageLength = std::min (remaining, laterStagePartitions * c);
            if (c >= laterStageMaxBlock || plan.numDistributed == maxDistributedStages - 1)
            {
                c = std::min (c, laterStageMaxBlock);
                stageLength = remaining;
            }
            plan.distributed[static_cast<std::size_t> (plan.numDistributed++)] = { offset, stageLength, c };
            offset += stageLength;
            remaining -= stageLength;
        }
        return plan;
    }

    length = std::max (length, 0);
    // Stage blocks below are half the offset, so a budget of 2 or 3 would give a block of one
    // sample, and catchUpTo divides by block - 1. Four is the smallest budget that gives blocks of
    // two.
    if (budget > 0)
        budget = std::max (budget, 4);
    else
        budget = 0;

    int32_t remaining = length;
    int32_t offset = 0;     // offset used for block sizes: the piece's delay
    int32_t irPosition = 0; // where the next piece starts in the IR

    if (budget == 0)
    {
        // The direct head answers without delay and covers exactly the time the uniform stage
        // needs to collect its first block. Fifteen more blocks bring the offset to 16 *
        // headLength, so the first distributed stage gets blocks of 256 or 512.
        const int32_t headLength = length < 262144 ? 32 : 64;
        plan.headTaps = std::min (headLength, length);
        remaining -= plan.headTaps;
        offset = irPosition = plan.headTaps;

        const int32_t uniformTaps = std::min (remaining, 15 * headLength);
        if (uniformTaps > 0)
            plan.uniform = { irPosition, uniformTaps, headLength };
        remaining -= uniformTaps;
        offset += uniformTaps;
        irPosition += uniformTaps;
    }
    else
    {
        // No head is needed here: the first distributed stage starts at tap 0 and its delay of two
        // blocks is the latency reported. An odd budget rounds down, so 101 gives blocks of 50 and
        // a latency of 100. From here on offset runs ahead of irPosition by the budget.
        offset = budget;
        plan.latency = 2 * (budget / 2);
    }

    while (remaining > 0)
    {
        // A distributed stage is heard two blocks late, so half the offset is the longest block
        // that still arrives in time.
        const int32_t c = offset / 2;

        // Two candidate lengths for this stage: d is long, with up to 14 partitions, and e is
        // short, with up to 6. Either one takes all that remains once the rest fits or the block
        // is large enough.
        int32_t d = 14 * c;
        if (remaining <= d || c > 512)
            d = remaining;
        int32_t e = 6 * c;
        if (remaining <= e || c > 1024)
            e = remaining;

        // Looks one stage ahead: f and fe are the blocks the next stage would have after d or e,
        // and pd and pe count its whole partitions, capped at 14.
        const int32_t f = (offset + d) / 2;
        const int32_t fe = (offset + e) / 2;
        const int32_t g = f > 512 ? remaining - d : std::min (remaining - d, 14 * f);
        const int32_t l = fe > 512 ? remaining - e : std::min (remaining - e, 14 * fe);
        const int32_t pd = std::min (g / f, 14);
        const int32_t pe = std::min (l / fe, 14);

        // The short length wins only if it leaves the next stage more partitions and the long one
        // would not already finish the job. For 10000 taps without a budget, c = 256 at offset
        // 512: d = 3584 leaves 5904 taps for blocks of 2048, so pd = 2; e = 1536 leaves 7952 for
        // blocks of 1024, so pe = 7. The stage takes 1536 taps, and the next takes the other 7952
        // with blocks of 1024.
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

// Allocates, and leaves the response empty until setImpulseResponse. A block size set beforehand
// is used for the first plan; if init has to release a prepared instance, that size is lost and
// must be set again.
void PartitionedConvolver::init (int32_t length, int32_t budget)
{
    assert (! prepared); // release first; done here for callers that forget
    if (prepared)
        release();

    irLength = std::max (length, 0);
    latencyBudget = budget > 0 ? std::max (budget, 4) : 0;
    layout = planLayout (irLength, latencyBudget, maxBlockSize);
    irCopy.allocate (irLength);
    irCount = 0;
    buildStages();

    // Must be set before setMaxBlockSize is called, which skips its layout check on an unprepared
    // instance.
    prepared = true;
    if (maxBlockSize > 0)
        setMaxBlockSize (maxBlockSize);
}

// Builds the sections `layout` asks for and drops the old ones together with their signal history.
// The new sections hold no taps yet, so a caller that already has a response must follow with
// loadStages.
void PartitionedConvolver::buildStages()
{
    blockStage.reset();
    head.reset();
    uniform.reset();
    for (auto& stage : distributed)
        stage.reset();

    if (layout.block.length > 0)
    {
        blockStage = std::make_unique<BlockStage>();
        blockStage->init (layout.block.length, layout.block.block);
    }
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
    if (head != nullptr && maxBlockSize > 0)
        head->setBlockSize (maxBlockSize);
}

// Allocates, so it belongs to preparation. With a latency budget the plan does not depend on the
// block size, so the stages survive; without one, crossing 128 or reaching another power of two up
// to 4096 can rebuild them.
void PartitionedConvolver::setMaxBlockSize (int32_t n)
{
    maxBlockSize = std::max (n, 0);
    if (prepared)
    {
        // The block size may change the layout: lay the IR out again.
        const auto next = planLayout (irLength, latencyBudget, maxBlockSize);
        if (! sameLayout (next, layout))
        {
            layout = next;
            buildStages();
            loadStages();
        }
    }
    if (head != nullptr)
        head->setBlockSize (maxBlockSize);
    // Both buffers hold one piece of process, whose length is capped at maxBlockSize.
    sumBuffer.allocate (maxBlockSize);
    stageBuffer.allocate (maxBlockSize);
}

// Takes at most the irLength taps given to init; extra taps are dropped and a null pointer loads
// silence. The taps are copied, so the caller may free them afterwards. Signal history is kept, so
// input already stored is heard through the new taps.
void PartitionedConvolver::setImpulseResponse (const float* ir, int32_t count) noexcept
{
    if (! prepared)
        return;
    if (ir == nullptr)
        count = 0;
    count = std::clamp (count, 0, irLength);
    if (count > 0 && ir != irCopy.data())
        copyFloats (irCopy.data(), ir, count);
    irCount = count;
    loadStages();
}

// Runs a transform for every partition, so its cost grows with the planned length, not with the
// number of taps given.
void PartitionedConvolver::loadStages() noexcept
{
    const float* ir = irCopy.data();
    const int32_t count = irCount;
    // Both lambdas clamp so that a section beyond the end of a short response gets a valid pointer
    // and zero taps, which clears its old spectra. With 1000 taps, the stage at offset 512 gets
    // 488 and a stage at 4096 gets none.
    auto piece = [&] (int32_t offset) { return ir + std::min (offset, count); };
    auto tapsFrom = [&] (int32_t offset) { return std::max (count - offset, 0); };

    if (blockStage != nullptr)
        blockStage->setImpulseResponse (ir, std::min (count, layout.block.length));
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

// Forgets the signal but keeps the taps and their spectra, so processing can go on at once as if
// from silence.
void PartitionedConvolver::reset() noexcept
{
    if (blockStage != nullptr)
        blockStage->reset();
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

        // Block stage and head are never planned together. Whichever exists writes straight into
        // sum; with a latency budget there is neither, so sum has to be zeroed before the other
        // sections add to it.
        if (blockStage != nullptr)
            blockStage->process (in, sum, n);
        else if (head != nullptr)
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

// Also forgets the block size, so process stays silent until both init and setMaxBlockSize have
// been called again.
void PartitionedConvolver::release()
{
    blockStage.reset();
    head.reset();
    uniform.reset();
    for (auto& stage : distributed)
        stage.reset();
    numDistributed = 0;
    sumBuffer.free();
    stageBuffer.free();
    irCopy.free();
    irCount = 0;
    maxBlockSize = 0;
    prepared = false;
}

// Copies finished spectra instead of transforming the taps again. It returns false and changes
// nothing unless both instances are prepared with the same length, budget and layout; matching
// layouts also guarantee that each section present here exists in `other`. Signal history stays as
// it is.
bool PartitionedConvolver::copyImpulseResponseFrom (const PartitionedConvolver& other) noexcept
{
    if (! prepared || ! other.prepared || irLength != other.irLength || latencyBudget != other.latencyBudget
        || ! sameLayout (layout, other.layout))
        return false;

    copyFloats (irCopy.data(), other.irCopy.data(), other.irCount);
    irCount = other.irCount;
    if (blockStage != nullptr)
        blockStage->copySpectraFrom (*other.blockStage);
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
    // Room for the numTaps - 1 samples before the block and the longest block itself.
    history.allocate (numTaps + blockSize - 1);
}

void PartitionedConvolver::DirectFIR::reset() noexcept
{
    history.clear();
}

void PartitionedConvolver::DirectFIR::setTaps (const float* taps, int32_t count) noexcept
{
    // Clearing first leaves zeros at the front of the reversed array when fewer taps are given,
    // where they meet the oldest samples.
    reversed.clear();
    count = std::clamp (count, 0, numTaps);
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
    const int32_t past = numTaps - 1;
    // New samples go behind the past ones, so in[i] sits at hist[numTaps - 1 + i] and meets
    // reversed[numTaps - 1], which is tap 0.
    copyFloats (hist + past, in, n);

    directConvolution (hist, coefficients, out, n, numTaps);

    // Keeps the newest numTaps - 1 samples for the next call. With 32 taps and n = 8, 31 samples
    // move down by 8, so source and target overlap.
    copyFloats (hist, hist + n, past);
}

//==============================================================================
void PartitionedConvolver::FftStage::init (int32_t stageLength, int32_t blockSize, int32_t extraSlots)
{
    length = stageLength;
    block = blockSize;
    // Rounds up, so the last partition may be partly empty: 100 taps in blocks of 32 make 4
    // partitions.
    partitions = (length + block - 1) / block;
    slots = partitions + extraSlots;
    const int32_t fftSize = 2 * block;
    // Two floats above the FFT size, rounded up to a multiple of eight: a block of 32 has an FFT
    // of 64 and a stride of 72.
    stride = (fftSize + 2 + 7) / 8 * 8; // keeps every slot 32-byte aligned

    fft = std::make_unique<RealFFT> (fftSize);
    irSpectra.allocate (partitions * stride);
    inputSpectra.allocate (slots * stride);
    output.allocate (fftSize);
    accumulator.allocate (stride);
    result.allocate (stride);
    conversion.allocate (stride);
    resetSignal();
}

void PartitionedConvolver::FftStage::release()
{
    fft.reset();
    irSpectra.free();
    inputSpectra.free();
    output.free();
    accumulator.free();
    result.free();
    conversion.free();
    length = block = partitions = slots = stride = 0;
}

// Starts the ring, the output halves and the fill position afresh. The response's spectra are left
// out on purpose, so a reset needs no reload.
void PartitionedConvolver::FftStage::resetSignal() noexcept
{
    inputSpectra.clear();
    output.clear();
    accumulator.clear();
    result.clear();
    ringPosition = outputHalf = position = 0;
}

void PartitionedConvolver::FftStage::setImpulseResponse (const float* ir, int32_t count) noexcept
{
    count = std::clamp (count, 0, length);
    for (int32_t p = 0; p < partitions; ++p)
    {
        // Partitions are stored in reverse, the last one in slot 0, so IR slots and input slots
        // from oldest to newest can both be walked upwards.
        float* slot = irSlot (partitions - 1 - p);
        // Clears the second half as well: a block of taps needs a block of zeros after it, or the
        // circular convolution would wrap into the result. It also silences partitions past the
        // end of a shorter response.
        zeroFloats (slot, stride);
        const int32_t start = p * block;
        const int32_t taps = std::clamp (count - start, 0, block);
        if (taps > 0)
            copyFloats (slot, ir + start, taps);
        transformSlot (slot);
    }
}

void PartitionedConvolver::FftStage::copySpectraFrom (const FftStage& other) noexcept
{
    if (other.block == block && other.partitions == partitions)
        copyFloats (irSpectra.data(), other.irSpectra.data(), irSpectra.size());
}

// Stores n new samples and hands out n finished ones from the same position. The caller must keep
// position + n within the block.
void PartitionedConvolver::FftStage::exchangeSamples (const float* in, float* out, int32_t n) noexcept
{
    float* slot = inputSlot (ringPosition);
    copyFloats (slot + position, in, n);
    // The slot still holds an old spectrum, so the zero padding is written along with the samples;
    // by the end of the block the whole second half is zero.
    zeroFloats (slot + block + position, n);
    copyFloats (out, output.data() + outputHalf * block + position, n);
    position += n;
}

// Turns 2 * block time samples into a split spectrum in place. `conversion` is scratch shared by
// the whole stage and holds nothing between calls.
void PartitionedConvolver::FftStage::transformSlot (float* slot) noexcept
{
    fft->forward (slot);
    packedToSplit (slot, conversion.data(), block);
    copyFloats (slot, conversion.data(), 2 * block);
}

void PartitionedConvolver::FftStage::multiplyAccumulate (int32_t irIndex, int32_t inputIndex, bool overwrite) noexcept
{
    multiplyAccumulateInto (accumulator.data(), irSlot (irIndex), inputSlot (inputIndex), overwrite);
}

void PartitionedConvolver::FftStage::multiplyAccumulateInto (float* acc, const float* a, const float* b, bool overwrite) noexcept
{
    // Bin 0 carries DC and Nyquist, both real: the vector loop treats them as
    // one complex pair, so they are put right afterwards.
    const float dc = a[0] * b[0] + (overwrite ? 0.0f : acc[0]);
    // Both sums must be taken before the vector loop, which overwrites acc[0] and acc[block] with
    // the mixed complex product.
    const float nyquist = a[block] * b[block] + (overwrite ? 0.0f : acc[block]);
    complexMultiplyAdd (acc, acc + block, a, a + block, b, b + block, block, overwrite);
    acc[0] = dc;
    acc[block] = nyquist;
}

// Works in `result` and leaves the accumulator as it was; the next sum starts with an overwriting
// product.
void PartitionedConvolver::FftStage::transformAccumulator() noexcept
{
    splitToPacked (accumulator.data(), result.data(), block);
    fft->inverse (result.data());
}

void PartitionedConvolver::FftStage::overlapAdd() noexcept
{
    const float* samples = result.data();
    // The half just read out completely takes this block's tail; the other
    // half holds the previous block's tail and gets this block's head added.
    copyFloats (output.data() + outputHalf * block, samples + block, block);
    // After the switch the next block reads the half that now holds the previous tail plus this
    // head, both complete.
    outputHalf ^= 1;
    addInto (output.data() + outputHalf * block, samples, block);
}

//==============================================================================
void PartitionedConvolver::UniformStage::process (const float* in, float* out, int32_t n) noexcept
{
    while (n > 0)
    {
        // Never crosses a block boundary, so finishBlock runs exactly when the slot is full,
        // whatever the caller's block sizes are.
        const int32_t k = std::min (n, block - position);
        exchangeSamples (in, out, k);
        in += k;
        out += k;
        n -= k;
        if (position == block)
            finishBlock();
    }
}

// Does all the work of a block in one go at its last sample; the result is read during the next
// block, a delay of one block.
void PartitionedConvolver::UniformStage::finishBlock() noexcept
{
    position = 0;
    transformSlot (inputSlot (ringPosition));
    ringPosition = (ringPosition + 1) % slots;

    // Slot `ringPosition` now holds the oldest block, paired with IR slot 0
    // (the last partition); the block just transformed meets partition 0.
    for (int32_t j = 0; j < partitions; ++j)
        multiplyAccumulate (j, (ringPosition + j) % slots, j == 0);

    transformAccumulator();
    overlapAdd();
}

//==============================================================================
void PartitionedConvolver::DistributedStage::reset() noexcept
{
    resetSignal();
    // The step count belongs to the block being filled, so it must restart together with the ring
    // and position.
    stepCount = 0;
}

void PartitionedConvolver::DistributedStage::performStep (int32_t step) noexcept
{
    // ringPosition is the slot being filled. Step 0 transforms the block completed before it, the
    // next `partitions` steps add one product each from the oldest block on, and the last step
    // transforms back. The order matters, since each step uses the results of those before.
    const int32_t current = ringPosition;
    if (step == 0)
        transformSlot (inputSlot ((current + slots - 1) % slots));
    else if (step <= partitions)
        multiplyAccumulate (step - 1, (current + step) % slots, step == 1);
    else
        transformAccumulator();
}

void PartitionedConvolver::DistributedStage::catchUpTo (int32_t sampleIndex) noexcept
{
    // Before the sample at `sampleIndex` is taken, floor(c (P + 2) / (B - 1))
    // steps must be done: none before the first sample, all of them before
    // the last one.
    const auto due = static_cast<int32_t> (static_cast<int64_t> (sampleIndex) * (partitions + 2) / (block - 1));
    // With blocks of 256 and 14 partitions there are 16 steps: none is due at sample 0, 7 by
    // sample 127 and all 16 by sample 255. The product is formed in 64 bits so that long stages
    // cannot overflow it.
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
            // catchUpTo has run the inverse transform by now, as this chunk ended on the block's
            // last sample. The sum covers blocks up to the one before this, and it is read during
            // the next block, hence the delay of two blocks.
            overlapAdd();
            ringPosition = (ringPosition + 1) % slots;
        }
    }
}

//==============================================================================
void PartitionedConvolver::BlockStage::init (int32_t stageLength, int32_t blockSize)
{
    // No extra slots: the products for the next block use at most the newest partitions - 1
    // blocks, so the oldest slot is free to be refilled.
    FftStage::init (stageLength, blockSize, 0);
    partial.allocate (stride);
    current.allocate (stride);
}

void PartitionedConvolver::BlockStage::reset() noexcept
{
    resetSignal();
    partial.clear();
    current.clear();
}

// Answers without delay by transforming the block as far as it is filled, with zeros for the
// samples still to come. These cannot affect outputs up to the current position, since the
// response is causal. Each chunk costs a forward and an inverse transform of full size, so many
// small calls cost far more than one whole block.
void PartitionedConvolver::BlockStage::process (const float* in, float* out, int32_t n) noexcept
{
    while (n > 0)
    {
        const int32_t k = std::min (n, block - position);
        float* slot = inputSlot (ringPosition);
        if (position == 0)
            zeroFloats (slot, stride); // the ring slot held an old spectrum
        copyFloats (slot + position, in, k);

        // A complete block is transformed where it stays for the later
        // partitions; a part of one through a copy, to be done again.
        const bool complete = position + k == block;
        float* spectrum = slot;
        // Transforming the slot itself would destroy the time samples that the next chunk has to
        // extend.
        if (! complete)
        {
            spectrum = partial.data();
            copyFloats (spectrum, slot, 2 * block);
        }
        transformSlot (spectrum);

        float* sum = current.data();
        // The accumulator already holds what the earlier blocks add to this one. It is copied, not
        // added to, because each further chunk of the same block starts from it again.
        copyFloats (sum, accumulator.data(), 2 * block);
        multiplyAccumulateInto (sum, irSlot (partitions - 1), spectrum, false);
        splitToPacked (sum, result.data(), block);
        fft->inverse (result.data());

        // `output` holds the tail of the blocks before this one.
        const float* samples = result.data() + position;
        const float* tail = output.data() + position;
        for (int32_t i = 0; i < k; ++i)
            out[i] = samples[i] + tail[i];
        position += k;
        in += k;
        out += k;
        n -= k;

        if (complete)
        {
            // Only a complete block may replace the tail; until then its old value is still being
            // read by the chunks of this block. This stage uses only the first half of `output`.
            copyFloats (output.data(), result.data() + block, block);
            // The earlier blocks' share of the next block: partition j meets
            // the block that ended j - 1 blocks ago.
            for (int32_t j = 1; j < partitions; ++j)
                multiplyAccumulate (partitions - 1 - j, (ringPosition - (j - 1) + slots) % slots, j == 1);
            // Moves on only after the products above, which count back from the block just
            // completed. With a single partition there are none, and the accumulator stays at
            // zero.
            ringPosition = (ringPosition + 1) % slots;
            position = 0;
        }
    }
}

} // namespace Zo::Lor::TK
