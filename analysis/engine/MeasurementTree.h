#pragma once

#include "common/state/Node.h"
#include "common/state/NodeTypeDefinition.h"

#include <juce_core/juce_core.h>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** The fixed shape below the measurement program's root node: three "Layer"
    nodes of seven "MeasureStep" points, each point holding one
    "SingleSweepData" node per recorded sweep. No key of these types is saved
    anywhere: sweeps reach a file only through the measurement file.

    Registration takes effect on the first call for a type; later calls do
    nothing. Message thread only, like the node-type registry. */

juce::Identifier getLayerType();
juce::Identifier getMeasureStepType();
juce::Identifier getSingleSweepDataType();

/** The number of layers under the root and of points in each layer. */
constexpr int numMeasurementLayers = 3;
constexpr int numMeasureStepsPerLayer = 7;

void buildLayerSchema (Common::State::NodeTypeDefinition& definition);
void buildMeasureStepSchema (Common::State::NodeTypeDefinition& definition);
void buildAnalysisDataSchema (Common::State::NodeTypeDefinition& definition);

void registerLayerNodeType();
void registerMeasureStepNodeType();
void registerSingleSweepDataNodeType();

/** The layer's onCreate hook: seven fresh points, the first "Ready". */
void createLayerSteps (Common::State::Node& layer);

} // namespace Zo::Products::Qel3::Analysis::Engine
