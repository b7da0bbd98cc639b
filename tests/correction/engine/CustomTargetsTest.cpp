/*
 * Tests the four user target slots: listing them, saving the node's preset state into one and
 * applying one back. Saving picks the slot from the node's Target key, while applying takes the
 * name as an argument. Applying returns true when a file was loaded; otherwise it returns false
 * and leaves the preset keys at their defaults, just as "Flat" does. The tests work on real files
 * in the presets folder under the test home, which the fixture empties before each test.
 */
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/CustomTargets.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace Zo::Products::Qel3;
using Common::State::Node;
using Correction::Engine::applyTarget;
using Correction::Engine::listCustomTargets;
using Correction::Engine::saveCurrentTarget;
namespace Keys = Common::State::CorrectionIds;

namespace
{
// Pairs a known changed state with a check for the defaults, so a test can tell a loaded target
// from a reset one.
struct CustomTargets : ::testing::Test
{
    void SetUp() override
    {
        // The member node has no type until the next line, which needs the type to be registered.
        Correction::Engine::registerCorrectionNodeType();
        node = Node (Keys::Qel3CorrectionNode);
        // All tests use the same folder, so files saved by an earlier one are removed here. The
        // last test counts on this when it expects an empty folder.
        for (const auto& entry : listCustomTargets())
            entry.file.deleteFile();
    }

    // A recognisable non-default preset state.
    void shape()
    {
        // Each value lies inside its key's range and differs from the default, so it is stored
        // unchanged and a reset is visible: LowRange 55 against 20, point frequency 700 against
        // 501.
        node.setProperty (Keys::CombinedLR, true);
        node.setProperty (Keys::SmoothingType, "Max");
        node.setProperty (Keys::LowRange, 55.0f);
        node.setProperty (Keys::HighRange, 12000.0f);
        node.getChild (2).setProperty (Keys::PointGain, 4.5f);
        node.getChild (2).setProperty (Keys::PointFreq, 700.0f);
    }

    void expectPresetDefaults()
    {
        // Covers exactly the keys that shape() writes, including the one point it moves.
        EXPECT_FALSE (static_cast<bool> (node.getProperty (Keys::CombinedLR)));
        EXPECT_EQ (node.getProperty (Keys::SmoothingType).toString(), "Med");
        EXPECT_FLOAT_EQ (static_cast<float> (node.getProperty (Keys::LowRange)), 20.0f);
        EXPECT_FLOAT_EQ (static_cast<float> (node.getProperty (Keys::HighRange)), 20000.0f);
        EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (2).getProperty (Keys::PointGain)), 0.0f);
        EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (2).getProperty (Keys::PointFreq)), 501.0f);
    }

    Node node;
};
} // namespace

TEST_F (CustomTargets, FourEntriesWithBlankInTheNameButNotInTheFile)
{
    const auto entries = listCustomTargets();
    ASSERT_EQ (entries.size(), 4u);
    const auto folder = Common::getCorrectionPresetsFolder();
    EXPECT_TRUE (folder.isDirectory());
    // Guards the user's own presets: the fixture deletes the listed files, so the folder has to
    // lie inside the test home.
    EXPECT_TRUE (folder.isAChildOf (Zo::Testing::getTestHome()));
    for (int n = 1; n <= 4; ++n)
    {
        // Slots are listed in number order, so "Custom 2" is entry 1. Other tests index the list
        // on that basis.
        const auto& e = entries[static_cast<std::size_t> (n - 1)];
        EXPECT_EQ (e.displayName, "Custom " + juce::String (n));
        EXPECT_EQ (e.file, folder.getChildFile ("Custom" + juce::String (n) + ".qel3t"));
    }
}

TEST_F (CustomTargets, SavedTargetLoadsBackAndFlatResetsOnlyPresetKeys)
{
    shape();
    // Trim is saved to sessions but not to presets, so neither the reset nor the load may touch
    // it.
    node.setProperty (Keys::Trim, -4.0f);
    node.setProperty (Keys::Target, "Custom 2");
    ASSERT_TRUE (saveCurrentTarget (node));
    EXPECT_TRUE (listCustomTargets()[1].file.existsAsFile());

    // False means that no file was loaded, not that nothing happened: the preset keys are reset
    // all the same.
    EXPECT_FALSE (applyTarget (node, "Flat"));
    expectPresetDefaults();
    EXPECT_FLOAT_EQ (static_cast<float> (node.getProperty (Keys::Trim)), -4.0f); // not preset scope

    EXPECT_TRUE (applyTarget (node, "Custom 2"));
    EXPECT_TRUE (static_cast<bool> (node.getProperty (Keys::CombinedLR)));
    EXPECT_EQ (node.getProperty (Keys::SmoothingType).toString(), "Max");
    EXPECT_FLOAT_EQ (static_cast<float> (node.getProperty (Keys::LowRange)), 55.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (2).getProperty (Keys::PointGain)), 4.5f);
    EXPECT_FLOAT_EQ (static_cast<float> (node.getChild (2).getProperty (Keys::PointFreq)), 700.0f);
    // Loading replaces the points, so the count stays at six instead of growing to twelve.
    EXPECT_EQ (node.getNumChildren(), 6);
}

