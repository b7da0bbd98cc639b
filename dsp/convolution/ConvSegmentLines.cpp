/*
 * Runs the frequency-domain parts of a segmented convolution one input block at a time and adds
 * the results to a ring shared by the lines. WholeLine transforms, multiplies and inverts within
 * each block. SegmentedLine collects half an FFT of input and spreads the work on it over the
 * blocks of the next period, driven by a state that pushBlock steps through. Each line keeps its
 * own write position and needs its spectra set before the first block.
 */
#include "dsp/convolution/ConvSegmentLines.h"

#include <algorithm>
#include <cstring>

namespace Zo::Lor::TK::Conv::Impl
{

namespace
{
    void zeroFloats (float* dest, int32_t n) noexcept
    {
        if (n > 0)
            std::memset (dest, 0, static_cast<std::size_t> (n) * sizeof (float));
    }
} // namespace

MultiSegmentedComponent::MultiSegmentedComponent (int32_t b, int32_t f, OverlapAddBuffer& sharedRing)
    : blockSize (b), fftSize (f), ring (sharedRing), fft (f)
{
}

MultiSegmentedComponent::~MultiSegmentedComponent() = default;

//==============================================================================
WholeLine::WholeLine (int32_t b, int32_t f, OverlapAddBuffer& sharedRing)
    : MultiSegmentedComponent (b, f, sharedRing)
{
    buffer1.allocate (f + 2); // input block, then its spectrum
    buffer2.allocate (f + 2); // product
}

void WholeLine::setSpectrum (const float* spectrum) noexcept
{
    headSpectrum = spectrum;
    writePosition = 0;
}

void WholeLine::pushBlock (const float* block) noexcept
{
    float* work = buffer1.data();
    float* product = buffer2.data();
    std::memcpy (work, block, static_cast<std::size_t> (blockSize) * sizeof (float));
    zeroFloats (work + blockSize, fftSize + 2 - blockSize);
    fft.forward (work);
    multiplyPacked (fftSize, product, work, headSpectrum);
    fft.inverse (product);
    // Adds all F points but moves on by one block, so the tail overlaps the next results.
    // SegmentedKernel::setHead picks an F that holds block plus head, which keeps the product from
    // wrapping.
    ring.addAt (writePosition, product, fftSize);
    ring.advance (writePosition, blockSize);
}

void WholeLine::reset() noexcept
{
    // Tails already added stay in the shared ring until the ring itself is cleared.
    writePosition = 0;
}

//==============================================================================
SegmentedLine::SegmentedLine (int32_t b, int32_t f, OverlapAddBuffer& sharedRing)
    : MultiSegmentedComponent (b, f, sharedRing),
      partitionLength (f / 2),
      spreadSteps (f / 2 / b - 2),
      periodEnd (f / 2 / b - 1),
      writePosition (b)
{
    buffer1.allocate (partitionLength); // the period's input
    buffer2.allocate (f + 2);           // its spectrum X
}

void SegmentedLine::load (const float* const* spectrumTable, int32_t n)
{
    // The table is used in place, not copied, and n must be at least 1, since transform takes a
    // remainder by it. Only a changed n reallocates and clears; with the same n the accumulators
    // keep their contents until reset.
    spectra = spectrumTable;
    if (n != partitionCount)
    {
        partitionCount = n;
        accumulatorStorage.clear();
        accumulatorStorage.resize (static_cast<std::size_t> (n));
        accumulators.resize (static_cast<std::size_t> (n));
        for (int32_t i = 0; i < n; ++i)
        {
            accumulatorStorage[static_cast<std::size_t> (i)].allocate (fftSize + 2);
            accumulators[static_cast<std::size_t> (i)] = accumulatorStorage[static_cast<std::size_t> (i)].data();
        }
        order.assign (static_cast<std::size_t> (n), 0);
        buffer1.clear();
        buffer2.clear();
    }

    // The complex work of partitions 1 .. n-1 shared out over the period's
    // spread steps, in whole vectors.
    const int32_t stepsPerPeriod = periodEnd - 2;
    if (n <= 1 || stepsPerPeriod <= 0)
    {
        macsPerStep = 0;
    }
    else
    {
        const int64_t work = static_cast<int64_t> (n - 1) * (fftSize - 2);
        // Rounded up to groups of 4 floats so that the steps cover all the work. With F = 512,
        // block 32 and n = 4, work is 1530 floats, periodEnd is 7, and 5 steps of 308 cover 1540.
        macsPerStep = static_cast<int32_t> ((work + 4 * stepsPerPeriod - 1) / (4 * stepsPerPeriod) * 4);
    }

    // With F = 512 and block 64, the first transform moves this to 64 + 256 = 320, the first tap
    // of that segment in SegmentedKernel.
    writePosition = blockSize;
    count = 0;
    ringIndex = 0;
    state = FirstProducts;
    spreadPartition = n; // nothing to spread before the first period's products
    spreadElement = 2;
}

void SegmentedLine::reset() noexcept
{
    for (auto& acc : accumulatorStorage)
        acc.clear();
    buffer1.clear();
    buffer2.clear();
    writePosition = blockSize;
    count = 0;
    ringIndex = 0;
    state = FirstProducts;
    spreadPartition = partitionCount;
    spreadElement = 2;
}

void SegmentedLine::pushBlock (const float* block) noexcept
{
    // Stored before the state is handled, because transform needs the period's last block in
    // place.
    std::memcpy (buffer1.data() + blockSize * count, block, static_cast<std::size_t> (blockSize) * sizeof (float));

    // With P = 256 and block 64 a period is four blocks: first products, output, one spread,
    // transform.
    switch (state)
    {
        case FirstProducts:
            firstProducts();
            ++count;
            state = Output;
            break;
        case Output:
            output();
            ++count;
            state = count >= periodEnd ? Transform : Spread;
            break;
        case Spread:
            spread();
            ++count;
            state = count >= periodEnd ? Transform : Spread;
            break;
        case Transform:
            transform();
            state = FirstProducts;
            break;
    }
}

void SegmentedLine::firstProducts() noexcept
{
    const int32_t n = partitionCount;
    const float* x = buffer2.data();
    // Partition i acts i periods later, so its product goes to the accumulator due for output
    // then: with n = 3 and ringIndex 2 the order is 2, 0, 1.
    for (int32_t i = 0; i < n; ++i)
        order[static_cast<std::size_t> (i)] = (i + ringIndex) % n;

    for (int32_t j = 0; j < n; ++j)
    {
        float* acc = accumulators[static_cast<std::size_t> (order[static_cast<std::size_t> (j)])];
        const float* h = spectra[j];
        acc[0] += x[0] * h[0];
        acc[1] += x[1] * h[1];
    }
    // Partition 0 must be complete at once, as output inverts its accumulator in the next block;
    // the others can wait for spread.
    multiplyAccumulateComplex (fftSize - 2, accumulators[static_cast<std::size_t> (order[0])] + 2, x + 2, spectra[0] + 2);

    spreadPartition = 1;
    spreadElement = 2;
}

void SegmentedLine::output() noexcept
{
    float* acc = accumulators[static_cast<std::size_t> (ringIndex)];
    fft.inverse (acc);
    ring.addAt (writePosition, acc, fftSize);
    // Once ringIndex moves on, this accumulator serves the furthest partition, n - 1, and has to
    // start from zero.
    zeroFloats (acc, fftSize);
}

void SegmentedLine::spread() noexcept
{
    int32_t budget = macsPerStep;
    const float* x = buffer2.data();
    while (budget > 0 && spreadPartition < partitionCount)
    {
        // A step may end inside a partition and the next one resumes there; run stays even, so
        // complex pairs are not split.
        const int32_t run = std::min (budget, fftSize - spreadElement);
        const auto p = static_cast<std::size_t> (spreadPartition);
        multiplyAccumulateComplex (run,
                                   accumulators[static_cast<std::size_t> (order[p])] + spreadElement,
                                   x + spreadElement,
                                   spectra[spreadPartition] + spreadElement);
        budget -= run;
        spreadElement += run;
        if (spreadElement >= fftSize)
        {
            ++spreadPartition;
            spreadElement = 2;
        }
    }
}

void SegmentedLine::transform() noexcept
{
    float* x = buffer2.data();
    std::memcpy (x, buffer1.data(), static_cast<std::size_t> (partitionLength) * sizeof (float));
    // Zeros fill the second half, so that P samples times P taps fit in F points without wrapping.
    zeroFloats (x + partitionLength, fftSize + 2 - partitionLength);
    fft.forward (x);
    count = 0;
    ringIndex = (ringIndex + 1) % partitionCount;
    ring.advance (writePosition, partitionLength);
}

} // namespace Zo::Lor::TK::Conv::Impl
