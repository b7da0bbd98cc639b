#include "common/state/MeasurementRecord.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Zo::Products::Qel3::Common::State;

namespace
{
RefCountedAudioBuffer::Ptr makeStereo (int numSamples, double rate)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        audio.setSample (0, i, std::sin (0.05f * static_cast<float> (i)) * 0.7f);
        audio.setSample (1, i, static_cast<float> (i % 200) / 100.0f - 1.0f);
    }
    return new RefCountedAudioBuffer (std::move (audio), rate);
}

RefCountedAudioBuffer::Ptr readBack (const juce::File& file)
{
    return readAudioBufferFromStream (file.createInputStream());
}
} // namespace

// A buffer written as WAV reads back sample for sample, as the two channels
// of 32-bit float at its rate: one second of stereo at 48 kHz is exactly
// that and nothing more.
TEST (AudioBufferWav, StereoSecondRoundTripsExactly)
{
    const auto file = Zo::Testing::getTestHome().getChildFile ("wav/second.wav");
    const auto buffer = makeStereo (48000, 48000.0);
    ASSERT_TRUE (writeBufferAsWav (*buffer, file));

    EXPECT_EQ (file.getSize(), 44 + 2 * 48000 * 4);
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_EQ (reader->lengthInSamples, 48000);
    const auto loaded = readBack (file);
    ASSERT_EQ (loaded->buffer.getNumChannels(), 2);
    ASSERT_EQ (loaded->buffer.getNumSamples(), 48000);
    EXPECT_EQ (loaded->sampleRate, 48000.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 48000; ++i)
            ASSERT_EQ (loaded->buffer.getSample (c, i), buffer->buffer.getSample (c, i)) << c << "/" << i;
}

// The file is made anew: a longer older file leaves nothing behind, and a
// folder that does not exist yet is created on the way.
TEST (AudioBufferWav, ReplacesAnOlderFileAndCreatesMissingFolders)
{
    const auto file = Zo::Testing::getTestHome().getChildFile ("not/yet/there/take.wav");
    ASSERT_FALSE (file.getParentDirectory().exists());
    ASSERT_TRUE (writeBufferAsWav (*makeStereo (4800, 48000.0), file));
    EXPECT_EQ (readBack (file)->buffer.getNumSamples(), 4800);

    ASSERT_TRUE (writeBufferAsWav (*makeStereo (100, 44100.0), file));
    EXPECT_EQ (file.getSize(), 44 + 2 * 100 * 4);
    const auto loaded = readBack (file);
    EXPECT_EQ (loaded->buffer.getNumSamples(), 100);
    EXPECT_EQ (loaded->sampleRate, 44100.0);
}

// A write that fails part way (here the process's file size limit, as a full
// disk would) reports the failure and leaves the older file byte for byte,
// with nothing left beside it.
TEST (AudioBufferWav, AFailedWriteLeavesTheOlderFileAsItWas)
{
    const auto folder = Zo::Testing::getTestHome().getChildFile ("limited");
    const auto file = folder.getChildFile ("take.wav");
    ASSERT_TRUE (writeBufferAsWav (*makeStereo (100, 48000.0), file));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    bool written = true;
    {
        const Zo::Testing::FileSizeLimit limit (64 * 1024);
        ASSERT_TRUE (limit.isActive());
        written = writeBufferAsWav (*makeStereo (48000, 48000.0), file);
    }

    EXPECT_FALSE (written);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// A cut file reads as no audio at all, never as a shorter or padded one, and
// no single damaged byte makes the reader crash or return more than the file
// can hold.
TEST (AudioBufferWav, CutOrDamagedFilesNeverReadAsAudioTheyDoNotHold)
{
    const auto file = Zo::Testing::getTestHome().getChildFile ("damaged.wav");
    ASSERT_TRUE (writeBufferAsWav (*makeStereo (300, 48000.0), file));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    for (std::size_t length = 0; length < bytes.getSize(); length += (length < 64 ? 1 : 97))
    {
        const auto loaded = readAudioBufferFromStream (std::make_unique<juce::MemoryInputStream> (bytes.getData(), length, false));
        EXPECT_EQ (loaded->buffer.getNumSamples(), 0) << length;
        EXPECT_EQ (loaded->sampleRate, 0.0) << length;
    }
    for (std::size_t at = 0; at < 64; ++at)
        for (unsigned char flip : { 0xFF, 0x80, 0x01 })
        {
            juce::MemoryBlock bad (bytes);
            static_cast<unsigned char*> (bad.getData())[at] ^= flip;
            const auto loaded = readAudioBufferFromStream (std::make_unique<juce::MemoryInputStream> (bad, true));
            EXPECT_LE (static_cast<std::size_t> (loaded->buffer.getNumChannels() * loaded->buffer.getNumSamples()) * 4,
                       bytes.getSize());
        }
}
