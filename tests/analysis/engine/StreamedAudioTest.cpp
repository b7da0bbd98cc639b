/*
 * Checks the audio streams by raw bytes and by round trips: the WAV writer against header offsets
 * and integer samples, the WAV reader against small hand-built files, the raw-file and memory
 * streams against a ramp. Floats go through a writer into a memory block and come back through a
 * reader over that block. The writer and its output stream must be gone before the block is read,
 * so WAV writing sits in its own scope.
 */
#include "analysis/engine/StreamedAudio.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Zo::Products::Qel3::Analysis::Engine;

namespace
{
// Reads four bytes as a little-endian number. The top byte is widened to unsigned first, since 128
// or more shifted by 24 does not fit a signed int. The caller keeps at + 4 within the block.
uint32_t u32 (const juce::MemoryBlock& b, std::size_t at)
{
    auto* d = static_cast<const uint8_t*> (b.getData()) + at;
    return d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<uint32_t> (d[3]) << 24);
}
uint16_t u16 (const juce::MemoryBlock& b, std::size_t at)
{
    auto* d = static_cast<const uint8_t*> (b.getData()) + at;
    return static_cast<uint16_t> (d[0] | (d[1] << 8));
}
// Sample i of a mono 16-bit file: two bytes each after 44 header bytes, so sample 3 is at byte 50.
// The cast restores the sign, 0x8001 becoming -32767.
int16_t sampleAt (const juce::MemoryBlock& b, int i)
{
    return static_cast<int16_t> (u16 (b, 44 + 2 * static_cast<std::size_t> (i)));
}

juce::MemoryBlock writeWav (const std::vector<float>& samples, int rate)
{
    juce::MemoryBlock block;
    {
        // The writer is destroyed first, then the stream, which trims the block to the bytes
        // written as it closes. The size checks depend on that.
        juce::MemoryOutputStream out (block, false);
        StreamedOutputAudioWav writer (out, rate);
        writer.write (samples.data(), static_cast<int32_t> (samples.size()));
    }
    return block;
}

// A minimal WAV with the given format and data bytes.
juce::MemoryBlock makeWav (int tag, int channels, int bits, const std::vector<uint8_t>& data)
{
    juce::MemoryOutputStream out;
    const int align = channels * bits / 8;
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (data.size()) + 36);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (static_cast<short> (tag));
    out.writeShort (static_cast<short> (channels));
    out.writeInt (48000);
    out.writeInt (48000 * align);
    out.writeShort (static_cast<short> (align));
    out.writeShort (static_cast<short> (bits));
    out.write ("data", 4);
    out.writeInt (static_cast<int> (data.size()));
    out.write (data.data(), data.size());
    return out.getMemoryBlock();
}
} // namespace

TEST (StreamedAudio, WavWriterHeaderAndSampleConversion)
{
    const auto oneSecond = writeWav (std::vector<float> (48000, 0.25f), 48000);
    // 44 header bytes and 48000 samples of two bytes; the RIFF size below leaves out its first 8
    // bytes.
    ASSERT_EQ (oneSecond.getSize(), 96044u);
    EXPECT_EQ (oneSecond.toString().substring (0, 4), "RIFF");
    EXPECT_EQ (u32 (oneSecond, 4), 96036u);
    EXPECT_EQ (juce::String (static_cast<const char*> (oneSecond.getData()) + 8, 8), "WAVEfmt ");
    EXPECT_EQ (u32 (oneSecond, 16), 16u);
    EXPECT_EQ (u16 (oneSecond, 20), 1);
    EXPECT_EQ (u16 (oneSecond, 22), 1);
    EXPECT_EQ (u32 (oneSecond, 24), 48000u);
    EXPECT_EQ (u32 (oneSecond, 28), 96000u);
    EXPECT_EQ (u16 (oneSecond, 32), 2);
    EXPECT_EQ (u16 (oneSecond, 34), 16);
    EXPECT_EQ (juce::String (static_cast<const char*> (oneSecond.getData()) + 36, 4), "data");
    EXPECT_EQ (u32 (oneSecond, 40), 96000u);

    // Values beyond full scale are clamped, then scaled by 32767, so -1 and -2 both give -32767.
    // 0.5 gives 16383.5 and loses its fraction; -0.99999 gives -32766.67 and ends at -32766.
    const auto values = writeWav ({ 1.5f, -1.0f, 0.00001f, -2.0f, 0.5f, -0.99999f }, 44100);
    EXPECT_EQ (sampleAt (values, 0), 32767);
    EXPECT_EQ (sampleAt (values, 1), -32767);
    EXPECT_EQ (sampleAt (values, 2), 0);
    EXPECT_EQ (sampleAt (values, 3), -32767);
    EXPECT_EQ (sampleAt (values, 4), 16383); // truncated toward zero
    EXPECT_EQ (sampleAt (values, 5), -32766);
}

