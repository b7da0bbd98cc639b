/*
 * Runs partitioned convolution behind one interface: Convolver picks an engine by the kernel's
 * form and calls it through a function pointer that is switched only once the engine has accepted
 * the kernel. The block engines take their input through BlockStaging, which turns calls of any
 * length into fixed blocks at the price of one block of delay. HeadEngine hides that delay by
 * computing the first taps directly and adding the inner engine's late output. Kernels are held by
 * pointer and read while processing, so they must outlive their attachment. Call init before
 * setKernel, and set a block size before processing head forms.
 */
#include "dsp/convolution/ConvConvolver.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace Zo::Lor::TK::Conv
{

namespace
{
    void copyFloats (float* dest, const float* src, int32_t n) noexcept
    {
        // The guard also keeps a negative n from becoming a huge size_t. The ranges must not
        // overlap, as memcpy requires.
        if (n > 0)
            std::memcpy (dest, src, static_cast<std::size_t> (n) * sizeof (float));
    }

    void zeroFloats (float* dest, int32_t n) noexcept
    {
        if (n > 0)
            std::memset (dest, 0, static_cast<std::size_t> (n) * sizeof (float));
    }

    // out = a + b; the buffers are aligned, out may be anything.
    void addFloats (float* out, const float* a, const float* b, int32_t n) noexcept
    {
        // Only the store is unaligned, since out is the caller's pointer plus any offset. For n =
        // 10 the vector loop handles 8 values and the scalar loop the last 2.
        int32_t i = 0;
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4)
            _mm_storeu_ps (out + i, _mm_add_ps (_mm_load_ps (a + i), _mm_load_ps (b + i)));
#endif
        for (; i < n; ++i)
            out[i] = a[i] + b[i];
    }
} // namespace

namespace Impl
{

    //==============================================================================
    void BlockStaging::configure (int32_t newBlockSize)
    {
        blockSize = newBlockSize;
        input.allocate (blockSize);
        output.allocate (blockSize);
        fill = blockSize; // counts as a full block of zeros
        available = 0;
    }

    void BlockStaging::reset() noexcept
    {
        input.clear();
        output.clear();
        fill = blockSize;
        available = 0;
    }

    // Between calls fill + available == blockSize, which is what keeps the delay constant. With a
    // block of 64 and a first call of 100, the initial zero block is stepped at once and delivers
    // 64 samples; then 64 inputs are stepped and 36 results delivered, and the last 36 inputs are
    // stored. That leaves fill = 36 and available = 28. Output can run ahead of the input read,
    // hence the need for distinct arrays.
    template <typename BlockStep>
    void BlockStaging::process (const float* in, float* out, int32_t n, BlockStep&& step) noexcept
    {
        if (n <= 0 || blockSize <= 0)
            return;

        const int32_t b = blockSize;
        int32_t consumed = 0;
        int32_t delivered = 0;
        while (consumed < n)
        {
            const int32_t c = std::min (n - consumed, b - fill);
            copyFloats (input.data() + fill, in + consumed, c);
            fill += c;
            consumed += c;

            // Hand out the rest of the previous result before step overwrites it: whenever fill
            // reaches the block size, available has dropped to 0.
            const int32_t d = std::min (n - delivered, available);
            copyFloats (out + delivered, output.data() + b - available, d);
            available -= d;
            delivered += d;

            if (fill == b)
            {
                step (input.data(), output.data());
                available = b;
                fill = 0;
                const int32_t e = std::min (n - delivered, b);
                copyFloats (out + delivered, output.data(), e);
                available -= e;
                delivered += e;
            }
        }
    }

