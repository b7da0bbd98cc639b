#pragma once

#include "common/state/Node.h"

#include <functional>
#include <vector>

/** What the response graph's curves draw: data functions that hold copies of
    everything they read (never the node), prepared once per change of their
    inputs. A curve calls its data function with the ascending frequencies of
    its pixel columns (Hz) and gets one value in dB per frequency.

    Making a data function allocates and runs on the message thread; the
    function itself may then be called on any one thread at a time (the
    OpenGL render thread while the message thread is locked).
*/
namespace Zo::Products::Qel3::Common::Components
{
using CurveDataFunction = std::function<void (const std::vector<float>& frequencies, std::vector<float>& values)>;

/** Measured magnitudes are stored relative to this level: 0.01 draws at 0 dB. */
inline constexpr float measurementReferenceLevelDb = -40.0f;

/** Bins of the play-view target: half of a 32768-point transform. */
inline constexpr int targetCurveBins = 16384;

/** A measured channel ("before") from `MeasurementFFT`'s value: the even-indexed
    values of the packed spectrum (the magnitudes of bins 0 .. N/2 - 1),
    smoothed over `smoothingOctaves` with log-frequency windows, drawn
    relative to the measurement reference level. Empty when the value is no
    audio buffer, or the buffer lacks the channel or samples. */
CurveDataFunction makeBeforeCurveData (const juce::var& measurementFFT, int channel, float smoothingOctaves);

/** A predicted channel ("after") from `AfterFFT`'s value: one magnitude per
    bin, already relative to the reference level. Empty as above. */
CurveDataFunction makeAfterCurveData (const juce::var& afterFFT, int channel, float smoothingOctaves);

/** The target the correction aims at: the six points of the correction
    node's children as linear gains (gains at or below -100 dB count as 0) on
    the 16384 bins of the design transform at `sampleRate`, shaped by the
    node's `VirtualMonitoringResponse` when it has frequencies. Empty unless
    the node has exactly six children. */
CurveDataFunction makePlayTargetCurveData (const State::Node& correctionNode, double sampleRate);

/** The target as the user shapes it: the curve over the six points' dB gains
    evaluated at the requested frequencies. Empty unless the node has exactly
    six children. */
CurveDataFunction makeEditTargetCurveData (const State::Node& correctionNode);

/** The analyser: `points` spectrum values already in dB, value k at
    k x (sampleRate / 2) / points Hz. */
CurveDataFunction makeRtaCurveData (const float* spectrumDb, int points, double sampleRate);

} // namespace Zo::Products::Qel3::Common::Components
