/*
 * Tests the pack format from both sides: writing folders or in-memory entries into one file, and
 * indexing, streaming and extracting what such a file holds. Some packs are compared byte for
 * byte, others are assembled by hand with counts, offsets or names that the reader or extractor
 * has to refuse. Opening and indexing are separate states, so a file can be open and still have no
 * valid index. The remaining tests cover threads sharing one pack, source files that change during
 * packing, and special files. Each works in its own scratch folder.
 */
#include "tests/toolkit/core/PakTestSupport.h"
#include "toolkit/core/Pak.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

using Zo::Pim::Pak;
using namespace Zo::Testing;

namespace
{
// Relative path to content for each file below the folder. The map sorts by path, so two trees
// compare equal whatever order the directory is listed in.
std::map<std::string, std::string> readTree (const juce::File& folder)
{
    std::map<std::string, std::string> tree;
    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto bytes = fileBytes (e.getFile());
        tree[e.getFile().getRelativePathFrom (folder).toStdString()] = std::string (bytes.begin(), bytes.end());
    }
    return tree;
}

std::string entryText (const Pak& pak, const char* name)
{
    auto in = pak.createInputStream (juce::String::fromUTF8 (name));
    // The marker keeps a missing entry apart from one with an empty body.
    return in == nullptr ? std::string ("<null>") : readAll (*in);
}
} // namespace

TEST (Pak, EmptyFolderPacksIntoTheBare26ByteHeader)
{
    ScratchFolder scratch;
    (scratch / "empty").createDirectory();
    ASSERT_TRUE (Pak::createFromFolder (scratch / "empty", scratch / "empty.pak"));

    // 6 bytes of magic, 4 of version, 8 of entry count and 8 of table size make 26.
    const auto expected = Bytes().text ("RUDIDE").i32 (3).i64 (0).i64 (0).data;
    EXPECT_EQ (fileBytes (scratch / "empty.pak"), expected);

    const Pak pak (scratch / "empty.pak");
    EXPECT_TRUE (pak.isOpen());
    EXPECT_TRUE (pak.hasValidIndex());
    EXPECT_TRUE (pak.getIndex().empty());
}

TEST (Pak, TwoFilePackByteForByteWithoutHiddenFiles)
{
    ScratchFolder scratch;
    writeFile (scratch / "in/a.txt", "abc");
    writeFile (scratch / "in/Sub/b.bin", "12345");
    writeFile (scratch / "in/.hidden", "secret");
    // This file's own name isn't hidden; it must be skipped because its folder is.
    writeFile (scratch / "in/.git/config", "x");

    // Starts at a value that packing doesn't end on, so the 1.0 below must have been written.
    double progress = -1.0;
    ASSERT_TRUE (Pak::createFromFolderWithProgress (scratch / "in", scratch / "out.pak", progress));
    EXPECT_EQ (progress, 1.0);

    // The table takes (5 + 17) + (9 + 17) = 48 bytes, so the bodies start at 26 + 48 = 74 and the
    // second follows three bytes later, at 77. a.txt comes before Sub/b.bin although 'S' is the
    // smaller byte, so the order isn't plain byte order.
    const auto expected = Bytes()
                              .text ("RUDIDE")
                              .i32 (3)
                              .i64 (2)
                              .i64 (48)
                              .text ("a.txt", true)
                              .i64 (74)
                              .i64 (3)
                              .text ("Sub/b.bin", true)
                              .i64 (77)
                              .i64 (5)
                              .text ("abc")
                              .text ("12345")
                              .data;
    EXPECT_EQ (expected.size(), 82u);
    EXPECT_EQ (fileBytes (scratch / "out.pak"), expected);
}