    //==============================================================================
    bool UniformEngine::setKernel (const UniformKernel& k)
    {
        // This reads the previously attached kernel, so that one must still be alive when its
        // successor is set.
        if (kernel != nullptr && ! kernel->hasSameShape (k))
            return false;

        if (staging.getBlockSize() != k.blockSize)
            staging.configure (k.blockSize);

        // Only the first kernel allocates. A later one of the same shape just swaps the pointer,
        // so products already accumulated with the old kernel still ring out while new blocks use
        // the new one.
        if (kernel == nullptr)
        {
            const int32_t f = k.fftSize;
            fft = std::make_unique<RealFFT> (f);
            // A real transform of f samples has f / 2 + 1 complex bins, hence f + 2 floats.
            work.allocate (f + 2);
            // Partitions lie f - blockSize taps apart, so one block convolved with that many taps
            // gives f - 1 samples and does not wrap around in the FFT. With f = 256, blocks of 64
            // and 3 partitions, stride is 3 and count is 7: slots 0, 3 and 6 ahead of the current
            // one receive products.
            stride = f / k.blockSize - 1;
            const int32_t count = stride * (k.partitionCount - 1) + 1;
            accumulators.clear();
            accumulators.resize (static_cast<std::size_t> (count));
            for (auto& acc : accumulators)
                acc.allocate (f + 2);
            current = 0;
            overlap.resize (2 * f);
        }
        kernel = &k;
        return true;
    }

    // One forward transform serves all partitions. Products are summed as spectra in the slot of
    // the block they are due in, so only the current slot needs an inverse transform.
    void UniformEngine::blockStep (const float* in, float* out) noexcept
    {
        const int32_t b = kernel->blockSize;
        const int32_t f = kernel->fftSize;
        const auto count = static_cast<int32_t> (accumulators.size());

        copyFloats (work.data(), in, b);
        zeroFloats (work.data() + b, f - b + 2);
        fft->forward (work.data());

        // Partition j starts j * stride blocks into the kernel, so its products
        // belong to the accumulator that is output j * stride blocks from now.
        for (int32_t j = 0; j < kernel->partitionCount; ++j)
        {
            auto& acc = accumulators[static_cast<std::size_t> ((j * stride + current) % count)];
            multiplyAccumulatePacked (f + 2, acc.data(), work.data(), kernel->spectra[static_cast<std::size_t> (j)]);
        }

        // The slot is complete only now, because partition 0 has just added to it. The inverse
        // runs in place, and the overlap buffer carries what extends past this block into later
        // ones.
        auto& due = accumulators[static_cast<std::size_t> (current)];
        fft->inverse (due.data());
        overlap.add (due.data(), f, b);
        overlap.read (out, b);
        // After the advance this slot becomes the furthest one ahead, so it must be empty before
        // new products are added to it.
        due.clear();
        current = (current + 1) % count;
    }

    void UniformEngine::process (const float* in, float* out, int32_t n) noexcept
    {
        if (kernel == nullptr)
            return;
        staging.process (in, out, n, [this] (const float* block, float* result) { blockStep (block, result); });
    }

    void UniformEngine::reset() noexcept
    {
        staging.reset();
        work.clear();
        for (auto& acc : accumulators)
            acc.clear();
        current = 0;
        overlap.clear();
    }

    //==============================================================================
    SegmentedEngine::SegmentedEngine() = default;
    SegmentedEngine::~SegmentedEngine() = default;

    // The lines are built with a reference to the ring, so the raw pointers in active and then the
    // lines themselves go before the ring is replaced.
    void SegmentedEngine::buildLines (int32_t blockSize)
    {
        numActive = 0;
        active.fill (nullptr);
        for (auto& line : wholeLines)
            line.reset();
        for (auto& line : segmentLines)
            line.reset();

        // Room for the longest transform, 512 << 4 = 8192 samples, plus one block.
        sharedRing = std::make_unique<OverlapAddBuffer> (blockSize + 8192);
        for (std::size_t i = 0; i < segmentLines.size(); ++i)
            segmentLines[i] = std::make_unique<SegmentedLine> (blockSize, 512 << i, *sharedRing);
        for (std::size_t i = 0; i < wholeLines.size(); ++i)
            wholeLines[i] = std::make_unique<WholeLine> (blockSize, 256 << i, *sharedRing);
        lineBlockSize = blockSize;
    }

