/*
 * Checks the lookups over the one ordered table of wizard steps, the list of its ids, and an
 * easing curve. Neighbours follow table order and stop at both ends, and an unknown id falls back
 * to the first row instead of failing.
 */
#include "analysis/engine/WizardSteps.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3::Analysis;

TEST (WizardSteps, FindNextAndPreviousInOneTable)
{
    // For an unknown id, next gives the first row itself and not the one after it: Intro leads to
    // MicSelection, but Nowhere leads to Intro.
    const struct
    {
        const char* id;
        const char *found, *next, *previous;
    } cases[] = {
        { "Intro", "Intro", "MicSelection", "Intro" }, // the first stays on Prev
        { "MicSelection", "MicSelection", "AudioSetup", "Intro" },
        { "LevelTesting", "LevelTesting", "RoomAnalysisLayer1", "MicPositioning" },
        { "RoomAnalysisLayer1", "RoomAnalysisLayer1", "RoomAnalysisLayer2", "LevelTesting" },
        { "RoomAnalysis", "RoomAnalysis", "Save", "RoomAnalysisLayer3" },
        { "Done", "Done", "Done", "Save" },       // the last stays on Next
        { "Nowhere", "Intro", "Intro", "Intro" }, // unknown: the first row
        { "intro", "Intro", "Intro", "Intro" },   // ids are case-sensitive
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (findWizardStep (c.id).id.toString(), c.found) << c.id;
        EXPECT_EQ (getNextWizardStep (c.id).id.toString(), c.next) << c.id;
        EXPECT_EQ (getPreviousWizardStep (c.id).id.toString(), c.previous) << c.id;
    }
    EXPECT_EQ (findWizardStep ("Nowhere").progress, 0.1f);
    EXPECT_EQ (findWizardStep ("MicSelection").progress, 0.2666f);
    EXPECT_EQ (&findWizardStep ("Save"), &getWizardSteps()[10]); // rows of the one table, not copies
}

TEST (WizardSteps, IdsAreTheTableInOrderAsTexts)
{
    const auto ids = getWizardStepIds();
    const auto& steps = getWizardSteps();
    ASSERT_EQ (ids.size(), static_cast<int> (steps.size()));
    for (int i = 0; i < ids.size(); ++i)
    {
        // Checked apart from the text, because toString would turn a value of another kind into
        // text as well.
        EXPECT_TRUE (ids[i].isString());
        EXPECT_EQ (ids[i].toString(), steps[static_cast<size_t> (i)].id.toString());
    }
}

TEST (WizardSteps, EaseInOutQuad)
{
    // Two parabolas that meet at 0.5: 2 * 0.25 * 0.25 = 0.125 in the first half, mirrored as 1 -
    // 0.125 = 0.875 at 0.75.
    const std::pair<double, double> cases[] = {
        { 0.0, 0.0 },
        { 0.25, 0.125 },
        { 0.5, 0.5 },
        { 0.75, 0.875 },
        { 1.0, 1.0 },
    };
    for (const auto& [t, eased] : cases)
        EXPECT_DOUBLE_EQ (easeInOutQuad (t), eased) << t;
    EXPECT_LT (easeInOutQuad (0.49), easeInOutQuad (0.51)); // continuous and rising through the middle
    EXPECT_NEAR (easeInOutQuad (0.4999999), easeInOutQuad (0.5), 1e-6);
}
