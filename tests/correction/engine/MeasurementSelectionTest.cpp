#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/MeasurementSelection.h"

#include <gtest/gtest.h>

using namespace Zo::Products::Qel3;
using namespace Correction::Engine;
using Common::State::Node;
namespace Keys = Common::State::CorrectionIds;

namespace
{
    struct MeasurementFolders : ::testing::Test
    {
        void SetUp() override
        {
            clear();
            registerCorrectionNodeType();
            node = Node (Keys::Qel3CorrectionNode);
        }
        void TearDown() override { clear(); }

        static void clear()
        {
            for (const auto& folder : { Common::getAnalysisResultsFolder(), Common::getLegacyAnalysisResultsFolder() })
                for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
                    f.deleteFile();
        }

        static juce::File touch (const juce::File& folder, const juce::String& name)
        {
            folder.createDirectory();
            const auto f = folder.getChildFile (name + ".qel3a");
            f.replaceWithText ("x");
            return f;
        }

        Node node;
    };
}

TEST_F (MeasurementFolders, NamesWithSeparatorsOrDotDotAreRefused)
{
    for (const juce::String bad : { "", "../Room", "..", "a/b", "a\\b", "/etc/passwd", "Room..1", "C:\\Users\\x" })
    {
        EXPECT_FALSE (isAcceptableMeasurementName (bad)) << bad;
        EXPECT_EQ (findMeasurementFile (bad), juce::File()) << bad;
    }
    for (const juce::String good : { "Room", "Studio A (2024)", "Mix.Room", "Röom 9" })
        EXPECT_TRUE (isAcceptableMeasurementName (good)) << good;
}

TEST_F (MeasurementFolders, LooksInTheResultsFolderThenTheLegacyFolder)
{
    const auto legacy = touch (Common::getLegacyAnalysisResultsFolder(), "Old room");
    EXPECT_EQ (findMeasurementFile ("Old room"), legacy);

    const auto current = touch (Common::getAnalysisResultsFolder(), "Old room");
    EXPECT_EQ (findMeasurementFile ("Old room"), current);

    // Missing from both: the legacy folder's name, which does not exist.
    EXPECT_EQ (findMeasurementFile ("Nowhere"), Common::getLegacyAnalysisResultsFolder().getChildFile ("Nowhere.qel3a"));
    EXPECT_FALSE (findMeasurementFile ("Nowhere").existsAsFile());
}

TEST_F (MeasurementFolders, StartUpSelectsTheFirstListedMeasurementWhenTheStoredOneIsMissing)
{
    node.setProperty (Keys::Measurement, "Gone");
    EXPECT_FALSE (selectStartupMeasurement (node));  // nothing listed: stays as stored
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Gone");

    touch (Common::getAnalysisResultsFolder(), "Room 10");
    touch (Common::getAnalysisResultsFolder(), "Room 9");
    touch (Common::getLegacyAnalysisResultsFolder(), "Attic");
    EXPECT_TRUE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room 9");

    node.setProperty (Keys::Measurement, "Attic");  // listed (legacy folder): kept
    EXPECT_FALSE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Attic");

    node.setProperty (Keys::Measurement, "../Room 9");  // refused names are never listed
    EXPECT_TRUE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room 9");
}
