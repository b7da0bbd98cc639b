#pragma once

#include "common/state/Node.h"
#include "common/state/NodeTypeDefinition.h"

#include <juce_core/juce_core.h>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** The root node type of the measurement program, "Qel3AnalysisNode": its
    thirty keys with defaults, constraints, categories and save scopes, and the
    onCreate hook that gives every new root its three layers.

    Message thread only, like the node-type registry. */

juce::Identifier getAnalysisNodeType();

/** Sets the onCreate hook and replaces the definition's properties with the
    thirty keys. Reads the wizard's step table and the monitor-model catalogue
    as they are at that moment. */
void buildAnalysisSchema (Common::State::NodeTypeDefinition& definition);

/** Registers "Qel3AnalysisNode" on the first call; later calls do nothing. */
void registerAnalysisNodeType();

/** The root's onCreate hook: registers "Layer" and appends three layers. */
void createAnalysisLayers (Common::State::Node& root);

/** Whether a device buffer size can run the engine: a power of two from 128
    to 4096. "BufferSize" accepts 64 to 4096 so that stored settings keep their
    range, but 64 and the sizes between the powers of two are never usable and
    must be refused wherever a buffer size is checked. */
bool isValidBufferSize (int bufferSize) noexcept;

} // namespace Zo::Products::Qel3::Analysis::Engine
