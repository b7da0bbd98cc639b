/*
 * Turns a microphone calibration text into parallel lists of frequencies, levels and optional
 * third values, and converts that object to and from one comma-separated storage string. A user's
 * file passes through the bounded reader, the line parser, the range check and the thinning, in
 * that order, so a rejected file yields an error text and no object. Storage text takes a shorter
 * path: it is decoded and thinned, without the range check.
 */
#include "common/state/MicResponse.h"
#include "common/state/ResponseTextReading.h"
#include "common/state/StorageTextCodec.h"
#include "toolkit/core/BoundedXml.h"

#include <cmath>

namespace Zo::Products::Qel3::Common::State
{
MicResponse::Ptr MicResponse::fromVar (const juce::var& value)
{
    // Null both for a variant that holds no object and for one that holds an object of another
    // class.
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
        // Frequency and level are stored as a pair, but this list grows only on three-field lines.
        // After "100,1" and "200,2,5" its entry 0 belongs to point 1, so its index is no point
        // index.
        if (fields.size() == 3)
            response->thirdColumn.push_back (readNumber (fields[2]));
    }

    return response;
}

MicResponse::Ptr MicResponse::fromFile (const juce::File& file, juce::String& error)
{
    juce::String text;
    if (! Zo::Pim::readBoundedTextFile (file, maxFileBytes, text, &error))
        return nullptr;
    // The stream reads the string's own buffer without a copy, so text has to outlive it.
    juce::MemoryInputStream stream (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    auto response = fromTextStream (stream);
    // The range check passes an empty response, so a file without a usable line has to be caught
    // here.
    if (response->frequencies.empty())
    {
        error = "it holds no line of whole numbers (frequency and level)";
        return nullptr;
    }
    if (! response->isWithinRange (error))
        return nullptr;
    // Thinning comes after the check, so points that are about to be dropped are checked too.
    response->limitPoints();
    return response;
}

bool MicResponse::isWithinRange (juce::String& error) const
{
    // Lists read from storage text carry separate counts and can differ. The loop below indexes
    // levels by the frequencies' size, so this test has to come first.
    if (levels.size() != frequencies.size())
    {
        error = "its columns differ in length";
        return false;
    }
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const auto f = frequencies[i];
        // Written as a negated condition so that NaN, which fails every comparison, is refused as
        // well.
        if (! (f > 0.0f && f <= maxFrequency))
        {
            error = "a frequency of " + juce::String (f) + " Hz lies outside 0 ... " + juce::String (maxFrequency) + " Hz";
            return false;
        }
        // Strictly ascending: a repeated frequency is refused too.
        if (i > 0 && ! (f > frequencies[i - 1]))
        {
            error = "its frequencies do not ascend (" + juce::String (f) + " Hz follows " + juce::String (frequencies[i - 1]) + " Hz)";
            return false;
        }
        if (! (std::abs (levels[i]) <= maxLevelDb))
        {
            error = "a level of " + juce::String (levels[i]) + " dB lies beyond what a calibration can mean (" + juce::String (maxLevelDb) + " dB)";
            return false;
        }
    }
    return true;
}

void MicResponse::limitPoints()
{
    const auto count = frequencies.size();
    if (count <= (size_t) maxPoints)
        return;
    // The count is taken before anything shrinks, because the later lists are still compared with
    // the original length.
    auto thin = [count] (std::vector<float>& values) {
        if (values.size() != count)
            return;
        std::vector<float> kept;
        kept.reserve ((size_t) maxPoints);
        // Spreads maxPoints indices from 0 to count - 1. With 16383 points the step is 16382 /
        // 8191 = 2, so every second point stays and k = 8191 picks the last, 16382.
        for (int k = 0; k < maxPoints; ++k)
            kept.push_back (values[(size_t) std::llround ((double) k * (double) (count - 1) / (double) (maxPoints - 1))]);
        values = std::move (kept);
    };
    thin (frequencies);
    thin (levels);
    thin (thirdColumn);
}

juce::String micResponseToText (const juce::var& value)
{
    const auto response = MicResponse::fromVar (value);
    if (response == nullptr)
        return "Invalid MicResponse";

    using namespace StorageTextCodec;
    // The field order here must match the positions 0 to 5 that micResponseFromText reads.
    return juce::String (response->frequencies.size()) + "," + encodeFloats (response->frequencies) + ","
           + juce::String (response->levels.size()) + "," + encodeFloats (response->levels) + ","
           + juce::String (response->thirdColumn.size()) + "," + encodeFloats (response->thirdColumn);
}

juce::var micResponseFromText (const juce::String& text)
{
    using namespace StorageTextCodec;
    const auto fields = splitFields (text);

    auto* response = new MicResponse();
    // The variant takes the reference at once, so it owns the object from here on and the raw
    // pointer stays valid while result lives.
    juce::var result (response);
    response->frequencies = readList (field (fields, 0), field (fields, 1));
    response->levels = readList (field (fields, 2), field (fields, 3));
    response->thirdColumn = readList (field (fields, 4), field (fields, 5));
    // A damaged or hand-made entry may declare millions of points: nothing
    // larger than a calibration may hold is kept, or written back. Whether
    // the points make sense is asked where they are used.
    response->limitPoints();
    return result;
}
} // namespace Zo::Products::Qel3::Common::State
