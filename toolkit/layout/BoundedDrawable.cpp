#include "toolkit/layout/BoundedDrawable.h"

#include "toolkit/core/BoundedXml.h"
#include "toolkit/core/SafeImage.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace Zo::PimLayout
{

namespace
{
    juce::String tagOf (const juce::XmlElement& e)
    {
        return e.getTagNameWithoutNamespace();
    }

    bool isTag (const juce::XmlElement& e, const char* name)
    {
        // JUCE's reader matches some tags exactly and some ignoring case;
        // here every match ignores case, so that no reference it follows is
        // missed.
        return tagOf (e).equalsIgnoreCase (name) || e.getTagName().equalsIgnoreCase (name);
    }

    // What JUCE's reader takes for the target of xlink:href="#id".
    juce::String linkedId (const juce::XmlElement& e)
    {
        const auto link = e.getStringAttribute ("xlink:href");
        return link.startsWithChar ('#') ? link.substring (1) : juce::String();
    }

    // What JUCE's reader takes for the target of url(#id).
    juce::String urlId (const juce::String& value)
    {
        if (! value.startsWithIgnoreCase ("url"))
            return {};
        return value.fromFirstOccurrenceOf ("#", false, false).upToLastOccurrenceOf (")", false, false).trim();
    }

    float numberAsJuceReadsIt (const juce::String& text)
    {
        const auto n = text.getFloatValue();
        return std::isfinite (n) ? n : 0.0f;
    }

    bool isIdentifierChar (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetter (c) || c == '-';
    }

    // A property of a style list ("a: b; c: d") found as JUCE's reader finds it.
    juce::String styleListValue (const juce::String& list, const juce::String& name)
    {
        for (int i = 0;; ++i)
        {
            i = list.indexOf (i, name);
            if (i < 0)
                return {};
            if ((i == 0 || ! isIdentifierChar (list[i - 1])) && ! isIdentifierChar (list[i + name.length()]))
            {
                const auto colon = list.indexOfChar (i, ':');
                if (colon < 0)
                    return {};
                auto end = list.indexOfChar (colon, ';');
                return list.substring (colon + 1, end < 0 ? 0x7ffff : end).trim();
            }
        }
    }

    //==========================================================================
    // Images: JUCE's reader opens a linked file as it is named (a FIFO blocks
    // it for ever, a device never ends), decodes embedded data with JUCE's
    // own decoders and scales the result to the element's width and height
    // unchecked. Only embedded PNG and JPEG data that decodes safely, shown at
    // a size within the image bounds, is kept.
    bool isImageSafe (const juce::XmlElement& image, int64_t& pixels)
    {
        const auto link = image.getStringAttribute ("xlink:href");
        if (! link.startsWith ("data:"))
            return false;
        const auto comma = link.indexOf (",");
        const auto format = link.substring (5, comma).trim();
        const auto semicolon = format.indexOf (";");
        if (comma < 0 || ! format.substring (semicolon + 1).trim().equalsIgnoreCase ("base64"))
            return false;
        const auto mime = format.substring (0, semicolon).trim();
        if (! mime.equalsIgnoreCase ("image/png") && ! mime.equalsIgnoreCase ("image/jpeg"))
            return false;

        juce::MemoryOutputStream data;
        if (! juce::Base64::convertFromBase64 (data, link.substring (comma + 1).removeCharacters ("\t\n\r ")))
            return false;
        // JUCE would decode a GIF with its own decoder, whatever the type says.
        if (data.getDataSize() >= 3 && std::memcmp (data.getData(), "GIF", 3) == 0)
            return false;
        const auto decoded = Zo::Pim::loadImageSafely (data.getData(), data.getDataSize());
        if (! decoded.isValid())
            return false;

        const auto side = [&] (const char* name, int own) {
            return image.hasAttribute (name) ? numberAsJuceReadsIt (image.getStringAttribute (name)) : (float) own;
        };
        const auto width = side ("width", decoded.getWidth()), height = side ("height", decoded.getHeight());
        if (! (width >= 1.0f && height >= 1.0f && width <= (float) Zo::Pim::maxImageSide && height <= (float) Zo::Pim::maxImageSide))
            return false;
        pixels = (int64_t) width * (int64_t) height + (int64_t) decoded.getWidth() * decoded.getHeight();
        return (int64_t) width * (int64_t) height <= Zo::Pim::maxImagePixels;
    }

    //==========================================================================
    // Walks a drawing the way JUCE's reader will (juce_SVGParser.cpp of JUCE
    // 7.0.5), counting what it would do, without making anything. Where the
    // two could differ the walk does more, never less.
    class DrawingWalk
    {
    public:
        explicit DrawingWalk (juce::XmlElement& svg) : root (svg) {}

        bool check (juce::String& why)
        {
            removeUnsafeImages();
            index();
            walkChildren (root, true);
            why = reason;
            return reason.isEmpty();
        }

    private:
        void removeUnsafeImages()
        {
            std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>> doomed;
            collectImages (root, doomed);
            for (auto& [parent, image] : doomed)
                parent->removeChildElement (image, true);
        }

        void collectImages (juce::XmlElement& parent, std::vector<std::pair<juce::XmlElement*, juce::XmlElement*>>& doomed)
        {
            for (auto* child : parent.getChildIterator())
            {
                int64_t pixels = 0;
                if (isTag (*child, "image") && ! isImageSafe (*child, pixels))
                    doomed.emplace_back (&parent, child);
                else
                {
                    if (pixels > 0)
                        imagePixels[child] = pixels;
                    collectImages (*child, doomed);
                }
            }
        }

        // The order in which JUCE's reader searches for an id: every element
        // below the root, each before its children; a "defs" element is
        // never the one found.
        void index()
        {
            std::vector<const juce::XmlElement*> pending { &root };
            while (! pending.empty())
            {
                const auto* e = pending.back();
                pending.pop_back();
                if (e != &root)
                {
                    ++elementCount;
                    if (e->hasAttribute ("id") && ! e->getTagName().equalsIgnoreCase ("defs"))
                        ids.emplace (e->getStringAttribute ("id"), std::make_pair (e, elementCount));
                }
                std::vector<const juce::XmlElement*> children;
                for (auto* child : e->getChildIterator())
                {
                    parents[child] = e;
                    children.push_back (child);
                }
                pending.insert (pending.end(), children.rbegin(), children.rend());
            }
            // What a class may refer to: every clip path and paint the style
            // sheets name.
            for (const auto* e : styleElements())
            {
                const auto css = e->getAllSubText();
                for (const auto* property : referringProperties)
                    for (int i = css.indexOf (property); i >= 0; i = css.indexOf (i + 1, property))
                    {
                        const auto value = css.substring (i)
                                               .fromFirstOccurrenceOf (":", false, false)
                                               .upToFirstOccurrenceOf (";", false, false)
                                               .upToFirstOccurrenceOf ("}", false, false)
                                               .trim();
                        if (const auto id = urlId (value); id.isNotEmpty())
                            classUrlIds[property].addIfNotAlreadyThere (id);
                    }
            }
        }

        std::vector<const juce::XmlElement*> styleElements() const
        {
            std::vector<const juce::XmlElement*> found;
            for (const auto& [child, parent] : parents)
                if (isTag (*child, "style"))
                    found.push_back (child);
            return found;
        }

        bool spend (int64_t elements, int64_t steps)
        {
            drawnElements += elements;
            searchSteps += steps;
            if (reason.isEmpty() && drawnElements > DrawingLimits::maxElements)
                reason = "drawing it would make more than " + juce::String (DrawingLimits::maxElements) + " elements";
            if (reason.isEmpty() && searchSteps > DrawingLimits::maxSearchSteps)
                reason = "its references ask for more than " + juce::String (DrawingLimits::maxSearchSteps) + " steps of search";
            if (reason.isEmpty() && imagePixelsDrawn > 4 * Zo::Pim::maxImagePixels)
                reason = "its images ask for more than " + juce::String (4 * Zo::Pim::maxImagePixels) + " pixels in all";
            return reason.isEmpty();
        }

        const juce::XmlElement* lookUp (const juce::String& id)
        {
            const auto found = ids.find (id);
            spend (0, found == ids.end() ? elementCount : found->second.second);
            return found == ids.end() ? nullptr : found->second.first;
        }

        // Follows one reference: refused when it comes back to an element
        // being followed, or nests too deep.
        template <typename Follow>
        void follow (const juce::XmlElement* target, Follow&& then)
        {
            if (target == nullptr || ! reason.isEmpty())
                return;
            for (const auto* e : followed)
                if (e == target)
                {
                    reason = "it refers to \"" + target->getStringAttribute ("id") + "\" within itself";
                    return;
                }
            if ((int) followed.size() >= DrawingLimits::maxReferenceDepth)
            {
                reason = "its references nest deeper than " + juce::String (DrawingLimits::maxReferenceDepth);
                return;
            }
            followed.push_back (target);
            then (*target);
            followed.pop_back();
        }

        void walkChildren (const juce::XmlElement& parent, bool withClipPaths)
        {
            for (auto* child : parent.getChildIterator())
            {
                if (! spend (1, 0))
                    return;
                walkElement (*child);
                if (withClipPaths)
                    walkClipPaths (*child);
                walkPaints (*child);
            }
        }

        void walkElement (const juce::XmlElement& e)
        {
            if (isTag (e, "use"))
            {
                // As a path, as a text and as an image, each in turn.
                for (int attempt = 0; attempt < 3; ++attempt)
                    followUse (e);
            }
            else if (isTag (e, "g") || isTag (e, "a") || isTag (e, "svg"))
                walkChildren (e, true);
            else if (isTag (e, "switch"))
            {
                if (const auto* group = e.getChildByName ("g"))
                {
                    spend (1, 0);
                    walkElement (*group);
                }
            }
            else if (isTag (e, "text"))
                spend (countBelow (e), 0);
            else if (isTag (e, "image"))
                drawImage (e);
            else if (isTag (e, "style"))
                addStyle (e);
            else if (isTag (e, "defs"))
            {
                if (const auto* style = e.getChildByName ("style"))
                    addStyle (*style);
            }
            // A class is looked up by scanning the whole style sheet read so
            // far, once for each property drawn: taken here as one step of
            // search for every eight characters.
            if (e.hasAttribute ("class"))
                spend (0, styleScanned / 8);
        }

        void followUse (const juce::XmlElement& e)
        {
            const auto id = linkedId (e);
            if (id.isEmpty())
                return;
            follow (lookUp (id), [this] (const juce::XmlElement& target) {
                if (! spend (1, 0))
                    return;
                if (isTag (target, "use"))
                    followUse (target);
                else if (isTag (target, "text"))
                    spend (countBelow (target), 0);
                else if (isTag (target, "image"))
                    drawImage (target);
            });
        }

        void drawImage (const juce::XmlElement& image)
        {
            if (const auto found = imagePixels.find (&image); found != imagePixels.end())
                imagePixelsDrawn += found->second;
            spend (0, 0);
        }

        // Each reading of a style element adds its text to the style sheet
        // every later class attribute is looked up in.
        void addStyle (const juce::XmlElement& style)
        {
            styleScanned += style.getAllSubText().length();
        }

        // The ids a property of an element refers to by url(#id): its own
        // value, or its nearest ancestor's, as JUCE's reader looks them up;
        // for a class, every id the style sheets give the property.
        juce::StringArray urlIds (const juce::XmlElement& e, const char* property) const
        {
            juce::StringArray found;
            for (const auto* at = &e; at != nullptr;)
            {
                if (at->hasAttribute (property))
                {
                    found.add (urlId (at->getStringAttribute (property)));
                    break;
                }
                const auto style = at->getStringAttribute ("style");
                if (style.isNotEmpty())
                {
                    if (const auto value = styleListValue (style, property); value.isNotEmpty())
                    {
                        found.add (urlId (value));
                        break;
                    }
                }
                else if (at->hasAttribute ("class"))
                {
                    if (const auto css = classUrlIds.find (property); css != classUrlIds.end())
                        found.addArray (css->second);
                }
                const auto parent = parents.find (at);
                at = parent == parents.end() ? nullptr : parent->second;
            }
            found.removeEmptyStrings();
            return found;
        }

        // A paint by url(#id) is a gradient, found by a search, whose stops
        // may be those of another, found by one more.
        void walkPaints (const juce::XmlElement& e)
        {
            for (const auto* property : { "fill", "stroke" })
                for (const auto& id : urlIds (e, property))
                    if (const auto* gradient = lookUp (id))
                        if (const auto stops = linkedId (*gradient); stops.isNotEmpty())
                            lookUp (stops);
        }

        void walkClipPaths (const juce::XmlElement& e)
        {
            for (const auto& id : urlIds (e, "clip-path"))
            {
                follow (lookUp (id), [this] (const juce::XmlElement& target) {
                    if (isTag (target, "clipPath"))
                        walkChildren (target, false);
                });
            }
        }

        static int64_t countBelow (const juce::XmlElement& e)
        {
            int64_t n = 0;
            for (auto* child : e.getChildIterator())
                n += 1 + countBelow (*child);
            return n;
        }

        juce::XmlElement& root;
        std::map<juce::String, std::pair<const juce::XmlElement*, int64_t>> ids;
        std::map<const juce::XmlElement*, const juce::XmlElement*> parents;
        std::map<const juce::XmlElement*, int64_t> imagePixels;
        static constexpr const char* referringProperties[] = { "clip-path", "fill", "stroke" };
        std::map<juce::String, juce::StringArray> classUrlIds;
        std::vector<const juce::XmlElement*> followed;
        int64_t elementCount = 0, drawnElements = 0, searchSteps = 0, imagePixelsDrawn = 0;
        int64_t styleScanned = 0;
        juce::String reason;
    };
} // namespace

bool prepareDrawing (juce::XmlElement& svg, juce::String* why)
{
    juce::String reason;
    const bool fit = DrawingWalk (svg).check (reason);
    if (why != nullptr)
        *why = reason;
    return fit;
}

std::unique_ptr<juce::Drawable> createBoundedDrawable (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    if (const auto image = Zo::Pim::loadImageSafely (data, size); image.isValid())
        return std::make_unique<juce::DrawableImage> (image);
    if ((int64_t) size > maxDrawingBytes)
        return nullptr;
    const auto xml = Zo::Pim::parseBoundedXml (data, size);
    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return nullptr;
    juce::String why;
    if (! prepareDrawing (*xml, &why))
    {
        juce::Logger::writeToLog ("A drawing is refused: " + why);
        return nullptr;
    }
    return juce::Drawable::createFromSVG (*xml);
}

std::unique_ptr<juce::Drawable> createBoundedDrawable (juce::InputStream& stream)
{
    juce::MemoryBlock data;
    const auto limit = std::max<int64_t> (maxDrawingBytes, Zo::Pim::maxImageFileBytes);
    if (stream.getTotalLength() > limit || stream.readIntoMemoryBlock (data, (ssize_t) limit + 1) > (size_t) limit)
        return nullptr;
    return createBoundedDrawable (data.getData(), data.getSize());
}

} // namespace Zo::PimLayout
