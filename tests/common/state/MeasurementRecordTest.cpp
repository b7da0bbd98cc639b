/*
 * These tests save measurement records as pack files, load them back, and check that damaged packs
 * are refused and that failed saves leave earlier files alone. Records are either filled in by
 * hand or computed from an analysis node tree whose recordings come from a simulated room. The
 * damage tests save a valid record, then alter the pack's bytes, or unpack it, change one entry
 * and pack it again. The results folders on disk are shared state: the fixture empties them around
 * its tests, so checks that count files there can be exact.
 */
#include "common/state/AnalysisIds.h"
#include "common/state/MeasurementRecord.h"
#include "common/state/MonitorModelCatalogue.h"
#include "common/state/ProductFolders.h"
#include "dsp/analysis/TestSweep.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestHome.h"
#include "toolkit/core/Pak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <complex>
#include <random>
#include <set>

using namespace Zo::Products::Qel3::Common::State;
namespace AIds = Zo::Products::Qel3::Common::State::AnalysisIds;
namespace Common = Zo::Products::Qel3::Common;

namespace
{

// Copies the same samples into each channel, so a two-channel buffer differs from a mono one in
// layout and not in content. An empty vector gives a buffer of zero samples, which the missing
// tail case relies on.
RefCountedAudioBuffer::Ptr makeBuffer (std::vector<float> samples, double rate, int channels = 1)
{
    juce::AudioBuffer<float> audio (channels, (int) samples.size());
    for (int c = 0; c < channels; ++c)
        audio.copyFrom (c, 0, samples.data(), (int) samples.size());
    return new RefCountedAudioBuffer (std::move (audio), rate);
}

// The values climb by 0.001 per index, so a shifted, cut or swapped buffer does not compare equal.
// With a start of 0.5, index 32767 holds about 33.267; nothing is clipped to the range of audio,
// as spectra need not stay within it.
std::vector<float> ramp (int length, float start)
{
    std::vector<float> v ((size_t) length);
    for (int i = 0; i < length; ++i)
        v[(size_t) i] = start + 0.001f * (float) i;
    return v;
}

// Gives a record that can be saved as it stands: both spectra at full size, finite and not silent,
// at an accepted rate. The two ramps start at different values so that exchanged channels show.
// Tests of failure change one thing in it, which ties the refusal to that change.
MeasurementRecord makeRecord (const juce::String& name)
{
    MeasurementRecord record;
    record.name = name;
    record.sampleRate = 48000.0;
    record.micType = "Condenser";
    record.speakerId = getMonitorModelCatalogue()[3].id;
    record.fftLeft = ramp (MeasurementRecord::spectrumSize, 0.5f);
    record.fftRight = ramp (MeasurementRecord::spectrumSize, -0.25f);
    return record;
}

// Appends positions whose content tells where they belong: sweep i is 100 + i samples long, and
// the ramps of position n start at n on the left and -n on the right. At position 0 both sides are
// therefore identical, so exchanged channels show from position 1 on.
void addSteps (MeasurementRecord& record, int steps, int sweeps)
{
    for (int n = 0; n < steps; ++n)
    {
        MeasurementRecord::Step step;
        for (int i = 0; i < sweeps; ++i)
            step.sweeps.push_back ({ makeBuffer (ramp (100 + i, (float) n), record.sampleRate),
                                     makeBuffer (ramp (100 + i, (float) -n), record.sampleRate) });
        step.tail = { makeBuffer (ramp (50, 0.1f), record.sampleRate), makeBuffer (ramp (50, 0.2f), record.sampleRate) };
        record.steps.push_back (std::move (step));
    }
}

// A set leaves the order of the table out of the comparison, while equality with an expected set
// still catches both missing and surplus entries.
std::set<juce::String> entryNames (const juce::File& file)
{
    std::set<juce::String> names;
    const Zo::Pim::Pak pak (file);
    for (const auto& [name, entry] : pak.getIndex())
        names.insert (juce::String (name));
    return names;
}

// A missing entry gives an empty block instead of a failure here, so callers check the size or the
// reader before they use the bytes.
juce::MemoryBlock entryBytes (const juce::File& file, const juce::String& name)
{
    const Zo::Pim::Pak pak (file);
    juce::MemoryBlock block;
    if (auto stream = pak.createInputStream (name))
        stream->readIntoMemoryBlock (block);
    return block;
}

// A measurement file made by hand: a folder of entries packed.
juce::File packFolder (const juce::File& folder, const juce::String& name)
{
    // The pack is placed outside the folder it is made from, so it cannot become one of its own
    // entries. The check below is an EXPECT because gtest's ASSERT macros return without a value
    // and do not compile in a function that returns a file.
    const auto file = Zo::Testing::getTestHome().getChildFile (name + ".qel3a");
    EXPECT_TRUE (Zo::Pim::Pak::createFromFolder (folder, file));
    return file;
}

class MeasurementFileTest : public ::testing::Test
{
protected:
    // The results folder is left empty but present, while the legacy folder is left absent. A test
    // that needs a legacy copy has to create that folder first.
    void SetUp() override
    {
        Common::getAnalysisResultsFolder().deleteRecursively();
        Common::getAnalysisResultsFolder().createDirectory();
        Common::getLegacyAnalysisResultsFolder().deleteRecursively();
    }
    // Clearing again afterwards keeps saved files away from whichever test runs next, including
    // those without this fixture. gtest calls this even when an ASSERT has ended the test early.
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F (MeasurementFileTest, SavesThreeEntriesAndLoadsThemBack)
{
    const auto record = makeRecord ("Room A");
    juce::String error;
    const auto file = record.saveToFile (&error);
    // A default File is how a failed save shows in the result; the reason comes through the
    // optional error argument and is printed here.
    ASSERT_NE (file, juce::File()) << error;
    EXPECT_EQ (file, Common::getAnalysisResultsFolder().getChildFile ("Room A.qel3a"));
    EXPECT_EQ (entryNames (file), (std::set<juce::String> { "info.xml", "ch0.wav", "ch1.wav" }));

    const auto loaded = loadMeasurementFile (file, true, {});
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->name, "Room A");
    EXPECT_EQ (loaded->sampleRate, 48000.0);
    EXPECT_EQ (loaded->micType, "Condenser");
    EXPECT_EQ (loaded->speakerId, record.speakerId);
    // Exact equality is right for these floats: the spectra are stored as 32-bit float WAV, so no
    // rounding or scaling takes place on the way.
    EXPECT_EQ (loaded->fftLeft, record.fftLeft);
    EXPECT_EQ (loaded->fftRight, record.fftRight);
    EXPECT_TRUE (loaded->steps.empty());

