#include "common/state/VMResponse.h"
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
    return Ptr (dynamic_cast<VMResponse*> (value.getObject()));
}

juce::String vmResponseToText (const juce::var& value)
{
    const auto response = VMResponse::fromVar (value);
    if (response == nullptr)
        return "Invalid VMResponse";

    using namespace StorageTextCodec;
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
