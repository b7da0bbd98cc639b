/*
 * Checks the shape and the rules of the measurement tree: three layers of seven points,
 * registration of the node types, limits on property values, what is left out of saved trees, and
 * rebuilding a layer. The trees come from makeAnalysisRoot(), and expectFreshTree() is the common
 * yardstick for a new tree and a rebuilt one. The node type registry is shared by the tests, so
 * they check for a single entry per type instead of expecting an empty registry.
 */
#include "analysis/engine/AnalysisSchema.h"
#include "analysis/engine/MeasurementTree.h"
#include "common/state/AnalysisIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/StateIds.h"

#include "tests/analysis/engine/AnalysisTestSupport.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3::Analysis::Engine;
using Zo::Products::Qel3::Common::State::Node;
using Zo::Products::Qel3::Common::State::NodeTypeRegistry;
namespace AnalysisIds = Zo::Products::Qel3::Common::State::AnalysisIds;
namespace Ids = Zo::Products::Qel3::Common::State::Ids;

namespace
{

// Checks the fresh shape: three layers of seven points, the first of each ready.
void expectFreshTree (const Node& root)
{
    // A failed ASSERT leaves only this helper, not the calling test, but it keeps the loops from
    // walking a tree of the wrong shape.
    ASSERT_EQ (root.getNumChildren(), 3);
    for (const auto& layer : root.getChildren())
    {
        EXPECT_EQ (layer.getType(), getLayerType());
        ASSERT_EQ (layer.getNumChildren(), 7);
        for (const auto& point : layer.getChildren())
        {
            EXPECT_EQ (point.getType(), getMeasureStepType());
            EXPECT_EQ (point.getProperty (AnalysisIds::MeasureStepState), point.getIndexInParent() == 0 ? "Ready" : "Disabled");
            EXPECT_EQ (point.getProperty (AnalysisIds::MeasureStepErrorFlags), juce::var (0));
            EXPECT_EQ (static_cast<double> (point.getProperty (AnalysisIds::AnalysisProgress)), 0.0);
            EXPECT_EQ (point.getNumChildren(), 0);
        }
    }
}

// Counts in the list of names, where a second registration of the same type would show as 2; a
// lookup by type could not tell.
int countRegistrations (const juce::Identifier& type)
{
    int n = 0;
    for (const auto& name : NodeTypeRegistry::getTypeNames())
        n += name == type ? 1 : 0;
    return n;
}
} // namespace

TEST (MeasurementTree, NewRootHasThreeLayersOfSevenPoints)
{
    EXPECT_EQ (getMeasureStepType().toString(), "MeasureStep");
    EXPECT_EQ (getLayerType().toString(), "Layer");
    EXPECT_EQ (getSingleSweepDataType().toString(), "SingleSweepData");

    const auto root = Zo::Testing::makeAnalysisRoot();
    expectFreshTree (root);

    // A second root is a second, independent set of points.
    auto other = Zo::Testing::makeAnalysisRoot();
    expectFreshTree (other);
    // Changes one point in the second root only; the same point in the first must stay Disabled,
    // so the two share no nodes.
    other.getChild (1).getChild (3).setProperty (AnalysisIds::MeasureStepState, "Ok");
    EXPECT_EQ (root.getChild (1).getChild (3).getProperty (AnalysisIds::MeasureStepState), "Disabled");
    // Building two roots has gone through the registration more than once, yet each type may be
    // listed only once.
    for (const auto& type : { getAnalysisNodeType(), getLayerType(), getMeasureStepType(), getSingleSweepDataType() })
        EXPECT_EQ (countRegistrations (type), 1) << type.toString();
}

TEST (MeasurementTree, RegistrationTakesEffectOnce)
{
    registerLayerNodeType();
    // The address is compared after the second call: the same pointer means the first entry was
    // kept and not replaced by an equal one.
    const auto* first = NodeTypeRegistry::findNodeType (getLayerType());
    ASSERT_NE (first, nullptr);
    registerLayerNodeType();
    EXPECT_EQ (NodeTypeRegistry::findNodeType (getLayerType()), first);
    EXPECT_EQ (countRegistrations (getLayerType()), 1);
    EXPECT_TRUE (first->properties.empty());
    EXPECT_TRUE (first->onCreate != nullptr);

    registerSingleSweepDataNodeType();
    registerMeasureStepNodeType();
    EXPECT_EQ (NodeTypeRegistry::findNodeType (getSingleSweepDataType())->properties.size(), 2u);
    EXPECT_EQ (NodeTypeRegistry::findNodeType (getMeasureStepType())->properties.size(), 5u);
}

TEST (MeasurementTree, PointKeysAreConstrainedAndNeverSaved)
{
    auto root = Zo::Testing::makeAnalysisRoot();
    auto point = root.getChild (0).getChild (2);
    // Each case gives a key, the value written and the value read back. Progress is clamped to 0
    // to 1, so 1.5 becomes 1.0 and -0.5 becomes 0.0; the unknown state "Done" becomes "Disabled";
    // flags pass unchanged.
    const std::tuple<juce::Identifier, juce::var, juce::var> cases[] = {
        { AnalysisIds::AnalysisProgress, 1.5, 1.0 },
        { AnalysisIds::AnalysisProgress, -0.5, 0.0 },
        { AnalysisIds::AnalysisProgress, 0.25, 0.25 },
        { AnalysisIds::MeasureStepState, "Done", "Disabled" },
        { AnalysisIds::MeasureStepState, "InProgress", "InProgress" },
        { AnalysisIds::MeasureStepErrorFlags, 0x60, 0x60 },
    };
    for (const auto& [key, input, stored] : cases)
    {
        point.setProperty (key, input);
        EXPECT_EQ (point.getProperty (key), stored) << key.toString();
    }

    // A recorded sweep under the point: the drain's shape.
    registerSingleSweepDataNodeType();
    Node sweep (getSingleSweepDataType());
    juce::AudioBuffer<float> samples (1, 48000);
    samples.clear();
    // The var shares ownership of the reference-counted buffer, so nothing has to delete it here.
    sweep.setProperty (AnalysisIds::DataL, juce::var (new Zo::Products::Qel3::Common::State::RefCountedAudioBuffer (std::move (samples), 48000.0)));
    point.addChild (sweep);

    // Neither kind of saving may contain measurements. The seven points still appear as nodes, but
    // without properties, and the same holds for the sweep below the third one.
    for (const auto& scope : { Ids::SavedToSession, Ids::SavedToPreset })
    {
        const auto saved = root.getChild (0).createSavedTree (scope);
        ASSERT_EQ (saved.getNumChildren(), 7);
        EXPECT_EQ (saved.getNumProperties(), 0);
        for (const auto& child : saved)
        {
            EXPECT_EQ (child.getNumProperties(), 0) << scope.toString();
            for (const auto& grandchild : child)
                EXPECT_EQ (grandchild.getNumProperties(), 0) << scope.toString();
        }
    }
}

TEST (MeasurementTree, RebuildingALayerGivesSevenFreshPoints)
{
    auto root = Zo::Testing::makeAnalysisRoot();
    auto layer = root.getChild (2);
    // The layer is altered in three ways, with a changed state, an added sweep and a missing last
    // point, so a rebuild that only adds or only clears would be noticed.
    layer.getChild (0).setProperty (AnalysisIds::MeasureStepState, "Ok");
    layer.getChild (0).addChild (Node (getSingleSweepDataType()));
    layer.removeChild (6);
    // Replaces the six remaining points instead of adding seven to them. The check that follows
    // covers the whole root, so the other two layers must be untouched as well.
    layer.resetChildren();
    expectFreshTree (root);
}
