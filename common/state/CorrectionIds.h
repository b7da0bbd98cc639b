/*
 * Gives the code around the correction state tree one shared set of names, split into node types,
 * keys and, in a nested namespace, the values of one key. ValueTree writes node types as XML tags
 * and keys as attribute names, so a new one should begin with a letter and hold only letters,
 * digits and underscores. Comparison is by exact text, including case.
 */
#pragma once

#include <juce_core/juce_core.h>

/** Node types, keys and virtual-device ids of the correction plug-in's state
    tree. Each constant's text is the key itself. */
namespace Zo::Products::Qel3::Common::State::CorrectionIds
{
// Node types.
inline const juce::Identifier Qel3CorrectionNode { "Qel3CorrectionNode" };
// Each target point is a node of its own carrying the same two keys, so the number of points needs
// no numbered key names.
inline const juce::Identifier CustomPointNode { "CustomPointNode" };

// Keys of the correction node.
inline const juce::Identifier GammaCorrection { "GammaCorrection" };
inline const juce::Identifier ViewedMainPanelId { "ViewedMainPanelId" };
inline const juce::Identifier RTAEnabled { "RTAEnabled" };
inline const juce::Identifier SelectedCustomPoint { "SelectedCustomPoint" };
inline const juce::Identifier IsCalculatingFilter { "IsCalculatingFilter" };
// Has the same text as the constant of this name in AnalysisIds, so the two compare equal although
// they are separate objects.
inline const juce::Identifier CorrectionSpeaker { "CorrectionSpeaker" };
inline const juce::Identifier CurveEnabledBeforeL { "CurveEnabledBeforeL" };
inline const juce::Identifier CurveEnabledBeforeR { "CurveEnabledBeforeR" };
inline const juce::Identifier CurveEnabledAfterL { "CurveEnabledAfterL" };
inline const juce::Identifier CurveEnabledAfterR { "CurveEnabledAfterR" };
inline const juce::Identifier CurveEnabledTarget { "CurveEnabledTarget" };
inline const juce::Identifier AfterFFT { "AfterFFT" };
inline const juce::Identifier MaxAllowableTrim { "MaxAllowableTrim" };
inline const juce::Identifier ScaleRatioW { "ScaleRatioW" };
inline const juce::Identifier ScaleRatioH { "ScaleRatioH" };
inline const juce::Identifier Measurement { "Measurement" };
// The analysis tree has the pair MeasurementFFT_L and MeasurementFFT_R instead. The texts differ,
// so a constant of one tree does not find the property of the other.
inline const juce::Identifier MeasurementFFT { "MeasurementFFT" };
inline const juce::Identifier VirtualMonitoringResponse { "VirtualMonitoringResponse" };
inline const juce::Identifier FilterIRLatency { "FilterIRLatency" };
inline const juce::Identifier FilterIRPhase { "FilterIRPhase" };
// A lookup needs the whole text, so this key does not also match FilterIRLatency or FilterIRPhase.
inline const juce::Identifier FilterIR { "FilterIR" };
inline const juce::Identifier IRWidth { "IRWidth" };
inline const juce::Identifier Target { "Target" };
inline const juce::Identifier VirtualMonitoring { "VirtualMonitoring" };
inline const juce::Identifier CombinedLR { "CombinedLR" };
inline const juce::Identifier SmoothingType { "SmoothingType" };
// A node without this property gives a void value, which reads as false unless the caller passes a
// default.
inline const juce::Identifier CorrectionEnabled { "CorrectionEnabled" };
inline const juce::Identifier LowRange { "LowRange" };
inline const juce::Identifier HighRange { "HighRange" };
inline const juce::Identifier Trim { "Trim" };
inline const juce::Identifier MeterPreOrPost { "MeterPreOrPost" };
inline const juce::Identifier MeterType { "MeterType" };
inline const juce::Identifier PhaseType { "PhaseType" };
inline const juce::Identifier RTANumPoints { "RTANumPoints" };
inline const juce::Identifier RTAOverlap { "RTAOverlap" };
inline const juce::Identifier RTAAveraging { "RTAAveraging" };
inline const juce::Identifier RTARelease { "RTARelease" };
inline const juce::Identifier RTASlope { "RTASlope" };
inline const juce::Identifier CurveSmoothing { "CurveSmoothing" };
inline const juce::Identifier IRSizeNatural { "IRSizeNatural" };
inline const juce::Identifier IRSizeLinear { "IRSizeLinear" };

// Keys of a target point ("CustomPointNode").
inline const juce::Identifier PointFreq { "PointFreq" };
inline const juce::Identifier PointGain { "PointGain" };

// Values of VirtualMonitoring: "Off" and the built-in virtual devices,
// in the order the schema offers them.
namespace VirtualDevices
{
    // These serve as values, not keys: what a property holds is compared with their text, so
    // renaming one orphans the choice in trees that hold the old text.
    inline const juce::Identifier Off { "Off" };
    inline const juce::Identifier OstraMM { "OstraMM" };
    inline const juce::Identifier OstraMTM { "OstraMTM" };
    inline const juce::Identifier K22 { "K22" };
    inline const juce::Identifier R17 { "R17" };
    inline const juce::Identifier M48C { "M48C" };
    inline const juce::Identifier M52C { "M52C" };
    inline const juce::Identifier T714 { "T714" };
    inline const juce::Identifier V882 { "V882" };
    inline const juce::Identifier R63 { "R63" };
    inline const juce::Identifier Laptop15 { "Laptop15" };
    inline const juce::Identifier Phone61 { "Phone61" };
    inline const juce::Identifier TV49 { "TV49" };
    inline const juce::Identifier TV26 { "TV26" };
    inline const juce::Identifier Car { "Car" };
} // namespace VirtualDevices
} // namespace Zo::Products::Qel3::Common::State::CorrectionIds
