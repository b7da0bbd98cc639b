#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Pieces of the one-line storage texts of the shared value types: comma
    fields, counts, floats in six significant digits and float lists as
    base64 of their little-endian bytes. Used by the converters of
    RefCountedAudioBuffer, MicResponse and VMResponse; message thread.
*/
namespace Zo::Products::Qel3::Common::State::StorageTextCodec
{
/** The most elements a list read from a storage text may have. Counts come
        from session blobs, preset and settings files, so a crafted count must
        not make the reader allocate gigabytes or throw into a host. */
inline constexpr int maxListCount = 1 << 20;

/** The text split at every comma; empty fields count. */
juce::StringArray splitFields (const juce::String& text);

/** The field at index, or an empty text when the text has fewer fields. */
juce::String field (const juce::StringArray& fields, int index);

/** A count read with atoi's rules, clamped into 0 ... maxListCount. */
int readCount (const juce::String& text);

/** A number in C's %g form with six significant digits, whatever the
        process locale. */
juce::String formatGeneral (double value);

/** Standard base64 (with '=' filling) of the floats as little-endian
        IEEE 754 single-precision bytes. */
juce::String encodeFloats (const std::vector<float>& values);

/** Decodes base64 into the bytes of the list as it stands: at most its size
        in bytes is written, missing bytes stay as they were, decoding stops at
        the first character outside the base64 alphabet. */
void decodeFloats (const juce::String& base64, std::vector<float>& values);

/** A list sized from a count field and filled from a base64 field. */
std::vector<float> readList (const juce::String& countField, const juce::String& base64Field);
} // namespace Zo::Products::Qel3::Common::State::StorageTextCodec
