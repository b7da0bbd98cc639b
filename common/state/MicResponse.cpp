#include "common/state/MicResponse.h"
#include "common/state/StorageTextCodec.h"

namespace Zo::Products::Qel3::Common::State
{
MicResponse::Ptr MicResponse::fromVar (const juce::var& value)
{
    return Ptr (dynamic_cast<MicResponse*> (value.getObject()));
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
