/*
 * Exercises the functions that decide where documents, presets, measurement files and the resource
 * pack lie, and the class that keeps machine-wide values in a text file. The two are linked: a
 * ResPath written through RegistrySettings steers the pack lookup, and UserManualPath is what
 * getUserManualPath returns. Because that file and the results folders are shared on disk, the
 * fixture removes them before and after each test. The remaining tests cover value types, size
 * limits, the two registry views and files that are damaged or not regular files.
 */
#include "common/state/ProductFolders.h"
#include "common/state/RegistrySettings.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace Zo::Products::Qel3::Common;

namespace
{

// The file behind RegistrySettings with root 0 and key Qel3, as one of the tests confirms. Tests
// can therefore plant text here and read it back through the class.
juce::File machineValuesFile()
{
    return Zo::Testing::getTestMachineSettingsFolder().getChildFile ("Zovia Audio/Qel3.properties");
}

class ProductFoldersTest : public ::testing::Test
{
protected:
    // Going through the getter means the results folder has been asked for at least once before
    // the test body runs, which the computed-once test relies on. A leftover values file would
    // steer the pack lookup through its ResPath.
    void SetUp() override
    {
        getAnalysisResultsFolder().deleteRecursively();
        getLegacyAnalysisResultsFolder().deleteRecursively();
        machineValuesFile().deleteFile();
    }

    // Cleans up in the same way afterwards, so nothing planted here reaches a later test.
    void TearDown() override { SetUp(); }

    // Empty files are enough, since the listing tests expect them by name and place alone.
    static void touch (const juce::File& file) { ASSERT_TRUE (file.create().wasOk()) << file.getFullPathName(); }

    // Keeps the parent folder in each entry, as in "AnalysisResults/Same.qel3a", so that files of
    // the same name in the two folders can be told apart.
    static std::vector<juce::String> listedNames()
    {
        std::vector<juce::String> names;
        for (const auto& file : listMeasurementFiles())
            names.push_back (file.getParentDirectory().getFileName() + "/" + file.getFileName());
        return names;
    }
};

} // namespace

TEST_F (ProductFoldersTest, FoldersLieInThePrivateDocumentsAndAreCreatedWhereStated)
{
    const auto documents = Zo::Testing::getTestHome().getChildFile ("Documents/Zovia Audio/Qel System 3");
    EXPECT_EQ (getProductDocumentsFolder(), documents);
    // The two results folders differ on disk only in the spelling of their names, so this one must
    // stay exactly as it is.
    EXPECT_EQ (getLegacyAnalysisResultsFolder(), documents.getChildFile ("AnaylsisResults"));
    EXPECT_EQ (getCorrectionPresetsFolder(), documents.getChildFile ("CorrectionPresets"));
    // Asking for the presets folder creates it, while asking for the legacy results folder does
    // not, as the next check shows.
    EXPECT_TRUE (getCorrectionPresetsFolder().isDirectory());
    EXPECT_FALSE (getLegacyAnalysisResultsFolder().exists());
    // Creates missing parents as well and returns the folder it was given, so a call can stand
    // where the path is needed.
    EXPECT_EQ (ensureDirectoryExists (documents.getChildFile ("a/b")), documents.getChildFile ("a/b"));
    EXPECT_TRUE (documents.getChildFile ("a/b").isDirectory());
    EXPECT_EQ (getUserConfigFolder(), Zo::Testing::getTestHome().getChildFile (".config"));
}

TEST_F (ProductFoldersTest, ResultsFolderIsComputedOnceAndNotRecreated)
{
    const auto results = getAnalysisResultsFolder();
    EXPECT_EQ (results, getProductDocumentsFolder().getChildFile ("AnalysisResults"));
    // SetUp deleted it; a later call does not bring it back.
    EXPECT_FALSE (results.exists());
    // With neither folder present the list is simply empty.
    EXPECT_TRUE (listMeasurementFiles().empty());
}

