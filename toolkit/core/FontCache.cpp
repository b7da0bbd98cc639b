#include "toolkit/core/FontCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

namespace Zo::Pim
{

namespace
{

    // JUCE's FreeType typeface dereferences the face without checking that
    // FreeType could open the data, so anything that is no font would crash it.
    bool isLoadableFont (const juce::MemoryBlock& data)
    {
        FT_Library library = nullptr;
        if (FT_Init_FreeType (&library) != 0)
            return false;
        FT_Face face = nullptr;
        const bool ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.getData()), (FT_Long) data.getSize(), 0, &face) == 0
                        && face != nullptr && face->num_charmaps > 0;
        if (face != nullptr)
            FT_Done_Face (face);
        FT_Done_FreeType (library);
        return ok;
    }

    // Typefaces made from font data, for the whole process: every instance of
    // a plug-in in a session asks for the same few fonts of the same pack, and
    // each would otherwise parse them again. Keyed by the bytes themselves, so
    // a pack that changed gives its new font. Message thread only, like the
    // caches that use it; emptied when JUCE shuts down.
    class ProcessTypefaces : private juce::DeletedAtShutdown
    {
    public:
        ~ProcessTypefaces() override { clearSingletonInstance(); }

        juce::Typeface::Ptr find (const juce::MemoryBlock& data)
        {
            for (const auto& entry : entries)
                if (entry.data == data)
                    return entry.typeface;
            return nullptr;
        }

        void add (const juce::MemoryBlock& data, juce::Typeface::Ptr typeface) { entries.push_back ({ data, std::move (typeface) }); }

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ProcessTypefaces)

    private:
        struct Entry
        {
            juce::MemoryBlock data;
            juce::Typeface::Ptr typeface;
        };
        std::vector<Entry> entries;
    };

    JUCE_IMPLEMENT_SINGLETON (ProcessTypefaces)

    juce::Typeface::Ptr typefaceFor (const juce::MemoryBlock& data)
    {
        auto* shared = ProcessTypefaces::getInstance();
        if (auto known = shared->find (data))
            return known;
        // Data that is no font gives a typeface without a name; the caller
        // then uses the system font of that name instead.
        if (! isLoadableFont (data))
            return nullptr;
        auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        if (typeface == nullptr || typeface->getName().isEmpty())
            return nullptr;
        shared->add (data, typeface);
        return typeface;
    }

} // namespace

int FontSpecHash::generateHash (const FontSpec& fontSpec, int upperLimit) const noexcept
{
    const auto n = (juce::uint32) upperLimit;
    const auto h1 = (juce::uint32) fontSpec.name.hashCode() % n;
    const auto h2 = (juce::uint32) juce::String ((double) fontSpec.height).hashCode() % n;
    const auto h3 = (juce::uint32) fontSpec.flags % n;

    juce::uint32 seed = h1 + 0x9E3779B9u;
    for (const auto h : { h2, h3 })
        seed ^= h + 0x9E3779B9u + (seed << 6) + (juce::uint32) ((juce::int32) seed >> 2);
    return (int) (seed % n);
}

FontCache::FontCache (Resources::Ptr resourcesToUse)
    : resources (std::move (resourcesToUse))
{
}

FontSpec FontCache::parseDescription (const juce::String& description)
{
    FontSpec fontSpec;
    juce::StringArray tokens;
    tokens.addTokens (description, ",; \t\r\n", "'");
    for (auto token : tokens)
    {
        token = token.trim();
        if (token.isEmpty())
            continue; // between two adjacent separators
        if (const auto number = token.getFloatValue(); number != 0.0f)
            fontSpec.height = number;
        else if (token == "bold")
            fontSpec.flags |= juce::Font::bold;
        else if (token == "italic")
            fontSpec.flags |= juce::Font::italic;
        else if (token == "underlined")
            fontSpec.flags |= juce::Font::underlined;
        else
            fontSpec.name = token.trimCharactersAtStart ("'").trimCharactersAtEnd ("'");
    }

    if (description.containsIgnoreCase ("bold"))
        fontSpec.flags |= juce::Font::bold;
    if (description.containsIgnoreCase ("italic"))
        fontSpec.flags |= juce::Font::italic;
    if (description.containsIgnoreCase ("underlined"))
        fontSpec.flags |= juce::Font::underlined;
    return fontSpec;
}

juce::Font FontCache::getFont (const juce::String& description)
{
    const auto fontSpec = parseDescription (description);
    if (fonts.contains (fontSpec))
        return fonts[fontSpec];

    juce::Font font (fontSpec.height, fontSpec.flags);
    if (fontSpec.name.isNotEmpty())
    {
        if (! typefaces.contains (fontSpec.name) && resources != nullptr)
        {
            if (auto stream = resources->createInputStream (fontSpec.name))
            {
                juce::MemoryBlock data;
                stream->readIntoMemoryBlock (data);
                if (auto typeface = typefaceFor (data))
                    typefaces.set (fontSpec.name, typeface);
            }
        }

        if (typefaces.contains (fontSpec.name))
            font = juce::Font (typefaces[fontSpec.name]).withHeight (fontSpec.height);
        else
            font = juce::Font (fontSpec.name, fontSpec.height, fontSpec.flags);
    }

    fonts.set (fontSpec, font);
    return font;
}

} // namespace Zo::Pim
