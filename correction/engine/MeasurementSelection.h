#pragma once

#include "common/state/Node.h"

#include <juce_core/juce_core.h>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Whether a `Measurement` value may name a measurement file. The value
    comes from the host's session and the settings file, so it is outside
    input: it is refused unless `Common::measurementFileIn` accepts it, so that
    it can only ever name a file directly inside the measurement folders. */
bool isAcceptableMeasurementName (const juce::String& name);

/** The file a measurement name stands for: "<name>.qel3a" in the results
    folder when it exists there, else the same name in the legacy folder
    (whether or not it exists). An empty file for a refused name. */
juce::File findMeasurementFile (const juce::String& name);

/** Loads the measurement the node's `Measurement` names (without its
    recordings) and stores its spectra into `MeasurementFFT`, as one
    two-channel buffer at its rate, and its monitor id into
    `CorrectionSpeaker`. False, with nothing changed, for a refused name or a
    file that is missing, a folder, empty or not a valid measurement file;
    whyNot, when given, then says which. Message thread. */
bool loadSelectedMeasurement (Common::State::Node& correctionNode, juce::String* whyNot = nullptr);

/** When the node's `Measurement` names none of the listed measurement files,
    selects the first listed one that loads (none: nothing changes). Returns
    whether it changed `Measurement`. Message thread. */
bool selectStartupMeasurement (Common::State::Node& correctionNode);

} // namespace Zo::Products::Qel3::Correction::Engine