    // Nothing is left behind beside the file.
    EXPECT_EQ (Common::getAnalysisResultsFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (MeasurementFileTest, InfoEntryHasTheFixedByteForm)
{
    auto record = makeRecord ("Bytes");
    // A fixed id replaces the one from the catalogue so that the expected text below can be
    // written out in full.
    record.speakerId = juce::Uuid (juce::String ("a5f7a6ca-a12b-4b50-ac39-7a3d56806e18"));
    const auto file = record.saveToFile();
    const auto bytes = entryBytes (file, "info.xml");
    // The form includes CRLF line ends, a blank line after the declaration, the rate with one
    // decimal and the speaker id as 32 upper-case digits without dashes. A change in how the XML
    // is written shows up here even if it would still parse.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                 "<SerializedMeasure SampleRate=\"48000.0\" SelectedMicType=\"Condenser\" "
                                 "CorrectionSpeaker=\"A5F7A6CAA12B4B50AC397A3D56806E18\"/>\r\n";
    // The entry is one byte longer than its text because a terminating zero is stored with it;
    // that byte is checked separately below.
    ASSERT_EQ (bytes.getSize(), expected.size() + 1);
    EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), expected.size()), expected);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[expected.size()], '\0');

    for (int channel : { 0, 1 })
    {
        const auto wav = entryBytes (file, spectrumFileName (channel));
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (wav, true), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->lengthInSamples, 32768);
        // No metadata may appear in the WAV, as extra chunks would change the bytes of the entry.
        EXPECT_TRUE (reader->metadataValues.getAllKeys().isEmpty());
    }
}

TEST_F (MeasurementFileTest, SpeakerIdsReadInEitherForm)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    auto record = makeRecord ("Ids");
    ASSERT_NE (record.saveToFolder (folder, {}), juce::File());
    // The extraction reports progress through a double that must be an lvalue. The dereferenced
    // temporary supplies one that lives until the end of this statement.
    ASSERT_TRUE (Zo::Pim::Pak::extractToFolder (folder.getChildFile ("Ids.qel3a"), folder.getChildFile ("x"), *std::make_unique<double>()));
    const auto info = folder.getChildFile ("x/info.xml");
    // The same id is written with dashes, 36 characters in place of 32, and upper case is kept so
    // that the dashes are the difference under test.
    const auto dashed = juce::String (record.speakerId.toDashedString()).toUpperCase();
    info.replaceWithText (info.loadFileAsString().replace (formatSpeakerId (record.speakerId), dashed));
    const auto file = packFolder (folder.getChildFile ("x"), "Dashed");
    const auto loaded = loadMeasurementFile (file, false, {});
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->speakerId, record.speakerId);
    // The scratch name is used as a folder here. juce::TemporaryFile removes its target with a
    // plain delete, which fails on a folder that still has content, so the tree is removed by
    // hand.
    folder.deleteRecursively();
    file.deleteFile();
}

TEST_F (MeasurementFileTest, RecordingsRoundTripAndTailsAreNotRead)
{
    auto record = makeRecord ("With Sweeps");
    addSteps (record, 2, 2);
    const auto file = record.saveToFile();
    ASSERT_NE (file, juce::File());
    // Two positions of two sweeps give 3 + 2 * (2 * 2 + 2) = 15 entries: the info, two spectra,
    // and for each position four sweep channels and two tail channels.
    const std::set<juce::String> expected { "info.xml", "ch0.wav", "ch1.wav",
                                            "step0/sweep0ch0.wav", "step0/sweep0ch1.wav", "step0/sweep1ch0.wav", "step0/sweep1ch1.wav",
                                            "step0/tailch0.wav", "step0/tailch1.wav",
                                            "step1/sweep0ch0.wav", "step1/sweep0ch1.wav", "step1/sweep1ch0.wav", "step1/sweep1ch1.wav",
                                            "step1/tailch0.wav", "step1/tailch1.wav" };
    EXPECT_EQ (entryNames (file), expected);

    const auto loaded = loadMeasurementFile (file, true, {});
    ASSERT_NE (loaded, nullptr);
    ASSERT_EQ (loaded->steps.size(), 2u);
    for (size_t n = 0; n < 2; ++n)
    {
        ASSERT_EQ (loaded->steps[n].sweeps.size(), 2u);
        // The tails are in the pack, as the entry names above prove, but loading leaves them out.
        // Saving a loaded record again would therefore not bring them back.
        EXPECT_TRUE (loaded->steps[n].tail.empty());
        for (size_t i = 0; i < 2; ++i)
            for (size_t j = 0; j < 2; ++j)
            {
                const auto& got = *loaded->steps[n].sweeps[i][j];
                const auto& want = *record.steps[n].sweeps[i][j];
                ASSERT_EQ (got.buffer.getNumSamples(), want.buffer.getNumSamples());
                EXPECT_EQ (got.sampleRate, 48000.0);
                for (int s = 0; s < want.buffer.getNumSamples(); ++s)
                    ASSERT_EQ (got.buffer.getSample (0, s), want.buffer.getSample (0, s));
            }
    }

    // Without the request for recordings the same file still loads, with no positions at all.
    EXPECT_TRUE (loadMeasurementFile (file, false, {})->steps.empty());
    // The callback asks for a stop at its third call and at no other, so the loader has to give up
    // at the first true answer. It also has to ask at least three times while reading this file,
    // or a record would come back instead of null.
    int asked = 0;
    EXPECT_EQ (loadMeasurementFile (file, true, [&asked] { return ++asked == 3; }), nullptr);
}

