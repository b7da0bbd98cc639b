#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Zo::Pim::Wav
{

/** The one place where this system reads and writes the bytes of WAV files:
    the RIFF chunks up to the sample data, the 44-byte header it writes, and
    the sample formats it converts. The capture streams of the measurement
    engine (16-bit writer, reader of the first channel) and the audio-buffer
    files of the measurement records (32-bit float, any channel count) both
    go through it.

    Plain functions over JUCE streams; none is real-time safe (streams), none
    keeps state. All numbers in the files are little-endian. */

constexpr int formatPcm = 1;
constexpr int formatFloat = 3;
constexpr int formatExtensible = 0xFFFE;

/** The size of the header writeHeader writes: "RIFF", "fmt " of 16 bytes,
    and the "data" chunk's own header. */
constexpr int canonicalHeaderSize = 44;

/** The fields of a "fmt " chunk that this system uses. */
struct Format
{
    int formatTag = 0;
    int numChannels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;
};

/** Where a stream's samples lie, found by walking its chunks. */
struct Layout
{
    /** A "fmt " chunk of at least 16 bytes came before the data, with at
        least one channel and a block align of channels x bytes per value. */
    bool hasFormat = false;
    Format format;
    juce::int64 dataOffset = 0; // the first sample byte
    juce::int64 dataSize = 0;   // as the chunk declares it: may reach past the stream's end
};

/** Walks a RIFF WAVE stream from its current position (its start) to the
    first "data" chunk and leaves the stream there. False when the stream is
    no RIFF WAVE or ends first. Chunks are padded to an even length. */
bool readLayout (juce::InputStream& stream, Layout& layout);

/** Whether decodeValue reads the format: 16-, 24- and 32-bit integer PCM
    and 32-bit float (format tag 3, or 0xFFFE taken as float). */
bool canDecode (const Format& format) noexcept;

/** One value at `bytes` as a float at full scale 1.0: integers are divided
    by 2^(bits - 1). The format must be one canDecode accepts. */
float decodeValue (const unsigned char* bytes, const Format& format) noexcept;

/** The 44-byte header for dataBytes bytes of samples: the "fmt " chunk from
    the format (bytes per second and block align are derived), then the
    header of the "data" chunk. Written at the stream's current position. */
void writeHeader (juce::OutputStream& stream, const Format& format, uint32_t dataBytes);

/** A whole file of 32-bit float samples (format tag 3): the header, then
    numSamples frames of numChannels interleaved values. False when a write
    fails or the data would not fit a RIFF file. */
bool writeFloatFile (juce::OutputStream& stream, int sampleRate, const float* const* channels, int numChannels,
                     int numSamples);

} // namespace Zo::Pim::Wav
