/*
 * Turns numbers and float lists into pieces of a comma-separated line of text and back. For
 * writing, formatGeneral gives single numbers and encodeFloats gives lists. For reading,
 * splitFields cuts the line, field picks a piece by index, and readList sizes a list with
 * readCount and fills it through decodeFloats. Malformed input raises no error: a missing field
 * reads as empty text, an unreadable count as 0, and damaged base64 counts up to the damage. The
 * functions keep no state between calls.
 */
#include "common/state/StorageTextCodec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace Zo::Products::Qel3::Common::State::StorageTextCodec
{
namespace
{
    constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

    // The inverse of base64Alphabet: 'a' gives 26 and '0' gives 52. The filling character '=' also
    // gives -1, so decodeFloats stops at it as at any foreign character.
    int base64Value (juce::juce_wchar c) noexcept
    {
        if (c >= 'A' && c <= 'Z')
            return static_cast<int> (c - 'A');
        if (c >= 'a' && c <= 'z')
            return static_cast<int> (c - 'a') + 26;
        if (c >= '0' && c <= '9')
            return static_cast<int> (c - '0') + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    }

    // The length of the longest run of whole UTF-8 sequences at the start.
    int validUtf8Prefix (const char* begin, const char* end) noexcept
    {
        const auto* p = reinterpret_cast<const uint8_t*> (begin);
        const auto* const stop = reinterpret_cast<const uint8_t*> (end);
        while (p < stop)
        {
            const auto lead = *p;
            // The top bits of the lead byte tell the length: 0xc3 >> 5 is 6, so two bytes. A
            // continuation byte in lead position, such as 0x80, gives 0 and ends the run.
            const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                             : (lead >> 4) == 0xe   ? 3
                                             : (lead >> 3) == 0x1e  ? 4
                                                                    : 0;
            // A sequence cut off by the end is refused here, before the loop below would read past
            // stop.
            if (length == 0 || stop - p < length)
                break;
            bool whole = true;
            for (int i = 1; i < length; ++i)
                whole = whole && (p[i] & 0xc0) == 0x80;
            if (! whole)
                break;
            p += length;
        }
        return static_cast<int> (reinterpret_cast<const char*> (p) - begin);
    }
} // namespace

juce::StringArray splitFields (const juce::String& text)
{
    // Split on the bytes: a comma is never part of a multi-byte sequence, and
    // stepping by characters would run past the end of a text that ends in a
    // cut one.
    juce::StringArray fields;
    const char* start = text.toRawUTF8();
    const char* const end = start + text.getNumBytesAsUTF8();

    for (const char* p = start;; ++p)
    {
        // The end counts as a separator, so the last field is added too: "a,b," gives "a", "b" and
        // an empty field, and an empty text gives one empty field.
        if (p == end || *p == ',')
        {
            // Fields are numbers and Base64; bytes that are not UTF-8 end one.
            fields.add (juce::String::fromUTF8 (start, validUtf8Prefix (start, p)));
            if (p == end)
                break;
            start = p + 1;
        }
    }

    return fields;
}

juce::String field (const juce::StringArray& fields, int index)
{
    return juce::isPositiveAndBelow (index, fields.size()) ? fields[index] : juce::String();
}

int readCount (const juce::String& text)
{
    auto p = text.getCharPointer();

    // The codes from '\t' to '\r' are 9 to 13, which together with the space are C's white space.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + static_cast<int64_t> (*p - '0');
        // Capping after each digit keeps value at 1048577 or less before the next multiplication,
        // so no number of digits can overflow it.
        if (value > maxListCount)
            value = maxListCount + 1; // saturate; the clamp below decides
    }

    // A negative count clamps to 0; a text without leading digits also arrives at 0, through
    // value.
    if (negative)
        return 0;

    return static_cast<int> (std::min<int64_t> (value, maxListCount));
}