TEST_F (ProductFoldersTest, MeasurementListIsNaturalCaseInsensitiveResultsBeforeLegacy)
{
    const auto results = getAnalysisResultsFolder();
    const auto legacy = getLegacyAnalysisResultsFolder();
    results.createDirectory();
    legacy.createDirectory();
    // The names separate the possible orders: by plain character codes "Room 10" would precede
    // "Room 9", and both would precede "alpha". The text file must be dropped for its extension.
    for (const auto* name : { "Room 10.qel3a", "Room 9.qel3a", "notes.txt", "alpha.qel3a", "Same.qel3a" })
        touch (results.getChildFile (name));
    // A folder with the right extension is not a measurement file and must be missing from the
    // list.
    results.getChildFile ("Folder.qel3a").createDirectory();
    for (const auto* name : { "Old.qel3a", "Same.qel3a" })
        touch (legacy.getChildFile (name));
    // Hidden files (a writer's temporary, one a crash left behind) would sort
    // first and become the plug-in's start-up choice: never listed.
    touch (results.getChildFile (".Room 1.qel3a_temp3f2a.qel3a"));
    touch (legacy.getChildFile (".Old_temp0001.qel3a"));

    // Sorting happens within each folder, not across both: in one merged order "Old" would come
    // before "Room 9". Same.qel3a appears twice, since equal names in the two folders are not
    // merged.
    const std::vector<juce::String> expected { "AnalysisResults/alpha.qel3a", "AnalysisResults/Room 9.qel3a",
                                               "AnalysisResults/Room 10.qel3a", "AnalysisResults/Same.qel3a",
                                               "AnaylsisResults/Old.qel3a", "AnaylsisResults/Same.qel3a" };
    EXPECT_EQ (listedNames(), expected);
}

TEST_F (ProductFoldersTest, MachineValuesKeepTheRegistryReadersContract)
{
    const RegistrySettings settings (0, "Qel3", "Zovia Audio");
    EXPECT_EQ (juce::File (settings.getFilePath()), machineValuesFile());

    // Filled beforehand to show that a failed read leaves the caller's string alone.
    std::string out = "unchanged";
    EXPECT_FALSE (settings.readString ("ResPath", out));
    EXPECT_EQ (out, "unchanged");

    machineValuesFile().getParentDirectory().createDirectory();
    // Holds a comment line, a value with spaces around its equals sign, values of 512 and 511
    // characters, and a line with no equals sign at all.
    machineValuesFile().replaceWithText ("# installed by the package\n"
                                         "UserManualPath = /usr/share/doc/qel3/manual.pdf\n"
                                         "Long="
                                         + juce::String::repeatedString ("x", 512) + "\n"
                                                                                     "Fits="
                                         + juce::String::repeatedString ("y", 511) + "\n"
                                                                                     "not a value line\n");
    EXPECT_TRUE (settings.readString ("UserManualPath", out));
    EXPECT_EQ (out, "/usr/share/doc/qel3/manual.pdf");
    EXPECT_EQ (getUserManualPath(), "/usr/share/doc/qel3/manual.pdf");
    out = "unchanged";
    // 512 characters are refused outright rather than cut short; 511, read just after, is the
    // longest length shown to pass.
    EXPECT_FALSE (settings.readString ("Long", out));
    EXPECT_EQ (out, "unchanged");
    EXPECT_TRUE (settings.readString ("Fits", out));
    EXPECT_EQ (out.size(), 511u);

    settings.writeValue ("ResPath", "/opt/pack");
    settings.writeValue ("UserManualPath", "/elsewhere.pdf");
    // A line break in the name would split the entry over two lines of the file. Nothing is
    // stored, as the list that follows shows.
    settings.writeValue ("Bad\nName", "x");
    // Values are listed in file order: a rewritten one keeps its place and a new one goes to the
    // end. The comment and the line without a value are not listed.
    EXPECT_EQ (settings.listValues(), (std::vector<std::string> { "UserManualPath", "Long", "Fits", "ResPath" }));
    EXPECT_TRUE (settings.readString ("UserManualPath", out));
    EXPECT_EQ (out, "/elsewhere.pdf");
    EXPECT_TRUE (machineValuesFile().loadFileAsString().startsWith ("# installed by the package\n"));
    settings.deleteValue ("Long");
    EXPECT_EQ (settings.listValues(), (std::vector<std::string> { "UserManualPath", "Fits", "ResPath" }));

    int32_t number = 42;
    settings.writeInt ("Count", -17);
    EXPECT_TRUE (settings.readInt ("Count", number));
    EXPECT_EQ (number, -17);
    // The whole text must be a decimal number that fits 32 bits. 4294967296 is 2 to the power of
    // 32, which would wrap to 0 if it were merely truncated.
    for (const auto* text : { "", "12a", "-", "4294967296", "0x10", "1.5" })
    {
        settings.writeValue ("Bad", text);
        number = 42;
        EXPECT_FALSE (settings.readInt ("Bad", number)) << text;
        EXPECT_EQ (number, 42);
    }
    EXPECT_FALSE (settings.readInt ("ResPath", number));

    // Unknown roots and key names that would leave the folder read nothing.
    EXPECT_FALSE (RegistrySettings (2, "Qel3", "Zovia Audio").readString ("ResPath", out));
    // Followed literally, this key would climb out of folder x and reach the real file, which does
    // hold ResPath. The false result therefore shows that the name is refused, not just that
    // nothing was found.
    EXPECT_FALSE (RegistrySettings (0, "../Zovia Audio/Qel3", "x").readString ("ResPath", out));
    EXPECT_TRUE (RegistrySettings (0, "..", "Zovia Audio").getFilePath().empty());
}

