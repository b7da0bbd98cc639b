#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_core/juce_core.h>

#include "dsp/core/AlignedBuffer.h"

#include <cstdint>
#include <fstream>

namespace Zo::Products::Qel3::Analysis::Engine
{

/** Mono sample streams for capture data, full scale 1.0: memory, a temporary
    raw file, and WAV files (a 16-bit writer and a reader of 16-, 24- and 32-bit
    data). General utilities: the measurement flow keeps its recordings in the
    capture plan and the state tree.

    Threads: none of these is real-time safe (file streams, allocation at
    construction); use one stream from one thread at a time.
*/
class StreamedInputAudio
{
public:
    virtual ~StreamedInputAudio() = default;
    virtual void seek (int32_t sampleIndex) = 0;
    virtual void read (float* destination, int32_t count) = 0;
    virtual int32_t getNumSamples() const = 0;
    virtual float getSampleRate() const = 0;
};

class StreamedOutputAudio
{
public:
    virtual ~StreamedOutputAudio() = default;
    /** Writing starts again at the beginning. */
    virtual void rewind() = 0;
    virtual void write (const float* source, int32_t count) = 0;
};

class StreamedIOAudio : public StreamedInputAudio,
                        public StreamedOutputAudio
{
};

/** A fixed buffer of numSamples samples. No bounds are checked: a reader must
    stay below numSamples, a writer below the capacity. read does not move the
    read position; write advances the write position. */
class StreamedIOAudioRam : public StreamedIOAudio
{
public:
    StreamedIOAudioRam (int32_t numSamples, float sampleRate);
    ~StreamedIOAudioRam() override;

    void seek (int32_t sampleIndex) override { readPosition = sampleIndex; }
    void read (float* destination, int32_t count) override;
    int32_t getNumSamples() const override { return numSamples; }
    float getSampleRate() const override { return sampleRate; }
    void rewind() override { writePosition = 0; }
    void write (const float* source, int32_t count) override;

private:
    int32_t numSamples;
    float sampleRate;
    int32_t readPosition = 0;
    int32_t writePosition = 0;
    Lor::TK::AlignedBuffer samples;
    int32_t capacity = 0;
};

/** Raw 32-bit floats in the machine's byte order in a temporary file of its
    own, which exists from construction to destruction. Reading and writing
    keep separate positions. File errors are the file stream's: nothing is
    reported, a failed read leaves the destination as it was. */
class StreamedIOAudioRawFile : public StreamedIOAudio
{
public:
    explicit StreamedIOAudioRawFile (float sampleRate);
    ~StreamedIOAudioRawFile() override;

    void seek (int32_t sampleIndex) override;
    void read (float* destination, int32_t count) override;
    /** The samples written since the last rewind. */
    int32_t getNumSamples() const override { return numSamples; }
    float getSampleRate() const override { return sampleRate; }
    void rewind() override;
    void write (const float* source, int32_t count) override;

    const juce::File& getFile() const noexcept { return path; }

private:
    juce::File path;
    std::fstream file;
    int32_t numSamples = 0;
    float sampleRate;
    std::streamoff readPosition = 0;
    std::streamoff writePosition = 0;
};

/** Writes 16-bit integer PCM into a stream it does not own. The 44-byte
    header is reserved at construction and written, with the final sizes, by
    the destructor: the file is complete only after the writer is gone. */
class StreamedOutputAudioWav : public StreamedOutputAudio
{
public:
    static constexpr int32_t headerSize = 44;

    StreamedOutputAudioWav (juce::OutputStream& stream, int32_t sampleRate, int32_t numChannels = 1);
    ~StreamedOutputAudioWav() override;

    /** Back to the first sample: what follows replaces the data written so far. */
    void rewind() override;
    /** Each sample × 32767, limited to ±32767 and truncated toward zero. */
    void write (const float* source, int32_t count) override;

private:
    int32_t sampleRate;
    int32_t numChannels;
    int16_t bitsPerSample = 16;
    int32_t bytesPerSample = 2;
    int32_t samplesWritten = 0;
    juce::OutputStream& stream;
};

/** Reads the first channel of a WAV stream it does not own: 16-, 24- and
    32-bit integer PCM and 32-bit float (format tag 3, or 0xFFFE). Anything
    else, or a malformed header, reads as an empty stream. */
class StreamedInputAudioWav : public StreamedInputAudio
{
public:
    explicit StreamedInputAudioWav (juce::InputStream& stream);

    bool isValid() const noexcept { return blockAlign > 0; }

    /** Moves to frame i of the data, clearing the stream's error state. */
    void seek (int32_t sampleIndex) override;
    /** Reads count frames; whatever could not be read is filled with zeros. */
    void read (float* destination, int32_t count) override;
    /** The whole frames read (for mono, samples); count at most. */
    int32_t readFrames (float* destination, int32_t count);
    int32_t getNumSamples() const override { return numFrames; }
    float getSampleRate() const override { return static_cast<float> (sampleRate); }

    int32_t getNumChannels() const noexcept { return numChannels; }
    int32_t getBitsPerSample() const noexcept { return bitsPerSample; }

private:
    void parseHeader();

    juce::InputStream& stream;
    int32_t formatTag = 0;
    int32_t numChannels = 0;
    int32_t sampleRate = 0;
    int32_t bitsPerSample = 0;
    int32_t blockAlign = 0; // 0 when the stream cannot be read
    juce::int64 dataOffset = 0;
    int32_t numFrames = 0;
    int32_t framePosition = 0;
};

} // namespace Zo::Products::Qel3::Analysis::Engine
