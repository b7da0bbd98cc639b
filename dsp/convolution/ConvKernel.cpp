/*
 * Cuts an FIR impulse response into zero-padded pieces and transforms them once, so the taps need
 * no further transform while audio runs. The Kernel constructor picks one of four forms from the
 * tap count and the withHead flag, then builds the matching struct straight from the caller's
 * array. The two head forms keep their first taps in the time domain and hand the rest to the
 * matching form without a head.
 */
#include "dsp/convolution/ConvKernel.h"

#include "dsp/convolution/ConvPrimitives.h"

#include <algorithm>
#include <cstring>

namespace Zo::Lor::TK::Conv
{

namespace
{
    constexpr int32_t segmentedThreshold = 8192;

    void copyFloats (float* dest, const float* src, int32_t n) noexcept
    {
        if (n > 0)
            std::memcpy (dest, src, static_cast<std::size_t> (n) * sizeof (float));
    }
} // namespace

namespace Impl
{

    //==============================================================================
    UniformKernel::UniformKernel (const float* t, int32_t count, int32_t block)
        : blockSize (std::max (block, 1)), taps (std::max (count, 0))
    {
        fftSize = choosePartitionFftSize (blockSize, taps);
        // A block of B samples convolved with F - B taps yields F - 1 points, so the circular FFT
        // convolution cannot wrap onto itself. With block 64 and 1000 taps, F is 256, step is 192
        // and there are 999 / 192 + 1 = 6 partitions, the last holding 40 taps. With no taps the
        // max still leaves one partition, all padding.
        const int32_t step = fftSize - blockSize;
        partitionCount = std::max ((taps - 1) / step + 1, 1);

        fft = std::make_unique<RealFFT> (fftSize);
        partitions.resize (static_cast<std::size_t> (partitionCount));
        spectra.resize (static_cast<std::size_t> (partitionCount));
        for (int32_t j = 0; j < partitionCount; ++j)
        {
            auto& spectrum = partitions[static_cast<std::size_t> (j)];
            // The two extra floats make room for the packed spectrum, which replaces the samples.
            // The padding after the copied taps is not written here, so it has to come zeroed from
            // allocate.
            spectrum.allocate (fftSize + 2);
            const int32_t first = j * step;
            copyFloats (spectrum.data(), t + first, std::min (step, taps - first));
            fft->forward (spectrum.data());
            spectra[static_cast<std::size_t> (j)] = spectrum.data();
        }
    }

    HeadUniformKernel::HeadUniformKernel (const float* t, int32_t count, int32_t block)
        : headLength (std::max (std::min (count, block), 0)), taps (std::max (count, 0))
    {
        headStorage.allocate (headLength);
        copyFloats (headStorage.data(), t, headLength);
        head = headStorage.data();
        // The uniform kernel delivers one block late, so with its block set to H its output lines
        // up with tap H. With 1000 taps and block 64, the head takes 64 and the uniform part 936.
        // If the head takes all the taps, the uniform part holds a single partition without taps.
        uniform = std::make_unique<UniformKernel> (t + headLength, taps - headLength, headLength);
    }

    //==============================================================================
    KernelSegment::KernelSegment (const float* t, int32_t length, int32_t fft)
        : fftSize (fft), partitionLength (fft / 2)
    {
        // Needs a length of at least 1, which addSegment ensures. P taps and P input samples give
        // 2P - 1 points, which fit the FFT of 2P.
        partitionCount = (length - 1) / partitionLength + 1;
        RealFFT transform (fftSize);
        partitions.resize (static_cast<std::size_t> (partitionCount));
        spectra.resize (static_cast<std::size_t> (partitionCount));
        for (int32_t j = 0; j < partitionCount; ++j)
        {
            auto& spectrum = partitions[static_cast<std::size_t> (j)];
            spectrum.allocate (fftSize + 2);
            const int32_t first = j * partitionLength;
            copyFloats (spectrum.data(), t + first, std::min (partitionLength, length - first));
            transform.forward (spectrum.data());
            spectra[static_cast<std::size_t> (j)] = spectrum.data();
        }
    }

