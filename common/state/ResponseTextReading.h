#pragma once

#include <juce_core/juce_core.h>

/** The pieces shared by the two response text readers (microphone
    calibration and virtual-device response files). Message thread; nothing
    here keeps state. */
namespace Zo::Products::Qel3::Common::State::ResponseTextReading
{
/** Every line of the stream, in order, read to its end with the stream's
        own line reader (LF, CR, CR LF and a zero byte end a line). */
juce::StringArray readLines (juce::InputStream& stream);

/** The line without leading and trailing spaces, tabs and commas, split at
        every space, tab and comma; neighbouring separators leave an empty
        field between them. An empty rest gives no field. */
juce::StringArray splitFields (const juce::String& line);

/** The text read as a decimal number (an empty text reads as 0) and
        narrowed to a float; beyond the float range it becomes an infinity of
        its sign rather than an undefined conversion. */
float readNumber (const juce::String& text);
} // namespace Zo::Products::Qel3::Common::State::ResponseTextReading