TEST_F (MeasurementFileTest, SweepReadingStopsAtTheFirstIncompletePosition)
{
    auto record = makeRecord ("Gap");
    addSteps (record, 3, 1);
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    ASSERT_NE (record.saveToFolder (folder, {}), juce::File());
    double progress = 0.0;
    ASSERT_TRUE (Zo::Pim::Pak::extractToFolder (folder.getChildFile ("Gap.qel3a"), folder.getChildFile ("x"), progress));
    // Position 1 keeps its left channel and loses the right, which makes its one sweep incomplete.
    ASSERT_TRUE (folder.getChildFile ("x/step1/sweep0ch1.wav").deleteFile());
    const auto file = packFolder (folder.getChildFile ("x"), "Gap");

    const auto loaded = loadMeasurementFile (file, true, {});
    ASSERT_NE (loaded, nullptr);
    // Position 0 is kept and position 2 is dropped although its files are intact: reading ends at
    // the gap and does not skip over it, so positions keep their numbering. The gap does not make
    // the measurement itself invalid.
    EXPECT_EQ (loaded->steps.size(), 1u);
    folder.deleteRecursively();
    file.deleteFile();
}

TEST_F (MeasurementFileTest, DamagedFilesAndTheirSpectraAreRefused)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    const auto record = makeRecord ("Valid");
    ASSERT_NE (record.saveToFolder (folder, {}), juce::File());
    double progress = 0.0;
    ASSERT_TRUE (Zo::Pim::Pak::extractToFolder (folder.getChildFile ("Valid.qel3a"), folder.getChildFile ("base"), progress));

    // Each case changes an unpacked copy of a valid measurement. What is packed from it is a sound
    // pack with one bad entry, so the refusal has to come from checking the contents and not from
    // the pack's own structure.
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> damage;
    };
    // The inner lambda captures by value because it runs long after this call has returned and its
    // parameters are gone. Only the second spectrum is replaced; the first stays valid, which
    // shows that one bad channel is enough for a refusal.
    auto replaceSpectrum = [] (std::vector<float> values, double rate, int channels) {
        return [values, rate, channels] (const juce::File& dir) {
            MeasurementRecord r;
            r.sampleRate = rate;
            ASSERT_TRUE (writeBufferAsWav (*makeBuffer (values, rate, channels), dir.getChildFile ("ch1.wav")));
        };
    };
    // One NaN among 32768 otherwise good values, away from both ends, so a check that samples only
    // the edges would miss it.
    auto nan = ramp (32768, 0.0f);
    nan[100] = std::numeric_limits<float>::quiet_NaN();
    // Lengths one below and one above 32768 pin the size to exactly that. The rate cases cover
    // 96000, and also 44100, which is accepted elsewhere but disagrees here with the 48000 in the
    // info entry.
    const Case cases[] = {
        { "two channels", replaceSpectrum (ramp (32768, 0.0f), 48000.0, 2) },
        { "short", replaceSpectrum (ramp (32767, 0.0f), 48000.0, 1) },
        { "long", replaceSpectrum (ramp (32769, 0.0f), 48000.0, 1) },
        { "rate", replaceSpectrum (ramp (32768, 0.0f), 96000.0, 1) },
        { "other rate than info", replaceSpectrum (ramp (32768, 0.0f), 44100.0, 1) },
        { "NaN", replaceSpectrum (nan, 48000.0, 1) },
        // Finite, but the design would turn them into non-finite responses.
        { "3e38", replaceSpectrum (std::vector<float> (32768, 3.0e38f), 48000.0, 1) },
        { "all zero", replaceSpectrum (std::vector<float> (32768, 0.0f), 48000.0, 1) },
        { "all denormal", replaceSpectrum (std::vector<float> (32768, 1.0e-40f), 48000.0, 1) },
        // JUCE's XML parser recurses once per level: this overflowed the stack.
        { "info nested 21000 deep", [] (const juce::File& dir) {
             dir.getChildFile ("info.xml").replaceWithText ("<SerializedMeasure SampleRate=\"48000.0\">" + juce::String::repeatedString ("<a>", 21000));
         } },
        // A quote where no attribute value is: JUCE's parser reads what
        // follows as children, however deep.
        { "info with a stray quote before deep nesting", [] (const juce::File& dir) {
             dir.getChildFile ("info.xml").replaceWithText ("<SerializedMeasure SampleRate=\"48000.0\"><a\"" + juce::String::repeatedString ("<b>", 20000) + "\"/></SerializedMeasure>");
         } },
        { "info in UTF-16", [] (const juce::File& dir) {
             const auto f = dir.getChildFile ("info.xml");
             f.replaceWithText (f.loadFileAsString(), true, true);
         } },
        { "info ending in a cut UTF-8 sequence", [] (const juce::File& dir) {
             const auto f = dir.getChildFile ("info.xml");
             const auto text = f.loadFileAsString();
             f.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
             // The byte 0xE2 announces a sequence of three bytes and just two are there, so a
             // decoder that trusts the lead byte would read past the end of the entry.
             f.appendData ("\xe2\x82", 2);
         } },
        { "info beyond its size limit", [] (const juce::File& dir) {
             // The root element is complete and valid by itself. The 70000 spaces behind it add
             // nothing but size, so it is the length that must be refused.
             dir.getChildFile ("info.xml").replaceWithText ("<SerializedMeasure SampleRate=\"48000.0\"/>" + juce::String::repeatedString (" ", 70000));
         } },
        { "missing", [] (const juce::File& dir) { dir.getChildFile ("ch1.wav").deleteFile(); } },
        { "not audio", [] (const juce::File& dir) { dir.getChildFile ("ch1.wav").replaceWithText ("RIFF"); } },
        { "no info", [] (const juce::File& dir) { dir.getChildFile ("info.xml").deleteFile(); } },
        { "foreign info", [] (const juce::File& dir) { dir.getChildFile ("info.xml").replaceWithText ("<Other SampleRate=\"48000.0\"/>"); } },
        { "info rate", [] (const juce::File& dir) {
             // The spectra still say 48000 after this change, so the info entry now contradicts
             // both of them.
             const auto f = dir.getChildFile ("info.xml");
             f.replaceWithText (f.loadFileAsString().replace ("48000.0", "22050.0"));
         } },
    };
    for (const auto& c : cases)
    {
        // A fresh copy for each case keeps one damage from adding to the next. The description
        // doubles as the folder name, so descriptions have to be unique and usable as file names.
        const auto dir = folder.getChildFile (c.what);
        ASSERT_TRUE (folder.getChildFile ("base").copyDirectoryTo (dir));
        c.damage (dir);
        const auto file = packFolder (dir, "case");
        EXPECT_EQ (loadMeasurementFile (file, true, {}), nullptr) << c.what;
        file.deleteFile();
    }
    // A file that does not exist gives the same null as a damaged one, without a separate error.
    EXPECT_EQ (loadMeasurementFile (folder.getChildFile ("nothing.qel3a"), false, {}), nullptr);
    folder.deleteRecursively();
}