// Entries whose bytes are partly borrowed (a head in memory, the body read
// where the caller holds it) give the pack of the same bytes held whole, in
// every split: none, head only, body only, both, and an empty body.
TEST (Pak, BorrowedBytesPackLikeTheSameBytesHeldWhole)
{
    ScratchFolder scratch;
    // Both strings must outlive the split pack's creation, since its entries only point into them.
    const std::string body = "0123456789abcdef", other = "xyz";
    // A MemoryBlock copies the bytes, so the joined temporary strings passed in may die at once.
    const auto block = [] (const std::string& text) { return juce::MemoryBlock (text.data(), text.size()); };

    std::vector<Pak::MemoryEntry> whole;
    whole.push_back ({ "b/whole.bin", block ("head" + body) });
    whole.push_back ({ "a.txt", block (other) });
    whole.push_back ({ "c.bin", block (body) });
    whole.push_back ({ "d.bin", block ("only a head") });
    ASSERT_TRUE (Pak::createFromEntries (std::move (whole), scratch / "whole.pak"));

    std::vector<Pak::MemoryEntry> split;
    split.push_back ({ "b/whole.bin", block ("head"), body.data(), body.size() });
    split.push_back ({ "a.txt", {}, other.data(), other.size() });
    // The first 5 bytes are held as the head and the other 11 are borrowed, starting where the
    // head ends.
    split.push_back ({ "c.bin", block (body.substr (0, 5)), body.data() + 5, body.size() - 5 });
    // A valid pointer with length 0 adds nothing, so the entry is its head alone.
    split.push_back ({ "d.bin", block ("only a head"), body.data(), 0 });
    double last = -1.0;
    ASSERT_TRUE (Pak::createFromEntries (std::move (split), scratch / "split.pak", nullptr, [&last] (double p) { last = p; }));
    EXPECT_EQ (last, 1.0);

    // Whole-file equality covers table order, offsets and sizes as well as the bodies.
    EXPECT_EQ (fileBytes (scratch / "split.pak"), fileBytes (scratch / "whole.pak"));
    const Pak pak (scratch / "split.pak");
    EXPECT_EQ (entryText (pak, "b/whole.bin"), "head" + body);
    EXPECT_EQ (entryText (pak, "a.txt"), other);
}

TEST (Pak, FolderRoundTripsThroughPackAndExtraction)
{
    ScratchFolder scratch;
    std::mt19937 rng (11);
    std::map<std::string, std::string> tree;
    for (const char* name : { "Panels/TopBar.xml", "Panels/Wizard/Intro.xml", "Images/knob@2x.png", "Fonts/Grotesk Bold.ttf",
                              "empty.bin", "Ünïcode/naïve.svg", "deep/a/b/c/d.txt" })
    {
        std::string content ((size_t) std::uniform_int_distribution<int> (0, 5000) (rng), '\0');
        // Uses the full byte range, so contents include zeros and line ends that text handling
        // would alter.
        for (auto& c : content)
            c = (char) std::uniform_int_distribution<int> (0, 255) (rng);
        if (std::string (name) == "empty.bin")
            content.clear();
        // The name is decoded as UTF-8 explicitly because one of them isn't ASCII.
        writeFile (scratch.folder.getChildFile ("in").getChildFile (juce::String::fromUTF8 (name)), content);
        tree[name] = content;
    }

    // Packing over an older, longer pack replaces it completely.
    writeFile (scratch / "out.pak", std::string (100000, 'x'));
    ASSERT_TRUE (Pak::createFromFolder (scratch / "in", scratch / "out.pak"));

    const Pak pak (scratch / "out.pak");
    ASSERT_TRUE (pak.hasValidIndex());
    EXPECT_EQ (pak.getIndex().size(), tree.size());
    int64_t bodies = 0;
    for (const auto& [name, content] : tree)
    {
        EXPECT_EQ (entryText (pak, name.c_str()), content) << name;
        bodies += (int64_t) content.size();
    }
    int64_t table = 0;
    // Each entry costs its name in UTF-8 bytes, a closing zero and two 64-bit numbers.
    // std::string::size counts bytes, which is what the accented name needs.
    for (const auto& [name, content] : tree)
        table += (int64_t) name.size() + 17;
    EXPECT_EQ ((scratch / "out.pak").getSize(), 26 + table + bodies);

    // Twice into the same folder, the second time over longer files.
    for (int round = 0; round < 2; ++round)
    {
        double progress = 0.0;
        ASSERT_TRUE (Pak::extractToFolder (scratch / "out.pak", scratch / "back", progress));
        EXPECT_EQ (progress, 1.0);
        EXPECT_EQ (readTree (scratch / "back"), tree);
        // Leaves a longer file for the second round; if extraction didn't shorten it, trailing y's
        // would show up in the tree comparison.
        writeFile (scratch / "back/Panels/TopBar.xml", std::string (20000, 'y'));
    }
}

