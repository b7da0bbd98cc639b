#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/convolution/ConvKernel.h"
#include "dsp/convolution/ConvPrimitives.h"
#include "dsp/convolution/ConvSegmentLines.h"
#include "dsp/fft/RealFFT.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zo::Lor::TK::Conv
{

namespace Impl
{

    /** Cuts calls of any length into blocks of B for a block engine; the output
    lags the input by exactly B samples. Input and output must be distinct. */
    class BlockStaging
    {
    public:
        void configure (int32_t blockSize);
        void reset() noexcept;
        int32_t getBlockSize() const noexcept { return blockSize; }

        template <typename BlockStep>
        void process (const float* in, float* out, int32_t n, BlockStep&& step) noexcept;

    private:
        int32_t blockSize = 0;
        AlignedBuffer input;
        AlignedBuffer output;
        int32_t fill = 0;
        int32_t available = 0;
    };

    /** Uniformly partitioned FFT convolution with a ring of output-side
    accumulators: one forward FFT, P multiply-accumulates and one inverse FFT
    per block. */
    class UniformEngine
    {
    public:
        /** Allocates for the first kernel; a later kernel must have the same shape
        and is refused (false, nothing changes) otherwise. */
        bool setKernel (const UniformKernel& k);
        void process (const float* in, float* out, int32_t n) noexcept;
        void reset() noexcept;
        bool hasKernel() const noexcept { return kernel != nullptr; }

    private:
        void blockStep (const float* in, float* out) noexcept;

        const UniformKernel* kernel = nullptr;
        AlignedBuffer work;
        std::vector<AlignedBuffer> accumulators;
        int32_t stride = 0;
        int32_t current = 0;
        std::unique_ptr<RealFFT> fft;
        OverlapAddBuffer overlap;
        BlockStaging staging;
    };

    /** Segment lines sharing one overlap-add ring (block 32 or 64). */
    class SegmentedEngine
    {
    public:
        static constexpr int32_t maxActiveLines = 8;

        SegmentedEngine();
        ~SegmentedEngine();

        bool setKernel (const SegmentedKernel& k);
        void process (const float* in, float* out, int32_t n) noexcept;
        void reset() noexcept;
        bool hasKernel() const noexcept { return kernel != nullptr; }
        int32_t getNumActiveLines() const noexcept { return numActive; }

    private:
        void buildLines (int32_t blockSize);
        void blockStep (const float* in, float* out) noexcept;

        const SegmentedKernel* kernel = nullptr;
        std::unique_ptr<OverlapAddBuffer> sharedRing;
        int32_t lineBlockSize = 0;
        std::array<MultiSegmentedComponent*, maxActiveLines> active {};
        int32_t numActive = 0;
        std::array<std::unique_ptr<WholeLine>, 2> wholeLines;       // 256, 512
        std::array<std::unique_ptr<SegmentedLine>, 5> segmentLines; // 512 .. 8192
        int32_t readPosition = 0;
        BlockStaging staging;
    };

    /** A direct convolution of the first H taps plus a block engine for the rest,
    which starts at tap H and is delivered H samples late: the sum has no
    latency. All input is read before the output is written, so in == out is
    allowed. Calls longer than the maximum block are cut into pieces. */
    template <typename InnerEngine, typename HeadKernel>
    class HeadEngine
    {
    public:
        void setMaxBlockSize (int32_t n);
        bool setKernel (const HeadKernel& k);
        void process (const float* in, float* out, int32_t n) noexcept;
        void reset() noexcept;
        bool hasKernel() const noexcept { return headLength >= 0; }

        InnerEngine& getInner() noexcept { return inner; }

    private:
        void processBlock (const float* in, float* out, int32_t n) noexcept;

        int32_t maxBlock = 0;
        int32_t headLength = -1; // fixed by the first kernel
        bool innerActive = true;
        DirectConvolver direct;
        InnerEngine inner;
        AlignedBuffer headOutput;
        AlignedBuffer innerOutput;
    };

    using HeadUniformEngine = HeadEngine<UniformEngine, HeadUniformKernel>;
    using HeadSegmentedEngine = HeadEngine<SegmentedEngine, HeadSegmentedKernel>;

} // namespace Impl

/** Convolves a stream with an attached `Kernel`, in calls of any length.

    Threads: init, setBlockSize, setKernel, replaceKernel and release allocate
    and belong to preparation; process and reset allocate nothing, take no lock
    and are real-time safe. One thread at a time.

    Limits are enforced rather than trusted: process before a kernel is
    attached (or before init) outputs silence; a kernel whose shape differs
    from the one its engine already holds is refused (setKernel returns false
    and the previous attachment stays); head forms process calls longer than
    the block size in pieces. The forms without a head lag by one block and
    need distinct input and output arrays. */
class Convolver
{
public:
    Convolver();
    ~Convolver();
    Convolver (const Convolver&) = delete;
    Convolver& operator= (const Convolver&) = delete;

    void init();
    void setBlockSize (int32_t n);
    bool setKernel (const Kernel& k);
    /** Recreates the form's engine first, so a kernel of any shape can follow. */
    bool replaceKernel (const Kernel& k);
    void process (const float* in, float* out, int32_t n) noexcept;
    void reset() noexcept;
    void release();

    bool isInitialised() const noexcept { return initialised; }
    int32_t getBlockSize() const noexcept { return blockSize; }
    const Kernel* getKernel() const noexcept { return kernel; }

private:
    using ProcessFunction = void (*) (Convolver&, const float*, float*, int32_t) noexcept;

    static void processSilence (Convolver&, const float*, float*, int32_t) noexcept;
    static void processUniform (Convolver&, const float*, float*, int32_t) noexcept;
    static void processSegmented (Convolver&, const float*, float*, int32_t) noexcept;
    static void processHeadUniform (Convolver&, const float*, float*, int32_t) noexcept;
    static void processHeadSegmented (Convolver&, const float*, float*, int32_t) noexcept;

    bool initialised = false;
    const Kernel* kernel = nullptr;
    std::unique_ptr<Impl::UniformEngine> uniformEngine;
    std::unique_ptr<Impl::HeadUniformEngine> headUniformEngine;
    std::unique_ptr<Impl::SegmentedEngine> segmentedEngine;
    std::unique_ptr<Impl::HeadSegmentedEngine> headSegmentedEngine;
    int32_t blockSize = 0;
    ProcessFunction processFunction = processSilence;
};

} // namespace Zo::Lor::TK::Conv