TEST_F (MeasurementFileTest, ResavingReplacesTheFileAndRemovesTheLegacyCopy)
{
    const auto legacy = Common::getLegacyAnalysisResultsFolder().getChildFile ("Room B.qel3a");
    legacy.getParentDirectory().createDirectory();
    legacy.replaceWithText ("old version");
    // A folder of the user's that happens to carry the correction's name.
    const auto usersFolder = Common::getAnalysisResultsFolder().getChildFile ("Room B");
    // Creating the file also creates the folder around it, so the results folder now holds a
    // directory with the very name the save uses, less the extension.
    usersFolder.getChildFile ("keep.txt").create();

    auto first = makeRecord ("Room B");
    // The first version has 3 + 2 * (2 + 2) = 11 entries and the second has 3. Finding exactly
    // three after the second save proves that the pack is replaced as a whole and not merged into.
    addSteps (first, 2, 1);
    ASSERT_NE (first.saveToFile(), juce::File());
    EXPECT_FALSE (legacy.exists());

    auto second = makeRecord ("Room B");
    second.micType = "MEMS";
    const auto file = second.saveToFile();
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (entryNames (file), (std::set<juce::String> { "info.xml", "ch0.wav", "ch1.wav" }));
    EXPECT_EQ (loadMeasurementFile (file, false, {})->micType, "MEMS");
    EXPECT_TRUE (usersFolder.getChildFile ("keep.txt").existsAsFile());
    const auto listed = Common::listMeasurementFiles();
    // The folder of the same name must not be listed as a measurement.
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0], file);
}

TEST_F (MeasurementFileTest, FailedSavesReportWhyAndLeaveThePreviousFile)
{
    const auto good = makeRecord ("Room C");
    const auto file = good.saveToFile();
    ASSERT_NE (file, juce::File());
    const auto before = file.loadFileAsString();
    const auto legacy = Common::getLegacyAnalysisResultsFolder().getChildFile ("Room C.qel3a");
    legacy.getParentDirectory().createDirectory();
    legacy.replaceWithText ("old version");

    struct Case
    {
        const char* what;
        std::function<void (MeasurementRecord&)> change;
    };
    const Case cases[] = {
        { "empty spectra", [] (MeasurementRecord& r) { r.fftLeft.clear(); r.fftRight.clear(); } },
        { "NaN spectrum", [] (MeasurementRecord& r) { r.fftRight[5] = std::numeric_limits<float>::quiet_NaN(); } },
        { "infinite spectrum", [] (MeasurementRecord& r) { r.fftLeft[0] = INFINITY; } },
        { "rate", [] (MeasurementRecord& r) { r.sampleRate = 96000.0; } },
        { "missing recording", [] (MeasurementRecord& r) { addSteps(r, 1, 1); r.steps[0].sweeps[0][1] = nullptr; } },
    };
    for (const auto& c : cases)
    {
        // The record carries the name of the file already saved, so a save that wrote before
        // checking would damage that file, and the comparison below would show it.
        auto bad = makeRecord ("Room C");
        c.change (bad);
        juce::String error;
        EXPECT_EQ (bad.saveToFile (&error), juce::File()) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
        EXPECT_EQ (file.loadFileAsString(), before) << c.what;
        EXPECT_TRUE (legacy.existsAsFile()) << c.what;
    }

    juce::String error;
    // The bad spectrum has to be named as such in the message, because that text is what tells the
    // user why nothing was saved.
    auto weak = makeRecord ("Room C");
    weak.fftLeft.clear();
    weak.saveToFile (&error);
    EXPECT_TRUE (error.contains ("no usable room spectrum")) << error;

    // These names are empty, hold a separator or stand for a folder. Joined to the results folder
    // as they are, they would name the folder itself or something outside or below it: "../escape"
    // leads one level up.
    for (const auto* name : { "", "../escape", "a/b", "..", "." })
    {
        auto r = makeRecord (name);
        EXPECT_EQ (r.saveToFile (&error), juce::File()) << name;
    }
    EXPECT_FALSE (Common::getProductDocumentsFolder().getChildFile ("escape.qel3a").exists());

    // The pack cannot be written over a folder: the folder stays.
    // The legacy copy goes only once the new file exists.
    const auto blocker = Common::getAnalysisResultsFolder().getChildFile ("Blocked.qel3a");
    blocker.getChildFile ("inside.txt").create();
    const auto blockedLegacy = Common::getLegacyAnalysisResultsFolder().getChildFile ("Blocked.qel3a");
    blockedLegacy.replaceWithText ("old version");
    // The text of the last failure would otherwise satisfy the check for a message below.
    error = {};
    EXPECT_EQ (makeRecord ("Blocked").saveToFile (&error), juce::File());
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (blocker.getChildFile ("inside.txt").existsAsFile());
    EXPECT_TRUE (blockedLegacy.existsAsFile());
}

