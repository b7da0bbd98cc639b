#include "analysis/records/ResponseCode.h"

#include "common/state/StorageTextCodec.h"

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    // Six significant digits as %g prints them, in the "C" format whatever the
    // locale. A whole number gets ".f" ("20.f"); a number in exponent form gets
    // only "f" ("1e-05f"), since "1e-05.f" would not compile.
    juce::String floatLiteral (float value)
    {
        const auto text = StorageTextCodec::formatGeneral (static_cast<double> (value));
        return text + (text.containsAnyOf (".eE") ? "f" : ".f");
    }
} // namespace

juce::String writeResponseAsCode (const VMResponseDescriptor& response)
{
    juce::StringArray lines;
    lines.add ("{");
    lines.add ("\t" + floatLiteral (response.referenceLevel) + ",");
    lines.add ("\t" + floatLiteral (response.width) + ",");
    lines.add ("\t{");
    for (const auto& [frequency, level] : response.pairs)
        lines.add ("\t\t{ " + floatLiteral (frequency) + ", " + floatLiteral (level) + " },");
    lines.add ("\t}");
    lines.add ("};");
    return lines.joinIntoString ("\n");
}
} // namespace Zo::Products::Qel3::Common::State
