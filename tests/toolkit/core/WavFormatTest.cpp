/*
 * Tests the writing, parsing and decoding of WAV data entirely in memory. Generated channels go
 * through the float writer into a block, readLayout finds the format and the data chunk, and
 * decodeValue turns the bytes back into samples; JUCE's reader then has to agree on the same
 * block. Integer decoding is checked from hand-made byte patterns, since the writer used here
 * produces floats. The last test feeds shortened and altered copies of a good file to readLayout
 * and limits what it may report.
 */
#include "toolkit/core/WavFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Wav = Zo::Pim::Wav;

namespace
{
// Channel c, sample i: distinct values, negative ones and full scale included.
std::vector<std::vector<float>> makeChannels (int numChannels, int numSamples)
{
    std::vector<std::vector<float>> channels (static_cast<std::size_t> (numChannels));
    // Sample 0 is 1 in the first channel and -1 in the others. After that each channel follows a
    // sine of its own frequency, so mixed up channels or samples show as wrong values.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[static_cast<std::size_t> (c)].push_back (i == 0 ? (c == 0 ? 1.0f : -1.0f)
                                                                     : std::sin (0.01f * static_cast<float> (i * (c + 1))) * 0.9f);
    return channels;
}

// Needs at least one channel, and the others at least as long as the first, whose size sets the
// sample count for all of them.
juce::MemoryBlock writeFloatFile (const std::vector<std::vector<float>>& channels, int rate)
{
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    EXPECT_TRUE (Wav::writeFloatFile (out, rate, pointers.data(), static_cast<int> (channels.size()),
                                      static_cast<int> (channels[0].size())));
    // JUCE's stream lets the block grow ahead of the data and trims it to the written length on
    // flush; without this the size could come out too large.
    out.flush();
    return block;
}
} // namespace

// The core reads back exactly what it wrote, and so does JUCE's own reader:
// the files are plain WAV, not a dialect of ours.
TEST (WavFormat, FloatFilesRoundTripThroughTheCoreAndThroughJuce)
{
    // The last two cases are the edges: a single sample per channel, and a file that is a header
    // with no samples at all.
    for (const auto& [numChannels, numSamples, rate] : std::vector<std::tuple<int, int, int>> { { 1, 1000, 44100 }, { 2, 5000, 48000 }, { 3, 1, 96000 }, { 2, 0, 48000 } })
    {
        SCOPED_TRACE (juce::String (numChannels) + " channels, " + juce::String (numSamples) + " samples");
        const auto channels = makeChannels (numChannels, numSamples);
        const auto file = writeFloatFile (channels, rate);
        // Each value takes 4 bytes, so 2 channels of 5000 samples add 40000 bytes to the header.
        // The data length is always even and needs no padding byte.
        ASSERT_EQ (file.getSize(), static_cast<std::size_t> (Wav::canonicalHeaderSize + numChannels * numSamples * 4));

        // The stream refers to the block without copying it, so file has to outlive it.
        juce::MemoryInputStream in (file, false);
        Wav::Layout layout;
        ASSERT_TRUE (Wav::readLayout (in, layout));
        ASSERT_TRUE (layout.hasFormat);
        EXPECT_TRUE (Wav::canDecode (layout.format));
        EXPECT_EQ (layout.format.formatTag, Wav::formatFloat);
        EXPECT_EQ (layout.format.numChannels, numChannels);
        EXPECT_EQ (layout.format.sampleRate, rate);
        EXPECT_EQ (layout.format.bitsPerSample, 32);
        EXPECT_EQ (layout.format.blockAlign, numChannels * 4);
        EXPECT_EQ (layout.dataOffset, Wav::canonicalHeaderSize);
        EXPECT_EQ (layout.dataSize, numChannels * numSamples * 4);

        const auto* bytes = static_cast<const unsigned char*> (file.getData()) + layout.dataOffset;
        // Samples are interleaved: in stereo, sample 2 of channel 1 is value 2 * 2 + 1 = 5 and
        // starts at byte 20 of the data. The comparison is exact, because floats are stored
        // without conversion.
        for (int i = 0; i < numSamples; ++i)
            for (int c = 0; c < numChannels; ++c)
                ASSERT_EQ (Wav::decodeValue (bytes + (i * numChannels + c) * 4, layout.format),
                           channels[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)]);

        juce::WavAudioFormat wav;
        // The reader takes over the raw stream; the true makes JUCE delete it as well if no reader
        // can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (file, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, static_cast<unsigned> (numChannels));
        EXPECT_EQ (reader->lengthInSamples, numSamples);
        EXPECT_EQ (reader->sampleRate, rate);
        EXPECT_TRUE (reader->usesFloatingPointData);
        // With no samples there is nothing to compare, and the length check above has covered the
        // case.
        if (numSamples > 0)
        {
            juce::AudioBuffer<float> audio (numChannels, numSamples);
            ASSERT_TRUE (reader->read (&audio, 0, numSamples, 0, true, true));
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    ASSERT_EQ (audio.getSample (c, i), channels[static_cast<std::size_t> (c)][static_cast<std::size_t> (i)]);
        }
    }
}