juce::String formatGeneral (double value)
{
    char buffer[64];
    // The precision of 6 hides the widening from float: 0.1f arrives as 0.10000000149 and is
    // written as 0.1. A long result such as -1.23457e-308 takes 13 characters, well within the
    // buffer.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    // to_chars writes no terminating zero, so the length has to come from result.ptr.
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

juce::String encodeFloats (const std::vector<float>& values)
{
    std::vector<uint8_t> bytes;
    bytes.reserve (values.size() * 4);

    for (const auto v : values)
    {
        // Shifting takes the low byte first whatever the machine's byte order: 1.0f is 0x3f800000
        // and gives the bytes 00 00 80 3f, which end up as "AACAPw==".
        const auto bits = std::bit_cast<uint32_t> (v);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<uint8_t> (bits >> shift));
    }

    std::string out;
    out.reserve ((bytes.size() + 2) / 3 * 4);

    for (size_t i = 0; i < bytes.size(); i += 3)
    {
        const auto remaining = bytes.size() - i;
        const uint32_t group = (uint32_t { bytes[i] } << 16)
                               | (remaining > 1 ? uint32_t { bytes[i + 1] } << 8 : 0u)
                               | (remaining > 2 ? uint32_t { bytes[i + 2] } : 0u);

        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        // A last group of one byte fills two characters and one of two bytes fills three; '='
        // makes up the four.
        out += remaining > 1 ? base64Alphabet[(group >> 6) & 63] : '=';
        out += remaining > 2 ? base64Alphabet[group & 63] : '=';
    }

    return juce::String (out);
}

void decodeFloats (const juce::String& base64, std::vector<float>& values)
{
    // Only the floats the text can reach are touched, so a large count with
    // a short text costs no more than the text.
    const auto reachable = (static_cast<size_t> (base64.length()) * 3 / 4 + 3) / 4;
    // reachable is rounded up and counts '=' as data, so it can be too high but not too low: the 8
    // characters of "AACAPw==" give 6 bytes and thus 2 floats, though only one is encoded.
    const auto touched = std::min (values.size(), reachable);
    if (touched == 0)
        return;

    // The present values are laid out as bytes first, so that bytes the text does not supply keep
    // their old content when the floats are put together again.
    std::vector<uint8_t> bytes (touched * 4);
    for (size_t i = 0; i < touched; ++i)
    {
        const auto bits = std::bit_cast<uint32_t> (values[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * 4 + static_cast<size_t> (b)] = static_cast<uint8_t> (bits >> (8 * b));
    }

    size_t written = 0;
    uint32_t accumulator = 0;
    int bits = 0;

    for (auto p = base64.getCharPointer(); ! p.isEmpty() && written < bytes.size(); ++p)
    {
        const auto v = base64Value (*p);
        if (v < 0)
            break;

        accumulator = (accumulator << 6) | static_cast<uint32_t> (v);
        bits += 6;

        if (bits >= 8)
        {
            // Six bits come in at a time, so 8 to 12 are held here. The upper eight leave as a
            // byte and 0, 2 or 4 stay for the next one.
            bits -= 8;
            bytes[written++] = static_cast<uint8_t> (accumulator >> bits);
            accumulator &= (1u << bits) - 1u;
        }
    }

    for (size_t i = 0; i < touched; ++i)
    {
        // A float may be only partly replaced: "AACA" decoded over 0.0f supplies 00 00 80 and
        // keeps the fourth byte 00, giving the word 0x00800000.
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word |= uint32_t { bytes[i * 4 + static_cast<size_t> (b)] } << (8 * b);
        values[i] = std::bit_cast<float> (word);
    }
}

std::vector<float> readList (const juce::String& countField, const juce::String& base64Field)
{
    // The count field alone sets the size: a count of 3 with "AACAPw==" gives 1, 0, 0, and floats
    // beyond the count are dropped.
    std::vector<float> values (static_cast<size_t> (readCount (countField)), 0.0f);
    decodeFloats (base64Field, values);
    return values;
}
} // namespace Zo::Products::Qel3::Common::State::StorageTextCodec
