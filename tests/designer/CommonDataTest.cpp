/*
 * Checks the designer's process-wide data: swatches, recent documents, clipboard, and how the
 * first two pass through the preferences file. The first getInstance call loads the file;
 * shutDownCommonData stores the data and ends the instance, so the next call loads afresh. Tests
 * therefore prepare the file while no instance runs, or change the data, shut it down and read the
 * file as XML. References taken from an instance must not be used after its shut-down.
 */
#include "tests/designer/DesignerTestSupport.h"

using namespace Zo::Testing::Designer;
using Zo::Facewright::CommonData;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
[[maybe_unused]] const bool loop = Zo::Testing::useMessageThread();

using CommonDataTest = DesignerTest;

// Reads the file from disk and not through the running instance. The result is null when the file
// is missing or does not parse, so callers assert on it first.
std::unique_ptr<juce::XmlElement> readPreferences()
{
    return juce::parseXML (DesignerTest::preferencesFile());
}

// JUCE stores each property as a VALUE element with name and val attributes. The marker text keeps
// an absent key apart from one stored empty.
juce::String storedValue (const juce::XmlElement& xml, const juce::String& key)
{
    for (auto* value : xml.getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == key)
            return value->getStringAttribute ("val");
    return "(missing)";
}

TEST_F (CommonDataTest, ThePreferencesLiveBesideTheProductsSettings)
{
    // Walks up from the file to the .config folder of the test home, which shows that the tests do
    // not write to the user's own preferences.
    const auto file = preferencesFile();
    EXPECT_EQ (file.getFileName(), "Preferences.options");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Facewright");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Zovia Audio");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getParentDirectory(),
               Zo::Testing::getTestHome().getChildFile (".config"));
}

TEST_F (CommonDataTest, AFreshFileGivesTheDefaultSwatchesWhichShutDownStores)
{
    auto* data = CommonData::getInstance();
    ASSERT_NE (data, nullptr);
    // Later calls return the instance the first one made.
    EXPECT_EQ (CommonData::getInstance(), data);
    const auto& swatches = data->getSwatchColours();
    ASSERT_EQ (swatches.size(), 24);
    EXPECT_EQ (swatches[0], juce::Colour (0xff0000ff));
    EXPECT_EQ (swatches[5], juce::Colour (0xfff0f8ff));
    EXPECT_EQ (swatches[23], juce::Colour (0xff00ffff));
    EXPECT_EQ (data->getRecentDocuments().getNumFiles(), 0);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ (preferences().getValue ("Pak " + juce::String (n)), "");

    // The defaults reach the file here. Both data and swatches belong to the ended instance and
    // are not used again.
    shutDownCommonData();
    const auto xml = readPreferences();
    ASSERT_NE (xml, nullptr);
    // Stored as eight lower-case digits with alpha first and no leading sign.
    EXPECT_EQ (storedValue (*xml, "swatchColour0"), "ff0000ff");
    EXPECT_EQ (storedValue (*xml, "swatchColour1"), "ff808080");
    EXPECT_EQ (storedValue (*xml, "swatchColour23"), "ff00ffff");
    // Indices run from 0 to 23, so 24 must not be written.
    EXPECT_EQ (storedValue (*xml, "swatchColour24"), "(missing)");
}

// A preferences file JUCE's reader must not be given is kept aside for the
// user; the designer starts from its defaults and writes a fresh file.
TEST_F (CommonDataTest, DamagedPreferencesAreKeptAsideAndAFreshFileWritten)
{
    const auto file = preferencesFile();
    const auto refused = file.getSiblingFile (file.getFileName() + ".refused");
    // A valid swatch opens both damaged texts. If the file were read in part, ff123456 would show
    // up instead of the default.
    const juce::String head = "<PROPERTIES><VALUE name=\"swatchColour0\" val=\"ff123456\"/>";
    // The first text opens 100000 elements and never closes them, and a recursive reader goes one
    // level deeper for each. The second puts them behind a stray quote inside a tag, where a check
    // that skips quoted text would see no nesting.
    for (const auto& text : { head + juce::String::repeatedString ("<a>", 100000),
                              head + "<a\"" + juce::String::repeatedString ("<b>", 100000) + "\"/></PROPERTIES>" })
    {
        // Removes the copy from the round before, so the comparison below can only be met by this
        // round's file.
        refused.deleteFile();
        // In the first round nothing may have created the folder yet.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
        // This call loads the file, so the refusal happens here; the shut-down below then writes
        // the fresh one.
        EXPECT_EQ (CommonData::getInstance()->getSwatchColours()[0], juce::Colour (0xff0000ff));
        shutDownCommonData();
        EXPECT_EQ (refused.loadFileAsString(), text);
        const auto xml = readPreferences();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (storedValue (*xml, "swatchColour0"), "ff0000ff");
    }
    // The copy lies beside the preferences file, outside a scratch folder, so it is removed by
    // hand.
    refused.deleteFile();
}