TEST_F (MeasurementFileTest, DamagedFilesNeverCrashAndNeverLoadGarbage)
{
    auto record = makeRecord ("Fuzz");
    addSteps (record, 2, 2);
    const auto file = record.saveToFile();
    juce::MemoryBlock original;
    ASSERT_TRUE (file.loadFileAsData (original));
    const auto damaged = Zo::Testing::getTestHome().getChildFile ("damaged.qel3a");

    // A damaged file may load or be refused, as a flipped bit inside a sample can leave a valid
    // file. What does load must still keep the promises of a record: full-size finite spectra, one
    // of the two accepted rates and recordings of limited length.
    auto check = [&] (const juce::MemoryBlock& bytes, const juce::String& what) {
        damaged.replaceWithData (bytes.getData(), bytes.getSize());
        for (bool sweeps : { false, true })
        {
            const auto loaded = loadMeasurementFile (damaged, sweeps, {});
            if (loaded == nullptr)
                continue;
            EXPECT_EQ (loaded->fftLeft.size(), 32768u) << what;
            EXPECT_EQ (loaded->fftRight.size(), 32768u) << what;
            EXPECT_TRUE (loaded->sampleRate == 44100.0 || loaded->sampleRate == 48000.0) << what;
            for (auto v : loaded->fftLeft)
                ASSERT_TRUE (std::isfinite (v)) << what;
            for (auto v : loaded->fftRight)
                ASSERT_TRUE (std::isfinite (v)) << what;
            // The bound is 48000 * 60 = 2880000 samples, one minute at 48 kHz, so a damaged length
            // field cannot lead to a huge buffer.
            for (const auto& step : loaded->steps)
                for (const auto& sweep : step.sweeps)
                    for (const auto& b : sweep)
                        ASSERT_LE (b->buffer.getNumSamples(), 48000 * 60) << what;
        }
    };

    // Every cut shorter than the whole file loses an entry's end or the table.
    const auto size = (int) original.getSize();
    // The step gives about 400 cuts whatever the size. The two spectra alone take 2 * 32768 * 4 =
    // 262144 bytes, so cuts lie at least 655 bytes apart. Unlike a flipped bit, a cut must be
    // refused outright, so this loop does not go through check.
    for (int length = 0; length < size; length += std::max (1, size / 400))
    {
        juce::MemoryBlock cut (original.getData(), (size_t) length);
        damaged.replaceWithData (cut.getData(), cut.getSize());
        EXPECT_EQ (loadMeasurementFile (damaged, true, {}), nullptr) << "cut at " << length;
    }

    // The fixed seed repeats the same flips on every run with the same standard library, so a
    // failure can be reproduced from its trial.
    std::mt19937 rng (1234);
    std::uniform_int_distribution<int> position (0, size - 1), bit (0, 7);
    for (int trial = 0; trial < 300; ++trial)
    {
        auto flipped = original;
        auto* bytes = static_cast<juce::uint8*> (flipped.getData());
        // The first bytes (header, table, info) most often, then anywhere.
        const int at = trial < 150 ? std::min (size - 1, position (rng) % 2048) : position (rng);
        // Exactly one bit changes: a draw of 3 gives the mask 8, and the exclusive or turns that
        // bit over whatever it was.
        bytes[at] ^= (juce::uint8) (1u << bit (rng));
        check (flipped, "flip at " + juce::String (at));
    }
    damaged.deleteFile();
}

