/*
 * Checks how a stored measurement name is turned into a file, and how that file's spectra and
 * speaker reach a correction node. The fixture clears the files in both result folders around each
 * test and supplies a new node. The tests then fill the folders with good, damaged or odd entries,
 * set the name property, call the lookup, loading or start-up function, and read the node back.
 * Loading leaves the node as it was on failure, while start-up selection may replace the stored
 * name with a listed one. The folders on disk are state shared by all the tests, so leftovers
 * matter.
 */
#include "common/state/CorrectionIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/MeasurementSelection.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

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
        // Clearing here as well as in TearDown covers files left by a run that stopped before its
        // own TearDown.
        clear();
        registerCorrectionNodeType();
        node = Node (Keys::Qel3CorrectionNode);
    }
    void TearDown() override { clear(); }

    // Deletes only the files directly inside the two folders. Subfolders are neither entered nor
    // removed, so a test that creates one there has to delete it itself, or later tests would find
    // it.
    static void clear()
    {
        for (const auto& folder : { Common::getAnalysisResultsFolder(), Common::getLegacyAnalysisResultsFolder() })
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
                f.deleteFile();
    }

    // The content is a single "x", not a measurement, so these files suit lookups by name but not
    // loading. The extension is added here; callers pass the bare name.
    static juce::File touch (const juce::File& folder, const juce::String& name)
    {
        folder.createDirectory();
        const auto f = folder.getChildFile (name + ".qel3a");
        f.replaceWithText ("x");
        return f;
    }

    Node node;
};
} // namespace

TEST_F (MeasurementFolders, NamesWithSeparatorsOrDotDotAreRefused)
{
    // "Room..1" shows that two dots in a row are refused anywhere in a name, not just as a path
    // step. The backslash cases are refused on platforms where it is an ordinary file name
    // character too.
    for (const juce::String bad : { "", "../Room", "..", "a/b", "a\\b", "/etc/passwd", "Room..1", "C:\\Users\\x" })
    {
        EXPECT_FALSE (isAcceptableMeasurementName (bad)) << bad;
        // A refused name gives the null File, unlike an acceptable name with no file, which gives
        // a path in the legacy folder.
        EXPECT_EQ (findMeasurementFile (bad), juce::File()) << bad;
    }
    for (const juce::String good : { "Room", "Studio A (2024)", "Mix.Room", "Röom 9" })
        EXPECT_TRUE (isAcceptableMeasurementName (good)) << good;
}

TEST_F (MeasurementFolders, LooksInTheResultsFolderThenTheLegacyFolder)
{
    const auto legacy = touch (Common::getLegacyAnalysisResultsFolder(), "Old room");
    EXPECT_EQ (findMeasurementFile ("Old room"), legacy);

    // The legacy file is still there, so this shows that the results folder wins when both hold
    // the name.
    const auto current = touch (Common::getAnalysisResultsFolder(), "Old room");
    EXPECT_EQ (findMeasurementFile ("Old room"), current);

    // Missing from both: the legacy folder's name, which does not exist.
    EXPECT_EQ (findMeasurementFile ("Nowhere"), Common::getLegacyAnalysisResultsFolder().getChildFile ("Nowhere.qel3a"));
    EXPECT_FALSE (findMeasurementFile ("Nowhere").existsAsFile());
}

namespace
{
// A measurement file of a known room: the left spectrum at `left`, the
// right at `right`, in every slot.
juce::File writeMeasurement (const juce::String& name, float left, float right, int speakerRow)
{
    // speakerRow indexes the catalogue with no range check, so it must be an existing row. The
    // record's name decides the file name, and each spectrum holds one constant, so reading a
    // single slot is enough to tell left from right.
    Common::State::MeasurementRecord record;
    record.name = name;
    record.sampleRate = 48000.0;
    record.micType = "Generic";
    record.speakerId = Common::State::parseSpeakerId (Common::State::monitorModelIds()[speakerRow].toString());
    record.fftLeft.assign (Common::State::MeasurementRecord::spectrumSize, left);
    record.fftRight.assign (Common::State::MeasurementRecord::spectrumSize, right);
    return record.saveToFile();
}
} // namespace

