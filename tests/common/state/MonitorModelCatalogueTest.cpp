/*
 * Checks the monitor model table and the functions that read it: the rows themselves, speaker ids
 * as text in both directions, the parallel id and image lists, and lookup by id. Row order is part
 * of what is tested, because list entries and indexes are matched to rows by position. Row 0 also
 * serves as the fallback for ids that match nothing.
 */
#include "common/state/MonitorModelCatalogue.h"

#include <gtest/gtest.h>

#include <set>

using namespace Zo::Products::Qel3::Common::State;

TEST (MonitorModelCatalogue, HoldsThirtyThreeDistinctModelsWithPackImages)
{
    const auto& catalogue = getMonitorModelCatalogue();
    // Fatal on purpose: the spot checks below index rows 16 and 32, which a shorter table would
    // not have.
    ASSERT_EQ (catalogue.size(), 33u);

    std::set<juce::String> ids;
    for (const auto& model : catalogue)
    {
        EXPECT_FALSE (model.id.isNull());
        EXPECT_TRUE (model.imagePath.startsWith ("Images/Monitor_Models/")) << model.imagePath;
        EXPECT_TRUE (model.imagePath.endsWith (".png")) << model.imagePath;
        ids.insert (formatSpeakerId (model.id));
    }
    // Two rows sharing an id would collapse into one set entry and leave fewer than 33.
    EXPECT_EQ (ids.size(), 33u);

    // Spot checks on the ends and the middle against the dashed source text.
    EXPECT_EQ (catalogue[0].id, juce::Uuid (juce::String ("a5f7a6ca-a12b-4b50-ac39-7a3d56806e18")));
    EXPECT_EQ (catalogue[0].imagePath, "Images/Monitor_Models/Ostra MicroMonitor.png");
    EXPECT_EQ (catalogue[16].imagePath, "Images/Monitor_Models/Brimstad_6047.png");
    EXPECT_EQ (catalogue[32].id, juce::Uuid (juce::String ("314f117b-b764-4709-b626-16e62878093e")));
    EXPECT_EQ (catalogue[32].imagePath, "Images/Monitor_Models/KORUMA_PT12_REV.png");
}

TEST (MonitorModelCatalogue, SpeakerIdTextIsThirtyTwoUpperCaseHexDigits)
{
    const juce::Uuid id (juce::String ("a5f7a6ca-a12b-4b50-ac39-7a3d56806e18"));
    EXPECT_EQ (formatSpeakerId (id), "A5F7A6CAA12B4B50AC397A3D56806E18");
    EXPECT_EQ (defaultMonitorModelId().toString(), "A5F7A6CAA12B4B50AC397A3D56806E18");

    for (const auto& value : monitorModelIds())
    {
        const auto text = value.toString();
        EXPECT_EQ (text.length(), 32);
        EXPECT_TRUE (text.containsOnly ("0123456789ABCDEF")) << text;
    }
}

TEST (MonitorModelCatalogue, ParsesSpeakerIdsInEitherCaseAndRejectsOtherText)
{
    const auto& row = getMonitorModelCatalogue()[5];
    const auto upper = formatSpeakerId (row.id);
    EXPECT_EQ (parseSpeakerId (upper), row.id);
    EXPECT_EQ (parseSpeakerId (upper.toLowerCase()), row.id);
    // The dashed form of row 5's id must parse to the same value as the plain 32 digits.
    EXPECT_EQ (parseSpeakerId ("bc649436-16b0-477a-9446-253c9758191d"), row.id);

    // In order: empty, 4 digits, 31 digits, 34 digits, a non-hex G in 32 characters, and blanks
    // where dashes belong.
    for (const auto* bad : { "", "A5F7", "A5F7A6CAA12B4B50AC397A3D56806E1", "A5F7A6CAA12B4B50AC397A3D56806E18FF",
                             "G5F7A6CAA12B4B50AC397A3D56806E18", "a5f7a6ca a12b 4b50 ac39 7a3d56806e18" })
        EXPECT_TRUE (parseSpeakerId (bad).isNull()) << bad;
}

TEST (MonitorModelCatalogue, IdsAndImagesListEveryRowInOrder)
{
    const auto ids = monitorModelIds();
    const auto images = monitorModelImages();
    const auto& catalogue = getMonitorModelCatalogue();
    ASSERT_EQ (ids.size(), 33);
    ASSERT_EQ (images.size(), 33);
    for (int i = 0; i < 33; ++i)
    {
        EXPECT_EQ (ids[i].toString(), formatSpeakerId (catalogue[(size_t) i].id));
        // Image entries are the row's path without its last four characters, so adding ".png" must
        // give the path back.
        EXPECT_EQ (images[i] + ".png", catalogue[(size_t) i].imagePath);
    }
    EXPECT_EQ (images[1], "Images/Monitor_Models/Ostra_MTM");
    // A dot inside the name is not the extension's.
    EXPECT_EQ (images[26], "Images/Monitor_Models/Stonyx_powered 6_rev");
}

TEST (MonitorModelCatalogue, LookupFindsRowsAndFallsBackToTheDefault)
{
    const auto& catalogue = getMonitorModelCatalogue();
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        EXPECT_EQ (monitorModelIndex (catalogue[i].id), (int) i);
        // Addresses are compared, so the lookup has to return the catalogue's own row and not a
        // copy.
        EXPECT_EQ (&findMonitorModel (catalogue[i].id), &catalogue[i]);
    }

    const juce::Uuid unknown (juce::String ("00000000-1111-2222-3333-444444444444"));
    // The index lookup reports a miss as -1, while findMonitorModel hides it behind row 0.
    EXPECT_EQ (monitorModelIndex (unknown), -1);
    EXPECT_EQ (&findMonitorModel (unknown), &catalogue[0]);
    EXPECT_EQ (&findMonitorModel (juce::Uuid::null()), &catalogue[0]);
}