TEST (Pak, EntryStreamsReadExactlyTheirBody)
{
    ScratchFolder scratch;
    writeFile (scratch / "in/one.txt", "0123456789");
    writeFile (scratch / "in/two.txt", "abcdefghij");
    ASSERT_TRUE (Pak::createFromFolder (scratch / "in", scratch / "p.pak"));
    const Pak pak (scratch / "p.pak");

    auto in = pak.createInputStream ("one.txt");
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->getTotalLength(), 10);
    char buffer[32] {};
    EXPECT_EQ (in->read (buffer, 4), 4);
    EXPECT_EQ (std::string (buffer, 4), "0123");
    // Positions count from the start of the body, not of the pack.
    EXPECT_TRUE (in->setPosition (8));
    // Asks for 32 bytes with 2 left: the read is cut at the end of the entry, not at the end of
    // the file.
    EXPECT_EQ (in->read (buffer, 32), 2);
    EXPECT_EQ (std::string (buffer, 2), "89");
    EXPECT_TRUE (in->isExhausted());
    EXPECT_EQ (in->read (buffer, 32), 0);

    // Streams keep the file open on their own.
    std::unique_ptr<juce::InputStream> survivor;
    {
        const Pak temporary (scratch / "p.pak");
        // The pack object is destroyed at the end of this block, before the stream is first read.
        survivor = temporary.createInputStream ("two.txt");
    }
    ASSERT_NE (survivor, nullptr);
    EXPECT_EQ (readAll (*survivor), "abcdefghij");
}

TEST (Pak, LookupIsCaseSensitiveAndUnknownNamesGiveNull)
{
    ScratchFolder scratch;
    writeFile (scratch / "in/Panels/TopBar.xml", "<Panel/>");
    ASSERT_TRUE (Pak::createFromFolder (scratch / "in", scratch / "p.pak"));
    const Pak pak (scratch / "p.pak");
    EXPECT_EQ (entryText (pak, "Panels/TopBar.xml"), "<Panel/>");
    // Names must match byte for byte: case, a leading slash and backslashes aren't normalised, and
    // a folder isn't an entry.
    for (const char* other : { "panels/TopBar.xml", "Panels/topbar.xml", "/Panels/TopBar.xml", "Panels\\TopBar.xml", "", "Panels" })
        EXPECT_EQ (pak.createInputStream (other), nullptr) << other;
}

TEST (Pak, ReadsVersionTwoAndLetsALaterDuplicateWin)
{
    ScratchFolder scratch;

    // Version 2: int32 count at 10, the table from 14, bodies anywhere.
    const int64_t firstTable = 14 + (5 + 17) + (6 + 17);
    Bytes v2;
    v2.text ("RUDIDE").i32 (2).i32 (2).text ("a.txt", true).i64 (firstTable + 4).i64 (3).text ("b/c.md", true).i64 (firstTable).i64 (4).text ("WXYZabc");
    v2.writeTo (scratch / "v2.pak");
    const Pak two (scratch / "v2.pak");
    EXPECT_TRUE (two.hasValidIndex());
    EXPECT_EQ (entryText (two, "a.txt"), "abc");
    EXPECT_EQ (entryText (two, "b/c.md"), "WXYZ");

    // Version 3 with the same name twice, and an entry without a body.
    Bytes v3;
    // Three entries of 22 bytes end the table at 26 + 66 = 92. The first x.txt points at "old"
    // there, the second at "new" at 95.
    v3.text ("RUDIDE").i32 (3).i64 (3).i64 (3 * (5 + 17)).text ("x.txt", true).i64 (92).i64 (3).text ("x.txt", true).i64 (95).i64 (3).text ("n.txt", true).i64 (-1).i64 (0).text ("oldnew");
    v3.writeTo (scratch / "v3.pak");
    const Pak three (scratch / "v3.pak");
    EXPECT_TRUE (three.hasValidIndex());
    // The duplicates share one index entry, and n.txt is listed too: offset -1 means no body,
    // which leaves the index valid but gives no stream.
    EXPECT_EQ (three.getIndex().size(), 2u);
    EXPECT_EQ (entryText (three, "x.txt"), "new");
    EXPECT_EQ (three.createInputStream ("n.txt"), nullptr);
}

