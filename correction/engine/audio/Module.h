#pragma once

#include "correction/engine/audio/GainRamp.h"
#include "correction/engine/audio/ResamplingConvolver.h"
#include "dsp/core/AlignedBuffer.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace Zo::Lor::FX::Qel3
{

/** The plug-in's audio path for one stereo signal: smoothed trim, one
    correction filter per channel convolved with zero latency, glitch-free
    switching to new filters, and stereo width.

    A new filter is made ready off the audio thread (prepareFilter), handed
    over to the audio thread by exchanging buffers with a slot of the module
    (takeFilter: pointers only, no samples copied), staged at the start of a
    block by pointing the worker at that slot, loaded into the spare convolver
    pair by the module's worker thread, and crossfaded in by the audio thread:
    the old filter's output fades out, then the new filter's input fades in.

    Threads:
    - audio: process, processInPlace, setTrimDecibels, takeFilter,
      setFilterMono, setFilterStereo, setPassThrough and writes of `enabled` and `width`; these allocate
      nothing, take no lock and never wait.
    - prepare (message or host thread, never during process): prepare,
      release, setSampleRate, setMaxBlockSize, setCrossfadeMs, reset and the
      immediate loads; these stop the worker, allocate, and restart it.
    - worker: loads staged filters into the spare pair.
    - any (not the audio thread): prepareFilter, which allocates.
    - any: getLatencySamples of the switched-in filter (atomic). */
class Module
{
public:
    static constexpr int32_t maxFilterLength = 16384;

    /** A filter with its storage: the slots of the module and the filters
        handed to it. Its buffers always hold maxFilterLength samples. */
    struct Filter
    {
        float rate = 0.0f;
        int32_t length = 0;
        int32_t phase = 0;
        int32_t latency = 0;
        Lor::TK::AlignedBuffer left, right;
    };

    Module();
    ~Module();
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    void prepare();
    void release();
    void setSampleRate (float rate);
    void setMaxBlockSize (int32_t n);
    void setCrossfadeMs (float ms);

    void setTrimDecibels (float decibels) noexcept;

    /** Whether a filter of this shape can be handed to setFilterMono or
        setFilterStereo: one or two channels, 1 to maxFilterLength samples, a
        positive finite rate. Check it before sending a filter to the audio
        thread. */
    static bool isAcceptableFilter (int32_t numChannels, int32_t length, float irRate) noexcept;

    /** A filter copied into storage of its own, ready for takeFilter; null
        when isAcceptableFilter refuses it. Allocates: never on the audio
        thread. */
    static std::unique_ptr<Filter> prepareFilter (const float* left, const float* right, float irRate, int32_t length,
                                                  int32_t phase, int32_t latency);

    /** Takes over a prepared filter's storage as the pending filter, giving
        the filter storage the module no longer needs in exchange, which its
        owner frees off the audio thread. It switches in once the current
        switch is over. False (and nothing exchanged) before prepare or for a
        filter that prepareFilter did not make. */
    bool takeFilter (Filter& filter) noexcept;

    /** Copy a filter into a free slot as the pending filter; it switches in
        once the current switch is over. A filter that isAcceptableFilter
        refuses is ignored (false). The processor hands its filters over with
        takeFilter instead, which copies nothing on the audio thread. */
    bool setFilterMono (const float* samples, float irRate, int32_t length, int32_t phase, int32_t latency) noexcept;
    bool setFilterStereo (const float* left, const float* right, float irRate, int32_t length, int32_t phase,
                          int32_t latency) noexcept;

    /** Stages the identity: a unit impulse at the host rate, so that with no
        filter of its own the audio is neither resampled nor delayed. It
        follows later changes of the host rate. */
    bool setPassThrough() noexcept;

    /** Loads a filter with the worker stopped and switches it in at once,
        without a crossfade. */
    void loadFilterMonoNow (const float* samples, float irRate, int32_t length, int32_t phase, int32_t latency);
    void loadFilterStereoNow (const float* left, const float* right, float irRate, int32_t length, int32_t phase,
                              int32_t latency);

    /** The delay the newest filter gives the audio at the host rate: the
        filter's own delay scaled to the host rate, plus what resampling it
        (its pre-delay) and convolving it at a lower rate (the oversampler)
        add. 0 before any filter. */
    float getLatencySamples() const noexcept;
    /** The same for the filter that is convolving now; changes when a filter
        of another rate, phase or latency is switched in. */
    float getActiveLatencySamples() const noexcept { return activeLatency.load (std::memory_order_acquire); }
    static float latencyFor (float irRate, int32_t length, int32_t phase, int32_t filterLatency, float hostRate) noexcept;

    /** n at most the maximum block size and a multiple of 4. */
    void process (const float* const* input, float* const* output, int32_t n) noexcept;
    void processInPlace (float* const* channels, int32_t n) noexcept;

    /** Clears the active filters' history and restarts the trim from silence. */
    void reset() noexcept;

    // Written directly by the processor's closures on the audio thread.
    bool enabled = true;
    float width = 1.0f;

    // For observers on the audio thread or while processing is stopped.
    int32_t getSwapState() const noexcept { return swapState.load (std::memory_order_acquire); }
    bool hasFilter() const noexcept { return hasActiveFilter; }
    int32_t getCrossfadeLength() const noexcept { return crossfadeLength; }
    bool isPrepared() const noexcept { return prepared; }

    enum SwapState : int32_t
    {
        stopped = 0,
        idle = 1,
        loading = 2,
        fadingOut = 3,
        fadingIn = 4
    };

private:
    void startWorker();
    void stopWorker();
    void workerLoop();
    void loadStagedIntoSpare();
    void stagePending() noexcept;
    Filter* freeSlot() noexcept;
    void swapPairs() noexcept;
    void switchAndConvolve (float* left, float* right, int32_t n) noexcept;
    void convolveActive (float* left, float* right, int32_t n) noexcept;
    void applyWidth (float* left, float* right, int32_t n) const noexcept;
    void updateCrossfadeLength() noexcept;
    void resetFadeCounters() noexcept { fadeOutCounter = fadeInCounter = crossfadeLength; }

    bool prepared = false;
    int32_t maxBlockSize = 0;
    float sampleRate = 0.0f;
    int32_t filterLatency = 0;
    GainRamp trimRamp;

    // Three slots: the newest filter (pending), the one the worker loads or
    // loaded last (staged, often the same slot), and one free for the next
    // filter, so that a new filter never touches the slot the worker reads.
    std::array<Filter, 3> slots;
    Filter* pending = &slots[0];
    Filter* staged = &slots[0];
    float activeRate = 0.0f;
    int32_t activeLength = 0, activePhase = 0, activeFilterLatency = 0;
    std::atomic<float> activeLatency { 0.0f };

    std::array<ResamplingConvolver, 4> convolvers;
    ResamplingConvolver* activePair = &convolvers[0];
    ResamplingConvolver* sparePair = &convolvers[2];

    std::atomic<int32_t> swapState { stopped };
    std::atomic<int32_t> workerEnabled { 0 };
    std::atomic<bool> loadRequest { false };
    std::atomic<bool> loadDone { false };
    std::atomic<bool> stopRequested { false };
    std::thread worker;
    std::mutex wakeLock; // worker and prepare thread only
    std::condition_variable wake;

    bool updatePending = true;
    bool pendingIsPassThrough = false;
    bool hasActiveFilter = false;
    bool wasEnabled = true;
    float crossfadeMs = 1.0f;
    int32_t crossfadeLength = 0;
    int32_t fadeOutCounter = 0, fadeInCounter = 0;
};

} // namespace Zo::Lor::FX::Qel3