TEST_F (ProductFoldersTest, BinaryValuesAreTheirOwnTypeAndRoundTrip)
{
    const RegistrySettings settings (0, "Qel3", "Zovia Audio");
    // The line feed, carriage return and equals sign would break a file of name=value lines if
    // stored raw, and the zero would end a C string early.
    const uint8_t bytes[] = { 0x00, 0x0a, 0xff, 0x3d, 0x0d }; // including '=' and '\r'
    settings.writeBinary ("Key", bytes, sizeof (bytes));
    // A null pointer with size 0 stores a value that exists but is empty, so reading it succeeds
    // with size 0, unlike reading a missing name.
    settings.writeBinary ("None", nullptr, 0);
    settings.writeValue ("Text", "hello");
    settings.writeInt ("Number", 7);

    uint8_t out[8] = {};
    // The size works both ways: the buffer's capacity going in, the value's length coming out.
    size_t size = sizeof (out);
    ASSERT_TRUE (settings.readBinary ("Key", out, size));
    EXPECT_EQ (size, sizeof (bytes));
    EXPECT_EQ (std::vector<uint8_t> (out, out + size), std::vector<uint8_t> (bytes, bytes + sizeof (bytes)));
    size = 0;
    EXPECT_TRUE (settings.readBinary ("None", out, size));
    EXPECT_EQ (size, 0u);

    // Too small a buffer, or none: the size needed, and false.
    size = 2;
    // The size goes from 2 to 5, so a caller can ask with no buffer, allocate, and read again.
    EXPECT_FALSE (settings.readBinary ("Key", out, size));
    EXPECT_EQ (size, sizeof (bytes));
    size = 0;
    EXPECT_FALSE (settings.readBinary ("Key", nullptr, size));
    EXPECT_EQ (size, sizeof (bytes));

    // Each reader takes only its own type.
    for (const auto* other : { "Text", "Number", "Missing" })
    {
        size = sizeof (out);
        EXPECT_FALSE (settings.readBinary (other, out, size)) << other;
        // With a wrong type or a missing name the size stays as it was, which sets this failure
        // apart from a buffer that is too small.
        EXPECT_EQ (size, sizeof (out)) << other;
    }
    std::string text = "unchanged";
    int32_t number = 0;
    // The same separation the other way round: the text and number readers refuse a binary value
    // and leave the text untouched.
    EXPECT_FALSE (settings.readString ("Key", text));
    EXPECT_FALSE (settings.readInt ("Key", number));
    EXPECT_EQ (text, "unchanged");
}