TEST (Pak, ForeignFilesOpenWithAnEmptyIndex)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases {
        { "other magic", Bytes().text ("RUDIDF").i32 (3).i64 (0).i64 (0).data },
        { "version 1", Bytes().text ("RUDIDE").i32 (1).i64 (0).i64 (0).data },
        { "version 4", Bytes().text ("RUDIDE").i32 (4).i64 (0).i64 (0).data },
        { "too short", Bytes().text ("RUDI").data },
        { "empty", {} },
    };
    // These files exist and can be opened, even the empty one; only the index is refused.
    for (const auto& c : cases)
    {
        Bytes { c.bytes }.writeTo (scratch / "f.pak");
        const Pak pak (scratch / "f.pak");
        EXPECT_TRUE (pak.isOpen()) << c.what;
        EXPECT_FALSE (pak.hasValidIndex()) << c.what;
        EXPECT_TRUE (pak.getIndex().empty()) << c.what;
        EXPECT_EQ (pak.createInputStream ("a.txt"), nullptr) << c.what;
    }

    const Pak missing (scratch / "missing.pak");
    EXPECT_FALSE (missing.isOpen());
    EXPECT_EQ (missing.createInputStream ("a.txt"), nullptr);
    double progress = 0.0;
    EXPECT_FALSE (Pak::extractToFolder (scratch / "missing.pak", scratch / "out", progress));
    // Progress ends at 1.0 on failure too, so a caller waiting for it isn't left hanging.
    EXPECT_EQ (progress, 1.0);
}

TEST (Pak, CraftedCountsAndOffsetsAreRefused)
{
    ScratchFolder scratch;
    // The largest 64-bit value makes a sum such as offset + size overflow, so the bounds have to
    // be checked without trusting that sum.
    const int64_t big = std::numeric_limits<int64_t>::max();
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    // Most cases vary one layout: entry "a" takes 1 + 17 = 18 bytes, so its body starts at 26 + 18
    // = 44 in version 3 and at 14 + 18 = 32 in version 2. With "abcd" behind it, size 4 fits
    // exactly and size 5 runs one byte past the end.
    const std::vector<Case> cases {
        { "huge count", Bytes().text ("RUDIDE").i32 (3).i64 (big).i64 (0).data, false },
        { "huge table", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (big).data, false },
        { "negative table", Bytes().text ("RUDIDE").i32 (3).i64 (0).i64 (-17).data, false },
        { "table past the end", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (40).text ("a", true).i64 (0).i64 (0).data, false },
        { "more entries than the table holds", Bytes().text ("RUDIDE").i32 (3).i64 (2).i64 (18).text ("a", true).i64 (44).i64 (0).data, false },
        { "name without its zero", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (17).text ("abcdefghijklmnopq").data, false },
        { "body past the end", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (18).text ("a", true).i64 (44).i64 (5).text ("abcd").data, false },
        { "offset overflow", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (18).text ("a", true).i64 (big).i64 (big).data, false },
        { "negative size", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (18).text ("a", true).i64 (44).i64 (-1).data, false },
        { "v2 huge count", Bytes().text ("RUDIDE").i32 (2).i32 (std::numeric_limits<int32_t>::max()).data, false },
        { "v2 negative count", Bytes().text ("RUDIDE").i32 (2).i32 (-1).data, false },
        { "v2 truncated entry", Bytes().text ("RUDIDE").i32 (2).i32 (1).text ("abc", true).i64 (0).data, false },
        { "exact fit", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (18).text ("a", true).i64 (44).i64 (4).text ("abcd").data, true },
        // Bodies follow the table: a table of zeros (a sparse file's hole) is
        // refused at its first entry rather than read as millions of empty ones.
        { "body inside the table", Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 (18).text ("a", true).i64 (30).i64 (4).text ("abcd").data, false },
        { "table of zeros", Bytes().text ("RUDIDE").i32 (3).i64 (2).i64 (34).text (std::string (34, '\0')).data, false },
        { "v2 body inside the table", Bytes().text ("RUDIDE").i32 (2).i32 (1).text ("a", true).i64 (10).i64 (4).text ("abcd").data, false },
        { "v2 exact fit", Bytes().text ("RUDIDE").i32 (2).i32 (1).text ("a", true).i64 (32).i64 (4).text ("abcd").data, true },
    };
    for (const auto& c : cases)
    {
        Bytes { c.bytes }.writeTo (scratch / "c.pak");
        const Pak pak (scratch / "c.pak");
        EXPECT_EQ (pak.hasValidIndex(), c.valid) << c.what;
        // Refusal is all or nothing: no entry read before the fault may stay in the index.
        EXPECT_EQ (pak.getIndex().empty(), ! c.valid) << c.what;
        EXPECT_EQ (pak.createInputStream ("a") == nullptr, ! c.valid) << c.what;
    }
}

