#include "toolkit/core/BoundedXml.h"

#include "toolkit/core/RegularFile.h"

namespace Zo::Pim
{

namespace
{
    using Chars = juce::String::CharPointerType;

    bool startsWith (Chars p, const char* literal) noexcept
    {
        for (; *literal != 0; ++literal, ++p)
            if (*p != (juce::juce_wchar) (unsigned char) *literal)
                return false;
        return true;
    }

    // Moves past the next occurrence of the terminator; false at the end of
    // the text.
    bool skipPast (Chars& p, const char* terminator) noexcept
    {
        for (; ! p.isEmpty(); ++p)
            if (startsWith (p, terminator))
            {
                for (auto* t = terminator; *t != 0; ++t)
                    ++p;
                return true;
            }
        return false;
    }
} // namespace

bool isXmlNestingWithin (const juce::String& text, int maxDepth)
{
    int depth = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, "<!--"))
        {
            if (! skipPast (p, "-->"))
                return false;
            continue;
        }
        if (startsWith (p, "<![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return false;
            continue;
        }
        if (startsWith (p, "<?"))
        {
            if (! skipPast (p, "?>"))
                return false;
            continue;
        }
        if (startsWith (p, "<!"))
        {
            // A document type may hold bracketed declarations; it opens no element.
            if (! skipPast (p, ">"))
                return false;
            continue;
        }

        const bool closing = startsWith (p, "</");
        ++p;

        // To the end of the tag, past quoted attribute values.
        juce::juce_wchar last = 0;
        for (;;)
        {
            if (p.isEmpty())
                return false;
            const auto c = *p;
            if (c == '"' || c == '\'')
            {
                const char quote[2] = { (char) c, 0 };
                ++p;
                if (! skipPast (p, quote))
                    return false;
                last = c;
                continue;
            }
            ++p;
            if (c == '>')
                break;
            if (! juce::CharacterFunctions::isWhitespace (c))
                last = c;
        }

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (last != '/' && ++depth > maxDepth)
            return false;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text, int maxDepth)
{
    if (! isXmlNestingWithin (text, maxDepth))
        return nullptr;
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseBoundedXmlFile (const juce::File& file, int64_t maxBytes, int maxDepth)
{
    if (! isRegularFile (file, maxBytes))
        return nullptr;
    return parseBoundedXml (file.loadFileAsString(), maxDepth);
}

} // namespace Zo::Pim
