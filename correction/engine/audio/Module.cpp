/*
 * Runs stereo audio through a trim gain, a pair of convolution filters and a stereo width stage,
 * and exchanges the filters while audio runs. A new filter is written to a free slot and marked
 * pending; process stages it, a worker thread loads it into the spare convolver pair, and process
 * then fades out, swaps the pairs and fades in. swapState tracks this sequence, while loadRequest
 * and loadDone hand the spare pair to the worker and back. Calls that rebuild the convolvers stop
 * the worker first and restart it afterwards. Filters are accepted only after prepare, which
 * allocates the slots.
 */
#include "correction/engine/audio/Module.h"

#include "dsp/core/DspMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace Zo::Lor::FX::Qel3
{

namespace
{
    constexpr float silentFilterRate = 48000.0f;
    constexpr int32_t naturalPhasePreDelay = 32;
    constexpr int32_t passThroughLength = 4;
    constexpr float passThroughImpulse[passThroughLength] = { 1.0f, 0.0f, 0.0f, 0.0f };
    constexpr int32_t linearPhase = 1; // any phase but natural: no pre-delay
    // The audio side only raises loadRequest and never signals the condition variable, so the
    // worker has to look for it. A load may therefore begin up to about 20 ms after it was
    // requested.
    constexpr auto workerPollInterval = std::chrono::milliseconds (20);

    void copySamples (float* destination, const float* source, int32_t n) noexcept
    {
        std::memcpy (destination, source, static_cast<std::size_t> (n) * sizeof (float));
    }

    // Into storage of the full filter length already there: copies only.
    void fillFilter (Module::Filter& filter, const float* left, const float* right, float irRate, int32_t length,
                     int32_t phase, int32_t latency) noexcept
    {
        copySamples (filter.left.data(), left, length);
        copySamples (filter.right.data(), right, length);
        filter.rate = irRate;
        filter.length = length;
        filter.phase = phase;
        filter.latency = latency;
    }

} // namespace

Module::Module() = default;

Module::~Module()
{
    // Needed even when the module is not prepared: setSampleRate and setMaxBlockSize start the
    // worker too, and destroying a std::thread that is still joinable ends the program.
    stopWorker();
    if (prepared)
        release();
}

void Module::prepare()
{
    // The worker may be loading into one of these convolvers from a slot, so it has to be gone
    // before either is touched.
    stopWorker();
    for (auto& convolver : convolvers)
    {
        convolver.reset();
        convolver.setSilentImpulseResponse (maxFilterLength, silentFilterRate, naturalPhasePreDelay, 0, 0, false);
    }
    trimRamp.allocate();
    for (auto& slot : slots)
    {
        slot.left.allocate (maxFilterLength);
        slot.right.allocate (maxFilterLength);
    }
    resetFadeCounters();
    prepared = true;
    updatePending = true;
    hasActiveFilter = false;
    startWorker();
}

void Module::release()
{
    hasActiveFilter = false;
    stopWorker();
    resetFadeCounters();
    updatePending = true;
    for (auto& convolver : convolvers)
        convolver.release();
    trimRamp.release();
    for (auto& slot : slots)
    {
        slot.left.free();
        slot.right.free();
    }
    prepared = false;
}

void Module::setSampleRate (float rate)
{
    stopWorker();
    sampleRate = rate;
    for (auto& convolver : convolvers)
        convolver.setSampleRate (rate);
    trimRamp.setSampleRate (rate);
    updateCrossfadeLength();
    resetFadeCounters();
    // The pass-through impulse means the same at any rate, so it is only relabelled with the new
    // one and marked for loading again. Other filters keep the rate they were made at.
    if (pendingIsPassThrough && rate > 0.0f && pending->rate != rate)
    {
        pending->rate = rate;
        updatePending = true;
    }
    // A filter that was waiting, or whose switch the restart abandoned, is
    // staged again rather than lost.
    updatePending = updatePending || ! hasActiveFilter;
    activeLatency.store (hasActiveFilter ? latencyFor (activeRate, activeLength, activePhase, activeFilterLatency, rate)
                                         : getLatencySamples(),
                         std::memory_order_release);
    startWorker();
}

void Module::setMaxBlockSize (int32_t n)
{
    stopWorker();
    maxBlockSize = n;
    for (auto& convolver : convolvers)
        convolver.setBlockSize (n);
    trimRamp.setBlockSize (n);
    resetFadeCounters();
    updatePending = updatePending || ! hasActiveFilter;
    startWorker();
}

void Module::setCrossfadeMs (float ms)
{
    crossfadeMs = ms;
    updateCrossfadeLength();
}

void Module::updateCrossfadeLength() noexcept
{
    // For example, 20 ms at 48000 Hz is 960 samples. A negative time gives 0, which makes the
    // switch immediate.
    crossfadeLength = std::max (0, static_cast<int32_t> (crossfadeMs * 0.001f * sampleRate));
}

void Module::setTrimDecibels (float decibels) noexcept
{
    trimRamp.setTargetGain (Lor::TK::decibelsToGain (decibels));
}

bool Module::isAcceptableFilter (int32_t numChannels, int32_t length, float irRate) noexcept
{
    // A positive, finite rate is required because latencyFor divides by it; the length limit is
    // the size of each slot's storage.
    return (numChannels == 1 || numChannels == 2) && length > 0 && length <= maxFilterLength
           && std::isfinite (irRate) && irRate > 0.0f;
}

bool Module::setFilterMono (const float* samples, float irRate, int32_t length, int32_t phase, int32_t latency) noexcept
{
    return setFilterStereo (samples, samples, irRate, length, phase, latency);
}

bool Module::setFilterStereo (const float* left, const float* right, float irRate, int32_t length, int32_t phase,
                              int32_t latency) noexcept
{
    // Before prepare the slots have no storage to copy into, so the filter is refused.
    if (left == nullptr || right == nullptr || ! isAcceptableFilter (2, length, irRate) || ! prepared)
        return false;
    auto* slot = freeSlot();
    fillFilter (*slot, left, right, irRate, length, phase, latency);
    // The slot is filled before pending points to it. pending is a plain pointer that process also
    // reads, so this must not run at the same time as process. A filter set before the last one
    // was staged replaces it.
    pending = slot;
    filterLatency = latency;
    updatePending = true;
    pendingIsPassThrough = false;
    return true;
}

std::unique_ptr<Module::Filter> Module::prepareFilter (const float* left, const float* right, float irRate,
                                                       int32_t length, int32_t phase, int32_t latency)
{
    if (left == nullptr || right == nullptr || ! isAcceptableFilter (2, length, irRate))
        return nullptr;
    auto filter = std::make_unique<Filter>();
    // Allocated at full length however short the filter is, because takeFilter puts this storage
    // into a slot that must later hold a filter of any accepted length.
    filter->left.allocate (maxFilterLength);
    filter->right.allocate (maxFilterLength);
    fillFilter (*filter, left, right, irRate, length, phase, latency);
    return filter;
}

bool Module::takeFilter (Filter& filter) noexcept
{
    // The storage size is checked as well as the filter length: setFilterStereo later copies up to
    // maxFilterLength samples into the same slot without looking at its size.
    if (! prepared || ! isAcceptableFilter (2, filter.length, filter.rate) || filter.left.size() < maxFilterLength
        || filter.right.size() < maxFilterLength)
        return false;
    auto* slot = freeSlot();
    // Exchanged, not copied: the slot's old storage leaves with the filter.
    std::swap (slot->left, filter.left);
    std::swap (slot->right, filter.right);
    slot->rate = filter.rate;
    slot->length = filter.length;
    slot->phase = filter.phase;
    slot->latency = filter.latency;
    filter.length = 0; // what it holds now is no filter
    pending = slot;
    filterLatency = slot->latency;
    updatePending = true;
    pendingIsPassThrough = false;
    return true;
}

Module::Filter* Module::freeSlot() noexcept
{
    for (auto& slot : slots)
        if (&slot != pending && &slot != staged)
            return &slot;
    return &slots[0]; // unreachable: two pointers leave one of three slots free
}

bool Module::setPassThrough() noexcept
{
    const float rate = sampleRate > 0.0f ? sampleRate : silentFilterRate;
    if (! setFilterStereo (passThroughImpulse, passThroughImpulse, rate, passThroughLength, linearPhase, 0))
        return false;
    // Set after the call, because setFilterStereo clears the flag.
    pendingIsPassThrough = true;
    return true;
}

void Module::loadFilterMonoNow (const float* samples, float irRate, int32_t length, int32_t phase, int32_t latency)
{
    loadFilterStereoNow (samples, samples, irRate, length, phase, latency);
}

void Module::loadFilterStereoNow (const float* left, const float* right, float irRate, int32_t length, int32_t phase,
                                  int32_t latency)
{
    stopWorker();
    if (setFilterStereo (left, right, irRate, length, phase, latency))
    {
        // With the worker stopped, this thread does its work and swaps at once, without a fade.
        // The spare pair is cleared before the swap so that the new filter starts without old
        // history.
        stagePending();
        loadStagedIntoSpare();
        sparePair[0].clear();
        sparePair[1].clear();
        swapPairs();
        // Stopping the worker in the middle of a switch may have set this flag again; the pending
        // filter is active now, so it must not be loaded twice.
        updatePending = false;
    }
    resetFadeCounters();
    startWorker();
}

float Module::getLatencySamples() const noexcept
{
    // Describes the filter set last, which may not be audible yet; activeLatency holds the value
    // for the active pair.
    return latencyFor (pending->rate, pending->length, pending->phase, filterLatency, sampleRate);
}

float Module::latencyFor (float irRate, int32_t length, int32_t phase, int32_t filterLatency, float hostRate) noexcept
{
    const int32_t preDelay = phase == 0 ? naturalPhasePreDelay : 0;
    const float path = ResamplingConvolver::latencyFor (hostRate, irRate, length, preDelay, 0, false);
    if (path < 0.0f)
        return 0.0f; // nothing is convolved yet
    // The filter's own delay (its peak), carried to the host rate by the
    // resampling; a claim beyond the filter's end is no delay it can have.
    const auto own = static_cast<float> (std::clamp (filterLatency, 0, length - 1));
    // A peak at sample 4800 of a 48000 Hz filter lies at sample 9600 when the host runs at 96000
    // Hz. The convolver's own path is added to that.
    return own * hostRate / irRate + path;
}

void Module::reset() noexcept
{
    activePair[0].clear();
    activePair[1].clear();
    // The trim restarts from zero, so the sound fades in after a reset.
    trimRamp.reset (0.0f);
}

//==============================================================================
void Module::startWorker()
{
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    stopWorker();
    stopRequested.store (false, std::memory_order_release);
    worker = std::thread ([this] { workerLoop(); });
    // stopWorker leaves the state at stopped, in which process starts no switch. It becomes idle
    // only once the new worker exists, and the worker ignores requests until workerEnabled is 1.
    swapState.store (idle, std::memory_order_release);
    workerEnabled.store (1, std::memory_order_release);
}

void Module::stopWorker()
{
    // The old state is kept because it tells, after the join, whether a switch was cut short.
    const int32_t previous = swapState.exchange (stopped, std::memory_order_acq_rel);
    workerEnabled.store (0, std::memory_order_release);
    {
        // The flag is set under the lock so that the worker cannot check it, miss the change and
        // then go to sleep past the notification.
        std::lock_guard<std::mutex> lock (wakeLock);
        stopRequested.store (true, std::memory_order_release);
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
    // Cleared after the join: a load that was finishing cannot leave a stale flag.
    loadRequest.store (false, std::memory_order_relaxed);
    loadDone.store (false, std::memory_order_relaxed);
    // The staged filter of an abandoned switch never reached the active pair;
    // the pending filter is at least as new, so stage that one again.
    if (previous == loading || previous == fadingOut)
        updatePending = true;
}

void Module::workerLoop()
{
    while (! stopRequested.load (std::memory_order_acquire))
    {
        // The exchange takes the request, so each one is loaded once.
        if (workerEnabled.load (std::memory_order_acquire) == 1 && loadRequest.exchange (false, std::memory_order_acq_rel))
        {
            loadStagedIntoSpare();
            sparePair[0].clear();
            sparePair[1].clear();
            // Raised last, with release: when process sees it, the spare pair is completely loaded
            // and the worker no longer touches it.
            loadDone.store (true, std::memory_order_release);
            continue;
        }
        std::unique_lock<std::mutex> lock (wakeLock);
        wake.wait_for (lock, workerPollInterval, [this] { return stopRequested.load (std::memory_order_acquire); });
    }
}

void Module::loadStagedIntoSpare()
{
    const int32_t preDelay = staged->phase == 0 ? naturalPhasePreDelay : 0;
    sparePair[0].setImpulseResponse (staged->left.data(), staged->length, staged->rate, preDelay, 0, 0, false);
    sparePair[1].setImpulseResponse (staged->right.data(), staged->length, staged->rate, preDelay, 0, 0, false);
}

void Module::stagePending() noexcept
{
    // The worker reads the pending slot itself; later filters go to the
    // free slot, so it stays as it is until the worker is done with it.
    staged = pending;
}

void Module::swapPairs() noexcept
{
    // Allowed only while the worker is not using the spare pair: after loadDone has been taken, or
    // with the worker stopped. The pair that was playing becomes the spare for the next load, and
    // staged still describes the filter now active.
    std::swap (activePair, sparePair);
    hasActiveFilter = true;
    activeRate = staged->rate;
    activeLength = staged->length;
    activePhase = staged->phase;
    activeFilterLatency = staged->latency;
    activeLatency.store (latencyFor (activeRate, activeLength, activePhase, activeFilterLatency, sampleRate),
                         std::memory_order_release);
}

//==============================================================================
void Module::process (const float* const* input, float* const* output, int32_t n) noexcept
{
    if (n <= 0)
        return;
    float* left = output[0];
    float* right = output[1];

    trimRamp.computeRamp (n);
    // The trim comes before the convolution and writes to the output, so the later stages all work
    // in place there.
    trimRamp.apply (input[0], left, n);
    trimRamp.apply (input[1], right, n);

    if (enabled)
    {
        // Switching back on starts from silence instead of replaying the
        // history the filters held when they were switched off.
        if (! wasEnabled && hasActiveFilter)
        {
            activePair[0].clear();
            activePair[1].clear();
        }
        // Switching advances only in this call. While the module is disabled, a pending filter or
        // a half-finished fade stays where it is and continues once it is enabled again.
        switchAndConvolve (left, right, n);
    }
    wasEnabled = enabled;

    applyWidth (left, right, n);
}

void Module::processInPlace (float* const* channels, int32_t n) noexcept
{
    process (channels, channels, n);
}

void Module::convolveActive (float* left, float* right, int32_t n) noexcept
{
    if (! hasActiveFilter)
        return;
    // Each channel has its own convolver; without an active filter the trimmed signal passes
    // unchanged.
    activePair[0].processInPlace (left, n);
    activePair[1].processInPlace (right, n);
}

void Module::switchAndConvolve (float* left, float* right, int32_t n) noexcept
{
    switch (swapState.load (std::memory_order_acquire))
    {
        case idle:
            if (updatePending)
            {
                // Cleared before staging, so a filter that arrives during the switch sets it again
                // and is picked up at the next idle block.
                updatePending = false;
                if (pending->length > 0)
                {
                    stagePending();
                    swapState.store (loading, std::memory_order_release);
                    // Raised last, with release, so the worker that takes the request sees the
                    // staged pointer written before it.
                    loadRequest.store (true, std::memory_order_release);
                }
            }
            convolveActive (left, right, n);
            return;

        case loading:
            if (! loadDone.exchange (false, std::memory_order_acquire))
            {
                convolveActive (left, right, n);
                return;
            }
            // Without an active filter there is nothing to fade out; the zero count falls through
            // and swaps within this same block.
            fadeOutCounter = hasActiveFilter ? crossfadeLength : 0;
            swapState.store (fadingOut, std::memory_order_release);
            [[fallthrough]];

        case fadingOut:
            if (const int32_t c = fadeOutCounter; c > 0)
            {
                convolveActive (left, right, n);
                // Straight fall while a block's worth remains; a shorter rest
                // is stretched to end on the block's last sample. Floating
                // point keeps every gain at or below 1.
                const int32_t m = std::max (n, c);
                const float divisor = static_cast<float> (m) / static_cast<float> (c) * static_cast<float> (crossfadeLength);
                fadeOutCounter = m;
                for (int32_t i = 0; i < n; ++i, --fadeOutCounter)
                {
                    const float gain = static_cast<float> (fadeOutCounter) / divisor;
                    left[i] *= gain;
                    right[i] *= gain;
                }
                return;
            }
            swapPairs();
            fadeInCounter = crossfadeLength;
            swapState.store (fadingIn, std::memory_order_release);
            [[fallthrough]];

        case fadingIn:
        {
            // This fade shapes the signal going into the new filter, whereas the fade-out shapes
            // what the old one puts out. The gain starts at 0 and rises by 1 / length per sample,
            // and the counter carries the fade across blocks. With a length of 0 the loop is
            // skipped and the state returns to idle at once.
            const int32_t k = std::min (fadeInCounter, n);
            const float length = static_cast<float> (std::max (crossfadeLength, 1));
            for (int32_t i = 0; i < k; ++i, --fadeInCounter)
            {
                const float gain = 1.0f - static_cast<float> (fadeInCounter) / length;
                left[i] *= gain;
                right[i] *= gain;
            }
            if (fadeInCounter <= 0)
                swapState.store (idle, std::memory_order_release);
            convolveActive (left, right, n);
            return;
        }

        // Reached in the stopped state: the active pair keeps playing and no switch moves on until
        // startWorker sets the state to idle.
        default:
            convolveActive (left, right, n);
            return;
    }
}

void Module::applyWidth (float* left, float* right, int32_t n) const noexcept
{
    const float w = width;
    for (int32_t i = 0; i < n; ++i)
    {
        // Both samples are read before either is written, since each result needs both. For left 1
        // and right 0, a width of 1 returns them unchanged, 0 gives 0.5 on both sides, and 2 gives
        // 1.5 and -0.5. The sum of the two channels stays the same at any width.
        const float l = left[i], r = right[i];
        const float sum = l + r;
        const float d = (l - r) * w;
        left[i] = (d + sum) * 0.5f;
        right[i] = (sum - d) * 0.5f;
    }
}

} // namespace Zo::Lor::FX::Qel3
