/*
 * Checks how filling a combo box ties its selection to the target name held in a correction node.
 * Each test sets the node's target, fills the box from it, then compares the box's selected id
 * with the node's text. Changes made by the fill reach the node only when messages are pumped, so
 * the tests look at the node before or after settle() depending on what they prove.
 */
#include "common/state/CorrectionIds.h"
#include "correction/editor/TargetComboBox.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/CustomTargets.h"
#include "tests/support/MessageThread.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3;
using Common::State::Node;
namespace Keys = Common::State::CorrectionIds;

// Runs during static initialisation, before a fixture constructs its juce::ComboBox.
[[maybe_unused]] static const bool loop = Zo::Testing::useMessageThread();

namespace
{
struct TargetComboBox : ::testing::Test
{
    void SetUp() override
    {
        Correction::Engine::registerCorrectionNodeType();
        node = Node (Keys::Qel3CorrectionNode);
    }

    // Lets the box's asynchronous notifications arrive.
    void settle()
    {
        // The condition never holds, so the pump lasts its full time and an unwanted late change
        // would show too.
        Zo::Testing::pumpMessagesUntil ([] { return false; }, 100);
    }

    Node node;
    // Declared after the node, so it is destroyed first.
    juce::ComboBox box;
};
} // namespace

TEST_F (TargetComboBox, OffersFlatAndTheFourCurvesAndSelectsTheTarget)
{
    node.setProperty (Keys::Target, "Custom 3");
    Correction::Components::fillTargetComboBox (node, box);
    ASSERT_EQ (box.getNumItems(), 5);
    const juce::StringArray expected { "Flat", "Custom 1", "Custom 2", "Custom 3", "Custom 4" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (box.getItemText (i), expected[i]);
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    // Ids are index + 1, as JUCE keeps 0 for no selection: "Custom 3" at index 3 has id 4.
    EXPECT_EQ (box.getSelectedId(), 4);
    settle();
    EXPECT_EQ (node.getProperty (Keys::Target).toString(), "Custom 3");

    // Synchronous notification runs the listeners before returning, so no settle() is needed.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (node.getProperty (Keys::Target).toString(), "Flat");
    box.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (node.getProperty (Keys::Target).toString(), "Custom 4");
}

TEST_F (TargetComboBox, AnUnknownTargetBecomesFlatOnceTheNotificationArrives)
{
    node.setProperty (Keys::Target, "Preset from 2019");
    Correction::Components::fillTargetComboBox (node, box);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (node.getProperty (Keys::Target).toString(), "Preset from 2019");
    settle();
    EXPECT_EQ (node.getProperty (Keys::Target).toString(), "Flat");
}

TEST_F (TargetComboBox, RefillingKeepsTheTargetAndItsValues)
{
    node.setProperty (Keys::Target, "Custom 2");
    node.setProperty (Keys::LowRange, 80.0f);
    Correction::Components::fillTargetComboBox (node, box);
    settle();
    Correction::Components::fillTargetComboBox (node, box);
    settle();
    EXPECT_EQ (box.getSelectedId(), 3);
    EXPECT_EQ (node.getProperty (Keys::Target).toString(), "Custom 2");
    EXPECT_FLOAT_EQ (static_cast<float> (node.getProperty (Keys::LowRange)), 80.0f);
}