TEST_F (MeasurementFolders, StartUpSelectsTheFirstListedMeasurementWhenTheStoredOneIsMissing)
{
    node.setProperty (Keys::Measurement, "Gone");
    // The result tells whether the stored name was replaced, not whether it is usable: here it is
    // false although "Gone" has no file.
    EXPECT_FALSE (selectStartupMeasurement (node)); // nothing listed: stays as stored
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Gone");

    // Written in the order 10, 9 and expected as 9 first: numbers in names compare by value. A
    // plain character sort would put "Room 10" ahead, as '1' comes before '9'.
    writeMeasurement ("Room 10", 0.01f, 0.01f, 1);
    writeMeasurement ("Room 9", 0.01f, 0.01f, 1);
    Common::getLegacyAnalysisResultsFolder().createDirectory();
    // "Attic" would come first by letter, but "Room 9" is expected below, so names in the results
    // folder rank ahead of those in the legacy folder. The record is saved first and then moved,
    // which is why the legacy folder has to exist by now.
    ASSERT_TRUE (writeMeasurement ("Attic", 0.01f, 0.01f, 1)
                     .moveFileTo (Common::getLegacyAnalysisResultsFolder().getChildFile ("Attic.qel3a")));
    EXPECT_TRUE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room 9");

    node.setProperty (Keys::Measurement, "Attic"); // listed (legacy folder): kept
    EXPECT_FALSE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Attic");

    node.setProperty (Keys::Measurement, "../Room 9"); // refused names are never listed
    EXPECT_TRUE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room 9");
}

TEST_F (MeasurementFolders, SelectedMeasurementLoadsItsSpectraAndSpeaker)
{
    ASSERT_TRUE (writeMeasurement ("Room A", 0.01f, 0.02f, 4).existsAsFile());
    node.setProperty (Keys::Measurement, "Room A");
    ASSERT_TRUE (loadSelectedMeasurement (node));

    const auto spectra = Common::State::RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT));
    ASSERT_NE (spectra, nullptr);
    EXPECT_EQ (spectra->buffer.getNumChannels(), 2);
    EXPECT_EQ (spectra->buffer.getNumSamples(), 32768);
    EXPECT_EQ (spectra->sampleRate, 48000.0);
    // Channel 0 is left and channel 1 is right. The two levels differ so that swapped channels
    // would fail, and the exact comparison requires the values to pass through the file unchanged.
    EXPECT_EQ (spectra->buffer.getSample (0, 100), 0.01f);
    EXPECT_EQ (spectra->buffer.getSample (1, 100), 0.02f);
    EXPECT_EQ (node.getProperty (Keys::CorrectionSpeaker).toString(), Common::State::monitorModelIds()[4].toString());
    // Two empty strings would satisfy the comparison above; the length rules that out.
    EXPECT_EQ (node.getProperty (Keys::CorrectionSpeaker).toString().length(), 32);
}

TEST_F (MeasurementFolders, MissingDamagedOrRefusedMeasurementsChangeNothing)
{
    // A successful load comes first, so that the node holds real spectra and a real speaker which
    // a failed load could overwrite or clear.
    const auto good = writeMeasurement ("Room A", 0.01f, 0.01f, 2);
    node.setProperty (Keys::Measurement, "Room A");
    ASSERT_TRUE (loadSelectedMeasurement (node));
    const auto spectra = node.getProperty (Keys::MeasurementFFT);
    const auto speaker = node.getProperty (Keys::CorrectionSpeaker);

    // A damaged copy: the first half of the good file.
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    Common::getAnalysisResultsFolder().getChildFile ("Damaged.qel3a").replaceWithData (bytes.getData(), bytes.getSize() / 2);
    // A good file outside the folders, reachable only through a path.
    good.copyFileTo (Zo::Testing::getTestHome().getChildFile ("Outside.qel3a"));

    // Both entries carry the right extension and an acceptable name, so the lookup reaches them
    // and the loader has to tell them apart from a measurement by what they are.
    Common::getAnalysisResultsFolder().getChildFile ("Empty.qel3a").create();
    Common::getAnalysisResultsFolder().getChildFile ("Folder.qel3a").createDirectory();

    // Each name is paired with a fragment of the expected message. The two path cases must report
    // "cannot name" and not "does not exist", which shows that they are refused as names before
    // any file is looked for.
    const std::pair<const char*, const char*> cases[] = {
        { "Nowhere", "does not exist" },
        { "Damaged", "not a measurement file" },
        { "Empty", "is empty" },
        { "Folder", "is a folder" },
        { "../../Outside", "cannot name" },
        { "../Outside", "cannot name" },
    };
    for (const auto& [name, reason] : cases)
    {
        node.setProperty (Keys::Measurement, name);
        // Declared inside the loop so that a message from the previous case cannot satisfy this
        // one.
        juce::String whyNot;
        EXPECT_FALSE (loadSelectedMeasurement (node, &whyNot)) << name;
        EXPECT_TRUE (whyNot.contains (reason)) << name << ": " << whyNot;
        EXPECT_EQ (node.getProperty (Keys::MeasurementFFT), spectra) << name;
        EXPECT_EQ (node.getProperty (Keys::CorrectionSpeaker), speaker) << name;
    }
    // clear() looks for files only and would leave this folder for the next test.
    Common::getAnalysisResultsFolder().getChildFile ("Folder.qel3a").deleteRecursively();
}