TEST_F (ProductFoldersTest, EachRegistryViewHasItsOwnValues)
{
    const RegistrySettings settings (0, "Qel3", "Zovia Audio");
    settings.writeValue ("ResPath", "/own/view");
    // Picks the view that is not this process's own: 32 in a 64-bit build, 64 in a 32-bit one.
    const auto other = juce::File (settings.getFilePathOfView (sizeof (void*) == 8 ? 32 : 64));
    EXPECT_EQ (other, Zo::Testing::getTestMachineSettingsFolder().getChildFile ("WOW6432Node/Zovia Audio/Qel3.properties"));
    other.getParentDirectory().createDirectory();
    other.replaceWithText ("ResPath=/other/view\n");

    std::string own, fromOther;
    EXPECT_TRUE (settings.readString ("ResPath", own));
    EXPECT_EQ (own, "/own/view");
    const bool is64 = sizeof (void*) == 8;
    // Naming the process's own view explicitly must give the same value as the plain read above.
    EXPECT_TRUE (is64 ? settings.readStringFrom64BitView ("ResPath", own) : settings.readStringFrom32BitView ("ResPath", own));
    EXPECT_EQ (own, "/own/view");
    EXPECT_TRUE (is64 ? settings.readStringFrom32BitView ("ResPath", fromOther) : settings.readStringFrom64BitView ("ResPath", fromOther));
    EXPECT_EQ (fromOther, "/other/view");
    // The fixture only deletes the file of the process's own view, so this test removes the other
    // one, going up two levels to the WOW6432Node folder.
    other.getParentDirectory().getParentDirectory().deleteRecursively();
}

TEST_F (ProductFoldersTest, ResourcePackLookupPrefersAnExistingResPath)
{
    const auto install = getProductInstallFolder();
    EXPECT_TRUE (install.getFullPathName().endsWith ("/share/Zovia Audio/Qel System 3"));

    // No value: the install folder's pack, whether or not it exists.
    if (! install.getChildFile ("Qel3").isDirectory())
    {
        // Holds only without an unpacked Qel3 folder in the install folder, because the lookup
        // tries that folder before the pack file.
        EXPECT_EQ (findResourcePackFile(), install.getChildFile ("Qel3.pak"));
    }

    const auto folder = Zo::Testing::getTestHome().getChildFile ("resources");
    folder.createDirectory();
    const RegistrySettings settings (0, "Qel3", "Zovia Audio");
    // ResPath may name a folder of resources as well as a single pack file.
    settings.writeValue ("ResPath", folder.getFullPathName().toStdString());
    EXPECT_EQ (findResourcePackFile(), folder);

    settings.writeValue ("ResPath", folder.getChildFile ("missing.pak").getFullPathName().toStdString());
    EXPECT_NE (findResourcePackFile(), folder.getChildFile ("missing.pak"));

    // A relative path would depend on the working folder; it is not used.
    settings.writeValue ("ResPath", "resources");
    // Compares only the last part of the path, so the check holds whatever working folder a
    // relative path might have been resolved against.
    EXPECT_NE (findResourcePackFile().getFileName(), "resources");
}

