/*
 * Stores and fetches float samples in memory, in a temporary raw file or in a WAV stream. The
 * memory and raw file classes keep separate read and write positions, so a caller can write a
 * take, then seek and read it. The WAV writer reserves its header first and fills it in on
 * destruction. The WAV reader parses the header once, on construction, and from then on relies on
 * the stream staying where its own last seek or read left it.
 */
#include "analysis/engine/StreamedAudio.h"

#include "toolkit/core/WavFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Zo::Products::Qel3::Analysis::Engine
{

namespace
{
    // The WAV reader converts its data through a buffer of this size; a frame
    // must fit in it.
    constexpr int32_t readBufferBytes = 8192;
} // namespace

//==============================================================================
StreamedIOAudioRam::StreamedIOAudioRam (int32_t numSamplesToHold, float rate)
    : numSamples (numSamplesToHold), sampleRate (rate)
{
    samples.allocate (numSamples);
    capacity = samples.size();
}

StreamedIOAudioRam::~StreamedIOAudioRam()
{
    samples.free();
    capacity = 0;
}

void StreamedIOAudioRam::read (float* destination, int32_t count)
{
    std::memcpy (destination, samples.data() + readPosition, static_cast<std::size_t> (count) * sizeof (float));
}

void StreamedIOAudioRam::write (const float* source, int32_t count)
{
    std::memcpy (samples.data() + writePosition, source, static_cast<std::size_t> (count) * sizeof (float));
    writePosition += count;
}

//==============================================================================
StreamedIOAudioRawFile::StreamedIOAudioRawFile (float rate)
    : path (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("QelCapture", ".raw", false)),
      sampleRate (rate)
{
    // Created empty first, so the stream can open it for reading and writing.
    path.create();
    file.open (path.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
}

StreamedIOAudioRawFile::~StreamedIOAudioRawFile()
{
    file.close();
    path.deleteFile();
}

void StreamedIOAudioRawFile::seek (int32_t sampleIndex)
{
    // Widened before multiplying: sample 536870912 lies at byte 2147483648, one past the int32_t
    // range.
    readPosition = static_cast<std::streamoff> (sampleIndex) * static_cast<std::streamoff> (sizeof (float));
}

void StreamedIOAudioRawFile::read (float* destination, int32_t count)
{
    // A read that ran past the end of the file leaves error flags set, and with these every later
    // seek and read would fail.
    file.clear();
    file.seekg (readPosition);
    file.read (reinterpret_cast<char*> (destination), static_cast<std::streamsize> (count) * static_cast<std::streamsize> (sizeof (float)));
    // Moves by the bytes actually delivered: asking for 100 samples with 60 left advances 240
    // bytes, not 400.
    readPosition += file.gcount();
}

void StreamedIOAudioRawFile::rewind()
{
    // The file keeps its length: older samples stay behind the new end, and read does not stop at
    // getNumSamples(), so its caller must.
    writePosition = 0;
    numSamples = 0;
}

void StreamedIOAudioRawFile::write (const float* source, int32_t count)
{
    file.clear();
    // Reads and writes share the file stream's one position, so each write first goes back to its
    // own.
    file.seekp (writePosition);
    const auto bytes = static_cast<std::streamsize> (count) * static_cast<std::streamsize> (sizeof (float));
    file.write (reinterpret_cast<const char*> (source), bytes);
    file.flush();
    writePosition += bytes;
    numSamples += count;
}

//==============================================================================
StreamedOutputAudioWav::StreamedOutputAudioWav (juce::OutputStream& s, int32_t rate, int32_t channels)
    : sampleRate (rate), numChannels (channels), stream (s)
{
    // Room for the header, written when the sizes are known.
    stream.writeRepeatedByte (0, static_cast<std::size_t> (headerSize));
}

StreamedOutputAudioWav::~StreamedOutputAudioWav()
{
    Pim::Wav::Format format;
    format.formatTag = Pim::Wav::formatPcm;
    format.numChannels = numChannels;
    format.sampleRate = sampleRate;
    format.bitsPerSample = bitsPerSample;

    // The header goes to byte 0, so the stream must have been at its start when the writer was
    // built, and it must outlive the writer.
    stream.setPosition (0);
    // samplesWritten counts single values, not frames: 500 stereo frames, interleaved by the
    // caller, count as 1000 and give 2000 bytes.
    Pim::Wav::writeHeader (stream, format, static_cast<uint32_t> (samplesWritten) * static_cast<uint32_t> (bytesPerSample));
    stream.flush();
}

void StreamedOutputAudioWav::rewind()
{
    // Byte 0 is where the header goes: restarting there would let the header
    // overwrite the first samples and count the old ones too.
    stream.setPosition (headerSize);
    samplesWritten = 0;
}

void StreamedOutputAudioWav::write (const float* source, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // 0.5 becomes 16383.5 and is written as 16383; 1.5 is limited to 32767, and -1.0 gives
        // -32767, so -32768 never occurs.
        const float v = std::clamp (source[i] * 32767.0f, -32767.0f, 32767.0f);
        stream.writeShort (static_cast<short> (v)); // truncates toward zero
        ++samplesWritten;
    }
}

//==============================================================================
StreamedInputAudioWav::StreamedInputAudioWav (juce::InputStream& s)
    : stream (s)
{
    parseHeader();
    if (isValid())
        seek (0);
}

void StreamedInputAudioWav::parseHeader()
{
    Pim::Wav::Layout layout;
    if (! Pim::Wav::readLayout (stream, layout) || ! layout.hasFormat)
        return;

    const auto& format = layout.format;
    formatTag = format.formatTag;
    numChannels = format.numChannels;
    sampleRate = format.sampleRate;
    bitsPerSample = format.bitsPerSample;
    if (! Pim::Wav::canDecode (format) || format.blockAlign > readBufferBytes)
        return;

    // A data chunk that claims more than the stream holds reads as far as it goes.
    juce::int64 available = layout.dataSize;
    // A negative total means the length is unknown, and the header's figure stands. With data at
    // byte 44 and 444 bytes in all, a claim of 1000 shrinks to 400, or 100 frames of 4 bytes.
    const auto total = stream.getTotalLength();
    if (total >= 0)
        available = std::min (available, std::max<juce::int64> (0, total - layout.dataOffset));
    dataOffset = layout.dataOffset;
    numFrames = static_cast<int32_t> (std::min<juce::int64> (available / format.blockAlign, std::numeric_limits<int32_t>::max()));
    // Set last, since isValid() tests it: the early returns above leave it 0 and the stream empty.
    blockAlign = format.blockAlign;
}

void StreamedInputAudioWav::seek (int32_t frame)
{
    if (! isValid())
        return;
    framePosition = std::clamp (frame, 0, numFrames);
    // juce::InputStream keeps no error state; repositioning is all it needs.
    stream.setPosition (dataOffset + static_cast<juce::int64> (framePosition) * blockAlign);
}

int32_t StreamedInputAudioWav::readFrames (float* destination, int32_t count)
{
    if (! isValid() || count <= 0)
        return 0;

    Pim::Wav::Format format;
    format.formatTag = formatTag;
    format.numChannels = numChannels;
    format.bitsPerSample = bitsPerSample;
    int32_t done = 0;
    const int32_t wanted = std::min (count, numFrames - framePosition);
    std::array<unsigned char, readBufferBytes> chunk;
    // Whole frames only: 6 bytes per frame give 8192 / 6 = 1365 frames, or 8190 bytes, so no frame
    // is split between two chunks.
    const int32_t framesPerChunk = std::max (1, static_cast<int32_t> (chunk.size()) / blockAlign);

    while (done < wanted)
    {
        const int32_t frames = std::min (framesPerChunk, wanted - done);
        const int bytesRead = stream.read (chunk.data(), frames * blockAlign);
        // An error result below 0 counts as nothing read, and the bytes of an incomplete last
        // frame are dropped.
        const int32_t got = std::max (0, bytesRead) / blockAlign;
        for (int32_t f = 0; f < got; ++f)
            destination[done + f] = Pim::Wav::decodeValue (chunk.data() + f * blockAlign, format);
        done += got;
        framePosition += got;
        if (got < frames)
            break;
    }
    return done;
}

void StreamedInputAudioWav::read (float* destination, int32_t count)
{
    const int32_t got = readFrames (destination, count);
    if (got < count)
        std::fill (destination + got, destination + count, 0.0f);
}

} // namespace Zo::Products::Qel3::Analysis::Engine
