/*
 * Feeds damaged packs to the reader and the extractor and checks that they keep to the file's
 * bytes and to the target folder. A valid pack is made once for each format version, then cut at
 * each length or altered at random places, and each result goes through the same routine. That
 * routine counts the items in the scratch folder, so the folder must hold nothing but the source
 * folder and the damaged pack.
 */
#include "toolkit/core/Pak.h"
#include "tests/toolkit/core/PakTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using Zo::Pim::Pak;
using namespace Zo::Testing;

namespace
{
// Opens the damaged pack, reads every entry it lists and extracts it:
// whatever the bytes, nothing may crash, read past a body or leave the folder.
void exercise (const std::vector<uint8_t>& bytes, ScratchFolder& scratch)
{
    const auto file = scratch / "damaged.pak";
    Bytes { bytes }.writeTo (file);

    const Pak pak (file);
    if (! pak.hasValidIndex())
    {
        // A refused index must be empty rather than partly filled, so the loop below has nothing
        // to visit.
        ASSERT_TRUE (pak.getIndex().empty());
    }
    for (const auto& [name, entry] : pak.getIndex())
    {
        ASSERT_LE (entry.size, (int64_t) bytes.size());
        auto in = pak.createInputStream (juce::String::fromUTF8 (name.c_str(), (int) name.size()));
        // A listed entry may still have no readable body, so null is accepted here.
        if (in == nullptr)
            continue;
        const auto body = readAll (*in);
        ASSERT_EQ ((int64_t) body.size(), entry.size);
        // Compares with the damaged bytes themselves, not the original content: the stream must
        // deliver what the index points at, even if that is now wrong.
        ASSERT_EQ (body, std::string (bytes.begin() + entry.offset, bytes.begin() + entry.offset + entry.size));
    }

    const auto target = scratch / "extracted";
    double progress = 0.0;
    // The result is ignored because a damaged pack may extract or fail; progress has to reach 1.0
    // either way.
    Pak::extractToFolder (file, target, progress);
    ASSERT_EQ (progress, 1.0);
    target.deleteRecursively();
    // Counts direct children only, so a file extracted next to the target folder raises the
    // number.
    ASSERT_EQ (scratch.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "only the source folder and the pack";
}

std::vector<uint8_t> validPack (ScratchFolder& scratch, int version)
{
    // createFromFolder writes version 3, so a version 2 pack is put together by hand.
    if (version == 2)
    {
        // The header takes 6 + 4 + 4 = 14 bytes and each entry its name plus 17: a zero and two
        // 64-bit numbers. Bodies start at 14 + 22 + 26 = 62.
        const int64_t bodies = 14 + (5 + 17) + (9 + 17);
        return Bytes().text ("RUDIDE").i32 (2).i32 (2).text ("a.txt", true).i64 (bodies).i64 (3).text ("Sub/b.bin", true).i64 (bodies + 3).i64 (5).text ("abc12345").data;
    }
    writeFile (scratch / "source/a.txt", "abc");
    writeFile (scratch / "source/Sub/b.bin", "12345");
    writeFile (scratch / "source/Panels/TopBar.xml", "<Panel Width=\"10\" Height=\"20\"/>");
    EXPECT_TRUE (Pak::createFromFolder (scratch / "source", scratch / "valid.pak"));
    // Read into memory and then deleted, or the valid pack would upset the count in exercise().
    auto bytes = fileBytes (scratch / "valid.pak");
    (scratch / "valid.pak").deleteFile();
    return bytes;
}
} // namespace

TEST (PakFuzz, EveryTruncationOfAValidPack)
{
    for (const int version : { 2, 3 })
    {
        ScratchFolder scratch;
        (scratch / "source").createDirectory();
        const auto valid = validPack (scratch, version);
        // The upper bound is included, so the last round runs the undamaged pack.
        for (size_t length = 0; length <= valid.size(); ++length)
        {
            SCOPED_TRACE (testing::Message() << "version " << version << " length " << length);
            exercise ({ valid.begin(), valid.begin() + (long) length }, scratch);
            // A fatal assertion in exercise() leaves only that function; this stops the test at
            // the first bad length.
            if (HasFatalFailure())
                return;
        }
    }
}

TEST (PakFuzz, RandomByteFlips)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng (2024);
    for (const int version : { 2, 3 })
    {
        ScratchFolder scratch;
        (scratch / "source").createDirectory();
        const auto valid = validPack (scratch, version);
        for (int round = 0; round < 600; ++round)
        {
            auto bytes = valid;
            const int flips = std::uniform_int_distribution<int> (1, 6) (rng);
            for (int f = 0; f < flips; ++f)
            {
                const auto at = (size_t) std::uniform_int_distribution<int> (0, (int) bytes.size() - 1) (rng);
                // Half the flips write the bytes that matter most: zeros, 0xff and dots.
                const uint8_t choices[] = { 0x00, 0xff, '.', '/', 0x7f, 0x80 };
                // Either inverts a single bit or overwrites the whole byte. The same place may be
                // hit twice, so a round can change fewer bytes than flips.
                bytes[at] = std::uniform_int_distribution<int> (0, 1) (rng) == 0
                                ? (uint8_t) (bytes[at] ^ (1u << std::uniform_int_distribution<int> (0, 7) (rng)))
                                : choices[std::uniform_int_distribution<int> (0, 5) (rng)];
            }
            SCOPED_TRACE (testing::Message() << "version " << version << " round " << round);
            exercise (bytes, scratch);
            if (HasFatalFailure())
                return;
        }
    }
}
