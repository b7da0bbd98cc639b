#pragma once

#include "correction/engine/analyser/StereoFifo.h"
#include "dsp/core/AlignedBuffer.h"
#include "dsp/fft/RealFFT.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Turns a stream of stereo samples into level spectra for the analyser.

    Threads: everything runs on the message thread, except that pushInput may
    come from one other thread than processFrames (the FIFO is lock-free and
    the enabled flag atomic). configure and setCapacity allocate;
    processFrames allocates nothing.

    Point i of the spectrum (0 .. N-1) stands for i * sampleRate / (2N) Hz;
    levels are in dB, -200 meaning nothing.
*/
class FFTSource
{
public:
    struct Settings
    {
        int32_t numPoints = 0; // N; the FFT length is 2N
        double sampleRate = 0.0;
        int32_t overlap = 1;           // frames per frame length; hop = 2N / overlap
        int32_t channelMode = 2;       // 0 left, 1 right, 2 left + right, 3 left - right
        int32_t windowType = 4;        // 0 none, 1 Hann, 2 Hamming, 3 Blackman-Harris, 4 flat-top
        int32_t averagingMode = 0;     // 0 peak with release, 1 exponential, 2 running mean
        float averaging = 0.0f;        // weight of the newest frame (exponential mode)
        float releaseMs = 500.0f;      // time to fall by 40 dB (peak mode)
        float slopeDbPerOctave = 0.0f; // tilt about 1 kHz

        bool operator== (const Settings&) const = default;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void settingsChanged (FFTSource&, const Settings& /*previous*/, const Settings& /*current*/) {}
        virtual void spectraStarting (FFTSource&, int32_t /*count*/) {}
        virtual void spectrumReady (FFTSource&, int32_t remaining, const float* levels) = 0;
        virtual void spectraFinished (FFTSource&) {}
    };

    static constexpr int32_t defaultCapacity = 22050;
    static constexpr float silentLevel = -200.0f;

    FFTSource();
    FFTSource (int32_t capacity, const Settings& settings);
    ~FFTSource();
    FFTSource (const FFTSource&) = delete;
    FFTSource& operator= (const FFTSource&) = delete;

    void setEnabled (bool shouldBeEnabled) noexcept;
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_acquire) != 0; }

    void pushInput (const float* left, const float* right, int32_t count) noexcept;
    void processFrames();
    void configure (const Settings& newSettings);
    Settings getSettings() const { return settings; }

    void clearSpectrum() noexcept;
    void discardInput() noexcept { fifo.discard(); }
    void setCapacity (int32_t capacity);
    int32_t getCapacity() const noexcept { return fifo.getCapacity(); }
    int32_t getNumWaiting() const noexcept { return fifo.getNumReady(); }

    /** Copies up to count samples per channel and advances by the number
        copied divided by the overlap. Returns the number copied. */
    int32_t readRaw (float* left, float* right, int32_t count) noexcept;

    void addListener (Listener* listener, bool perFrame, bool notifyNow);
    void removeListener (Listener* listener);

    /** The shown spectrum: getSettings().numPoints values in dB. */
    const float* getLevels() const noexcept { return levels.data(); }
    /** The dB added to each point by the slope. */
    const float* getSlopeTable() const noexcept { return slope.data(); }
    bool isClear() const noexcept { return clear; }

private:
    void allocateForPoints();
    void buildWindow();
    void buildSlopeTable();
    void updateLevels();
    int32_t effectiveOverlap() const noexcept { return settings.overlap >= 1 ? settings.overlap : 1; }

    template <typename Call>
    static void notify (std::vector<Listener*>& list, Call&& call);

    StereoFifo fifo;
    std::atomic<int32_t> enabled { 1 };
    std::unique_ptr<Lor::TK::RealFFT> fft;
    Lor::TK::AlignedBuffer frameA, frameB, window, slope, averages, levels;
    bool clear = true;
    int32_t frameCount = 0;
    Settings settings;
    std::vector<Listener*> perCallListeners, perFrameListeners;
};

} // namespace Zo::Products::Qel3::Correction::Engine
