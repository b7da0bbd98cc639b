#include "analysis/engine/StreamedAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Zo::Products::Qel3::Analysis::Engine
{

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
    readPosition = static_cast<std::streamoff> (sampleIndex) * static_cast<std::streamoff> (sizeof (float));
}

void StreamedIOAudioRawFile::read (float* destination, int32_t count)
{
    file.clear();
    file.seekg (readPosition);
    file.read (reinterpret_cast<char*> (destination), static_cast<std::streamsize> (count) * static_cast<std::streamsize> (sizeof (float)));
    readPosition += file.gcount();
}

void StreamedIOAudioRawFile::rewind()
{
    writePosition = 0;
    numSamples = 0;
}

void StreamedIOAudioRawFile::write (const float* source, int32_t count)
{
    file.clear();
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
    const auto dataSize = static_cast<uint32_t> (samplesWritten) * static_cast<uint32_t> (bytesPerSample);
    const auto blockAlign = numChannels * bytesPerSample;
    const auto bytesPerSecond = sampleRate * blockAlign;

    stream.setPosition (0);
    stream.write ("RIFF", 4);
    stream.writeInt (static_cast<int> (dataSize + 36));
    stream.write ("WAVE", 4);
    stream.write ("fmt ", 4);
    stream.writeInt (16);
    stream.writeShort (1);
    stream.writeShort (static_cast<short> (numChannels));
    stream.writeInt (sampleRate);
    stream.writeInt (bytesPerSecond);
    stream.writeShort (static_cast<short> (blockAlign));
    stream.writeShort (bitsPerSample);
    stream.write ("data", 4);
    stream.writeInt (static_cast<int> (dataSize));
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
        const float v = std::clamp (source[i] * 32767.0f, -32767.0f, 32767.0f);
        stream.writeShort (static_cast<short> (v));  // truncates toward zero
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
    char id[4];
    auto readId = [&] { return stream.read (id, 4) == 4; };
    auto is = [&] (const char* text) { return std::memcmp (id, text, 4) == 0; };

    if (! readId() || ! is ("RIFF"))
        return;
    stream.readInt();
    if (! readId() || ! is ("WAVE"))
        return;

    bool haveFormat = false;
    while (! stream.isExhausted())
    {
        if (! readId())
            return;
        const auto chunkSize = static_cast<juce::int64> (static_cast<uint32_t> (stream.readInt()));
        const auto chunkStart = stream.getPosition();

        if (is ("fmt ") && chunkSize >= 16)
        {
            formatTag = static_cast<uint16_t> (stream.readShort());
            numChannels = static_cast<uint16_t> (stream.readShort());
            sampleRate = stream.readInt();
            stream.readInt();
            const auto align = static_cast<uint16_t> (stream.readShort());
            bitsPerSample = static_cast<uint16_t> (stream.readShort());
            haveFormat = numChannels > 0 && align == numChannels * (bitsPerSample / 8);
        }
        else if (is ("data"))
        {
            if (! haveFormat)
                return;
            const bool integer = formatTag == 1 || formatTag == 0xFFFE;
            const bool floating = (formatTag == 3 || formatTag == 0xFFFE) && bitsPerSample == 32;
            if (! ((integer && (bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32)) || floating))
                return;

            const int32_t align = numChannels * (bitsPerSample / 8);
            juce::int64 available = chunkSize;
            const auto total = stream.getTotalLength();
            if (total >= 0)
                available = std::min (available, std::max<juce::int64> (0, total - chunkStart));
            dataOffset = chunkStart;
            numFrames = static_cast<int32_t> (std::min<juce::int64> (available / align, std::numeric_limits<int32_t>::max()));
            blockAlign = align;
            return;
        }

        // Chunks are padded to an even length.
        if (! stream.setPosition (chunkStart + chunkSize + (chunkSize & 1)))
            return;
    }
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

    const int32_t bytesPerValue = bitsPerSample / 8;
    const bool floating = bitsPerSample == 32 && formatTag != 1;
    int32_t done = 0;
    const int32_t wanted = std::min (count, numFrames - framePosition);
    std::array<unsigned char, 8192> chunk;
    const int32_t framesPerChunk = std::max (1, static_cast<int32_t> (chunk.size()) / blockAlign);

    while (done < wanted)
    {
        const int32_t frames = std::min (framesPerChunk, wanted - done);
        const int bytesRead = stream.read (chunk.data(), frames * blockAlign);
        const int32_t got = std::max (0, bytesRead) / blockAlign;
        for (int32_t f = 0; f < got; ++f)
        {
            const unsigned char* b = chunk.data() + f * blockAlign;
            float v = 0.0f;
            if (bytesPerValue == 2)
                v = static_cast<float> (static_cast<int16_t> (b[0] | (b[1] << 8))) / 32768.0f;
            else if (bytesPerValue == 3)
            {
                int32_t i = b[0] | (b[1] << 8) | (b[2] << 16);
                if ((i & 0x800000) != 0)
                    i -= 0x1000000;
                v = static_cast<float> (i) / 8388608.0f;
            }
            else
            {
                const uint32_t u = static_cast<uint32_t> (b[0]) | (static_cast<uint32_t> (b[1]) << 8)
                                 | (static_cast<uint32_t> (b[2]) << 16) | (static_cast<uint32_t> (b[3]) << 24);
                if (floating)
                    std::memcpy (&v, &u, sizeof (float));
                else
                    v = static_cast<float> (static_cast<int32_t> (u)) / 2147483648.0f;
            }
            destination[done + f] = v;
        }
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
