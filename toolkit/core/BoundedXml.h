#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace Zo::Pim
{

/** XML from files and packs that anyone may have written, parsed only when
    its nesting is shallow enough.

    JUCE's parser recurses once per nesting level, so a few tens of kilobytes
    of "<a><a><a>..." overflow the stack of whatever thread parses them (a
    host's, when a plug-in loads). The text is scanned first, without
    recursion, and refused when any element lies deeper than maxDepth. Any
    thread. */
inline constexpr int defaultMaxXmlDepth = 64;

/** Whether no element of the text lies deeper than maxDepth (the root is at
    depth 1). Counts conservatively: comments, CDATA, declarations and quoted
    attribute values are skipped, and an unclosed construct counts as deep. */
bool isXmlNestingWithin (const juce::String& text, int maxDepth);

/** juce::parseXML, or null when the text is not XML or nests too deeply. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text, int maxDepth = defaultMaxXmlDepth);

/** The same for a file: null unless it is a regular file of at most
    maxBytes bytes (see isRegularFile). */
std::unique_ptr<juce::XmlElement> parseBoundedXmlFile (const juce::File& file, int64_t maxBytes,
                                                       int maxDepth = defaultMaxXmlDepth);

} // namespace Zo::Pim
