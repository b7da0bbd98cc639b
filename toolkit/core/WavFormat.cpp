/*
 * Reads and writes the header of RIFF WAVE files and converts samples between bytes and floats.
 * For reading, readLayout finds the format and the position of the sample data, canDecode tells
 * whether the format is supported, and decodeValue then turns the bytes of one sample into a
 * float. For writing, writeFloatFile emits the header through writeHeader and streams the channels
 * interleaved as 32-bit floats.
 */
#include "toolkit/core/WavFormat.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Zo::Pim::Wav
{

// Walks the chunks until "data" and returns true there, with the stream at the first sample byte.
// A data chunk that comes before a usable "fmt " also returns true, so callers must check
// hasFormat as well.
bool readLayout (juce::InputStream& stream, Layout& layout)
{
    layout = {};
    char id[4];
    auto readId = [&] { return stream.read (id, 4) == 4; };
    auto is = [&] (const char* text) { return std::memcmp (id, text, 4) == 0; };

    if (! readId() || ! is ("RIFF"))
        return false;
    stream.readInt();
    if (! readId() || ! is ("WAVE"))
        return false;

    while (! stream.isExhausted())
    {
        // A chunk header cut short ends the walk: its size would read as 0.
        unsigned char size[4];
        if (! readId() || stream.read (size, 4) != 4)
            return false;
        // Widened from unsigned 32 bits, so a chunk of 2 GiB or more does not turn negative.
        const auto chunkSize = static_cast<juce::int64> (juce::ByteOrder::littleEndianInt (size));
        const auto chunkStart = stream.getPosition();

        if (is ("fmt ") && chunkSize >= 16)
        {
            auto& format = layout.format;
            format.formatTag = static_cast<uint16_t> (stream.readShort());
            format.numChannels = static_cast<uint16_t> (stream.readShort());
            format.sampleRate = stream.readInt();
            stream.readInt(); // bytes per second: derived, never trusted
            format.blockAlign = static_cast<uint16_t> (stream.readShort());
            format.bitsPerSample = static_cast<uint16_t> (stream.readShort());
            // Accepts only tightly packed frames: 2 channels of 24 bits need a block alignment of
            // 2 * 3 = 6.
            layout.hasFormat = format.numChannels > 0 && format.blockAlign == format.numChannels * (format.bitsPerSample / 8);
        }
        else if (is ("data"))
        {
            layout.dataOffset = chunkStart;
            layout.dataSize = chunkSize;
            return true;
        }

        // Chunks are padded to even length, so a size of 5 advances 6 bytes. Seeking from
        // chunkStart also skips the format fields left unread.
        if (! stream.setPosition (chunkStart + chunkSize + (chunkSize & 1)))
            return false;
    }
    return false;
}

bool canDecode (const Format& format) noexcept
{
    const auto tag = format.formatTag;
    const auto bits = format.bitsPerSample;
    const bool integer = tag == formatPcm || tag == formatExtensible;
    const bool floating = (tag == formatFloat || tag == formatExtensible) && bits == 32;
    return (integer && (bits == 16 || bits == 24 || bits == 32)) || floating;
}

// Expects a format that canDecode accepted and bitsPerSample / 8 readable bytes at b. Integers are
// divided by their negative full scale, so they land from -1 to just below 1.
float decodeValue (const unsigned char* b, const Format& format) noexcept
{
    switch (format.bitsPerSample)
    {
        case 16:
            return static_cast<float> (static_cast<int16_t> (b[0] | (b[1] << 8))) / 32768.0f;
        case 24:
        {
            int32_t i = b[0] | (b[1] << 8) | (b[2] << 16);
            // Extends the sign by hand: bytes 00 00 80 give 0x800000, which becomes -8388608 and
            // decodes to -1.
            if ((i & 0x800000) != 0)
                i -= 0x1000000;
            return static_cast<float> (i) / 8388608.0f;
        }
        default:
        {
            const uint32_t u = static_cast<uint32_t> (b[0]) | (static_cast<uint32_t> (b[1]) << 8)
                               | (static_cast<uint32_t> (b[2]) << 16) | (static_cast<uint32_t> (b[3]) << 24);
            if (format.formatTag == formatPcm)
                return static_cast<float> (static_cast<int32_t> (u)) / 2147483648.0f;
            float v;
            std::memcpy (&v, &u, sizeof (float));
            return v;
        }
    }
}

void writeHeader (juce::OutputStream& stream, const Format& format, uint32_t dataBytes)
{
    const int blockAlign = format.numChannels * (format.bitsPerSample / 8);
    stream.write ("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36. The sum must fit 32 bits, which writeFloatFile checks beforehand.
    stream.writeInt (static_cast<int> (dataBytes + 36));
    stream.write ("WAVE", 4);
    stream.write ("fmt ", 4);
    stream.writeInt (16);
    stream.writeShort (static_cast<short> (format.formatTag));
    stream.writeShort (static_cast<short> (format.numChannels));
    stream.writeInt (format.sampleRate);
    stream.writeInt (format.sampleRate * blockAlign);
    stream.writeShort (static_cast<short> (blockAlign));
    stream.writeShort (static_cast<short> (format.bitsPerSample));
    stream.write ("data", 4);
    stream.writeInt (static_cast<int> (dataBytes));
}

bool writeFloatFile (juce::OutputStream& stream, int sampleRate, const float* const* channels, int numChannels,
                     int numSamples)
{
    std::array<uint32_t, 4096> block;
    // The channel limit guarantees at least one frame per block; with none, the loop below would
    // never advance.
    if (numChannels < 1 || numChannels > static_cast<int> (block.size()) || numSamples < 0)
        return false;
    // Computed in 64 bits, so the size check sees the true total and not a wrapped one.
    const auto dataBytes = static_cast<uint64_t> (numSamples) * static_cast<uint64_t> (numChannels) * 4;
    if (dataBytes + 36 > 0xFFFFFFFFull)
        return false;

    Format format;
    format.formatTag = formatFloat;
    format.numChannels = numChannels;
    format.sampleRate = sampleRate;
    format.bitsPerSample = 32;
    writeHeader (stream, format, static_cast<uint32_t> (dataBytes));

    // Interleaved through a small block, so the stream sees few large writes.
    const int framesPerBlock = static_cast<int> (block.size()) / numChannels;
    bool ok = true;
    for (int start = 0; start < numSamples && ok; start += framesPerBlock)
    {
        // Stereo gives 2048 frames per block, so 5000 samples go out as 2048, 2048 and 904.
        const int frames = std::min (framesPerBlock, numSamples - start);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < numChannels; ++c)
            {
                uint32_t bits;
                // Handled as integer bits, so the byte swap on big-endian machines never passes
                // through a float.
                std::memcpy (&bits, channels[c] + start + f, sizeof (bits));
                block[static_cast<std::size_t> (f * numChannels + c)] = juce::ByteOrder::swapIfBigEndian (bits);
            }
        ok = stream.write (block.data(), static_cast<std::size_t> (frames * numChannels) * sizeof (uint32_t));
    }
    return ok;
}

} // namespace Zo::Pim::Wav
