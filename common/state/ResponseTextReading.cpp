#include "common/state/ResponseTextReading.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Zo::Products::Qel3::Common::State::ResponseTextReading
{
namespace
{
    constexpr auto separators = " \t,";

    // juce::String keeps malformed UTF-8 as it came, and its character
    // walks then step past the end of the text. Both readers look at ASCII
    // characters only, so each byte of a malformed line that is not ASCII
    // becomes the replacement character: the line reads as it would have
    // with any other foreign character there.
    juce::String makeValidText (const juce::String& line)
    {
        const auto* bytes = line.toRawUTF8();
        const auto length = std::strlen (bytes);
        if (juce::CharPointer_UTF8::isValidString (bytes, static_cast<int> (length)))
            return line;

        juce::String valid;
        valid.preallocateBytes (length * 3);
        for (size_t i = 0; i < length; ++i)
        {
            const auto byte = static_cast<unsigned char> (bytes[i]);
            valid += byte < 0x80 ? static_cast<juce::juce_wchar> (byte) : static_cast<juce::juce_wchar> (0xfffd);
        }
        return valid;
    }
} // namespace

juce::StringArray readLines (juce::InputStream& stream)
{
    juce::StringArray lines;

    while (! stream.isExhausted())
    {
        const auto before = stream.getPosition();
        lines.add (makeValidText (stream.readNextLine()));

        // A stream whose reads fail without reaching its end would never be
        // exhausted: what is left is unreadable, so the file ends here.
        if (stream.getPosition() <= before)
            break;
    }

    return lines;
}

juce::StringArray splitFields (const juce::String& line)
{
    juce::StringArray fields;
    fields.addTokens (line.trimCharactersAtStart (separators).trimCharactersAtEnd (separators), separators, {});
    return fields;
}

float readNumber (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    if (std::abs (value) > static_cast<double> (std::numeric_limits<float>::max()))
        return value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float> (value);
}
} // namespace Zo::Products::Qel3::Common::State::ResponseTextReading