TEST_F (MeasurementFolders, AMeasurementOnlyInTheLegacyFolderLoadsFromThere)
{
    // The level 0.03 is checked again at the end, to show that the spectra come from this file.
    // Moving it instead of copying leaves no file of that name in the results folder.
    const auto file = writeMeasurement ("Old room", 0.03f, 0.03f, 1);
    const auto legacy = Common::getLegacyAnalysisResultsFolder().getChildFile ("Old room.qel3a");
    Common::getLegacyAnalysisResultsFolder().createDirectory();
    ASSERT_TRUE (file.moveFileTo (legacy));
    node.setProperty (Keys::Measurement, "Old room");
    ASSERT_TRUE (loadSelectedMeasurement (node));
    EXPECT_EQ (Common::State::RefCountedAudioBuffer::fromVar (node.getProperty (Keys::MeasurementFFT))->buffer.getSample (0, 5), 0.03f);
}

TEST_F (MeasurementFolders, StartUpSkipsFilesThatDoNotLoad)
{
    const auto folder = Common::getAnalysisResultsFolder();
    const auto good = writeMeasurement ("Room", 0.01f, 0.01f, 1);
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);

    // Everything here sorts before "Room".
    folder.getChildFile ("A empty.qel3a").create();
    folder.getChildFile ("B cut.qel3a").replaceWithData (bytes.getData(), bytes.getSize() / 3);
    // /dev/zero never reaches an end, so a loader that read until end of file would not return.
    juce::File ("/dev/zero").createSymbolicLink (folder.getChildFile ("C zeros.qel3a"), true);
    // "nowhere" is never created, so the link exists while its target does not.
    folder.getChildFile ("nowhere").createSymbolicLink (folder.getChildFile ("D dangling.qel3a"), true);
    folder.getChildFile ("E folder.qel3a").createDirectory();
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here:
    // start-up has to pass over it without such an open, or the test hangs.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("F fifo.qel3a").getFullPathName().toRawUTF8(), 0600), 0);

    node.setProperty (Keys::Measurement, "Gone");
    // True because the name changes from "Gone" to "Room", the first entry that loads after the
    // six before it.
    EXPECT_TRUE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Room");

    // The two plain files, "A empty" and "B cut", are left to clear().
    for (const auto* name : { "E folder.qel3a", "F fifo.qel3a", "C zeros.qel3a", "D dangling.qel3a" })
        folder.getChildFile (name).deleteRecursively();
}

TEST_F (MeasurementFolders, NamesAreListedAndLookedUpByOneRule)
{
    const auto folder = Common::getAnalysisResultsFolder();
    const auto good = writeMeasurement ("Room", 0.01f, 0.01f, 1);
    // On POSIX systems JUCE treats a path that starts with '~' as absolute, so a plain
    // getChildFile would leave the folder. The assertion below checks that saving avoids this, and
    // the lookups further down check the same for reading.
    const auto tilde = writeMeasurement ("~Room", 0.01f, 0.01f, 1);
    ASSERT_EQ (tilde.getParentDirectory(), folder);

    // Files that no name can be looked up by: never listed.
    for (const auto* name : { "Upper.QEL3A", ".qel3a", "back\\slash.qel3a", "Ctrl\x01.qel3a" })
        good.copyFileTo (folder.getChildFile (name));
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The file is made and removed with C
    // calls on the path's bytes instead of through juce::File.
    const std::string notUtf8 = (folder.getFullPathName() + "/Bad\xff\xfe.qel3a").toStdString();
    juce::File (notUtf8).deleteFile();
    {
        std::FILE* f = std::fopen (notUtf8.c_str(), "wb");
        ASSERT_NE (f, nullptr);
        std::fclose (f);
    }

    std::vector<juce::String> listed;
    for (const auto& f : Common::listMeasurementFiles())
    {
        listed.push_back (f.getFileNameWithoutExtension());
        // The round trip: a listed file's bare name has to lead back to that same file.
        EXPECT_EQ (findMeasurementFile (f.getFileNameWithoutExtension()), f);
    }
    // '~' has a higher character code than 'R' and yet comes first, so the order is not by
    // character code.
    EXPECT_EQ (listed, (std::vector<juce::String> { "~Room", "Room" }));

    // A leading '~' names a file in the results folder, not in a home folder
    // or the working folder.
    EXPECT_EQ (findMeasurementFile ("~Room"), tilde);
    node.setProperty (Keys::Measurement, "~Room");
    EXPECT_TRUE (loadSelectedMeasurement (node));
    // The slash makes this a refused name, hence the null File and not a path below the home
    // folder.
    EXPECT_EQ (findMeasurementFile ("~/Room"), juce::File());
    ::unlink (notUtf8.c_str());
}