TEST (WavFormat, IntegerValuesScaleByTheirWidth)
{
    Wav::Format format;
    format.formatTag = Wav::formatPcm;
    // Bytes are little-endian and the signed value is divided by 2 to the power of bits - 1. For
    // 24 bits, 00 00 40 is 0x400000 = 4194304, and 4194304 / 8388608 = 0.5. The negative end
    // reaches exactly -1, while the positive end stops one step short of 1.
    const struct
    {
        int bits;
        std::vector<unsigned char> bytes;
        float expected;
    } cases[] = {
        { 16, { 0x00, 0x80 }, -1.0f },
        { 16, { 0xFF, 0x7F }, 32767.0f / 32768.0f },
        { 24, { 0x00, 0x00, 0x80 }, -1.0f },
        { 24, { 0x00, 0x00, 0x40 }, 0.5f },
        { 32, { 0x00, 0x00, 0x00, 0x80 }, -1.0f },
        { 32, { 0x00, 0x00, 0x00, 0xC0 }, -0.5f },
    };
    for (const auto& c : cases)
    {
        format.bitsPerSample = c.bits;
        EXPECT_TRUE (Wav::canDecode (format));
        EXPECT_EQ (Wav::decodeValue (c.bytes.data(), format), c.expected) << c.bits << " bits";
    }
    // Tag and width are judged together: 16 bits passes above with the PCM tag but is refused here
    // with tags 2 and 3.
    for (const auto& [tag, bits] : std::vector<std::pair<int, int>> { { 1, 8 }, { 3, 64 }, { 3, 16 }, { 2, 16 }, { 0xFFFE, 64 } })
    {
        format.formatTag = tag;
        format.bitsPerSample = bits;
        EXPECT_FALSE (Wav::canDecode (format)) << tag << "/" << bits;
    }
}

// Walking the chunks of a cut or damaged file never reads outside it; a cut
// file is found out (its data chunk reaches past the end, or is not there).
TEST (WavFormat, LayoutSurvivesTruncationAndByteFlips)
{
    // Two channels of 64 samples make 512 bytes of data after the header.
    const auto file = writeFloatFile (makeChannels (2, 64), 48000);
    const auto size = static_cast<juce::int64> (file.getSize());

    // Every length is tried, from an empty file up to and including the whole one.
    for (std::size_t length = 0; length <= file.getSize(); ++length)
    {
        juce::MemoryInputStream in (file.getData(), length, false);
        Wav::Layout layout;
        const bool found = Wav::readLayout (in, layout);
        // A complete header is enough for success, even if the data it announces is cut.
        EXPECT_EQ (found, length >= static_cast<std::size_t> (Wav::canonicalHeaderSize)) << length;
        if (found)
        {
            // The layout reports the size the header claims, so a caller has to compare it with
            // the real length. With 100 data bytes left, the claim is still 512 and reaches past
            // the end; it fits just when nothing was cut.
            EXPECT_EQ (layout.dataOffset + layout.dataSize <= static_cast<juce::int64> (length), length == file.getSize()) << length;
        }
    }

    for (std::size_t at = 0; at < static_cast<std::size_t> (Wav::canonicalHeaderSize); ++at)
        for (unsigned char flip : { 0xFF, 0x80, 0x01 })
        {
            // A fresh copy each time, so that exactly one byte is wrong.
            juce::MemoryBlock bad (file);
            static_cast<unsigned char*> (bad.getData())[at] ^= flip;
            juce::MemoryInputStream in (bad, false);
            Wav::Layout layout;
            // Either answer is fine for a damaged header, but a reported offset must lie after the
            // 12 bytes that open a RIFF file and not past the end. The data size is left
            // unchecked, as the damage may have hit that very field.
            if (Wav::readLayout (in, layout))
            {
                EXPECT_GE (layout.dataOffset, 12);
                EXPECT_LE (layout.dataOffset, size);
            }
        }
}
