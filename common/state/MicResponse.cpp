#include "common/state/MicResponse.h"
#include "common/state/ResponseTextReading.h"
#include "common/state/StorageTextCodec.h"

namespace Zo::Products::Qel3::Common::State
{
MicResponse::Ptr MicResponse::fromVar (const juce::var& value)
{
    return Ptr (dynamic_cast<MicResponse*> (value.getObject()));
}

MicResponse::Ptr MicResponse::fromTextStream (juce::InputStream& stream)
{
    using namespace ResponseTextReading;
    Ptr response (new MicResponse());

    for (const auto& line : readLines (stream))
    {
        if (! line.containsOnly ("0123456789, \t"))
            continue;

        // Empty fields count here: "1000,,2" is a frequency, a level of 0
        // and a third value.
        const auto fields = splitFields (line);
        if (fields.size() != 2 && fields.size() != 3)
            continue;

        response->frequencies.push_back (readNumber (fields[0]));
        response->levels.push_back (readNumber (fields[1]));
        if (fields.size() == 3)
            response->thirdColumn.push_back (readNumber (fields[2]));
    }

    return response;
}

juce::String micResponseToText (const juce::var& value)
{
    const auto response = MicResponse::fromVar (value);
    if (response == nullptr)
        return "Invalid MicResponse";

    using namespace StorageTextCodec;
    return juce::String (response->frequencies.size()) + "," + encodeFloats (response->frequencies) + ","
           + juce::String (response->levels.size()) + "," + encodeFloats (response->levels) + ","
           + juce::String (response->thirdColumn.size()) + "," + encodeFloats (response->thirdColumn);
}

juce::var micResponseFromText (const juce::String& text)
{
    using namespace StorageTextCodec;
    const auto fields = splitFields (text);

    auto* response = new MicResponse();
    juce::var result (response);
    response->frequencies = readList (field (fields, 0), field (fields, 1));
    response->levels = readList (field (fields, 2), field (fields, 3));
    response->thirdColumn = readList (field (fields, 4), field (fields, 5));
    return result;
}
} // namespace Zo::Products::Qel3::Common::State