    SegmentedKernel::SegmentedKernel (const float* t, int32_t count, int32_t block)
        : blockSize (block), sourceTaps (t), sourceCount (std::max (count, 0))
    {
        // Each segment of partition length P starts at tap P + B, the delay with
        // which its line delivers; the head covers everything before.
        struct Piece
        {
            int32_t fftSize, first, last;
        };
        constexpr int32_t end = -1;
        std::vector<Piece> pieces;
        int32_t headEnd = -1;

        const int32_t c = sourceCount;
        // The ranges of a row join without gap or overlap, and 1024 points at block 32 start at
        // 512 + 32 = 544. Counts below 8192 arise when HeadSegmentedKernel has already taken its
        // head: 8192 taps at block 32 leave 8160, served by 512-point partitions alone.
        if (block == 32)
        {
            headEnd = 287;
            if (c > 8191)
                pieces = { { 1024, 544, end }, { 512, 288, 543 } };
            else
                pieces = { { 512, 288, end } };
        }
        else if (block == 64)
        {
            headEnd = 319;
            if (c >= 32768)
                pieces = { { 8192, 4160, end }, { 4096, 2112, 4159 }, { 2048, 1088, 2111 }, { 1024, 576, 1087 }, { 512, 320, 575 } };
            else if (c >= 8192)
                pieces = { { 2048, 1088, end }, { 1024, 576, 1087 }, { 512, 320, 575 } };
            else if (c >= 4096)
                pieces = { { 1024, 576, end }, { 512, 320, 575 } };
            else
                pieces = { { 512, 320, end } };
        }

        for (const auto& piece : pieces)
            addSegment (piece.fftSize, piece.first, piece.last == end ? c - 1 : piece.last);
        if (headEnd >= 0)
            setHead (0, headEnd);

        sourceTaps = nullptr;
        sourceCount = 0;
    }

    void SegmentedKernel::addSegment (int32_t fftSize, int32_t firstTap, int32_t lastTap)
    {
        // Clips the range to the taps that exist and adds no segment when nothing is left.
        lastTap = std::min (lastTap, sourceCount - 1);
        if (lastTap < firstTap)
            return;
        segments.push_back (std::make_unique<KernelSegment> (sourceTaps + firstTap, lastTap - firstTap + 1, fftSize));
    }

    void SegmentedKernel::setHead (int32_t firstTap, int32_t lastTap)
    {
        lastTap = std::min (lastTap, sourceCount - 1);
        const int32_t length = std::max (lastTap - firstTap + 1, 0);

        // The whole lines come in 256 and 512 points.
        headFftSize = 256;
        // Doubles until one input block plus the head fits, which keeps the product free of
        // wrap-around: block 64 with 320 head taps needs 384 points and gets 512.
        while (headFftSize < blockSize + length)
            headFftSize *= 2;

        headSpectrumStorage.allocate (headFftSize + 2);
        copyFloats (headSpectrumStorage.data(), sourceTaps + firstTap, length);
        RealFFT (headFftSize).forward (headSpectrumStorage.data());
        headSpectrum = headSpectrumStorage.data();
    }

    HeadSegmentedKernel::HeadSegmentedKernel (const float* t, int32_t count, int32_t block)
        : headLength (std::max (std::min (count, block), 0)), taps (std::max (count, 0))
    {
        headStorage.allocate (headLength);
        copyFloats (headStorage.data(), t, headLength);
        head = headStorage.data();
        // The head length becomes the inner block, so it must be 32 or 64 for the inner kernel to
        // build segments.
        segmented = std::make_unique<SegmentedKernel> (t + headLength, taps - headLength, headLength);
    }

} // namespace Impl

//==============================================================================
Kernel::Kernel (const float* taps, int32_t count, bool withHead, int32_t block)
    : numTaps (std::max (count, 0))
{
    const int32_t effectiveBlock = std::max (std::min (numTaps, block), 1);
    const bool segmented = numTaps >= segmentedThreshold;
    if (segmented)
    {
        // Assigning a unique_ptr picks the variant's alternative by its type, so form and stored
        // type have to be chosen together in each branch.
        form = withHead ? KernelForm::HeadSegmented : KernelForm::Segmented;
        if (withHead)
            data = std::make_unique<Impl::HeadSegmentedKernel> (taps, numTaps, effectiveBlock);
        else
            data = std::make_unique<Impl::SegmentedKernel> (taps, numTaps, effectiveBlock);
    }
    else
    {
        form = withHead ? KernelForm::HeadUniform : KernelForm::Uniform;
        if (withHead)
            data = std::make_unique<Impl::HeadUniformKernel> (taps, numTaps, effectiveBlock);
        else
            data = std::make_unique<Impl::UniformKernel> (taps, numTaps, effectiveBlock);
    }
}

Kernel::~Kernel() = default;

// Yields null unless the kernel was built in this form. The index has to match the variant's
// order.
const Impl::UniformKernel* Kernel::getUniform() const noexcept
{
    auto* p = std::get_if<0> (&data);
    return p != nullptr ? p->get() : nullptr;
}

const Impl::SegmentedKernel* Kernel::getSegmented() const noexcept
{
    auto* p = std::get_if<1> (&data);
    return p != nullptr ? p->get() : nullptr;
}

const Impl::HeadUniformKernel* Kernel::getHeadUniform() const noexcept
{
    auto* p = std::get_if<2> (&data);
    return p != nullptr ? p->get() : nullptr;
}

const Impl::HeadSegmentedKernel* Kernel::getHeadSegmented() const noexcept
{
    auto* p = std::get_if<3> (&data);
    return p != nullptr ? p->get() : nullptr;
}

} // namespace Zo::Lor::TK::Conv
