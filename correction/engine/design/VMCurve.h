#pragma once

#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** The gain of a virtual playback device per bin of the designer's
    32768-point transform grid, and the target curve it shapes.
    Allocates only at construction; a plain single-threaded object. */
class VMCurve
{
public:
    static constexpr int transformSize = 32768;
    static constexpr int numBins = transformSize / 2 + 1;

    VMCurve();

    /** Back to gain 1 in every bin and a flat target. */
    void reset() noexcept;

    /** Gains from a device response given as `count` (Hz, dB) points
        ascending in frequency, normalised so that `referenceLevelDb` becomes
        0 dB; flat beyond the first and last points. Allocates. A response
        without points leaves every gain at 1. */
    void build (const float* frequencies, const float* levelsDb, int count, float referenceLevelDb, float sampleRate);

    /** Copies a target curve of 32768 floats (packed layout). */
    void setTarget (const float* target) noexcept;

    /** Writes the target shaped by the device's gains (packed layout,
        32768 floats). `output` may be the caller's own target storage. */
    void applyTo (float* output) const noexcept;

    const std::vector<float>& getGains() const noexcept { return gains; }

private:
    std::vector<float> gains;  // bins 0 .. 16384
    std::vector<float> target; // packed layout
};

} // namespace Zo::Products::Qel3::Correction::Engine
