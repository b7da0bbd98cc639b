#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/convolution/ConvPrimitives.h"
#include "dsp/fft/RealFFT.h"

#include <cstdint>
#include <vector>

namespace Zo::Lor::TK::Conv::Impl
{

/** One line of a segmented engine: takes one input block at a time and adds
    its part of the output into the engine's shared overlap-add ring.

    Construction and loading allocate (preparation); pushBlock and reset are
    real-time safe. */
class MultiSegmentedComponent
{
public:
    MultiSegmentedComponent (int32_t blockSize, int32_t fftSize, OverlapAddBuffer& sharedRing);
    virtual ~MultiSegmentedComponent();

    MultiSegmentedComponent (const MultiSegmentedComponent&) = delete;
    MultiSegmentedComponent& operator= (const MultiSegmentedComponent&) = delete;

    virtual void pushBlock (const float* block) noexcept = 0;
    virtual void reset() noexcept = 0;

protected:
    int32_t blockSize;
    int32_t fftSize;
    OverlapAddBuffer& ring;
    RealFFT fft;
    AlignedBuffer buffer1;
    AlignedBuffer buffer2;
};

/** A segment transformed whole every block (the kernel's head): no delay. */
class WholeLine final : public MultiSegmentedComponent
{
public:
    WholeLine (int32_t blockSize, int32_t fftSize, OverlapAddBuffer& sharedRing);

    void setSpectrum (const float* spectrum) noexcept;
    void pushBlock (const float* block) noexcept override;
    void reset() noexcept override;

private:
    const float* headSpectrum = nullptr;
    int32_t writePosition = 0;
};

/** Uniform partitions of P = F/2 taps whose products are spread over the
    blocks of a period of P/B blocks, so each block costs about the same.
    Delivers a segment that starts at tap P + B exactly on time. */
class SegmentedLine final : public MultiSegmentedComponent
{
public:
    enum State : int32_t
    {
        FirstProducts = 0,
        Output = 1,
        Transform = 3,
        Spread = 4
    };

    SegmentedLine (int32_t blockSize, int32_t fftSize, OverlapAddBuffer& sharedRing);

    void load (const float* const* spectrumTable, int32_t count);
    void pushBlock (const float* block) noexcept override;
    void reset() noexcept override;

    int32_t getMacsPerStep() const noexcept { return macsPerStep; }
    int32_t getPartitionCount() const noexcept { return partitionCount; }

private:
    void firstProducts() noexcept;
    void output() noexcept;
    void spread() noexcept;
    void transform() noexcept;

    int32_t partitionLength;
    int32_t partitionCount = 0;
    int32_t spreadSteps;
    std::vector<int32_t> order;
    int32_t macsPerStep = 0;
    int32_t spreadPartition = 1;
    int32_t spreadElement = 2;
    const float* const* spectra = nullptr;
    std::vector<AlignedBuffer> accumulatorStorage;
    std::vector<float*> accumulators;
    int32_t ringIndex = 0;
    int32_t periodEnd;
    int32_t count = 0;
    int32_t writePosition;
    State state = FirstProducts;
};

} // namespace Zo::Lor::TK::Conv::Impl
