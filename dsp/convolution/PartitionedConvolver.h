#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/fft/RealFFT.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Zo::Lor::TK
{

/** Zero-latency, non-uniformly partitioned convolution of a mono signal.

    For small blocks the impulse response is split into a direct-form FIR
    head (32 or 64 taps), one uniformly partitioned FFT stage (up to 15 head
    lengths, block = head length) and up to eight distributed FFT stages whose
    FFT work is spread over the samples of the following block. Each section's
    delay equals the IR offset at which its piece starts, so the summed output
    is the exact convolution from the first sample on.

    With a maximum block of 128 samples or more the head and the small uniform
    stage give way to a block stage: the first partitions are as long as the
    block (a power of two, at most 4096) and are computed by FFT once the
    whole block is in hand, which still adds no latency. Calls shorter than
    that block stay exact, each at the cost of one transform pair, so callers
    should pass whole blocks.

    Threads: init, setMaxBlockSize and release allocate and belong off the
    audio thread. process and reset allocate nothing, take no lock and are
    real-time safe; setImpulseResponse allocates nothing either, but must not
    run concurrently with process. One thread at a time per instance.

    Limits are enforced rather than trusted: a block longer than the maximum
    is processed in pieces, process before setMaxBlockSize (or before init)
    outputs silence, init on a prepared convolver releases it first, and a
    latency budget of 1 to 3 is raised to 4.
*/
class PartitionedConvolver
{
public:
    static constexpr int32_t maxDistributedStages = 8;

    /** One FFT stage of the plan: where its piece of the IR starts, how many
        taps it covers and its block size. */
    struct StagePlan
    {
        int32_t offset = 0;
        int32_t length = 0;
        int32_t block = 0;

        int32_t partitions() const noexcept { return block > 0 ? (length + block - 1) / block : 0; }
    };

    struct Layout
    {
        StagePlan block; // length 0: no block stage (the head and uniform stage instead)
        int32_t headTaps = 0;
        StagePlan uniform; // length 0: no uniform stage
        std::array<StagePlan, maxDistributedStages> distributed {};
        int32_t numDistributed = 0;
        int32_t latency = 0;
    };

    /** The section layout for an IR length and latency budget; a maximum
        block of 128 or more (with no latency budget) gives the block stage. */
    static Layout planLayout (int32_t irLength, int32_t latencyBudget, int32_t maxBlockSize = 0) noexcept;

    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    void init (int32_t irLength, int32_t latencyBudget);
    void setMaxBlockSize (int32_t maxBlockSize);
    void setImpulseResponse (const float* ir, int32_t count) noexcept;
    void reset() noexcept;
    void process (const float* in, float* out, int32_t numSamples) noexcept;
    void release();

    bool isPrepared() const noexcept { return prepared; }
    int32_t getIRLength() const noexcept { return irLength; }
    int32_t getLatencyBudget() const noexcept { return latencyBudget; }
    int32_t getLatency() const noexcept { return layout.latency; }
    int32_t getMaxBlockSize() const noexcept { return maxBlockSize; }
    const Layout& getLayout() const noexcept { return layout; }

    /** Copies the head taps and IR spectra of a convolver of identical layout
        (no FFTs needed); returns false and changes nothing otherwise. */
    bool copyImpulseResponseFrom (const PartitionedConvolver& other) noexcept;

    class DirectFIR;
    class FftStage;
    class UniformStage;
    class DistributedStage;
    class BlockStage;

private:
    void buildStages();
    void loadStages() noexcept;

    bool prepared = false;
    int32_t irLength = 0;
    int32_t latencyBudget = 0;
    int32_t maxBlockSize = 0;
    Layout layout;

    std::unique_ptr<BlockStage> blockStage;
    std::unique_ptr<DirectFIR> head;
    std::unique_ptr<UniformStage> uniform;
    std::array<std::unique_ptr<DistributedStage>, maxDistributedStages> distributed;
    int32_t numDistributed = 0;

    AlignedBuffer sumBuffer, stageBuffer;
    AlignedBuffer irCopy; // so that a new block size can lay the IR out again
    int32_t irCount = 0;
};

//==============================================================================
/** The head: direct-form FIR over the first taps, no latency. */
class PartitionedConvolver::DirectFIR
{
public:
    void init (int32_t numTaps);
    void setBlockSize (int32_t maxBlockSize);
    void reset() noexcept;
    void setTaps (const float* taps, int32_t count) noexcept;
    void process (const float* in, float* out, int32_t numSamples) noexcept;
    int32_t getLength() const noexcept { return numTaps; }
    void copyTapsFrom (const DirectFIR& other) noexcept;

private:
    int32_t numTaps = 0;
    int32_t blockSize = 0;
    AlignedBuffer reversed; // element T-1-k holds tap k
    AlignedBuffer history;  // T-1 past inputs, then room for one block
};

/** What the uniform and distributed stages share: partitioned IR spectra, the
    input ring, the double-buffered output and the overlap-add.

    Spectra are kept split (real parts, then imaginary parts, with DC and
    Nyquist in the two slots whose imaginary parts are always zero) rather
    than in the FFT's interleaved packed layout: the products then run as
    plain vector arithmetic without shuffles. Each spectrum is converted once,
    right after its forward transform. */
class PartitionedConvolver::FftStage
{
public:
    void init (int32_t length, int32_t block, int32_t ringSlots);
    void release();
    void setImpulseResponse (const float* ir, int32_t count) noexcept;
    int32_t getLength() const noexcept { return length; }
    int32_t getBlock() const noexcept { return block; }
    int32_t getPartitions() const noexcept { return partitions; }
    void copySpectraFrom (const FftStage& other) noexcept;

protected:
    void resetSignal() noexcept;
    float* irSlot (int32_t j) noexcept { return irSpectra.data() + static_cast<std::ptrdiff_t> (j) * stride; }
    float* inputSlot (int32_t j) noexcept { return inputSpectra.data() + static_cast<std::ptrdiff_t> (j) * stride; }

    /** Takes n samples into the current input slot and reads n output samples. */
    void exchangeSamples (const float* in, float* out, int32_t n) noexcept;
    /** Forward-transforms a slot holding 2B samples and leaves it split. */
    void transformSlot (float* slot) noexcept;
    /** accumulator (+)= IR slot j times input slot i. */
    void multiplyAccumulate (int32_t irIndex, int32_t inputIndex, bool overwrite) noexcept;
    /** acc (+)= a times b, all split spectra of this stage. */
    void multiplyAccumulateInto (float* acc, const float* a, const float* b, bool overwrite) noexcept;
    /** Inverse-transforms the accumulator into the result buffer. */
    void transformAccumulator() noexcept;
    /** Result into the output halves. */
    void overlapAdd() noexcept;

    int32_t length = 0, block = 0, partitions = 0, slots = 0;
    int32_t stride = 0; // floats between slots: 2B + 2 rounded up for alignment
    std::unique_ptr<RealFFT> fft;
    AlignedBuffer irSpectra, inputSpectra, output, accumulator, result, conversion;
    int32_t ringPosition = 0;
    int32_t outputHalf = 0;
    int32_t position = 0;
};

/** All FFT work at each block end; output delayed by one block. */
class PartitionedConvolver::UniformStage : public FftStage
{
public:
    void init (int32_t stageLength, int32_t blockSize) { FftStage::init (stageLength, blockSize, 0); }
    void reset() noexcept { resetSignal(); }
    void process (const float* in, float* out, int32_t numSamples) noexcept;

private:
    void finishBlock() noexcept;
};

/** The block's FFT work (forward, P products, inverse) is spread evenly over
    the samples of the next block; output delayed by two blocks. */
class PartitionedConvolver::DistributedStage : public FftStage
{
public:
    void init (int32_t stageLength, int32_t blockSize) { FftStage::init (stageLength, blockSize, 1); }
    void reset() noexcept;
    void process (const float* in, float* out, int32_t numSamples) noexcept;

private:
    void catchUpTo (int32_t sampleIndex) noexcept;
    void performStep (int32_t step) noexcept;

    int32_t stepCount = 0;
};

/** The first partitions, one block long, with no latency: the products of
    the earlier blocks are summed once a block is complete, and each call adds
    its own block so far (zero-padded past what has arrived, which cannot
    reach the samples already in) by one transform pair. */
class PartitionedConvolver::BlockStage : public FftStage
{
public:
    void init (int32_t stageLength, int32_t blockSize);
    void reset() noexcept;
    void process (const float* in, float* out, int32_t numSamples) noexcept;

private:
    AlignedBuffer partial, current; // accumulator holds the earlier blocks' sum
};

} // namespace Zo::Lor::TK
