/*
 * Turns a block of bytes into a juce::ValueTree, or into an invalid tree when a check fails. One
 * cursor moves forward through the block, and each read first compares what it needs with the
 * bytes that remain. readTree and readVar call themselves for children and array items and pass
 * the depth along, so the limit also bounds the C++ stack. A failed read returns false through all
 * its callers, and the half-built tree is dropped at the top.
 */
#include "toolkit/core/BoundedValueTree.h"

#include <cstdint>
#include <cstring>

namespace Zo::Pim
{

namespace
{
    // The type markers of juce::var's binary form.
    enum Marker : uint8_t
    {
        // These numbers are part of the stored bytes, so renumbering them would misread existing
        // data.
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8,
        markerUndefined = 9
    };

    // Holds a cursor into memory it does not own, so the bytes must outlive it. After a failed
    // read the cursor may stand in the middle of an item, so reading cannot be resumed.
    class Reader
    {
    public:
        Reader (const uint8_t* start, std::size_t size, int depthLimit) : p (start), end (start + size), maxDepth (depthLimit) {}

        bool readTree (juce::ValueTree& tree, int depth)
        {
            juce::String type;
            // The depth is tested before anything is read. The root has depth 1, so with maxDepth
            // 32 the 32nd nested tree is still read and the 33rd is refused. A tree's type must be
            // a non-empty Identifier, hence the last test.
            if (depth > maxDepth || ! readString (type) || type.isEmpty())
                return false;
            tree = juce::ValueTree (type);

            int numProperties = 0;
            if (! readCount (numProperties))
                return false;
            for (int i = 0; i < numProperties; ++i)
            {
                juce::String name;
                juce::var value;
                // A value counts as one level below its tree, so a tree at depth maxDepth is
                // accepted only without properties.
                if (! readString (name) || name.isEmpty() || ! readVar (value, depth + 1))
                    return false;
                // A repeated name overwrites the earlier value, so the last one wins.
                tree.setProperty (name, value, nullptr);
            }

            int numChildren = 0;
            if (! readCount (numChildren))
                return false;
            for (int i = 0; i < numChildren; ++i)
            {
                juce::ValueTree child;
                if (! readTree (child, depth + 1))
                    return false;
                tree.appendChild (child, nullptr);
            }
            return true;
        }

    private:
        std::size_t remaining() const noexcept { return static_cast<std::size_t> (end - p); }

        bool readString (juce::String& text)
        {
            // The zero is searched for within the remaining bytes only, so a string without one
            // fails instead of running past the end.
            const auto* zero = static_cast<const uint8_t*> (std::memchr (p, 0, remaining()));
            if (zero == nullptr)
                return false;
            if (! isValidText (p, static_cast<std::size_t> (zero - p)))
                return false;
            text = juce::String::fromUTF8 (reinterpret_cast<const char*> (p), static_cast<int> (zero - p));
            p = zero + 1;
            return true;
        }

        // JUCE's writer stores valid UTF-8 only; JUCE's string functions read
        // past the end of a cut or malformed sequence, so such text is damage.
        static bool isValidText (const uint8_t* text, std::size_t length)
        {
            return juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (text), static_cast<int> (length));
        }

        bool readCompressedInt (int& value)
        {
            if (remaining() < 1)
                return false;
            // The low seven bits give the number of bytes that follow, least significant first,
            // and the top bit is the sign. 02 2c 01 reads as 0x012c = 300, 82 2c 01 as -300, and a
            // lone 00 as 0.
            const auto sizeByte = *p++;
            const int numBytes = sizeByte & 0x7f;
            if (numBytes > 4 || remaining() < static_cast<std::size_t> (numBytes))
                return false;
            uint32_t bits = 0;
            for (int i = 0; i < numBytes; ++i)
                bits |= static_cast<uint32_t> (p[i]) << (8 * i);
            p += numBytes;
            // Up to this limit the cast to int keeps the value and the negation cannot overflow.
            if (bits > 0x7fffffffu)
                return false;
            value = (sizeByte & 0x80) != 0 ? -static_cast<int> (bits) : static_cast<int> (bits);
            return true;
        }

