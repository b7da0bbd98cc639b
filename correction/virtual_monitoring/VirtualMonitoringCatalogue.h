#pragma once

#include "common/state/VMResponse.h"

#include <juce_core/juce_core.h>

namespace Zo::Products::Qel3::Correction::Engine
{
/** A new response for the virtual device named `deviceId`: its levels on the
    shared grid, its reference level and its stereo width. The id must match
    one of the built-in device ids exactly (case-sensitive, untrimmed); any
    other id, "Off" and the empty id included, yields a new default response
    (reference 0, width 1, no points).

    Never null; the caller holds the only reference. Keeps no state, so any
    thread may call it, but it allocates: not for the audio thread. */
Common::State::VMResponse::Ptr makeVirtualMonitoringResponse (const juce::String& deviceId);
} // namespace Zo::Products::Qel3::Correction::Engine
