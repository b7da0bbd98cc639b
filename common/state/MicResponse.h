#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Zo::Products::Qel3::Common::State
{
/** A measurement microphone's response, read from its calibration text and
    carried inside a juce::var. Never changed in place once stored: a
    property change stores a new object. */
class MicResponse : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MicResponse>;

    MicResponse() = default;
    ~MicResponse() override = default;

    /** The response held by a variant, or null when it holds none. */
    static Ptr fromVar (const juce::var& value);

    /** A new response read from a calibration text, the stream read to its
        end. Only lines made of digits, commas, spaces and tabs count (so a
        decimal or negative value skips its line): two fields give a
        frequency and a level, three add a third-column value, any other
        count nothing. Never fails: what cannot be read is skipped. */
    static Ptr fromTextStream (juce::InputStream& stream);

    /** Bounds of what a calibration may hold. Texts of real microphones are
        up to two megabytes; a stored response keeps at most maxPoints points
        (a denser one is thinned evenly), so that the settings file holding it
        stays far below what the products read back. Frequencies lie within
        (0, maxFrequency] Hz and ascend; a level beyond maxLevelDb either way
        is no microphone's deviation, and its inverse is no usable gain. */
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
    static constexpr int maxPoints = 8192;
    static constexpr float maxFrequency = 200000.0f;
    static constexpr float maxLevelDb = 60.0f;

    /** A calibration text read from a file the user picked, through the
        bounded reader: null, and why in error, when the file is no regular
        file of at most maxFileBytes, no UTF-8 text, or holds no point or a
        point out of order or range. The third column, which some lines may
        lack, is not checked. */
    static Ptr fromFile (const juce::File& file, juce::String& error);

    /** Whether every point is in order and range (see maxFrequency); why not, in
        error. An empty response passes. */
    bool isWithinRange (juce::String& error) const;

    /** Thins the points evenly to at most maxPoints, the first and last kept. */
    void limitPoints();

    std::vector<float> frequencies; // Hz
    std::vector<float> levels;      // dB, one per frequency
    std::vector<float> thirdColumn; // the calibration text's optional third column

    JUCE_DECLARE_NON_COPYABLE (MicResponse)
};

/** Six comma-separated fields: count and base64 of the frequencies, the
    levels and the third column. */
juce::String micResponseToText (const juce::var& value);

/** A new MicResponse read from its storage text; fields that are missing or
    malformed give empty or zero-filled lists. */
juce::var micResponseFromText (const juce::String& text);
} // namespace Zo::Products::Qel3::Common::State
