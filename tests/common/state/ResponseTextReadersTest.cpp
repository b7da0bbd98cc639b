/*
 * Checks the two text readers, one for MicResponse and one for VMResponse, on loosely formatted
 * lines of numbers. Text is wrapped in a memory or file stream, fromTextStream turns it into
 * columns, and these are compared with the expected ones. Most tests also require the stream to be
 * exhausted, so a bad line must not end the reading early. The readers treat decimals, empty
 * fields and labels differently, so each has its own table.
 */
#include "common/state/MicResponse.h"
#include "common/state/VMResponse.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zo::Products::Qel3::Common::State;

namespace
{
using Floats = std::vector<float>;

// The false argument makes the stream read the string's own bytes without a copy, so text must
// stay alive until reading ends.
MicResponse::Ptr readMic (const juce::String& text)
{
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    auto response = MicResponse::fromTextStream (stream);
    EXPECT_TRUE (stream.isExhausted());
    return response;
}

VMResponse::Ptr readVm (const juce::String& text)
{
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    auto response = VMResponse::fromTextStream (stream);
    EXPECT_TRUE (stream.isExhausted());
    return response;
}
} // namespace

TEST (MicResponseText, LinesOfTwoOrThreeWholeNumbers)
{
    // Separators at the ends of a line are ignored, but an empty field between two commas counts
    // as 0: "1000,,2" gives level 0 and third value 2. The third column grows only on lines with
    // three fields, so it can be shorter than the others and its indexes need not match theirs.
    const struct
    {
        const char* text;
        Floats frequencies, levels, third;
    } cases[] = {
        { "20 1", { 20 }, { 1 }, {} },
        { "20\t1\t90", { 20 }, { 1 }, { 90 } },
        { " ,20 1, ", { 20 }, { 1 }, {} },
        { "1000,,2", { 1000 }, { 0 }, { 2 } },       // the empty field counts
        { "20.0 -1.5\n30 2", { 30 }, { 2 }, {} },    // decimal or negative: the line is skipped
        { "20\n20 1 2 3\n40 3", { 40 }, { 3 }, {} }, // one or four fields add nothing
        { "20 1\n30 2 7\n40 3", { 20, 30, 40 }, { 1, 2, 3 }, { 7 } },
        { "Sens Factor =-3.2dB\n\n10 2", { 10 }, { 2 }, {} }, // header and empty line
        { "20 1\r30 2\n40 3\r\n50 4", { 20, 30, 40, 50 }, { 1, 2, 3, 4 }, {} },
        { "", {}, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto mic = readMic (c.text);
        ASSERT_NE (mic, nullptr);
        EXPECT_EQ (mic->frequencies, c.frequencies) << c.text;
        EXPECT_EQ (mic->levels, c.levels) << c.text;
        EXPECT_EQ (mic->thirdColumn, c.third) << c.text;
    }
}

TEST (VMResponseText, LabelledValuesAndPairs)
{
    // This reader drops empty fields, so "1000,,2" gives level 2. From a labelled line it gathers
    // the digits and signs, so "-6 dB at 1 kHz" reads as -61. Without a label the reference level
    // is 0 and the width 1.
    const struct
    {
        const char* text;
        float referenceLevel, width;
        Floats frequencies, levels;
    } cases[] = {
        { "20 1", 0, 1, { 20 }, { 1 } },
        { "20\t1\t90", 0, 1, { 20 }, { 1 } }, // a third field is ignored
        { " ,20 1, ", 0, 1, { 20 }, { 1 } },
        { "1000,,2", 0, 1, { 1000 }, { 2 } }, // empty fields are dropped
        { "20.0 -1.5", 0, 1, { 20 }, { -1.5f } },
        { "20\n20 1 2 3\n40 3", 0, 1, { 40 }, { 3 } },
        { "Ref level: -6 dB at 1 kHz", -61, 1, {}, {} }, // every digit and sign of the line
        { "Width: 0.8", 0, 0.8f, {}, {} },
        { "Ref level: 3\nRef level: 5", 5, 1, {}, {} }, // the last one counts
        { "ref level: 3\nwidth: 0.5", 0, 1, {}, {} },   // lower case: letters, skipped
        { "3.5.2 1", 0, 1, { 3.5f }, { 1 } },           // reads up to the second point
        { "20 1\r30 2\n40 3\r\n50 4", 0, 1, { 20, 30, 40, 50 }, { 1, 2, 3, 4 } },
        { "", 0, 1, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto vm = readVm (c.text);
        ASSERT_NE (vm, nullptr);
        EXPECT_EQ (vm->referenceLevel, c.referenceLevel) << c.text;
        EXPECT_EQ (vm->width, c.width) << c.text;
        EXPECT_EQ (vm->frequencies, c.frequencies) << c.text;
        EXPECT_EQ (vm->levels, c.levels) << c.text;
    }
}

TEST (ResponseTexts, NumbersBeyondTheFloatRangeBecomeInfinities)
{
    // Sixty nines come to about 1e60, which fits a double but not a float, whose largest value is
    // about 3.4e38.
    const auto huge = juce::String::repeatedString ("9", 60);
    const auto mic = readMic ("20 " + huge);
    ASSERT_EQ (mic->levels.size(), 1u);
    EXPECT_TRUE (std::isinf (mic->levels[0]) && mic->levels[0] > 0.0f);

    const auto vm = readVm ("20 -" + huge);
    ASSERT_EQ (vm->levels.size(), 1u);
    EXPECT_TRUE (std::isinf (vm->levels[0]) && vm->levels[0] < 0.0f);
}

TEST (ResponseTexts, AMalformedByteIsAForeignCharacterNotASeparator)
{
    // 0xa0 alone is no UTF-8; read loosely it would pass for a space.
    const std::string text = "20\xa0"
                             "1\n30 2\nRef level: \xf0-3\n";
    // The stray byte spoils the first line for both readers, so only 30 remains, while in the
    // label line it is passed over and -3 is still read. The literal is split because the hex
    // escape would otherwise take in the 1.
    juce::MemoryInputStream micStream (text.data(), text.size(), false);
    const auto mic = MicResponse::fromTextStream (micStream);
    EXPECT_EQ (mic->frequencies, (Floats { 30 }));

    juce::MemoryInputStream vmStream (text.data(), text.size(), false);
    const auto vm = VMResponse::fromTextStream (vmStream);
    EXPECT_EQ (vm->frequencies, (Floats { 30 }));
    EXPECT_EQ (vm->referenceLevel, -3.0f);
}

TEST (ResponseTexts, ReadFromAFileToItsEnd)
{
    const auto file = juce::File::createTempFile ("txt");
    ASSERT_TRUE (file.replaceWithText ("Ref level: 2\r\n20, 1\r\n20000, -3\r\n", false, false, "\r\n"));
    {
        // The inner scope closes the stream before the file is deleted, as Windows may refuse to
        // delete an open file.
        juce::FileInputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        const auto vm = VMResponse::fromTextStream (stream);
        EXPECT_TRUE (stream.isExhausted());
        EXPECT_EQ (vm->referenceLevel, 2.0f);
        EXPECT_EQ (vm->frequencies, (Floats { 20, 20000 }));
        EXPECT_EQ (vm->levels, (Floats { 1, -3 }));
    }
    file.deleteFile();
}

TEST (ResponseTexts, TruncationAndByteFlipsNeverCrash)
{
    const juce::String texts[] = {
        "Sensitivity 12 mV/Pa\n20 1 90\r\n100,0\n1000,,2\r20000 3\n",
        "Ref level: -6 dB at 1 kHz\nWidth: 0.8\n20, -1.5\n1000\t0.25\t7\n20000 -3.0\n",
    };
    juce::Random random (11);
    for (const auto& text : texts)
    {
        const std::string bytes = text.toStdString();
        auto check = [] (const std::string& data) {
            for (int reader = 0; reader < 2; ++reader)
            {
                juce::MemoryInputStream stream (data.data(), data.size(), false);
                if (reader == 0)
                {
                    const auto mic = MicResponse::fromTextStream (stream);
                    // An accepted line adds one frequency, one level and at most one third value,
                    // so these size relations hold however damaged the text is.
                    EXPECT_EQ (mic->frequencies.size(), mic->levels.size());
                    EXPECT_LE (mic->thirdColumn.size(), mic->frequencies.size());
                }
                else
                {
                    const auto vm = VMResponse::fromTextStream (stream);
                    EXPECT_EQ (vm->frequencies.size(), vm->levels.size());
                }
                EXPECT_TRUE (stream.isExhausted());
            }
        };

        // The range takes in both the empty text and the whole one.
        for (size_t length = 0; length <= bytes.size(); ++length)
            check (bytes.substr (0, length));

        for (int trial = 0; trial < 2000; ++trial)
        {
            // Damage starts from the intact text in each trial and does not build up. One to three
            // positions get a random byte, zero included; positions may repeat, and a byte may
            // happen to keep its value.
            auto flipped = bytes;
            for (int n = 1 + random.nextInt (3); --n >= 0;)
                flipped[static_cast<size_t> (random.nextInt (static_cast<int> (flipped.size())))] = static_cast<char> (random.nextInt (256));
            check (flipped);
        }
    }
}