TEST (Pak, ExtractionKeepsEveryEntryInsideTheFolder)
{
    ScratchFolder scratch;
    // Covers climbing with "..", absolute and drive paths, backslashes and a path through a link.
    // The first and last names are harmless and must still come out.
    const std::vector<std::string> names { "ok.txt", "../evil.txt", "Sub/../../evil2.txt", "/tmp/qel_pak_absolute.txt",
                                           "C:/evil3.txt", "Sub\\..\\..\\evil4.txt", "link/evil5.txt", "Sub/fine.txt" };
    int64_t table = 0;
    for (const auto& n : names)
        table += (int64_t) n.size() + 17;
    Bytes pack;
    // Offsets and sizes in this pack are all valid, so the index is accepted and only the names
    // put extraction to the test.
    pack.text ("RUDIDE").i32 (3).i64 ((int64_t) names.size()).i64 (table);
    for (size_t i = 0; i < names.size(); ++i)
        pack.text (names[i], true).i64 (26 + table + 2 * (int64_t) i).i64 (2);
    for (size_t i = 0; i < names.size(); ++i)
        pack.text ("e" + std::to_string (i));
    pack.writeTo (scratch / "evil.pak");

    // A link inside the target folder that points out of it.
    (scratch / "outside").createDirectory();
    (scratch / "target").createDirectory();
    (scratch / "outside").createSymbolicLink (scratch / "target/link", true);

    double progress = 0.0;
    // Refused entries make the result false, but the remaining ones are still extracted.
    EXPECT_FALSE (Pak::extractToFolder (scratch / "evil.pak", scratch / "target", progress));
    EXPECT_EQ (progress, 1.0);
    EXPECT_EQ (fileBytes (scratch / "target/ok.txt"), (std::vector<uint8_t> { 'e', '0' }));
    EXPECT_EQ (fileBytes (scratch / "target/Sub/fine.txt"), (std::vector<uint8_t> { 'e', '7' }));
    // Had ".." been followed from the target folder, both files would have landed directly in the
    // scratch folder.
    EXPECT_FALSE ((scratch / "evil.txt").exists());
    EXPECT_FALSE ((scratch / "evil2.txt").exists());
    EXPECT_FALSE (juce::File ("/tmp/qel_pak_absolute.txt").exists());
    EXPECT_FALSE ((scratch / "outside/evil5.txt").exists());
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles), 1); // the pack itself

    // link/evil5.txt passes because this check sees only the text of the name. That the link leads
    // outside shows only on disk, during extraction.
    for (const auto& n : names)
        EXPECT_EQ (Pak::isSafeEntryName (n), n == "ok.txt" || n == "Sub/fine.txt" || n == "link/evil5.txt") << n;
}

TEST (Pak, ConcurrentReadersOfOnePackSeeTheirOwnBytes)
{
    ScratchFolder scratch;
    std::vector<std::string> contents;
    for (int i = 0; i < 6; ++i)
    {
        std::string content (3000, '\0');
        // Starting letters shift by 7 from file to file, giving 0, 7, 14, 21, 2 and 9 modulo 26.
        // All differ, so bytes from another entry can't pass unnoticed.
        for (size_t j = 0; j < content.size(); ++j)
            content[j] = (char) ('a' + (i * 7 + (int) j) % 26);
        writeFile (scratch.folder.getChildFile ("in/" + juce::String (i) + ".bin"), content);
        contents.push_back (content);
    }
    ASSERT_TRUE (Pak::createFromFolder (scratch / "in", scratch / "p.pak"));
    const Pak pak (scratch / "p.pak");

    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> readers;
    // All threads share one const pack, but each opens a new stream per round and reads its own
    // entry.
    for (int t = 0; t < 6; ++t)
        readers.emplace_back ([&, t] {
            for (int round = 0; round < 20; ++round)
            {
                auto in = pak.createInputStream (juce::String (t) + ".bin");
                if (in == nullptr || readAll (*in) != contents[(size_t) t])
                    ++mismatches;
            }
        });
    for (auto& r : readers)
        r.join();
    // Checked after the joins, so every reader has finished counting.
    EXPECT_EQ (mismatches.load(), 0);
}

