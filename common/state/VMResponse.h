#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Zo::Products::Qel3::Common::State
{
/** What a virtual device's response is built from: its reference level, its
    stereo width and its (frequency Hz, level dB) pairs. Owns a copy of the
    pairs. */
struct VMResponseDescriptor
{
    VMResponseDescriptor() = default;
    VMResponseDescriptor (float referenceLevelDb, float stereoWidth, const std::vector<std::pair<float, float>>& points);

    float referenceLevel = 0.0f;
    float width = 1.0f;
    std::vector<std::pair<float, float>> pairs;
};

/** The target response of a virtual playback device, carried inside a
    juce::var. The count is atomic: the filter calculator keeps the response
    it was given on its own thread, so a stored response is never changed in
    place; a new one is stored instead. */
class VMResponse : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<VMResponse>;

    /** Reference level 0, width 1, no points. */
    VMResponse() = default;

    /** Splits the pairs, in order, into the two lists. */
    VMResponse (float referenceLevelDb, float stereoWidth, const std::vector<std::pair<float, float>>& points);
    explicit VMResponse (const VMResponseDescriptor& descriptor);
    ~VMResponse() override = default;

    /** The response held by a variant, or null when it holds none. */
    static Ptr fromVar (const juce::var& value);

    /** A new response read from a virtual-device response text, the stream
        read to its end. A line containing "Ref level:" or "Width:" sets that
        value from all its digits, points and minus signs; a line of numbers,
        commas, points, spaces, tabs and minus signs with two or three
        non-empty fields adds a frequency and a level; anything else is
        skipped. Never fails. */
    static Ptr fromTextStream (juce::InputStream& stream);

    float referenceLevel = 0.0f;    // dB; the level that maps to unity gain
    float width = 1.0f;             // stereo width; 1 leaves the image unchanged
    std::vector<float> frequencies; // Hz
    std::vector<float> levels;      // dB, one per frequency

    JUCE_DECLARE_NON_COPYABLE (VMResponse)
};

/** Six fields each followed by a comma: reference level, count and base64 of
    the frequencies, count and base64 of the levels, width. */
juce::String vmResponseToText (const juce::var& value);

/** A new VMResponse read from its storage text. A text without a width field
    reads with width 1 (the default), never 0, which would make the output
    mono. */
juce::var vmResponseFromText (const juce::String& text);
} // namespace Zo::Products::Qel3::Common::State