// Start-up keeps the stored measurement exactly when the listing holds it,
// whatever sits under that name; the stored one is looked up without a
// listing, so every kind of entry is checked against the listing itself.
TEST_F (MeasurementFolders, StartUpKeepsTheStoredNameExactlyWhenItIsListed)
{
    const auto folder = Common::getAnalysisResultsFolder();
    const auto legacy = Common::getLegacyAnalysisResultsFolder();
    const auto good = writeMeasurement ("Room", 0.01f, 0.01f, 1);
    legacy.createDirectory();
    ASSERT_TRUE (good.copyFileTo (legacy.getChildFile ("Attic.qel3a")));
    ASSERT_TRUE (good.copyFileTo (folder.getChildFile (".Hidden.qel3a")));
    ASSERT_TRUE (good.copyFileTo (folder.getChildFile ("Upper.QEL3A")));
    // Without its last extension this file is called "Broken.qel3a", one of the stored names tried
    // below, although a lookup of that name would need "Broken.qel3a.qel3a".
    ASSERT_TRUE (good.copyFileTo (folder.getChildFile ("Broken.qel3a.bak")));
    folder.getChildFile ("Folder.qel3a").createDirectory();
    folder.getChildFile ("nowhere").createSymbolicLink (folder.getChildFile ("Dangling.qel3a"), true);
    // This link leads to a good file and sorts before "Room". The entries that sort ahead of it
    // (Dangling, Fifo, Folder) cannot load, and "Attic" is in the legacy folder, so "Linked" is
    // the expected replacement below.
    good.createSymbolicLink (folder.getChildFile ("Linked.qel3a"), true);
    legacy.createSymbolicLink (folder.getChildFile ("LinkedFolder.qel3a"), true);
    ASSERT_EQ (::mkfifo (folder.getChildFile ("Fifo.qel3a").getFullPathName().toRawUTF8(), 0600), 0);

    // Taken once, before any selection. Whether links, folders and the FIFO belong in the listing
    // is not decided here; the listing itself supplies the expected result for each.
    std::vector<juce::String> listed;
    for (const auto& f : Common::listMeasurementFiles())
        listed.push_back (f.getFileNameWithoutExtension());

    for (const juce::String stored : { "Room", "Attic", ".Hidden", "Upper", "Broken.qel3a", "Folder", "Dangling", "Linked",
                                       "LinkedFolder", "Fifo", "Gone", "", "../Room", "~Room" })
    {
        const bool isListed = std::find (listed.begin(), listed.end(), stored) != listed.end();
        // Set anew in every round, because the previous round may have replaced it with "Linked".
        node.setProperty (Keys::Measurement, stored);
        EXPECT_EQ (selectStartupMeasurement (node), ! isListed) << stored;
        EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), isListed ? stored : juce::String ("Linked")) << stored;
    }

    for (const auto* name : { "Folder.qel3a", "Dangling.qel3a", "Linked.qel3a", "LinkedFolder.qel3a", "Fifo.qel3a" })
        folder.getChildFile (name).deleteRecursively();
    for (const auto* name : { ".Hidden.qel3a", "Upper.QEL3A", "Broken.qel3a.bak" })
        folder.getChildFile (name).deleteFile();
}

// Folders holding nothing a listing keeps (hidden files, other extensions,
// another case) list nothing, as do missing ones.
TEST_F (MeasurementFolders, FoldersWithoutMeasurementNamesListNothing)
{
    const auto folder = Common::getAnalysisResultsFolder();
    // Confirms the starting point: with nothing in the folders the listing is already empty, so
    // the second check depends only on the files written in between.
    EXPECT_TRUE (Common::listMeasurementFiles().empty());
    // ".qel3a" has nothing before its extension, and "qel3a" has no dot and so no extension at
    // all.
    for (const auto* name : { ".Hidden.qel3a", "Upper.QEL3A", "Room.qel3a.bak", ".qel3a", "qel3a" })
        folder.getChildFile (name).replaceWithText ("x");
    EXPECT_TRUE (Common::listMeasurementFiles().empty());
    node.setProperty (Keys::Measurement, "Gone");
    EXPECT_FALSE (selectStartupMeasurement (node));
    EXPECT_EQ (node.getProperty (Keys::Measurement).toString(), "Gone");
    for (const auto* name : { ".Hidden.qel3a", "Upper.QEL3A", "Room.qel3a.bak", ".qel3a", "qel3a" })
        folder.getChildFile (name).deleteFile();
}