TEST_F (ProductFoldersTest, ResourcePackIsLookedForInResPathThenBesideTheBinaryThenTheInstallFolder)
{
    // A copied VST3 bundle or VST2 library finds the pack it carries.
    struct Case
    {
        // A binary's path and the folder in which its own pack is looked for. Nothing at these
        // paths needs to exist.
        const char* binary;
        const char* folder;
    };
    // Contents/Resources is chosen only inside a .vst3 bundle. The third path has the same inner
    // folders without the bundle, and so gets the binary's own folder like the plain ones.
    for (const auto& c : { Case { "/somewhere/Qel 3.vst3/Contents/x86_64-linux/Qel 3.so", "/somewhere/Qel 3.vst3/Contents/Resources" },
                           Case { "/somewhere/.vst/Qel 3.so", "/somewhere/.vst" },
                           Case { "/somewhere/Contents/x86_64-linux/Qel 3.so", "/somewhere/Contents/x86_64-linux" },
                           Case { "/somewhere/bin/Qel 3 Analysis", "/somewhere/bin" } })
        EXPECT_EQ (getPackFolderBeside (juce::File (c.binary)), juce::File (c.folder)) << c.binary;

    const auto pack = Zo::Testing::getTestHome().getChildFile ("own.pak");
    const RegistrySettings settings (0, "Qel3", "Zovia Audio");
    settings.writeValue ("ResPath", pack.getFullPathName().toStdString());
    // The candidates are places to try, not finds: the pack named by ResPath is listed first
    // although it has not been created yet.
    const auto places = getResourcePackCandidates();
    const auto beside = getPackFolderBeside (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    const auto install = getProductInstallFolder();
    // Beside the binary and in the install folder alike, the unpacked Qel3 folder comes before
    // Qel3.pak.
    const std::vector<juce::File> expected { pack, beside.getChildFile ("Qel3"), beside.getChildFile ("Qel3.pak"), install.getChildFile ("Qel3"),
                                             install.getChildFile ("Qel3.pak") };
    EXPECT_EQ (places, expected);

    // ResPath naming nothing is passed over; naming a pack, it wins. (The
    // binary's own folder is shared by test processes running side by side:
    // nothing is written there.)
    EXPECT_NE (findResourcePackFile(), pack);
    // Any content will do, since the lookup goes by existence and does not open the pack.
    pack.replaceWithText ("pack");
    EXPECT_EQ (findResourcePackFile(), pack);
    pack.deleteFile();
    EXPECT_EQ (getResourcePathSettingsFile().getFileName(), "Qel3.properties");
}

// The machine settings file may be anything an administrator (or a careless
// script) left in its place; reading it must never block or read without end.
TEST_F (ProductFoldersTest, MachineValuesFromDamagedOrSpecialFiles)
{
    const RegistrySettings settings (0, "Qel3", "Zovia Audio");
    const auto file = machineValuesFile();
    const auto scratch = Zo::Testing::getTestHome().getChildFile ("machine scratch");

    // Each case says what is put in the file's place, how to put it there, and whether ResPath can
    // then be read.
    struct Case
    {
        const char* what;
        std::function<void()> plant;
        bool found;
    };
    std::vector<Case> cases {
        { "a regular file", [&] { file.replaceWithText ("ResPath=/opt/qel\n"); }, true },
        { "beyond the size limit", [&] {
             // The valid line comes first, so a reader that stopped at the limit would still find
             // it. The expected failure means that a file over the limit is refused as a whole.
             file.replaceWithText ("ResPath=/opt/qel\n" + juce::String::repeatedString ("#", (int) maxSettingsFileBytes));
         },
          false },
    };
    // The kind is captured by value because the function runs after this loop has ended; the two
    // files outlive the list and can be captured by reference.
    for (const auto kind : Zo::Testing::allSpecialFiles)
        cases.push_back ({ Zo::Testing::describe (kind), [&, kind] { Zo::Testing::plantSpecialFile (kind, file, scratch); }, false });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ::unlink (file.getFullPathName().toRawUTF8());
        // The unlink just before removes a link itself rather than its target, and special files
        // too, but not a folder. This call deals with a folder left by the previous case.
        file.deleteRecursively();
        scratch.deleteRecursively();
        scratch.createDirectory();
        file.getParentDirectory().createDirectory();
        c.plant();
        std::string out;
        // A reader that waits on a special file would hang here instead of failing the comparison.
        EXPECT_EQ (settings.readString ("ResPath", out), c.found);
    }
    ::unlink (file.getFullPathName().toRawUTF8());
    // Clears away what the last case planted, so the fixture's own clean-up and later tests do not
    // meet it.
    file.deleteRecursively();
    scratch.deleteRecursively();
}
