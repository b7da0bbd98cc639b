#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/fft/RealFFT.h"

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

namespace Zo::Lor::TK::Conv
{

enum class KernelForm : int32_t
{
    Uniform = 0,      // fewer than 8192 taps, output one block late
    Segmented = 1,    // 8192 taps or more, output one block late
    HeadUniform = 2,  // fewer than 8192 taps, no latency
    HeadSegmented = 3 // 8192 taps or more, no latency
};

namespace Impl
{

    /** Kernel cut into partitions of F - B taps, each zero-padded to F points and
    transformed. */
    struct UniformKernel
    {
        UniformKernel (const float* taps, int32_t count, int32_t block);

        bool hasSameShape (const UniformKernel& other) const noexcept
        {
            return blockSize == other.blockSize && fftSize == other.fftSize && partitionCount == other.partitionCount;
        }

        int32_t blockSize = 0;
        int32_t fftSize = 0;
        int32_t partitionCount = 0;
        std::vector<const float*> spectra;
        int32_t taps = 0;
        std::unique_ptr<RealFFT> fft;
        std::vector<AlignedBuffer> partitions;
    };

    /** The first H = min(taps, block) taps as they are, for a direct convolution,
    and the rest in a uniform kernel of block H. */
    struct HeadUniformKernel
    {
        HeadUniformKernel (const float* taps, int32_t count, int32_t block);

        int32_t headLength = 0;
        AlignedBuffer headStorage;
        const float* head = nullptr;
        int32_t taps = 0;
        std::unique_ptr<UniformKernel> uniform;
    };

    /** One segment of a segmented kernel: partitions of P = F/2 taps. */
    struct KernelSegment
    {
        KernelSegment (const float* taps, int32_t length, int32_t fftSize);

        int32_t fftSize = 0;
        int32_t partitionLength = 0;
        int32_t partitionCount = 0;
        std::vector<const float*> spectra;
        std::vector<AlignedBuffer> partitions;
    };

    /** A head transformed whole and up to five segments whose partitions grow with
    their distance from the start (block 32 or 64 only; other blocks get
    neither head nor segments). */
    struct SegmentedKernel
    {
        SegmentedKernel (const float* taps, int32_t count, int32_t block);

        void addSegment (int32_t fftSize, int32_t firstTap, int32_t lastTap);
        void setHead (int32_t firstTap, int32_t lastTap);

        int32_t blockSize = 0;
        std::vector<std::unique_ptr<KernelSegment>> segments; // longest partitions first
        const float* headSpectrum = nullptr;
        int32_t headFftSize = 0;
        const float* sourceTaps = nullptr; // only while building
        int32_t sourceCount = 0;
        AlignedBuffer headSpectrumStorage;
    };

    struct HeadSegmentedKernel
    {
        HeadSegmentedKernel (const float* taps, int32_t count, int32_t block);

        int32_t headLength = 0;
        int32_t taps = 0;
        AlignedBuffer headStorage;
        const float* head = nullptr;
        std::unique_ptr<SegmentedKernel> segmented;
    };

} // namespace Impl

/** An FIR kernel prepared for a `Convolver`: partitioned and transformed once.

    Construction allocates and transforms (preparation only); the kernel is
    immutable afterwards and must outlive its attachment to a convolver. */
class Kernel
{
public:
    /** The taps are copied; the effective block is min(count, block).
        8192 taps or more give a segmented form, which supports blocks of 32
        and 64 only. */
    Kernel (const float* taps, int32_t count, bool withHead, int32_t block);
    ~Kernel();

    Kernel (const Kernel&) = delete;
    Kernel& operator= (const Kernel&) = delete;

    KernelForm getForm() const noexcept { return form; }
    int32_t getNumTaps() const noexcept { return numTaps; }

    const Impl::UniformKernel* getUniform() const noexcept;
    const Impl::SegmentedKernel* getSegmented() const noexcept;
    const Impl::HeadUniformKernel* getHeadUniform() const noexcept;
    const Impl::HeadSegmentedKernel* getHeadSegmented() const noexcept;

private:
    // The alternative's index is the form's value.
    std::variant<std::unique_ptr<Impl::UniformKernel>,
                 std::unique_ptr<Impl::SegmentedKernel>,
                 std::unique_ptr<Impl::HeadUniformKernel>,
                 std::unique_ptr<Impl::HeadSegmentedKernel>>
        data;
    KernelForm form;
    int32_t numTaps;
};

} // namespace Zo::Lor::TK::Conv
