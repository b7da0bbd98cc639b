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