//==============================================================================
namespace
{

// Runs before the tests build their nodes, and again for each tree, so registering a type a second
// time has to be harmless. The rate is an integer property here, while the record holds it as a
// double.
void registerAnalysisTypes()
{
    NodeTypeRegistry::registerNodeType (AIds::SingleSweepData, [] (NodeTypeDefinition& d) {
        d.properties[AIds::DataL] = PropertyDefinition::makeAudioBuffer();
        d.properties[AIds::DataR] = PropertyDefinition::makeAudioBuffer();
    });
    NodeTypeRegistry::registerNodeType (AIds::MeasureStep, [] (NodeTypeDefinition& d) {
        d.properties[AIds::RecordedTailL] = PropertyDefinition::makeAudioBuffer();
        d.properties[AIds::RecordedTailR] = PropertyDefinition::makeAudioBuffer();
    });
    NodeTypeRegistry::registerNodeType (AIds::Layer, [] (NodeTypeDefinition&) {});
    NodeTypeRegistry::registerNodeType (AIds::Qel3AnalysisNode, [] (NodeTypeDefinition& d) {
        d.properties[AIds::CorrectionName] = PropertyDefinition::makeText ("");
        d.properties[AIds::SampleRate] = PropertyDefinition::makeInt32 (48000, 0, 192000);
        d.properties[AIds::SelectedMicType] = PropertyDefinition::makeText ("Condenser");
        d.properties[AIds::CorrectionSpeaker] = PropertyDefinition::makeText ("");
        d.properties[AIds::CustomMicResponse] = PropertyDefinition::makeMicResponse();
        d.properties[AIds::IRCalcMode] = PropertyDefinition::makeInt32 (0, 0, 2);
        d.properties[AIds::MeasurementFFT_L] = PropertyDefinition::makeAudioBuffer();
        d.properties[AIds::MeasurementFFT_R] = PropertyDefinition::makeAudioBuffer();
    });
}

// The four one-second sweep periods and the tail of one position, played
// through a room of two taps (direct sound and one echo).
struct RenderedPosition
{
    // One channel's signal, rate samples per entry. Left and right are rendered separately and
    // paired by makeAnalysisNode.
    std::vector<std::vector<float>> periods; // four sweeps then the tail
};

// Plays the sweep at the start of each of the first four seconds, adds the delayed direct sound
// and echo, then cuts the result into five seconds. The sweep has to fit into one second, or the
// next copy would overwrite its end.
RenderedPosition renderPosition (int rate, int delay, int echoDelay, float echoGain)
{
    const auto sweep = Zo::Lor::TK::TestSweep::getSweep ((double) rate);
    std::vector<float> played ((size_t) (5 * rate), 0.0f);
    for (int j = 0; j < 4; ++j)
        for (size_t i = 0; i < sweep.size(); ++i)
            played[(size_t) (j * rate) + i] = sweep[i];
    // The room is applied to the continuous signal before it is cut, so sound runs over from one
    // period into the next as in a real recording. With a delay of 100 at 48 kHz, sample 191950
    // arrives at 192050, which is index 50 of the tail. Whatever would fall behind the fifth
    // second is dropped.
    std::vector<float> heard (played.size(), 0.0f);
    for (size_t i = 0; i < played.size(); ++i)
    {
        if (i + (size_t) delay < heard.size())
            heard[i + (size_t) delay] += 0.5f * played[i];
        if (echoGain != 0.0f && i + (size_t) (delay + echoDelay) < heard.size())
            heard[i + (size_t) (delay + echoDelay)] += 0.5f * echoGain * played[i];
    }
    RenderedPosition position;
    for (int p = 0; p < 5; ++p)
        position.periods.emplace_back (heard.begin() + p * rate, heard.begin() + (p + 1) * rate);
    return position;
}

// Builds the tree that fromAnalysisNode reads: the root with its settings, one layer, a step per
// position, and under each step four sweeps in playing order. The tails are properties of the step
// and not children.
Node makeAnalysisNode (int rate, const std::vector<std::pair<RenderedPosition, RenderedPosition>>& positions)
{
    registerAnalysisTypes();
    Node root (AIds::Qel3AnalysisNode);
    root.setProperty (AIds::CorrectionName, "Studio");
    root.setProperty (AIds::SampleRate, rate);
    root.setProperty (AIds::SelectedMicType, "Other");
    root.setProperty (AIds::CorrectionSpeaker, formatSpeakerId (getMonitorModelCatalogue()[7].id));
    Node layer (AIds::Layer);
    // The layer is attached while still empty and filled afterwards through the same handle, which
    // works because a Node refers to shared data.
    root.addChild (layer);
    for (const auto& [left, right] : positions)
    {
        Node step (AIds::MeasureStep);
        for (int p = 0; p < 4; ++p)
        {
            Node sweep (AIds::SingleSweepData);
            // The buffer's pointer is a temporary that ends with this statement. The juce::var
            // takes a reference of its own to the object, which keeps the buffer alive in the
            // node.
            sweep.setProperty (AIds::DataL, juce::var (makeBuffer (left.periods[(size_t) p], rate).get()));
            sweep.setProperty (AIds::DataR, juce::var (makeBuffer (right.periods[(size_t) p], rate).get()));
            step.addChild (sweep);
        }
        step.setProperty (AIds::RecordedTailL, juce::var (makeBuffer (left.periods[4], rate).get()));
        step.setProperty (AIds::RecordedTailR, juce::var (makeBuffer (right.periods[4], rate).get()));
        layer.addChild (step);
    }
    return root;
}

} // namespace

TEST (MeasurementRecordFromNode, SpectraFollowTheRenderedRoom)
{
    static constexpr int rate = 48000;
    // An echo of 24 samples at 48 kHz and half the level makes the right magnitude swing between
    // 0.5 and 1.5, with its first dip at 1 kHz. A flat or wrongly scaled result could not follow
    // that shape.
    static constexpr int echoDelay = 24;
    static constexpr double echoGain = 0.5;
    // The left side is a plain delay and must come out flat. The two positions differ in delay,
    // 100 against 140 samples, which must not show in the magnitude.
    const auto root = makeAnalysisNode (rate, { { renderPosition (rate, 100, 0, 0.0f), renderPosition (rate, 100, echoDelay, (float) echoGain) },
                                                { renderPosition (rate, 140, 0, 0.0f), renderPosition (rate, 140, echoDelay, (float) echoGain) } });
    const auto record = MeasurementRecord::fromAnalysisNode (root);
    ASSERT_NE (record, nullptr);
    EXPECT_EQ (record->name, "Studio");
    EXPECT_EQ (record->sampleRate, 48000.0);
    EXPECT_EQ (record->micType, "Other");
    EXPECT_EQ (record->speakerId, getMonitorModelCatalogue()[7].id);
    ASSERT_EQ (record->steps.size(), 2u);
    EXPECT_EQ (record->steps[0].sweeps.size(), 4u);
    EXPECT_EQ (record->steps[0].tail.size(), 2u);
    ASSERT_EQ (record->fftLeft.size(), 32768u);
    ASSERT_EQ (record->fftRight.size(), 32768u);

    // Expected right magnitude |1 + g e^-jwd|, normalised like the analyser:
    // log-frequency mean over 100 Hz .. 10 kHz at 0.01 (-40 dB).
    auto echo = [] (int k) { return std::abs (1.0 + echoGain * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * echoDelay / 32768.0)); };
    // A bin is 48000 / 32768, about 1.465 Hz, wide, so the range runs from bin 68 at 99.6 Hz to
    // bin 6826 at 9999 Hz.
    const int lo = (int) (32768.0 / rate * 100.0), hi = (int) (32768.0 / rate * 10000.0);
    double logs = 0.0, weights = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        // The weight is the width of the bin on a logarithmic axis, about 0.0147 at bin 68 and
        // 0.00015 at bin 6826. Without it the many high bins would dominate the mean.
        const double w = std::log ((k + 0.5) / (k - 0.5));
        logs += std::log (echo (k)) * w;
        weights += w;
    }
    // Scales the expected curve so that its logarithmic mean is 0.01. For the flat left side the
    // mean of the logarithms is zero and the factor is 0.01 itself, which is why the left values
    // are compared with that number directly.
    const double norm = 0.01 / std::exp (logs / weights);

    double worstLeft = 0.0, worstRight = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
        // The spectrum is stored in pairs: the value of bin k is at 2k and a second value, zero
        // here, at 2k + 1. The 32768 floats thus hold 16384 bins. The limit of 0.5 dB below allows
        // a factor of about 1.06.
        worstLeft = std::max (worstLeft, std::abs (20.0 * std::log10 (record->fftLeft[(size_t) (2 * k)] / 0.01)));
        worstRight = std::max (worstRight, std::abs (20.0 * std::log10 (record->fftRight[(size_t) (2 * k)] / (norm * echo (k)))));
        ASSERT_EQ (record->fftLeft[(size_t) (2 * k + 1)], 0.0f); // no microphone correction for "Other"
    }
    EXPECT_LT (worstLeft, 0.5);
    EXPECT_LT (worstRight, 0.5);

    // The spectra go into the node as the program stores them.
    Node target (root);
    record->storeSpectrum (target, AIds::MeasurementFFT_L, 0);
    record->storeSpectrum (target, AIds::MeasurementFFT_R, 1);
    const auto left = readNodeBuffer (target, AIds::MeasurementFFT_L);
    ASSERT_NE (left, nullptr);
    EXPECT_EQ (left->buffer.getNumChannels(), 1);
    EXPECT_EQ (left->sampleRate, 48000.0);
    // Index 2 * lo is 136, the first value inside the checked range. Comparing both channels there
    // shows that the channel number picks the right spectrum.
    EXPECT_EQ (left->buffer.getSample (0, 2 * lo), record->fftLeft[(size_t) (2 * lo)]);
    EXPECT_EQ (readNodeBuffer (target, AIds::MeasurementFFT_R)->buffer.getSample (0, 2 * lo), record->fftRight[(size_t) (2 * lo)]);
}

