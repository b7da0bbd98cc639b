/*
 * Describes the node types of the measurement tree to the registry and fills each new layer with
 * its points. Registering a type hands the registry a build function, which replaces the
 * definition's properties with the type's own. The layer's build function also installs
 * createLayerSteps as the creation hook, so a new layer gets its step nodes from there, while
 * sweep data nodes are only described here, not created.
 */
#include "analysis/engine/MeasurementTree.h"

#include "common/state/AnalysisIds.h"
#include "common/state/StateIds.h"

namespace Zo::Products::Qel3::Analysis::Engine
{

namespace Ids = Common::State::Ids;
namespace AnalysisIds = Common::State::AnalysisIds;
using Common::State::NodeTypeDefinition;
using Common::State::NodeTypeRegistry;
using Common::State::PropertyDefinition;

namespace
{
    // Not saved to settings, presets or sessions.
    PropertyDefinition unsaved (PropertyDefinition definition)
    {
        return definition.withAttribute (Ids::SavedToSession, false)
            .withAttribute (Ids::SavedToPreset, false)
            .withAttribute (Ids::SavedToSettings, false);
    }

    void replaceProperties (NodeTypeDefinition& definition,
                            std::initializer_list<std::pair<juce::Identifier, PropertyDefinition>> entries)
    {
        // Whatever the definition held before is dropped, so only the listed keys remain; a key
        // listed twice keeps its last entry.
        definition.properties.clear();
        for (const auto& [key, property] : entries)
            definition.properties.insert_or_assign (key, property);
    }
} // namespace

juce::Identifier getLayerType() { return AnalysisIds::Layer; }
juce::Identifier getMeasureStepType() { return AnalysisIds::MeasureStep; }
juce::Identifier getSingleSweepDataType() { return AnalysisIds::SingleSweepData; }

void buildLayerSchema (NodeTypeDefinition& definition)
{
    // The hook supplies a layer's content: child nodes, but no properties of its own, hence the
    // clear below.
    definition.onCreate = createLayerSteps;
    definition.properties.clear();
}

void buildMeasureStepSchema (NodeTypeDefinition& definition)
{
    const juce::Array<juce::var> states { "Disabled", "Ready", "InProgress", "Ok", "Error" };
    // A point starts as "Disabled" with no error flags and zero progress. The flags accept the
    // full int range, so a value with the top bit set, which is negative, stays within the limits.
    // The two tail buffers, unlike the three entries before them, get no Internal category.
    replaceProperties (
        definition,
        {
            { AnalysisIds::MeasureStepState,
              unsaved (PropertyDefinition::makeEnum ("Disabled", states)).withCategory (Ids::Categories::Internal) },
            { AnalysisIds::MeasureStepErrorFlags,
              unsaved (PropertyDefinition::makeInt32 (0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
                  .withCategory (Ids::Categories::Internal) },
            { AnalysisIds::AnalysisProgress,
              unsaved (PropertyDefinition::makeFloat32 (0.0f, 0.0f, 1.0f, 0.0f)).withCategory (Ids::Categories::Internal) },
            { AnalysisIds::RecordedTailL, unsaved (PropertyDefinition::makeAudioBuffer()) },
            { AnalysisIds::RecordedTailR, unsaved (PropertyDefinition::makeAudioBuffer()) },
        });
}

void buildAnalysisDataSchema (NodeTypeDefinition& definition)
{
    replaceProperties (definition,
                       {
                           { AnalysisIds::DataL, unsaved (PropertyDefinition::makeAudioBuffer()) },
                           { AnalysisIds::DataR, unsaved (PropertyDefinition::makeAudioBuffer()) },
                       });
}

void registerLayerNodeType() { NodeTypeRegistry::registerNodeType (getLayerType(), buildLayerSchema); }
void registerMeasureStepNodeType() { NodeTypeRegistry::registerNodeType (getMeasureStepType(), buildMeasureStepSchema); }
// The builder's name differs from the type's: buildAnalysisDataSchema describes the
// SingleSweepData nodes.
void registerSingleSweepDataNodeType() { NodeTypeRegistry::registerNodeType (getSingleSweepDataType(), buildAnalysisDataSchema); }

void createLayerSteps (Common::State::Node& layer)
{
    for (int j = 0; j < numMeasureStepsPerLayer; ++j)
    {
        // Registering before the step node is made means that a caller who registered only the
        // layer type still gets steps with a schema; the repeats in later passes have no effect.
        registerMeasureStepNodeType();
        Common::State::Node step (getMeasureStepType());
        // Only index 0 is raised to "Ready"; steps 1 to 6 keep the schema's default, "Disabled".
        if (j == 0)
            step.setProperty (AnalysisIds::MeasureStepState, "Ready");
        layer.addChild (step);
    }
}

} // namespace Zo::Products::Qel3::Analysis::Engine
