/*
 * Gives the code that reads and writes the measurement state tree one shared set of property and
 * node names. MeasurementRecord follows them from the root through layers and positions down to
 * single sweeps. A lookup matches the whole text, so changing a text hides whatever a tree already
 * holds under the old one.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Node types and keys of the measurement program's state tree. Each
    constant's text is the key itself. */
namespace Zo::Products::Qel3::Common::State::AnalysisIds
{
// Node types.
inline const juce::Identifier Qel3AnalysisNode { "Qel3AnalysisNode" };
// MeasurementRecord takes the root's children as layers and their children as positions by depth
// alone, without comparing their types.
inline const juce::Identifier Layer { "Layer" };
inline const juce::Identifier MeasureStep { "MeasureStep" };
inline const juce::Identifier SingleSweepData { "SingleSweepData" };

// Keys of the root node.
inline const juce::Identifier ViewedStepId { "ViewedStepId" };
inline const juce::Identifier SelectedMeasureStepIndex { "SelectedMeasureStepIndex" };
inline const juce::Identifier CaptureInProgress { "CaptureInProgress" };
inline const juce::Identifier LevelTestIsOK { "LevelTestIsOK" };
inline const juce::Identifier AnalysisResultState { "AnalysisResultState" };
inline const juce::Identifier AnalysisResultErrorFlags { "AnalysisResultErrorFlags" };
inline const juce::Identifier AnalysisResultLastOkStepInd { "AnalysisResultLastOkStepInd" };
inline const juce::Identifier StepsAreLocked { "StepsAreLocked" };
inline const juce::Identifier CurrentLayerIndex { "CurrentLayerIndex" };
// Compared with the exact texts "Condenser", "CondenserOrange", "MEMS" and "Generic"; with another
// text the analysers are given no microphone type.
inline const juce::Identifier SelectedMicType { "SelectedMicType" };
// Used in the analysis only when the microphone type is "Generic", and passed over when its points
// are out of range.
inline const juce::Identifier CustomMicResponse { "CustomMicResponse" };
inline const juce::Identifier CustomMicResponseName { "CustomMicResponseName" };
inline const juce::Identifier OutputDevice { "OutputDevice" };
inline const juce::Identifier InputDevice { "InputDevice" };
inline const juce::Identifier OutputLeft { "OutputLeft" };
inline const juce::Identifier OutputRight { "OutputRight" };
inline const juce::Identifier MicChannel { "MicChannel" };
// Each recording must carry exactly this rate, or no record is gathered; saving accepts only 44100
// and 48000.
inline const juce::Identifier SampleRate { "SampleRate" };
inline const juce::Identifier BufferSize { "BufferSize" };
inline const juce::Identifier ListeningArea { "ListeningArea" };
inline const juce::Identifier IsPlayingTest { "IsPlayingTest" };
inline const juce::Identifier RecordedNoise { "RecordedNoise" };
// Becomes the file name of the saved measurement, so path separators and empty text are refused at
// saving.
inline const juce::Identifier CorrectionName { "CorrectionName" };
// Holds a UUID as text.
inline const juce::Identifier CorrectionSpeaker { "CorrectionSpeaker" };
inline const juce::Identifier MeasurementFFT_L { "MeasurementFFT_L" };
inline const juce::Identifier MeasurementFFT_R { "MeasurementFFT_R" };
inline const juce::Identifier DisplayZoom { "DisplayZoom" };
inline const juce::Identifier DisplayOffsetX { "DisplayOffsetX" };
inline const juce::Identifier DisplayOffsetY { "DisplayOffsetY" };
inline const juce::Identifier IRCalcMode { "IRCalcMode" };
// The audio-device engine's last device error; empty while the device runs.
inline const juce::Identifier DeviceError { "DeviceError" };

// Keys of a measuring point ("MeasureStep").
inline const juce::Identifier MeasureStepState { "MeasureStepState" };
inline const juce::Identifier MeasureStepErrorFlags { "MeasureStepErrorFlags" };
inline const juce::Identifier AnalysisProgress { "AnalysisProgress" };
inline const juce::Identifier RecordedTailL { "RecordedTailL" };
// Both tails are required: a position lacking either makes the gathering of the whole measurement
// fail.
inline const juce::Identifier RecordedTailR { "RecordedTailR" };

// Keys of one recorded sweep ("SingleSweepData").
inline const juce::Identifier DataL { "DataL" };
// Read together with DataL; a sweep with only one of the two is not usable.
inline const juce::Identifier DataR { "DataR" };
} // namespace Zo::Products::Qel3::Common::State::AnalysisIds