TEST (StreamedAudio, WavWriterRewindReplacesTheDataNotTheHeader)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        StreamedOutputAudioWav writer (out, 48000);
        const std::vector<float> first (10, 0.5f), second (4, -0.5f);
        writer.write (first.data(), 10);
        writer.rewind();
        writer.write (second.data(), 4);
    }
    // Only the second pass counts: 4 samples of two bytes are 8, where the ten before the rewind
    // took 20.
    EXPECT_EQ (u32 (block, 40), 8u);
    juce::MemoryInputStream in (block, false);
    StreamedInputAudioWav reader (in);
    ASSERT_TRUE (reader.isValid());
    ASSERT_EQ (reader.getNumSamples(), 4);
    std::vector<float> back (4);
    reader.read (back.data(), 4);
    for (float v : back)
        EXPECT_NEAR (v, -0.5f, 1e-4f);
}

TEST (StreamedAudio, WavReaderFormats)
{
    struct Case
    {
        int tag, channels, bits;
        std::vector<uint8_t> data;
        std::vector<float> expected;
    };
    const float f = 0.375f;
    std::vector<uint8_t> floatBytes (4);
    std::memcpy (floatBytes.data(), &f, 4);
    // Integers are little-endian and divided by their full negative range: 00 80 is -32768 and
    // reads as -1, and 00 00 40 in 24 bits is 4194304 of 8388608, so 0.5. Tag 0xFFFE with 32 bits
    // is read as float, like tag 3. The last two formats yield no samples although they hold data.
    const Case cases[] = {
        { 1, 1, 16, { 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40 }, { -1.0f, 32767.0f / 32768.0f, 0.5f } },
        { 1, 1, 24, { 0x00, 0x00, 0x80, 0x00, 0x00, 0x40 }, { -1.0f, 0.5f } },
        { 1, 1, 32, { 0x00, 0x00, 0x00, 0xC0 }, { -0.5f } },
        { 3, 1, 32, floatBytes, { 0.375f } },
        { 0xFFFE, 1, 32, floatBytes, { 0.375f } },
        { 1, 2, 16, { 0x00, 0x40, 0x00, 0x80, 0x00, 0xC0, 0xFF, 0x7F }, { 0.5f, -0.5f } }, // first channel
        { 1, 1, 8, { 0x80, 0x90 }, {} },
        { 3, 1, 64, { 0, 0, 0, 0, 0, 0, 0, 0 }, {} },
    };
    for (const auto& c : cases)
    {
        const auto wav = makeWav (c.tag, c.channels, c.bits, c.data);
        juce::MemoryInputStream in (wav, false);
        StreamedInputAudioWav reader (in);
        EXPECT_EQ (reader.getNumSamples(), static_cast<int32_t> (c.expected.size())) << c.bits;
        // Two places more than there are frames, filled with a value no case contains: readFrames
        // has to report the true count, and the later read has to zero the rest.
        std::vector<float> out (c.expected.size() + 2, 9.0f);
        EXPECT_EQ (reader.readFrames (out.data(), static_cast<int32_t> (out.size())), static_cast<int32_t> (c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (out[i], c.expected[i]) << c.bits << " " << i;

        // A read past the end fills with zeros; seeking goes back to a frame.
        reader.seek (0);
        reader.read (out.data(), static_cast<int32_t> (out.size()));
        EXPECT_EQ (out.back(), 0.0f);
        if (c.expected.size() > 1)
        {
            reader.seek (1);
            float one = 9.0f;
            reader.read (&one, 1);
            EXPECT_EQ (one, c.expected[1]);
        }
    }
}

// A frame wider than the reader's conversion buffer (here 4096 channels of
// 32 bits, 16 kB a frame) must not be read into it: the stream reads as empty.
TEST (StreamedAudio, WavReaderRefusesFramesWiderThanItsBuffer)
{
    // Two whole frames are supplied, so the width makes the stream invalid and not a lack of data.
    const auto wav = makeWav (1, 4096, 32, std::vector<uint8_t> (2 * 4096 * 4, 0x11));
    juce::MemoryInputStream in (wav, false);
    StreamedInputAudioWav reader (in);
    EXPECT_FALSE (reader.isValid());
    EXPECT_EQ (reader.getNumSamples(), 0);
    std::vector<float> out (4, 9.0f);
    EXPECT_EQ (reader.readFrames (out.data(), 4), 0);
    reader.read (out.data(), 4);
    EXPECT_EQ (out[0], 0.0f);
}

TEST (StreamedAudio, WavReaderSurvivesTruncationAndByteFlips)
{
    std::vector<float> samples (300);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::sin (static_cast<float> (i) * 0.1f) * 0.8f;
    const auto wav = writeWav (samples, 48000);

    std::vector<float> out (400);
    // Single steps up to 60 cut at every header byte and within the first samples. The odd step of
    // 37 then cuts both between and inside samples: 97 bytes leave 53 of data, 26 samples and a
    // half.
    for (std::size_t length = 0; length <= wav.getSize(); length += (length < 60 ? 1 : 37))
    {
        juce::MemoryInputStream in (wav.getData(), length, false);
        StreamedInputAudioWav reader (in);
        ASSERT_LE (reader.getNumSamples(), 300);
        reader.read (out.data(), 400);
        reader.seek (250);
        reader.read (out.data(), 100);
    }
    for (std::size_t at = 0; at < 60; ++at)
        for (uint8_t flip : { 0xFF, 0x80, 0x01 })
        {
            // A fresh copy keeps the damage to one byte. A flipped top bit at offset 43 makes the
            // data size negative when read as signed, and a flipped low bit there claims 16 MB
            // more than is present, hence the limit of 300.
            juce::MemoryBlock bad (wav);
            static_cast<uint8_t*> (bad.getData())[at] ^= flip;
            juce::MemoryInputStream in (bad, false);
            StreamedInputAudioWav reader (in);
            ASSERT_LE (reader.getNumSamples(), 300);
            reader.read (out.data(), 400);
        }

    // Intact, it reads back what was written, to 16-bit precision.
    juce::MemoryInputStream in (wav, false);
    StreamedInputAudioWav reader (in);
    reader.read (out.data(), 300);
    // Truncation costs less than one step of 1/32768, and writing by 32767 but reading by 32768 up
    // to 0.8 of another, which stays under the two steps allowed.
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR (out[i], samples[i], 1.0f / 16384.0f);
}

TEST (StreamedAudio, RawFileAndMemoryStreams)
{
    std::vector<float> ramp (100);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float> (i) * 0.01f;

    juce::File path;
    {
        StreamedIOAudioRawFile raw (48000.0f);
        path = raw.getFile();
        EXPECT_TRUE (path.existsAsFile());
        raw.write (ramp.data(), 100);
        EXPECT_EQ (raw.getNumSamples(), 100);
        raw.rewind();
        raw.write (ramp.data() + 50, 10);
        EXPECT_EQ (raw.getNumSamples(), 10);
        EXPECT_EQ (raw.getSampleRate(), 48000.0f);

        std::vector<float> back (3);
        // The rewind reset the count but left older samples in place, so a read from 8 takes the
        // two new ones and then ramp[10] from the first pass.
        raw.seek (8);
        raw.read (back.data(), 3);
        EXPECT_EQ (back, (std::vector<float> { ramp[58], ramp[59], ramp[10] }));
        raw.read (back.data(), 1); // the read position moved on
        EXPECT_EQ (back[0], ramp[11]);
    }
    EXPECT_FALSE (path.exists());

    // The memory stream has its full length before a sample is written. Successive writes follow
    // one another, so position 60 holds ramp[0] again.
    StreamedIOAudioRam ram (100, 44100.0f);
    EXPECT_EQ (ram.getNumSamples(), 100);
    ram.write (ramp.data(), 60);
    ram.write (ramp.data(), 40);
    ram.seek (58);
    std::vector<float> back (4);
    ram.read (back.data(), 4);
    EXPECT_EQ (back, (std::vector<float> { ramp[58], ramp[59], ramp[0], ramp[1] }));
    ram.read (back.data(), 1); // the read position stays
    EXPECT_EQ (back[0], ramp[58]);
    ram.rewind();
    ram.write (ramp.data() + 90, 1);
    ram.seek (0);
    ram.read (back.data(), 1);
    EXPECT_EQ (back[0], ramp[90]);
}
