#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Zo::Pim
{

/** XML from files and packs that anyone may have written.

    JUCE's parser recurses once per nesting level and carries on after its
    own errors, so a few tens of kilobytes of "<a><a><a>..." (or of a stray
    quote inside a tag followed by such a run) overflow the stack of whatever
    thread parses them, a host's when a plug-in loads. The parser here reads
    the text the way JUCE's does, element for element, but without recursion:
    it stops at the first error, at an element deeper than maxDepth and at an
    element with more attributes than maxXmlAttributes, and it gives the same
    tree as JUCE's for every document it accepts. Because it takes the same
    path through the text, a document it accepts is one JUCE's parser also
    reads to no greater depth (see isXmlNestingWithin). Any thread. */
inline constexpr int defaultMaxXmlDepth = 64;

/** Attributes of one element beyond which a document is refused. Ours carry
    a few dozen at most; the bound keeps the cost of a hostile one linear. */
inline constexpr int maxXmlAttributes = 1024;

/** The document element of the text, or null when the text is not XML,
    nests deeper than maxDepth (the root is at depth 1) or uses an entity its
    own document type declares. When error is given, it receives why. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text, int maxDepth = defaultMaxXmlDepth,
                                                   juce::String* error = nullptr);

/** Whether parseBoundedXml accepts the text: JUCE's parser may then be given
    the same text (for example through a juce::PropertiesFile) and reads it
    to no greater depth than maxDepth. */
bool isXmlNestingWithin (const juce::String& text, int maxDepth);

/** Bytes as text: UTF-8, with or without its byte-order mark, ending at the
    first zero byte or at the end. False (and why, in error) for UTF-16 or
    UTF-32 and for bytes that are no valid UTF-8 (cut or overlong sequences,
    surrogates): JUCE's strings step past their end on such text. */
bool decodeUtf8Text (const void* data, size_t size, juce::String& text, juce::String* error = nullptr);

/** The same for bytes: decoded by decodeUtf8Text, then parseBoundedXml. */
std::unique_ptr<juce::XmlElement> parseBoundedXml (const void* data, size_t size, int maxDepth = defaultMaxXmlDepth,
                                                   juce::String* error = nullptr);

/** The same for a file, read by readRegularFile: null unless it is a regular
    file of at most maxBytes bytes. */
std::unique_ptr<juce::XmlElement> parseBoundedXmlFile (const juce::File& file, int64_t maxBytes,
                                                       int maxDepth = defaultMaxXmlDepth,
                                                       juce::String* error = nullptr);

/** A text file read by readRegularFile and decoded by decodeUtf8Text. */
bool readBoundedTextFile (const juce::File& file, int64_t maxBytes, juce::String& text, juce::String* error = nullptr);

/** Whether a settings file may be handed to a juce::PropertiesFile, which
    reads it with JUCE's own parser and later writes it. A regular file that
    may not (larger than maxBytes, no UTF-8, no XML, too deeply nested) is
    moved aside as "<name>.refused" and the answer is yes, so that a fresh
    one is written rather than every later choice lost; anything else in its
    place (a FIFO, a device, a folder) is left alone and the answer is no.
    The reason goes to the log. A missing file is accepted.

    When document is given, it receives what the check parsed of a file it
    accepts (null for a missing or blank one): the same tree JUCE's reader
    makes of it, so that the caller need not read the file a second time. */
bool preparePropertiesFile (const juce::File& settingsFile, int64_t maxBytes,
                            std::unique_ptr<juce::XmlElement>* document = nullptr);

} // namespace Zo::Pim
