#pragma once

#include "dsp/core/AlignedBuffer.h"
#include "dsp/filters/FilterSections.h"
#include "dsp/meters/SlidingMeanSquare.h"

#include <array>
#include <cstdint>

namespace Zo::Products::Qel3::Correction::Engine
{

/** K-weighted loudness of up to two channels (ITU-R BS.1770): momentary
    (400 ms), short-term (3 s) and integrated with the absolute gate at
    -70 LUFS and the relative gate 10 LU below, over a histogram of momentary
    levels taken once per call.

    Threads: message thread only. setSampleRate and setMaximumBlockSize
    allocate; process allocates nothing and takes at most the maximum block.
*/
class LoudnessMeter
{
public:
    static constexpr int32_t numLevels = 800;

    LoudnessMeter();
    ~LoudnessMeter();
    LoudnessMeter (const LoudnessMeter&) = delete;
    LoudnessMeter& operator= (const LoudnessMeter&) = delete;

    void prepare();
    void release();
    void setSampleRate (double rate);
    void setMaximumBlockSize (int32_t samples);
    int32_t getMaximumBlockSize() const noexcept { return maximumBlock; }

    void process (const float* const* channels, int32_t count, int32_t numChannels) noexcept;

    void reset() noexcept;
    void resetIntegrated() noexcept;
    void resetShortTerm() noexcept;
    void resetMomentary() noexcept;

    float getMomentaryLoudness (float floor) const noexcept { return toLufs (momentary, floor); }
    float getShortTermLoudness (float floor) const noexcept { return toLufs (shortTerm, floor); }
    float getIntegratedLoudness (float floor) const noexcept { return toLufs (integrated, floor); }
    float getMaxMomentaryLoudness (float floor) const noexcept { return toLufs (maxMomentary, floor); }
    float getMaxShortTermLoudness (float floor) const noexcept { return toLufs (maxShortTerm, floor); }

    static double lufsToMeanSquare (double lufs) noexcept;
    static double meanSquareToLufs (double meanSquare) noexcept;
    int32_t findLevel (double meanSquare) const noexcept;

    int32_t getMomentaryLength() const noexcept { return momentaryLength; }
    int32_t getShortTermLength() const noexcept { return shortTermLength; }
    bool isLowpassActive() const noexcept { return lowpassActive; }

private:
    float toLufs (float meanSquare, float floor) const noexcept;

    int32_t momentaryLength = 0;
    int32_t shortTermLength = 0;
    double sampleRate = 0.0;
    double absoluteGate;
    double relativeGateFactor = 0.1;
    int32_t maximumBlock = 10000;
    bool prepared = false, ready = false, lowpassActive = false;
    std::array<Lor::TK::AlignedBuffer, 2> scratch;
    std::array<Lor::TK::Biquad, 2> shelf, highpass;
    std::array<Lor::TK::FourthOrderFilter, 2> lowpass;
    std::array<Lor::TK::SlidingMeanSquare, 2> momentaryWindows, shortTermWindows;
    std::array<uint32_t, numLevels> histogram {};
    float integrated = 0.0f, shortTerm = 0.0f, momentary = 0.0f;
    float maxShortTerm = 0.0f, maxMomentary = 0.0f;
};

} // namespace Zo::Products::Qel3::Correction::Engine
