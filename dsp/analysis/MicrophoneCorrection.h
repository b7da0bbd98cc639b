#pragma once

#include <cstdint>
#include <span>

namespace Zo::Lor::TK
{

/** The microphone a measurement was taken with; the values are those stored
    in a measurement's "SelectedMicType" as text names. */
enum class MicType : int32_t
{
    Condenser = 0,       // built-in correction impulse response 0
    CondenserOrange = 1, // built-in correction impulse response 1
    MEMS = 2,            // built-in correction impulse response 2
    Generic = 3,         // the user's calibration times the built-in curve
    Flat = 4             // no correction
};

/** Built-in microphone correction data of the measurement analyser.

    Threads: the tables are generated on first use (which allocates) and are
    immutable afterwards; any thread may read them.
*/
namespace MicrophoneCorrection
{
    constexpr int32_t responseLength = 8192;
    constexpr int32_t curvePoints = 385;

    /** The correction impulse response (8192 samples) of Condenser,
        CondenserOrange or MEMS; empty for Generic, Flat and unknown values. */
    std::span<const float> getResponse (MicType type);

    struct CurvePoint
    {
        float frequency; // Hz
        float level;     // dB
        float second;    // used without conversion
    };

    /** The built-in curve of generic microphones: point 0 at 0 Hz repeating
        point 1, then 384 points on the 1/96-octave grid 20 * 2^(k / 96) Hz,
        k = 598 .. 981 (1500.362 Hz to 23833.085 Hz). */
    std::span<const CurvePoint> getCurve();
} // namespace MicrophoneCorrection

} // namespace Zo::Lor::TK
