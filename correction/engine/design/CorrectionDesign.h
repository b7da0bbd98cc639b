#pragma once

#include "correction/engine/design/FilterDesigner.h"
#include "correction/engine/design/TargetPoints.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** One calculation of the filter calculator, free of threads and state
    nodes: target points, target curve and virtual device shaping, the
    designer's configuration, the filter pair and the predicted response.

    Allocates (the designer, the curves) in the first `prepare` and reuses
    them in every later one, so that one object kept for many calculations
    costs its 2.8 MB once. Keeps the target curve for the next calculation
    with the same points, rate and device (the user changed the smoothing,
    the phase or the length), where the bins fall on the curve for the next
    with the same point frequencies (a point dragged up or down), and the
    designer keeps what it can in turn: each calculation gives to the bit
    what a new object gives. Used by one thread at a time: the filter
    calculator's, or any in tests and benchmarks. */
class CorrectionDesign
{
public:
    static constexpr int numSpectrumValues = FilterDesigner::transformSize;
    static constexpr int numPredictedBins = FilterDesigner::transformSize / 2;
    static constexpr int numTargetPoints = 6;

    struct Settings
    {
        juce::String smoothingType { "Med" }; // "Min", "Med", "Max"
        juce::String phaseType { "Natural" }; // "Linear", "Natural"
        bool combinedLR = false;
        float lowRange = 20.0f;
        float highRange = 20000.0f;
        int irSizeLinear = 3;
        int irSizeNatural = 5;
        std::vector<std::pair<float, float>> targetPoints; // (Hz, dB), in child order
    };

    /** The two measured channels: packed spectra of 32768 values each. */
    struct Measurement
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int numValues = 0;
        int numChannels = 0;
        double sampleRate = 0.0;
    };

    /** A virtual device's response; count 0 leaves the target unshaped. */
    struct Device
    {
        const float* frequencies = nullptr;
        const float* levels = nullptr;
        int count = 0;
        float referenceLevel = 0.0f;
        float width = 1.0f;
    };

    struct SmoothingWidths
    {
        float low, high;
    };

    /** Octaves below and above the split band for a smoothing type and phase. */
    static SmoothingWidths smoothingWidths (const juce::String& smoothingType, bool linearPhase) noexcept;

    /** Whether a measurement is one the designer is built for: two channels
        of exactly 32768 values that Lor::TK::isUsableSpectrum accepts, at a
        plausible sample rate. */
    static bool isUsableMeasurement (const Measurement& measurement) noexcept;

    /** Linear gain of a target point: 10^(dB/20), or exactly 0 at -100 dB and below. */
    static float targetPointGain (float gainDb) noexcept;

    CorrectionDesign();
    ~CorrectionDesign();

    /** Builds the target curve (shaped by the device when it has points) and
        configures the designer with the measurement, as a new one. Returns false, doing
        nothing else, when the settings do not hold exactly six target points
        or the measurement is not usable. */
    bool prepare (const Settings& settings, const Measurement& measurement, const Device& device);

    /** Asked between and within the design stages; returning true gives up
        the calculation in hand. */
    void setAbortCheck (std::function<bool()> shouldAbort);

    /** The filter pair (getIRLength() taps each). False when abandoned. */
    bool designFilters (float* left, float* right, float& latency);

    /** Predicted after-correction magnitudes of bins 0 .. 16383 per channel.
        False when abandoned. */
    bool predictResponse (float* left, float* right);

    int getIRLength() const noexcept;
    bool isLinearPhase() const noexcept { return linearPhase; }
    float getWidth() const noexcept { return width; }
    double getSampleRate() const noexcept { return sampleRate; }
    /** Minus the largest correction gain of the last filter pair, in dB. */
    float getMaxAllowableTrim() const noexcept;

    const std::vector<float>& getTargetCurve() const noexcept { return targetCurve; }

private:
    bool shouldAbort() const { return abortCheck != nullptr && abortCheck(); }

    // Everything the target curve depends on, as the last curve was built from.
    struct TargetKey
    {
        std::vector<std::pair<float, float>> points;
        double sampleRate = 0.0;
        std::vector<float> deviceFrequencies, deviceLevels;
        float deviceReference = 0.0f;
        bool valid = false;
    };
    bool targetCurveIsFor (const Settings&, double rate, const Device&) const noexcept;

    std::unique_ptr<FilterDesigner> designer;
    std::vector<float> targetCurve, work;
    TargetKey targetKey;
    TargetCurveBins targetBins;
    std::function<bool()> abortCheck;
    bool linearPhase = false;
    float width = 1.0f;
    double sampleRate = 0.0;
};

} // namespace Zo::Products::Qel3::Correction::Engine