TEST (MeasurementRecordFromNode, RejectsOtherTypesAndMismatchedRecordings)
{
    registerAnalysisTypes();
    EXPECT_EQ (MeasurementRecord::fromAnalysisNode (Node (AIds::Layer)), nullptr);

    auto root = makeAnalysisNode (48000, { { renderPosition (48000, 100, 0, 0.0f), renderPosition (48000, 100, 0, 0.0f) } });
    // Leads from the layer to the first step and its second sweep. The handle refers to the node
    // inside the tree, so the change reaches root.
    auto sweep = root.getChild (0).getChild (0).getChild (1);
    // The length stays at 48000 samples, so the differing rate is the mismatch to be refused.
    sweep.setProperty (AIds::DataR, juce::var (makeBuffer (ramp (48000, 0.0f), 44100.0).get()));
    EXPECT_EQ (MeasurementRecord::fromAnalysisNode (root), nullptr);

    auto noTail = makeAnalysisNode (48000, { { renderPosition (48000, 100, 0, 0.0f), renderPosition (48000, 100, 0, 0.0f) } });
    // The tail is present and has the right rate but holds no samples, which must be refused for
    // the whole measurement.
    noTail.getChild (0).getChild (0).setProperty (AIds::RecordedTailL, juce::var (makeBuffer ({}, 48000.0).get()));
    EXPECT_EQ (MeasurementRecord::fromAnalysisNode (noTail), nullptr);
}

TEST (MeasurementRecordFromNode, SilentRecordingsGiveNoSpectraAndCannotBeSaved)
{
    RenderedPosition silent;
    for (int p = 0; p < 5; ++p)
        silent.periods.emplace_back (48000, 0.0f);
    const auto root = makeAnalysisNode (48000, { { silent, silent } });
    const auto record = MeasurementRecord::fromAnalysisNode (root);
    // Silence is not a mismatch: the node gives a record with its spectra left empty, and the
    // refusal comes at the save, where a reason can be reported.
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->fftLeft.empty());
    juce::String error;
    EXPECT_EQ (record->saveToFile (&error), juce::File());
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (Common::getAnalysisResultsFolder().getChildFile ("Studio.qel3a").exists());
}

// Pack entries may share one body: 512 recordings naming the same few
// hundred kilobytes would decode to far more than the file holds.
TEST_F (MeasurementFileTest, RecordingsBeyondTheFilesOwnSizeAreRefused)
{
    juce::TemporaryFile scratch;
    const auto folder = scratch.getFile();
    auto record = makeRecord ("Shared");
    addSteps (record, 1, 1);
    ASSERT_NE (record.saveToFolder (folder, {}), juce::File());
    const Zo::Pim::Pak original (folder.getChildFile ("Shared.qel3a"));
    ASSERT_TRUE (original.hasValidIndex());

    // The same table, with 256 sweeps of step 0 all naming the left
    // spectrum's body: a valid recording of 128 KB.
    auto index = original.getIndex();
    // The shared body holds 32768 * 4 = 131072 bytes of samples. Named 512 times it would decode
    // to 64 MB, while the file stays at a few hundred kilobytes.
    const auto body = index.at ("ch0.wav");
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 2; ++c)
            index[sweepFilePath (0, i, c).toStdString()] = body;

    // The whole old pack, with its header and table, is appended behind the new table. Its bodies
    // then all move by the same distance, and one shift corrects the offsets.
    juce::MemoryBlock bodies;
    original.getFile().loadFileAsData (bodies);
    juce::MemoryBlock table;
    {
        // A first pass with zero offsets, made to learn the size of the table, which the real
        // offsets depend on. Offsets take eight bytes whatever their value, so the size holds:
        // "ch0.wav" takes 7 + 1 + 16 = 24 bytes. The block gets its exact size when the stream
        // ends, hence the inner scope.
        juce::MemoryOutputStream out (table, false);
        for (const auto& [name, entry] : index)
        {
            out.write (name.c_str(), name.size() + 1);
            out.writeInt64 (0);
            out.writeInt64 (entry.size);
        }
    }
    const auto shift = (juce::int64) table.getSize() + Zo::Pim::Pak::headerSizeVersion3;
    const auto crafted = folder.getChildFile ("Crafted.qel3a");
    {
        // The stream is closed at the end of this scope, so that buffered bytes are on disk before
        // the file is loaded.
        juce::FileOutputStream out (crafted);
        out.write (Zo::Pim::Pak::magic, sizeof (Zo::Pim::Pak::magic));
        out.writeInt (3);
        out.writeInt64 ((juce::int64) index.size());
        out.writeInt64 ((juce::int64) table.getSize());
        for (const auto& [name, entry] : index)
        {
            // The extra byte is the terminating zero, which separates the name from the numbers
            // after it.
            out.write (name.c_str(), name.size() + 1);
            out.writeInt64 (shift + entry.offset);
            out.writeInt64 (entry.size);
        }
        out.write (bodies.getData(), bodies.getSize());
    }

    EXPECT_EQ (loadMeasurementFile (crafted, true, {}), nullptr);
    // Without its recordings the file is a valid measurement still.
    EXPECT_NE (loadMeasurementFile (crafted, false, {}), nullptr);
    folder.deleteRecursively();
}

