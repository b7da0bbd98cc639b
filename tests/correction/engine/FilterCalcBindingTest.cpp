/*
 * Tests how changes in a node lead to filter calculations. A changed design key or target point
 * puts an update in the queue, processAll() runs it, and the calculation's results are then popped
 * until the finishing one arrives. The fixture ties calculation, node, queue and controller
 * together. Each test first has to take the results of the calculation that binding itself starts,
 * or they would be mistaken for later ones.
 */
#include "common/state/CorrectionIds.h"
#include "common/state/StateIds.h"
#include "common/state/UpdateQueue.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/FilterCalcBinding.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;
using namespace Zo::Products::Qel3::Common::State;
namespace Keys = CorrectionIds;

namespace
{
juce::var makeMeasurement()
{
    juce::AudioBuffer<float> buffer (2, 32768);
    // A new AudioBuffer holds undefined samples, and the loop skips the odd indices from 3 on.
    // After it, 0, 1, 2 and 4 hold 0.01 while 3 and 5 stay zero.
    buffer.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32768; ++i)
            if (i < 2 || i % 2 == 0)
                buffer.setSample (c, i, 0.01f);
    // Each call makes a new object, so storing a second one counts as a new measurement although
    // the samples are the same.
    return juce::var (new RefCountedAudioBuffer (std::move (buffer), 48000.0));
}

// Waits for one whole calculation's results (Started .. Finished).
std::vector<FilterCalc::Result> nextCalculation (FilterCalc& calc)
{
    std::vector<FilterCalc::Result> got;
    // Bounds the wait to 20 seconds. On a timeout the results so far are returned, so callers
    // check the size before indexing.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (juce::Time::getMillisecondCounter() < deadline)
    {
        FilterCalc::Result r;
        if (! calc.popResult (r))
        {
            juce::Thread::sleep (1);
            continue;
        }
        got.push_back (std::move (r));
        // Reads the kind from the stored element, since r has just been moved from.
        if (got.back().kind == FilterCalc::Finished)
            break;
    }
    return got;
}

struct Fixture
{
    // Lets the node member register its type while it is being initialised, which happens before
    // the constructor body runs.
    static juce::Identifier correctionType()
    {
        registerCorrectionNodeType();
        return Keys::Qel3CorrectionNode;
    }

    Fixture()
    {
        // Set before the binding, so these writes queue nothing and the first calculation already
        // sees them. Size index 0 stands for 512 samples, the shortest.
        node.setProperty (Keys::MeasurementFFT, makeMeasurement());
        node.setProperty (Keys::PhaseType, "Linear");
        node.setProperty (Keys::IRSizeLinear, 0);
        bindings = bindFilterCalculation (calc, controller, node);
    }

    // The gain of the designed filter's centre tap: the target's level.
    float centreTapAfterTick()
    {
        // A change must be waiting, otherwise nothing would be calculated and the wait below would
        // run to its timeout.
        EXPECT_FALSE (queue.isEmpty());
        queue.processAll();
        const auto got = nextCalculation (calc);
        EXPECT_EQ (got.size(), 3u);
        // Sample 256 is the middle of the 512. On a wrong result count, -1 is returned, which no
        // expected level comes near.
        return got.size() == 3u ? got[1].filter->buffer.getSample (0, 256) : -1.0f;
    }

    FilterCalc calc;
    Node node { correctionType() };
    UpdateQueue queue;
    ValueTreeController controller { &queue, node };
    // Declared last and so destroyed first, while the objects it was bound to still exist.
    FilterCalcBindings bindings;
};
} // namespace

TEST (FilterCalcBinding, MeasurementRequestsAtOnceAndDesignKeysOncePerTick)
{
    Fixture f;
    const auto first = nextCalculation (f.calc);
    ASSERT_EQ (first.size(), 3u);
    EXPECT_TRUE (first[1].measurementChanged);
    // The first calculation came without a tick, and it leaves nothing queued.
    EXPECT_TRUE (f.queue.isEmpty());

    f.node.setProperty (Keys::SmoothingType, "Max");
    f.node.setProperty (Keys::LowRange, 40.0f);
    f.node.getChild (2).setProperty (Keys::PointGain, 1.0f);
    // Two keys and a point changed, yet one update is queued, so one calculation covers all three.
    EXPECT_EQ (f.queue.size(), 1);
    f.queue.processAll();
    const auto second = nextCalculation (f.calc);
    ASSERT_EQ (second.size(), 3u);
    EXPECT_FALSE (second[1].measurementChanged);

    f.node.setProperty (Keys::MeasurementFFT, makeMeasurement());
    f.queue.processAll();
    const auto third = nextCalculation (f.calc);
    ASSERT_EQ (third.size(), 3u);
    EXPECT_TRUE (third[1].measurementChanged);
}

TEST (FilterCalcBinding, ReplacedTargetPointsAskForANewDesign)
{
    Fixture f;
    nextCalculation (f.calc);

    // A target-curve file or session with every point at -6 dB: restoring it
    // rebuilds the children, values included, without a key change.
    Node preset (Keys::Qel3CorrectionNode);
    // The loop gives const nodes; a Node made from one is a handle to the same state, so the write
    // reaches the real point.
    for (const auto& point : preset.getChildren())
        Node (point).setProperty (Keys::PointGain, -6.0f);
    const auto saved = preset.createSavedTree (Ids::SavedToPreset);
    ASSERT_TRUE (f.node.restoreFromTree (saved, Ids::SavedToPreset));
    // -6 dB is a factor of 10 to the power -0.3, about 0.501; 0 dB gives 1.0 further down.
    EXPECT_NEAR (f.centreTapAfterTick(), 0.501f, 0.002f);

    // The new points are watched: a later change of one asks again.
    for (const auto& point : f.node.getChildren())
        Node (point).setProperty (Keys::PointGain, 0.0f);
    EXPECT_NEAR (f.centreTapAfterTick(), 1.0f, 0.002f);

    // Resetting the preset scope (the "Flat" target) only changes values.
    for (const auto& point : f.node.getChildren())
        Node (point).setProperty (Keys::PointGain, 3.0f);
    // Runs the +3 dB design and drops its results, so the next level read belongs to the reset
    // alone.
    f.queue.processAll();
    nextCalculation (f.calc);
    f.node.resetToDefaults (true, Ids::SavedToPreset);
    EXPECT_NEAR (f.centreTapAfterTick(), 1.0f, 0.002f);
}

TEST (FilterCalcBinding, AddedAndRemovedPointsAreFollowed)
{
    Fixture f;
    nextCalculation (f.calc);

    Node extra (Keys::CustomPointNode);
    f.node.addChild (extra);
    f.queue.processAll();
    auto got = nextCalculation (f.calc);
    // The filter result is absent, so two results arrive instead of three.
    ASSERT_EQ (got.size(), 2u); // seven points: target invalid
    EXPECT_EQ (got[1].target, FilterCalc::Validity::Invalid);

    f.node.getChild (6).setProperty (Keys::PointGain, 2.0f);
    EXPECT_EQ (f.queue.size(), 1);
    f.node.removeChild (6);
    // The removal joins the update already waiting. With six points left, all at 0 dB, the next
    // design is valid again and its level is 1.0.
    EXPECT_EQ (f.queue.size(), 1);
    EXPECT_NEAR (f.centreTapAfterTick(), 1.0f, 0.002f);

    // The removed point is no longer watched.
    extra.setProperty (Keys::PointGain, -2.0f);
    // The extra node lives on after its removal, so writing to it is still possible but must not
    // queue anything.
    EXPECT_TRUE (f.queue.isEmpty());
}