TEST_F (CommonDataTest, SwatchTextsReadAsHexadecimalDigitsOnly)
{
    struct Case
    {
        const char* stored;
        juce::uint32 expected;
    };
    // A leading # is skipped. Six digits get no alpha added: ffffff is 0x00ffffff, fully
    // transparent. With more than eight digits the last eight count, so 1122334455 gives
    // 0x22334455, and text without a hexadecimal digit gives 0.
    const Case cases[] = { { "#FF0000FF", 0xff0000ff }, { "ff0000ff", 0xff0000ff }, { "ffffff", 0x00ffffff }, { "0", 0x00000000 }, { "1122334455", 0x22334455 }, { "zz", 0 } };
    {
        // Written while no common data runs: its shut-down would store its own.
        juce::PropertiesFile file (CommonData::getPreferencesOptions());
        for (int i = 0; i < (int) std::size (cases); ++i)
            file.setValue ("swatchColour" + juce::String (i), cases[i].stored);
        // Must be on disk before getInstance below loads it.
        ASSERT_TRUE (file.saveIfNeeded());
    }

    const auto& swatches = CommonData::getInstance()->getSwatchColours();
    for (int i = 0; i < (int) std::size (cases); ++i)
        EXPECT_EQ (swatches[i].getARGB(), cases[i].expected) << cases[i].stored;
    // Index 6 is the first one not stored and falls back to the default of the same index, so a
    // partly filled file is completed.
    EXPECT_EQ (swatches[(int) std::size (cases)], juce::Colour (CommonData::defaultSwatches[std::size (cases)]));

    // A swatch edited through a colour selector is kept at shut-down.
    CommonData::getInstance()->getSwatchColours().set (3, juce::Colours::orange);
    shutDownCommonData();
    // The new instance knows the colour only from the file, so this proves both the write and the
    // read.
    EXPECT_EQ (CommonData::getInstance()->getSwatchColours()[3], juce::Colours::orange);
}

TEST_F (CommonDataTest, RecentDocumentsKeepTenDistinctPathsNewestFirst)
{
    Zo::Testing::ScratchFolder folder;
    juce::Array<juce::File> files;
    for (int i = 0; i < 11; ++i)
    {
        files.add (folder / ("Panel" + juce::String (i) + ".xml").toRawUTF8());
        // The files have to exist, since entries without a file are dropped at the next load.
        ASSERT_TRUE (files.getLast().replaceWithText ("<Panel/>"));
    }
    auto* data = CommonData::getInstance();
    data->addRecentDocument (files[0]);
    data->addRecentDocument (files[1]);
    data->addRecentDocument (files[0]);
    auto& recent = data->getRecentDocuments();
    // Adding 0, 1, 0 moves the existing entry to the front instead of repeating it.
    ASSERT_EQ (recent.getNumFiles(), 2) << "one document twice stays one entry";
    EXPECT_EQ (recent.getFile (0), files[0]);

    // File 1 is already listed and just moves up; 2 to 10 are new. That makes eleven distinct
    // paths for ten places, and file 0, now at the end, falls out.
    for (int i = 1; i < 11; ++i)
        data->addRecentDocument (files[i]);
    ASSERT_EQ (recent.getNumFiles(), 10);
    EXPECT_EQ (recent.getFile (0), files[10]);
    EXPECT_FALSE (recent.getAllFilenames().contains (files[0].getFullPathName())) << "the oldest dropped";

    // Written at once, newest first, one path a line.
    const auto xml = readPreferences();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (juce::StringArray::fromLines (storedValue (*xml, "recentDocuments"))[0], files[10].getFullPathName());

    // Paths that differ only in case are two documents.
    const auto upper = folder.folder.getChildFile ("PANEL10.XML");
    // PANEL10.XML is a different file from Panel10.xml only on a case-sensitive file system.
    ASSERT_TRUE (upper.replaceWithText ("<Panel/>"));
    data->addRecentDocument (upper);
    // The list was full, so the new path pushes out the oldest and the count stays at 10.
    EXPECT_EQ (recent.getNumFiles(), 10);
    EXPECT_EQ (recent.getFile (0), upper);
    EXPECT_EQ (recent.getFile (1), files[10]);

    // A document that vanished is dropped at the next load.
    files[10].deleteFile();
    shutDownCommonData();
    // Fetched anew, because recent belongs to the instance that was just shut down.
    auto& reloaded = CommonData::getInstance()->getRecentDocuments();
    // Ten entries less the deleted file.
    EXPECT_EQ (reloaded.getNumFiles(), 9);
    EXPECT_EQ (reloaded.getFile (0), upper);
    EXPECT_FALSE (reloaded.getAllFilenames().contains (files[10].getFullPathName()));
}

TEST_F (CommonDataTest, TheClipboardKeepsDeepCopies)
{
    juce::ValueTree element ("Label");
    element.setProperty ("Id", "A", nullptr);
    element.appendChild (juce::ValueTree ("CustomProperties"), nullptr);
    auto* data = CommonData::getInstance();
    // Value trees share their data when copied, so storing these handles as they are would let the
    // two edits below show through.
    data->setClipboard ({ element, juce::ValueTree ("Slider") });
    element.setProperty ("Id", "B", nullptr);
    element.getChild (0).setProperty ("Later", 1, nullptr);

    const auto clipboard = data->getClipboard();
    ASSERT_EQ (clipboard.size(), 2);
    EXPECT_EQ (clipboard[0]["Id"].toString(), "A");
    // The nested child must be a copy too, not just the top element.
    EXPECT_FALSE (clipboard[0].getChild (0).hasProperty ("Later"));
    EXPECT_TRUE (clipboard[1].hasType ("Slider"));
    // An empty list replaces the content and is not ignored.
    data->setClipboard ({});
    EXPECT_TRUE (data->getClipboard().isEmpty());
}

} // namespace