TEST (MeasurementRecordFromNode, TheSaveErrorNamesWhyNoCaptureCouldBeUsed)
{
    // Loud recordings cut to half their length: refused as too short, which
    // is not the same as not loud enough.
    auto shortened = renderPosition (48000, 100, 0, 0.0f);
    // The tail is halved along with the four sweeps, to 24000 samples each at 48 kHz. The level is
    // untouched, so length is the reason to be named.
    for (auto& period : shortened.periods)
        period.resize (period.size() / 2);
    const auto record = MeasurementRecord::fromAnalysisNode (makeAnalysisNode (48000, { { shortened, shortened } }));
    ASSERT_NE (record, nullptr);
    EXPECT_TRUE (record->fftLeft.empty());
    juce::String error;
    EXPECT_EQ (record->saveToFile (&error), juce::File());
    EXPECT_TRUE (error.contains ("too short")) << error;
    // The message for quiet recordings would send the user to raise the level, which does not help
    // here.
    EXPECT_FALSE (error.contains ("loudly enough")) << error;
}

// The pack is put together in memory and written in one piece: it must be
// the very pack a folder of the same entries gives, and the save reports
// its progress up to the end.
TEST_F (MeasurementFileTest, TheSavedPackIsTheOneItsEntriesGiveAsAFolder)
{
    auto record = makeRecord ("Room P");
    addSteps (record, 3, 2);
    std::vector<double> shares;
    // The callback collects every reported share, so both their order and their end points can be
    // checked afterwards.
    const auto file = record.saveToFile (nullptr, [&shares] (double share) { shares.push_back (share); });
    ASSERT_NE (file, juce::File());
    // An empty list has to end the test here, since front and back may not be called on it.
    ASSERT_FALSE (shares.empty());
    EXPECT_TRUE (std::is_sorted (shares.begin(), shares.end()));
    EXPECT_EQ (shares.front(), 0.0);
    EXPECT_EQ (shares.back(), 1.0);

    const auto folder = Zo::Testing::getTestHome().getChildFile ("unpacked");
    // A file left over from an earlier run would be packed along with the rest and make the
    // comparison fail.
    folder.deleteRecursively();
    double progress = 0.0;
    ASSERT_TRUE (Zo::Pim::Pak::extractToFolder (file, folder, progress));
    const auto repacked = packFolder (folder, "repacked");
    juce::MemoryBlock saved, fromFolder;
    file.loadFileAsData (saved);
    repacked.loadFileAsData (fromFolder);
    // Equal bytes also mean the same order of entries and the same table, not just the same
    // contents.
    EXPECT_EQ (saved, fromFolder);
    // Three positions of two sweeps give 3 + 3 * 6 = 21 entries, which shows that the comparison
    // covered the recordings too.
    EXPECT_EQ (entryNames (file).size(), 3u + 3u * (2u * 2u + 2u));
}

// A results folder that takes no more bytes (a full disk): the reason names
// the file, the folder and the system's error, and an earlier file is
// mentioned, and kept, only when there is one. Nothing is left behind.
TEST_F (MeasurementFileTest, AFullFolderSaysWhatWhereAndWhy)
{
    const auto folder = Common::getAnalysisResultsFolder();
    // Saved before the limit applies, this file has to outlive both cases below unchanged.
    const auto earlier = makeRecord ("Kept").saveToFile();
    ASSERT_NE (earlier, juce::File());
    juce::MemoryBlock earlierBytes;
    earlier.loadFileAsData (earlierBytes);

    struct Case
    {
        const char* name;
        bool hasEarlierFile;
    };
    for (const auto& c : { Case { "Fresh", false }, Case { "Kept", true } })
    {
        SCOPED_TRACE (c.name);
        auto record = makeRecord (c.name);
        addSteps (record, 4, 4);
        juce::String error;
        juce::File saved;
        {
            // The spectra alone take 262144 bytes and the limit is 204800, so the write fails part
            // way. The scope confines the limit to the save, as it holds for the whole process.
            const Zo::Testing::FileSizeLimit limit (200 * 1024);
            ASSERT_TRUE (limit.isActive());
            saved = record.saveToFile (&error);
        }
        EXPECT_EQ (saved, juce::File());
        EXPECT_TRUE (error.contains (c.name)) << error;
        EXPECT_TRUE (error.contains (folder.getFullPathName())) << error;
        // EFBIG is the error a write gets when it passes the file size limit, so its text proves
        // that the system's own reason is passed on.
        EXPECT_TRUE (error.contains (juce::String (std::strerror (EFBIG)))) << error;
        // Compared for equality so that both directions count: a fresh name must not claim an
        // earlier file, and a kept one must mention it.
        EXPECT_EQ (error.contains ("earlier file"), c.hasEarlierFile) << error;

        juce::MemoryBlock now;
        earlier.loadFileAsData (now);
        EXPECT_EQ (now, earlierBytes);
        // The one entry is the earlier file; a partly written or temporary file would make it two.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1) << error;
    }
}