    // All refusals come before the first change, so a refused kernel leaves the engine as it was.
    // Unlike UniformEngine, a later kernel may have other segments or another block size; a new
    // block size rebuilds the lines, which allocates.
    bool SegmentedEngine::setKernel (const SegmentedKernel& k)
    {
        // The lines exist for blocks of 32 and 64 only.
        if (k.blockSize != 32 && k.blockSize != 64)
            return false;
        // The + 1 reserves an entry for the head spectrum whether or not there is one, so at most
        // 7 segments fit and the writes to active stay in range.
        if (static_cast<int32_t> (k.segments.size()) + 1 > maxActiveLines)
            return false;

        if (k.blockSize != lineBlockSize)
            buildLines (k.blockSize);
        if (staging.getBlockSize() != k.blockSize)
            staging.configure (k.blockSize);

        numActive = 0;
        for (const auto& segment : k.segments)
        {
            // Picks the smallest line whose transform is at least the segment's: 2048 passes over
            // 512 and 1024 and stops at index 2. The search ends at the 8192 line in any case.
            std::size_t index = 0;
            while (index + 1 < segmentLines.size() && (512 << index) < segment->fftSize)
                ++index;
            auto& line = *segmentLines[index];
            line.load (segment->spectra.data(), segment->partitionCount);
            active[static_cast<std::size_t> (numActive++)] = &line;
        }
        if (k.headSpectrum != nullptr)
        {
            auto& line = *wholeLines[k.headFftSize <= 256 ? 0 : 1];
            line.setSpectrum (k.headSpectrum);
            active[static_cast<std::size_t> (numActive++)] = &line;
        }

        // The overlap tails of the previous kernel are dropped here, so changing a segmented
        // kernel is not seamless.
        readPosition = 0;
        sharedRing->clear();
        kernel = &k;
        return true;
    }

    void SegmentedEngine::blockStep (const float* in, float* out) noexcept
    {
        // The lines write into the shared ring, so they must all have taken the block before the
        // single read that delivers their sum.
        for (int32_t i = 0; i < numActive; ++i)
            active[static_cast<std::size_t> (i)]->pushBlock (in);
        sharedRing->readAt (readPosition, out, lineBlockSize);
        sharedRing->advance (readPosition, lineBlockSize);
    }

    void SegmentedEngine::process (const float* in, float* out, int32_t n) noexcept
    {
        if (kernel == nullptr)
            return;
        staging.process (in, out, n, [this] (const float* block, float* result) { blockStep (block, result); });
    }

    void SegmentedEngine::reset() noexcept
    {
        // Without a kernel there is no ring to clear; it is created by the first accepted one.
        if (kernel == nullptr)
            return;
        staging.reset();
        for (int32_t i = 0; i < numActive; ++i)
            active[static_cast<std::size_t> (i)]->reset();
        readPosition = 0;
        sharedRing->clear();
    }

    //==============================================================================
    namespace
    {
        // Overloads through which the HeadEngine template reaches the inner kernel of either form
        // without knowing its type.
        const UniformKernel& innerKernel (const HeadUniformKernel& k) noexcept { return *k.uniform; }
        const SegmentedKernel& innerKernel (const HeadSegmentedKernel& k) noexcept { return *k.segmented; }

        // A kernel no longer than the block leaves the inner part without taps.
        bool hasInnerTaps (const HeadUniformKernel& k) noexcept { return k.uniform->taps > 0; }
        bool hasInnerTaps (const HeadSegmentedKernel& k) noexcept { return ! k.segmented->segments.empty() || k.segmented->headSpectrum != nullptr; }
    } // namespace

    template <typename InnerEngine, typename HeadKernel>
    void HeadEngine<InnerEngine, HeadKernel>::setMaxBlockSize (int32_t n)
    {
        // A size of 0 is accepted and makes process output silence until a real size is set.
        maxBlock = std::max (n, 0);
        headOutput.allocate (maxBlock);
        innerOutput.allocate (maxBlock);
        direct.setMaxBlockSize (maxBlock);
    }

