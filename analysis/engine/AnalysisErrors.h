#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** Why a capture failed: a bit set, 0 for no error. The same value is kept on
    the measuring point ("MeasureStepErrorFlags") and on the root
    ("AnalysisResultErrorFlags"). */
using AnalysisErrorFlags = int32_t;

namespace AnalysisError
{
    constexpr AnalysisErrorFlags deviceInterrupted = 0x1; // device stopped, restarted or at another rate
    constexpr AnalysisErrorFlags noSweepForRate = 0x2;
    constexpr AnalysisErrorFlags leftOverload = 0x4;
    constexpr AnalysisErrorFlags rightOverload = 0x8;
    constexpr AnalysisErrorFlags leftTooWeak = 0x10;
    constexpr AnalysisErrorFlags rightTooWeak = 0x20;
    constexpr AnalysisErrorFlags unknown = 0x40;
    constexpr AnalysisErrorFlags microphoneClipped = 0x80;
    constexpr AnalysisErrorFlags leftTooMuchDelay = 0x100;
    constexpr AnalysisErrorFlags rightTooMuchDelay = 0x200;
    constexpr AnalysisErrorFlags tooMuchNoise = 0x400;
    constexpr AnalysisErrorFlags deviceStopped = 0x800; // the interface went away (unplugged, its JACK client or server gone)
} // namespace AnalysisError

/** The lines that tell the user what to do about a failed capture, grouped
    (unknown, interface, stopped interface, overload, weak signal, delay,
    noise) with each group at most once however many of its bits are set.
    Bits above 0x800 and the sign bit add nothing. Pure function, any thread. */
juce::StringArray explainAnalysisErrors (AnalysisErrorFlags flags);

} // namespace Zo::Products::Qel3::Analysis::Engine
