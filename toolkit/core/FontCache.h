#pragma once

#include "toolkit/core/Resources.h"

#include <juce_graphics/juce_graphics.h>

namespace Zo::Pim
{

/** A font as a short description asks for it. */
struct FontSpec
{
    juce::String name;
    float height = 10.0f;
    int flags = 0; // juce::Font::bold, italic, underlined

    bool operator== (const FontSpec& other) const noexcept
    {
        return name == other.name && height == other.height && flags == other.flags;
    }
    bool operator!= (const FontSpec& other) const noexcept { return ! operator== (other); }
};

/** The slot of a FontSpec in a map of upperLimit slots. */
struct FontSpecHash
{
    int generateHash (const FontSpec& fontSpec, int upperLimit) const noexcept;
};

/** Fonts from short descriptions ("'Open Sans' 14", "Arial bold 12",
    "Fonts/Roboto/Roboto-Bold.ttf"): a name that a resource holds is loaded as
    a typeface from it; any other name is a system font.

    No lock: message thread only. */
class FontCache : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FontCache>;

    explicit FontCache (Resources::Ptr resources);

    /** The description is split at ",; \t\r\n" (text in single quotes kept
        together). A token with a non-zero leading number is the height; the
        lower-case words bold, italic and underlined set their style; any
        other token is the name. The styles are also set when the whole
        description contains those words in any case. */
    juce::Font getFont (const juce::String& description);

    static FontSpec parseDescription (const juce::String& description);

private:
    Resources::Ptr resources;
    juce::HashMap<FontSpec, juce::Font, FontSpecHash> fonts { 101 };
    juce::HashMap<juce::String, juce::Typeface::Ptr> typefaces { 101 };

    JUCE_DECLARE_NON_COPYABLE (FontCache)
};

} // namespace Zo::Pim