    template <typename InnerEngine, typename HeadKernel>
    bool HeadEngine<InnerEngine, HeadKernel>::setKernel (const HeadKernel& k)
    {
        // The direct ring and the inner engine are sized for the first kernel.
        if (headLength >= 0 && k.headLength != headLength)
            return false;
        // The inner engine may still refuse, so the head's length and taps change only after it
        // has accepted. Head and inner part therefore always belong to the same kernel.
        if (! inner.setKernel (innerKernel (k)))
            return false;

        headLength = k.headLength;
        innerActive = hasInnerTaps (k);
        direct.setTaps (k.head, headLength);
        return true;
    }

    template <typename InnerEngine, typename HeadKernel>
    void HeadEngine<InnerEngine, HeadKernel>::processBlock (const float* in, float* out, int32_t n) noexcept
    {
        if (! innerActive)
        {
            // The inner part would only add zeros: skip its transforms.
            direct.process (in, headOutput.data(), n);
            copyFloats (out, headOutput.data(), n);
            return;
        }
        // Both parts write to scratch buffers first. The inner staging can write ahead of what it
        // has read, so giving it out directly would destroy unread input when in == out.
        direct.process (in, headOutput.data(), n);
        inner.process (in, innerOutput.data(), n);
        addFloats (out, headOutput.data(), innerOutput.data(), n);
    }

    template <typename InnerEngine, typename HeadKernel>
    void HeadEngine<InnerEngine, HeadKernel>::process (const float* in, float* out, int32_t n) noexcept
    {
        if (n <= 0)
            return;
        if (maxBlock <= 0 || headLength < 0)
        {
            zeroFloats (out, n);
            return;
        }
        // The scratch buffers hold maxBlock samples: with 512, a call of 1200 runs as 512, 512 and
        // 176. The engines keep their state across pieces, so the cuts do not change the result.
        for (int32_t done = 0; done < n;)
        {
            const int32_t chunk = std::min (n - done, maxBlock);
            processBlock (in + done, out + done, chunk);
            done += chunk;
        }
    }

    template <typename InnerEngine, typename HeadKernel>
    void HeadEngine<InnerEngine, HeadKernel>::reset() noexcept
    {
        direct.reset();
        inner.reset();
        headOutput.clear();
        innerOutput.clear();
    }

    // The member templates are defined only in this source file, so each combination used
    // elsewhere must be instantiated here.
    template class HeadEngine<UniformEngine, HeadUniformKernel>;
    template class HeadEngine<SegmentedEngine, HeadSegmentedKernel>;

} // namespace Impl

//==============================================================================
Convolver::Convolver() = default;

Convolver::~Convolver()
{
    if (initialised)
        release();
}

// Calling this again replaces the engines and drops the attached kernel, so setKernel must follow.
// A block size set earlier is applied to the new head engines.
void Convolver::init()
{
    uniformEngine = std::make_unique<Impl::UniformEngine>();
    headUniformEngine = std::make_unique<Impl::HeadUniformEngine>();
    segmentedEngine = std::make_unique<Impl::SegmentedEngine>();
    headSegmentedEngine = std::make_unique<Impl::HeadSegmentedEngine>();
    if (blockSize > 0)
    {
        headUniformEngine->setMaxBlockSize (blockSize);
        headSegmentedEngine->setMaxBlockSize (blockSize);
    }
    kernel = nullptr;
    processFunction = processSilence;
    initialised = true;
}

void Convolver::setBlockSize (int32_t n)
{
    // Remembered even before init, which applies it later. Only the head engines need it; the
    // others take their block length from the kernel.
    blockSize = std::max (n, 0);
    if (! initialised)
        return;
    headUniformEngine->setMaxBlockSize (blockSize);
    headSegmentedEngine->setMaxBlockSize (blockSize);
}

