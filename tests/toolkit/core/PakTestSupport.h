#pragma once

#include "tests/support/ScratchFolder.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Zo::Testing
{

/** A folder under the temporary directory, removed with everything in it. */

/** Little-endian byte builder for hand-made packs. */
struct Bytes
{
    std::vector<uint8_t> data;

    Bytes& text (const std::string& s, bool withZero = false)
    {
        data.insert (data.end(), s.begin(), s.end());
        if (withZero)
            data.push_back (0);
        return *this;
    }
    Bytes& i32 (int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back ((uint8_t) ((uint32_t) v >> (8 * i)));
        return *this;
    }
    Bytes& i64 (int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            data.push_back ((uint8_t) ((uint64_t) v >> (8 * i)));
        return *this;
    }
    void writeTo (const juce::File& f) const
    {
        f.deleteFile();
        juce::FileOutputStream out (f);
        // An empty vector's data() may be null, which JUCE passes to memcpy.
        if (! data.empty())
            out.write (data.data(), data.size());
    }
};

// Replaces the file; an empty content leaves an empty file (not none).
inline void writeFile (const juce::File& f, const std::string& content)
{
    f.getParentDirectory().createDirectory();
    f.deleteFile();
    juce::FileOutputStream out (f);
    out.write (content.data(), content.size());
}

inline std::vector<uint8_t> fileBytes (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    const auto* p = static_cast<const uint8_t*> (block.getData());
    return { p, p + block.getSize() };
}

inline std::string readAll (juce::InputStream& in)
{
    std::string s;
    char buffer[7];
    for (;;)
    {
        const int n = in.read (buffer, (int) sizeof (buffer));
        if (n <= 0)
            break;
        s.append (buffer, (size_t) n);
    }
    return s;
}

} // namespace Zo::Testing
