#pragma once

#include "common/state/NodeTypeDefinition.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace Zo::Products::Qel3::Correction::Engine
{

/** The state schema of the correction plug-in: the node type
    "Qel3CorrectionNode" with its 41 properties and the six target-point
    children of type "CustomPointNode".

    Registration and schema building run on the message thread only; the
    registry takes no lock. */

/** Default frequencies of the six target points, in child order. */
inline constexpr std::array<float, 6> defaultTargetPointFrequencies { 41.0f, 140.0f, 501.0f, 1600.0f, 5100.0f, 16000.0f };

/** The longest `Measurement` and `Target` texts kept from a session or the
    settings file; longer ones are cut. */
inline constexpr int maxMeasurementNameChars = 250;
inline constexpr int maxTargetNameChars = 64;

/** Whether a saved correction tree (a session blob or a target file) holds
    target points of the schema's shape: exactly six "CustomPointNode"
    children, none with children of its own, whose `PointFreq` and
    `PointGain`, where present, are numbers. Restoring any other list would
    leave the node with points no filter can be designed from. */
bool hasTargetPointsOfSchemaShape (const juce::ValueTree& savedTree);

/** Replaces the type's properties by the 41 correction keys and installs the
    hooks that create and reset the six target points. */
void buildCorrectionSchema (Common::State::NodeTypeDefinition& type);

/** Replaces the type's properties by `PointFreq` and `PointGain`. */
void buildCustomPointSchema (Common::State::NodeTypeDefinition& type);

/** Registers "Qel3CorrectionNode" unless it is registered already: the first
    plug-in instance of a process builds the schema, later ones reuse it. */
void registerCorrectionNodeType();

/** Registers "CustomPointNode" unless it is registered already. */
void registerCustomPointNodeType();

/** The display text of `GammaCorrection`: two decimals, "+" above zero,
    exactly "0.00" at zero. */
juce::String gammaCorrectionText (const juce::var& value);

} // namespace Zo::Products::Qel3::Correction::Engine