TEST (Pak, WriterReportsFailureAndLeavesTheOldPack)
{
    ScratchFolder scratch;
    writeFile (scratch / "old.pak", "previous pack");

    // The source folder doesn't exist, and the pack already at the destination must survive
    // unchanged.
    EXPECT_FALSE (Pak::createFromFolder (scratch / "no such folder", scratch / "old.pak"));
    EXPECT_EQ (fileBytes (scratch / "old.pak"), (std::vector<uint8_t> { 'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'p', 'a', 'c', 'k' }));

    // A listed file that cannot be read.
    writeFile (scratch / "in/fine.txt", "fine");
    (scratch / "nowhere").createSymbolicLink (scratch / "in/dangling.txt", true);
    // The link's target doesn't exist, so the file is listed but can't be opened. One unreadable
    // file fails the whole pack, and the reason has to name it.
    double progress = 0.0;
    juce::String whyNot;
    EXPECT_FALSE (Pak::createFromFolderWithProgress (scratch / "in", scratch / "old.pak", progress, &whyNot));
    EXPECT_TRUE (whyNot.contains ("dangling.txt")) << whyNot;
    EXPECT_EQ (progress, 1.0);
    // The length of "previous pack", the content written at the start.
    EXPECT_EQ ((scratch / "old.pak").getSize(), 13);
    EXPECT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left behind";
}

TEST (Pak, FilesGrowingWhilePackingNeverGiveAnInconsistentPack)
{
    ScratchFolder scratch;
    writeFile (scratch / "in/a.txt", "steady");
    writeFile (scratch / "in/0growing.log", "");
    // Appends to the log (listed first, so a miscounted body would shift
    // a.txt) until the test ends, however it ends.
    struct Appender
    {
        // Starting the thread in the initializer list relies on stop being declared before thread:
        // members are initialized in that order, so the loop never reads an uninitialized flag.
        explicit Appender (juce::File f) : thread ([this, f] {
                                               juce::FileOutputStream out (f);
                                               while (! stop)
                                               {
                                                   out.write ("0123456789abcdef", 16);
                                                   out.flush();
                                               }
                                           }) {}
        // Also runs when an assertion leaves the test early. Without the join, destroying a
        // running std::thread would end the program. The appender is declared after scratch and so
        // stops before scratch is destroyed.
        ~Appender()
        {
            stop = true;
            thread.join();
        }
        std::atomic<bool> stop { false };
        std::thread thread;
    } appender (scratch / "in/0growing.log");

    int packed = 0, refused = 0;
    for (int i = 0; i < 50; ++i)
    {
        // Refusing is an acceptable answer to a file that changes; a pack that is written must be
        // consistent.
        if (! Pak::createFromFolder (scratch / "in", scratch / "p.pak"))
        {
            ++refused;
            continue;
        }
        ++packed;
        const Pak pak (scratch / "p.pak");
        ASSERT_TRUE (pak.hasValidIndex());
        // A wrong length for the log would shift this body, so its text checks the offsets.
        ASSERT_EQ (entryText (pak, "a.txt"), "steady");
        const auto log = entryText (pak, "0growing.log");
        ASSERT_EQ ((int64_t) log.size(), pak.getIndex().at ("0growing.log").size);
        // The log starts empty and grows by repeats of 16 bytes, so byte j is known from j % 16
        // wherever the snapshot was cut.
        for (size_t j = 0; j < log.size(); ++j)
            ASSERT_EQ (log[j], "0123456789abcdef"[j % 16]) << "byte " << j;
    }
    // How the rounds divide between the two outcomes depends on timing, so only the sum is fixed.
    EXPECT_EQ (packed + refused, 50);
}

// A 4 KB sparse file that declares a 2 GB table: read as far as its bytes
// go, without reserving the declared size.
TEST (Pak, ASparseFileDeclaringAHugeTableCostsOnlyWhatItHolds)
{
    ScratchFolder scratch;
    const int64_t declared = (int64_t) 2 << 30;
    // The count is the most entries the declared table could hold with empty names, so count and
    // table size agree with each other.
    auto bytes = Bytes().text ("RUDIDE").i32 (3).i64 (declared / Pak::entryOverhead).i64 (declared);
    // Two hundred well-formed entries without a body come first, so the reader gets some way
    // before it meets the hole.
    for (int i = 0; i < 200; ++i)
        bytes.text ("entry" + std::to_string (i), true).i64 (-1).i64 (0);
    bytes.writeTo (scratch / "sparse.pak");
    // Extends the file to the full declared length without writing to it. The table therefore lies
    // within the file, and the added part reads as zeros.
    ASSERT_EQ (::truncate ((scratch / "sparse.pak").getFullPathName().toRawUTF8(), Pak::headerSizeVersion3 + declared), 0);

    // Created after the file is built, so that only opening the pack is measured.
    Zo::Testing::AllocationGuard guard;
    const Pak pak (scratch / "sparse.pak");
    EXPECT_FALSE (pak.hasValidIndex());
    // No single allocation may reach 1 MiB, though the table claims 2 GiB.
    EXPECT_LT (guard.largest(), (size_t) 1 << 20);
}

TEST (Pak, SpecialFilesOpenAsNoPack)
{
    ScratchFolder scratch;
    // The special files are tried both directly and through links, so the check must look at what
    // a link leads to.
    ASSERT_EQ (::mkfifo ((scratch / "fifo.pak").getFullPathName().toRawUTF8(), 0600), 0);
    (scratch / "fifo.pak").createSymbolicLink (scratch / "link to fifo.pak", true);
    juce::File ("/dev/zero").createSymbolicLink (scratch / "zeros.pak", true);
    (scratch / "gone").createSymbolicLink (scratch / "dangling.pak", true);
    (scratch / "folder.pak").createDirectory();
    for (const auto* name : { "fifo.pak", "link to fifo.pak", "zeros.pak", "dangling.pak", "folder.pak" })
    {
        const Pak pak (scratch / name); // a FIFO opened for reading would wait here for ever
        EXPECT_FALSE (pak.isOpen()) << name;
        EXPECT_FALSE (pak.hasValidIndex()) << name;
    }
}

TEST (Pak, ExtractsAnEntryAThousandFoldersDeep)
{
    ScratchFolder scratch;
    std::string name;
    // The name comes to 1000 * 2 + 8 = 2008 bytes.
    for (int i = 0; i < 1000; ++i)
        name += "d/";
    name += "leaf.txt";
    auto bytes = Bytes().text ("RUDIDE").i32 (3).i64 (1).i64 ((int64_t) name.size() + Pak::entryOverhead);
    // The only body follows the only table entry: 26 + 2008 + 17 = 2051.
    const int64_t bodyAt = Pak::headerSizeVersion3 + (int64_t) name.size() + Pak::entryOverhead;
    bytes.text (name, true).i64 (bodyAt).i64 (2).text ("ok");
    bytes.writeTo (scratch / "deep.pak");

    double progress = 0.0;
    ASSERT_TRUE (Pak::extractToFolder (scratch / "deep.pak", scratch / "out", progress));
    EXPECT_EQ ((scratch / "out").getChildFile (juce::String (name)).loadFileAsString(), "ok");
    // JUCE's recursive delete asks each level about all its parents too.
    std::filesystem::remove_all ((scratch / "out").getFullPathName().toStdString());
}

// A kilobyte pack whose thousand entries all name the same bytes would
// extract to a megabyte: entries that share bytes are refused before
// anything is written.
TEST (Pak, EntriesSharingBytesAreNotExtracted)
{
    ScratchFolder scratch;
    const int count = 1000;
    std::vector<std::string> names;
    // The names must differ, since equal names would share a single index entry.
    for (int i = 0; i < count; ++i)
        names.push_back ("copy" + std::to_string (i) + ".bin");
    int64_t table = 0;
    for (const auto& n : names)
        table += (int64_t) n.size() + 17;
    Bytes pack;
    pack.text ("RUDIDE").i32 (3).i64 ((int64_t) names.size()).i64 (table);
    // Each entry is valid by itself, with a body inside the file; only together do they claim 1000
    // * 1024 bytes from the same 1024.
    for (const auto& n : names)
        pack.text (n, true).i64 (26 + table).i64 (1024);
    pack.text (std::string (1024, 'x'));
    pack.writeTo (scratch / "bomb.pak");

    double progress = 0.0;
    juce::StringArray problems;
    EXPECT_FALSE (Pak::extractToFolder (scratch / "bomb.pak", scratch / "out", progress, &problems));
    EXPECT_TRUE (problems.joinIntoString (" ").contains ("expand"));
    // Even the first entry is absent, so the check comes before any writing.
    EXPECT_FALSE ((scratch / "out/copy0.bin").exists());
}