// Each form has its own engine, which keeps its kernel and history while another form is attached.
// Coming back to a uniform form therefore still requires the shape that engine was first given,
// and old signal can remain in it until reset is called.
bool Convolver::setKernel (const Kernel& k)
{
    if (! initialised)
        return false;

    // The choice is kept in locals, so a refusal leaves both the attached kernel and the running
    // process function in place.
    bool attached = false;
    ProcessFunction function = processSilence;
    switch (k.getForm())
    {
        case KernelForm::Uniform:
            attached = uniformEngine->setKernel (*k.getUniform());
            function = processUniform;
            break;
        case KernelForm::Segmented:
            attached = segmentedEngine->setKernel (*k.getSegmented());
            function = processSegmented;
            break;
        case KernelForm::HeadUniform:
            attached = headUniformEngine->setKernel (*k.getHeadUniform());
            function = processHeadUniform;
            break;
        case KernelForm::HeadSegmented:
            attached = headSegmentedEngine->setKernel (*k.getHeadSegmented());
            function = processHeadSegmented;
            break;
    }
    if (! attached)
        return false;

    kernel = &k;
    processFunction = function;
    return true;
}

// Allocates a new engine, so the history of that form is lost. The previously attached kernel must
// still be alive, as its form is read below. If the new kernel is then refused, an attachment of
// the same form is already gone and the output is silent, while one of another form stays.
bool Convolver::replaceKernel (const Kernel& k)
{
    if (! initialised)
        return false;

    switch (k.getForm())
    {
        case KernelForm::Uniform:
            uniformEngine = std::make_unique<Impl::UniformEngine>();
            break;
        case KernelForm::Segmented:
            segmentedEngine = std::make_unique<Impl::SegmentedEngine>();
            break;
        case KernelForm::HeadUniform:
            headUniformEngine = std::make_unique<Impl::HeadUniformEngine>();
            // A fresh head engine has a maximum block of 0 and would stay silent without this.
            headUniformEngine->setMaxBlockSize (blockSize);
            break;
        case KernelForm::HeadSegmented:
            headSegmentedEngine = std::make_unique<Impl::HeadSegmentedEngine>();
            headSegmentedEngine->setMaxBlockSize (blockSize);
            break;
    }
    // The recreated engine may have held the attached kernel.
    if (kernel != nullptr && kernel->getForm() == k.getForm())
    {
        kernel = nullptr;
        processFunction = processSilence;
    }
    return setKernel (k);
}

void Convolver::process (const float* in, float* out, int32_t n) noexcept
{
    if (n <= 0)
        return;
    // The pointer is never null: it starts as processSilence and returns to it whenever its engine
    // goes away, so no check is needed before init or after release.
    processFunction (*this, in, out, n);
}

// Clears the history of the attached form's engine only; the kernel stays attached.
void Convolver::reset() noexcept
{
    if (kernel == nullptr)
        return;
    switch (kernel->getForm())
    {
        case KernelForm::Uniform:
            uniformEngine->reset();
            break;
        case KernelForm::Segmented:
            segmentedEngine->reset();
            break;
        case KernelForm::HeadUniform:
            headUniformEngine->reset();
            break;
        case KernelForm::HeadSegmented:
            headSegmentedEngine->reset();
            break;
    }
}

void Convolver::release()
{
    uniformEngine.reset();
    headUniformEngine.reset();
    segmentedEngine.reset();
    headSegmentedEngine.reset();
    kernel = nullptr;
    // The other process functions dereference their engine unchecked, so the pointer must not
    // outlive the engines. blockSize is kept for a later init.
    processFunction = processSilence;
    initialised = false;
}

void Convolver::processSilence (Convolver&, const float*, float* out, int32_t n) noexcept
{
    zeroFloats (out, n);
}

// Like the three functions below, this relies on setKernel having installed it only after the
// engine accepted a kernel.
void Convolver::processUniform (Convolver& c, const float* in, float* out, int32_t n) noexcept
{
    c.uniformEngine->process (in, out, n);
}

void Convolver::processSegmented (Convolver& c, const float* in, float* out, int32_t n) noexcept
{
    c.segmentedEngine->process (in, out, n);
}

void Convolver::processHeadUniform (Convolver& c, const float* in, float* out, int32_t n) noexcept
{
    c.headUniformEngine->process (in, out, n);
}

void Convolver::processHeadSegmented (Convolver& c, const float* in, float* out, int32_t n) noexcept
{
    c.headSegmentedEngine->process (in, out, n);
}

} // namespace Zo::Lor::TK::Conv
