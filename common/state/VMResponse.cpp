/*
 * Builds a virtual device's response from points, a descriptor, a response text or a one-line
 * storage text, and writes the storage text. The stream reader goes line by line, while
 * vmResponseToText and vmResponseFromText must agree on the order of the fields. Responses travel
 * in a juce::var as counted objects, which fromVar takes out again. Reading reports no errors.
 */
#include "common/state/VMResponse.h"
#include "common/state/ResponseTextReading.h"
#include "common/state/StorageTextCodec.h"

namespace Zo::Products::Qel3::Common::State
{
VMResponseDescriptor::VMResponseDescriptor (float referenceLevelDb, float stereoWidth,
                                            const std::vector<std::pair<float, float>>& points)
    : referenceLevel (referenceLevelDb), width (stereoWidth), pairs (points)
{
}

VMResponse::VMResponse (float referenceLevelDb, float stereoWidth, const std::vector<std::pair<float, float>>& points)
    : referenceLevel (referenceLevelDb), width (stereoWidth)
{
    frequencies.reserve (points.size());
    levels.reserve (points.size());

    for (const auto& [frequency, level] : points)
    {
        frequencies.push_back (frequency);
        levels.push_back (level);
    }
}

VMResponse::VMResponse (const VMResponseDescriptor& descriptor)
    : VMResponse (descriptor.referenceLevel, descriptor.width, descriptor.pairs)
{
}

VMResponse::Ptr VMResponse::fromVar (const juce::var& value)
{
    // The cast gives null for a variant without an object as well as for an object of another
    // type, so callers need only one test.
    return Ptr (dynamic_cast<VMResponse*> (value.getObject()));
}

VMResponse::Ptr VMResponse::fromTextStream (juce::InputStream& stream)
{
    using namespace ResponseTextReading;
    Ptr response (new VMResponse());

    // The labelled values take every digit, point and minus sign of their
    // line, whatever surrounds the label.
    auto labelledValue = [] (const juce::String& line) { return readNumber (line.retainCharacters ("-0123456789.")); };

    for (const auto& line : readLines (stream))
    {
        if (line.contains ("Ref level:"))
        {
            // "Ref level: -12.5 dB" is reduced to "-12.5" before it is read.
            response->referenceLevel = labelledValue (line);
        }
        else if (line.contains ("Width:"))
        {
            response->width = labelledValue (line);
        }
        else if (line.containsOnly ("0123456789,. \t-"))
        {
            auto fields = splitFields (line);
            // "20, -3.5" splits at both the comma and the space, leaving an empty field between;
            // unless removed, it would be read as the level 0.
            fields.removeEmptyStrings (true);
            // A blank line gets this far and is dropped for having no fields. A third field is
            // accepted but not stored.
            if (fields.size() != 2 && fields.size() != 3)
                continue;

            response->frequencies.push_back (readNumber (fields[0]));
            response->levels.push_back (readNumber (fields[1]));
        }
    }

    return response;
}

juce::String vmResponseToText (const juce::var& value)
{
    const auto response = VMResponse::fromVar (value);
    // Read back by vmResponseFromText, this text gives level 0, no points and width 1.
    if (response == nullptr)
        return "Invalid VMResponse";

    using namespace StorageTextCodec;
    // A default response gives "0,0,,0,,1,". The closing comma makes a seventh, empty field when
    // split, which the reader does not look at.
    return formatGeneral (response->referenceLevel) + ","
           + juce::String (response->frequencies.size()) + "," + encodeFloats (response->frequencies) + ","
           + juce::String (response->levels.size()) + "," + encodeFloats (response->levels) + ","
           + formatGeneral (response->width) + ",";
}

juce::var vmResponseFromText (const juce::String& text)
{
    using namespace StorageTextCodec;
    const auto fields = splitFields (text);

    auto* response = new VMResponse();
    // The variant holds the first reference, so the response is released even if a later step
    // throws.
    juce::var result (response);
    response->referenceLevel = field (fields, 0).getFloatValue();
    response->frequencies = readList (field (fields, 1), field (fields, 2));
    response->levels = readList (field (fields, 3), field (fields, 4));

    // Without its width field the response keeps the default width of 1: a
    // width of 0 would fold the corrected output to mono.
    if (const auto widthField = field (fields, 5); widthField.isNotEmpty())
        response->width = widthField.getFloatValue();

    return result;
}
} // namespace Zo::Products::Qel3::Common::State