TEST_F (CustomTargets, MissingUnreadableOrUnknownTargetsBehaveAsFlat)
{
    // Custom 1: cut short, parses without its target points; Custom 2: not
    // XML; Custom 3: missing; Custom 4: another node type.
    const auto entries = listCustomTargets();
    // The fragment sets CombinedLR to true, so a partly applied file would show up in
    // expectPresetDefaults().
    entries[0].file.replaceWithText ("<Qel3CorrectionNode CombinedLR=\"1\"");
    entries[1].file.replaceWithText ("\x01\x02 not xml");
    entries[3].file.replaceWithText ("<CustomPointNode PointGain=\"3\"/>");

    // Names must match exactly: a lower-case "custom 1" is unknown, and a path is no way to reach
    // a slot's file.
    for (const juce::String target : { "Custom 1", "Custom 2", "Custom 3", "Custom 4", "Custom 9", "", "custom 1",
                                       "../../Custom1", "Flat" })
    {
        // Shaped again for each name, so each call has to do its own reset.
        shape();
        EXPECT_FALSE (applyTarget (node, target)) << target;
        expectPresetDefaults();
        EXPECT_EQ (node.getNumChildren(), 6);
    }
}

// Preset files are the user's, but anything can stand in their place.
TEST_F (CustomTargets, DamagedAndSpecialPresetFilesBehaveAsFlatWithoutHangingOrReadingThemWhole)
{
    shape();
    node.setProperty (Keys::Target, "Custom 1");
    ASSERT_TRUE (saveCurrentTarget (node));
    const auto file = listCustomTargets()[0].file;
    // The content of a properly saved file, from which several damaged variants below are made.
    const auto good = file.loadFileAsString();
    const auto scratch = Zo::Testing::getTestHome().getChildFile ("presets scratch");
    scratch.createDirectory();

    struct Case
    {
        const char* what;
        // Run later, once the slot has been emptied, so the order of the cases does not matter.
        std::function<void()> plant;
        bool applies;
    };
    std::vector<Case> cases {
        { "the saved file", [&] { file.replaceWithText (good); }, true },
        { "nested 21000 deep", [&] {
             file.replaceWithText ("<Qel3CorrectionNode>" + juce::String::repeatedString ("<CustomPointNode>", 21000));
         },
          false },
        { "a stray quote before deep nesting", [&] {
             file.replaceWithText ("<Qel3CorrectionNode><a\"" + juce::String::repeatedString ("<CustomPointNode>", 60000) + "\"/></Qel3CorrectionNode>");
         },
          false },
        { "UTF-16", [&] { file.replaceWithText (good, true, true); }, false },
        { "a cut UTF-8 sequence at the end", [&] {
             // The saved text followed by the first two bytes of a four-byte UTF-8 character, so
             // the document is whole and only its tail is bad.
             file.replaceWithText (good);
             file.appendData ("\xf0\x9f", 2);
         },
          false },
        { "beyond the size limit", [&] {
             // The padding alone is as long as the limit, so the file is over it whatever else it
             // holds. The closing tag has a slash after the bracket and is not matched by the
             // replacement.
             file.replaceWithText (good.replace ("<Qel3CorrectionNode", "<Qel3CorrectionNode Pad=\""
                                                                            + juce::String::repeatedString ("x", (int) Node::maxSavedFileBytes) + "\""));
         },
          false },
    };
    // The kind is captured by value because the loop variable is gone by the time the case runs;
    // the file and scratch folder outlive the cases and are captured by reference.
    for (const auto kind : Zo::Testing::allSpecialFiles)
        cases.push_back ({ Zo::Testing::describe (kind), [&, kind] { Zo::Testing::plantSpecialFile (kind, file, scratch); }, false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::unlink (file.getFullPathName().toRawUTF8());
        // The unlink call removes the name itself, so a symbolic link goes without its target
        // being touched. It does not remove a directory, which is left to this call.
        file.deleteRecursively();
        scratch.deleteRecursively();
        scratch.createDirectory();
        c.plant();
        // Puts CombinedLR back to false, so a true value afterwards can only come from the file.
        // The saved file holds true, as set by shape().
        node.resetToDefaults (true, Common::State::Ids::SavedToPreset);
        EXPECT_EQ (applyTarget (node, "Custom 1"), c.applies);
        EXPECT_EQ (static_cast<bool> (node.getProperty (Keys::CombinedLR)), c.applies);
        EXPECT_EQ (node.getNumChildren(), 6);
    }
    ::unlink (file.getFullPathName().toRawUTF8());
    file.deleteRecursively();
    scratch.deleteRecursively();
}

TEST_F (CustomTargets, OnlyTheFourListNamesEverBecomeFiles)
{
    shape();
    for (const juce::String target : { "Flat", "", "../Custom1", "/tmp/Custom 1", "Custom 1/../../x", "Custom 5" })
    {
        // Target is a free text key, so any string can reach the save; it has to be matched
        // against the list instead of being turned into a path.
        node.setProperty (Keys::Target, target);
        EXPECT_FALSE (saveCurrentTarget (node)) << target;
    }
    // Counts folders as well as files, so a directory created along the way would fail too.
    EXPECT_EQ (Common::getCorrectionPresetsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