        // Every item counted takes at least one byte, so no honest count
        // exceeds the bytes that remain.
        bool readCount (int& count)
        {
            // remaining() is taken after the count itself was consumed: a count of 5 with 4 bytes
            // left is refused before the caller's loop starts.
            return readCompressedInt (count) && count >= 0 && static_cast<std::size_t> (count) <= remaining();
        }

        template <typename Value>
        bool readLittleEndian (Value& value)
        {
            if (remaining() < sizeof (Value))
                return false;
            // Shifting the bytes into place makes the result independent of the machine's byte
            // order. Eight-byte values then take over the bit pattern, since converting the
            // integer to a double would give a different number.
            uint64_t bits = 0;
            for (std::size_t i = 0; i < sizeof (Value); ++i)
                bits |= static_cast<uint64_t> (p[i]) << (8 * i);
            p += sizeof (Value);
            if constexpr (sizeof (Value) == 4)
                value = static_cast<Value> (static_cast<uint32_t> (bits));
            else
                std::memcpy (&value, &bits, sizeof (Value));
            return true;
        }

        bool readVar (juce::var& value, int depth)
        {
            int numBytes = 0;
            if (depth > maxDepth || ! readCompressedInt (numBytes) || numBytes < 0
                || static_cast<std::size_t> (numBytes) > remaining())
                return false;
            // A void value has no marker at all. Returning here also keeps numBytes - 1 below from
            // wrapping.
            if (numBytes == 0)
            {
                value = juce::var();
                return true;
            }

            const auto marker = *p++;
            const auto payload = static_cast<std::size_t> (numBytes - 1);
            // Strings, binaries and unknown markers move on by the declared payload. The others
            // advance by what they read themselves: 4 bytes for an int, 8 for an int64 or double,
            // none for booleans and undefined, the items for an array.
            switch (marker)
            {
                case markerInt:
                {
                    int32_t v = 0;
                    if (! readLittleEndian (v))
                        return false;
                    value = (int) v;
                    return true;
                }
                case markerInt64:
                {
                    int64_t v = 0;
                    if (! readLittleEndian (v))
                        return false;
                    value = (juce::int64) v;
                    return true;
                }
                case markerDouble:
                {
                    double v = 0;
                    if (! readLittleEndian (v))
                        return false;
                    value = v;
                    return true;
                }
                case markerBoolTrue:
                    value = true;
                    return true;
                case markerBoolFalse:
                    value = false;
                    return true;
                case markerUndefined:
                    value = juce::var::undefined();
                    return true;

                case markerString:
                {
                    // The writer stores the terminating zero too.
                    const auto length = ::strnlen (reinterpret_cast<const char*> (p), payload);
                    // A payload without a zero is taken whole. With one, the text ends there, but
                    // the whole payload is still skipped.
                    if (! isValidText (p, length))
                        return false;
                    value = juce::String::fromUTF8 (reinterpret_cast<const char*> (p), static_cast<int> (length));
                    p += payload;
                    return true;
                }

                case markerBinary:
                    // The payload was compared with the remaining bytes above, so the copy is
                    // never larger than the input.
                    value = juce::MemoryBlock (p, payload);
                    p += payload;
                    return true;

                case markerArray:
                {
                    int count = 0;
                    if (! readCount (count))
                        return false;
                    juce::Array<juce::var> items;
                    for (int i = 0; i < count; ++i)
                    {
                        juce::var item;
                        // Items nest as child trees do: an array at depth maxDepth may be empty
                        // but cannot hold an item.
                        if (! readVar (item, depth + 1))
                            return false;
                        items.add (item);
                    }
                    value = items;
                    return true;
                }

                default:
                    // A type this reader does not know: skipped, as JUCE does.
                    p += payload;
                    value = juce::var();
                    return true;
            }
        }

        const uint8_t* p;
        // p must never pass end, because remaining() casts the difference to an unsigned size.
        const uint8_t* const end;
        const int maxDepth;
    };
} // namespace

// A maxDepth below 1 refuses every tree, because the root is read at depth 1.
juce::ValueTree readBoundedValueTree (const void* data, std::size_t size, int maxDepth)
{
    if (data == nullptr || size == 0)
        return {};

    Reader reader (static_cast<const uint8_t*> (data), size, maxDepth);
    juce::ValueTree tree;
    // Bytes after the tree are ignored, as JUCE's reader ignores them.
    if (! reader.readTree (tree, 1))
        return {};
    return tree;
}

} // namespace Zo::Pim
