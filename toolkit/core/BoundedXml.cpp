/*
 * Parses XML text into juce::XmlElement trees within limits on nesting and attributes, and checks
 * the bytes and files such text comes from. A file goes through readRegularFile, then
 * decodeUtf8Text and, for XML, a Reader, which keeps its open elements on a heap stack instead of
 * recursing. Inside the Reader the first failure stores the error text and sets flags that make
 * the callers unwind. preparePropertiesFile applies the same steps to a settings file and moves
 * one they refuse aside.
 */
#include "toolkit/core/BoundedXml.h"

#include "toolkit/core/RegularFile.h"

#include <cstring>
#include <vector>

namespace Zo::Pim
{

namespace
{
    using Chars = juce::String::CharPointerType;

    // The characters JUCE's parser takes for names of tags and attributes.
    bool isIdentifierChar (juce::juce_wchar c) noexcept
    {
        static const uint32_t legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
        // Characters below 160 (5 words of 32 bits) are looked up as one bit each: c >> 5 picks
        // the word and c & 31 the bit, so 'A' (65) tests bit 1 of word 2. Higher ones take the
        // general test below.
        if ((int) c < (int) juce::numElementsInArray (legalChars) * 32)
            return (legalChars[c >> 5] & (uint32_t) (1u << (c & 31))) != 0;
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
    }

    Chars findEndOfToken (Chars p) noexcept
    {
        // The terminating zero is no identifier character, so the loop stops at the end of the
        // text at the latest.
        while (isIdentifierChar (*p))
            ++p;
        return p;
    }

    bool isCodePoint (int64_t c) noexcept
    {
        // Zero would end a string early, and 0xd800 to 0xdfff are surrogates, which stand for no
        // character on their own. The 64-bit parameter lets a long decimal reference reach this
        // test without wrapping.
        return c > 0 && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
    }

    // JUCE's XmlDocument, step for step, with its recursion turned into a
    // stack of open elements. Where JUCE notes an error and reads on, this
    // stops: what it accepts, JUCE reads along exactly the same path.
    class Reader
    {
    public:
        // Only a pointer into the text is kept, so the string must outlive the Reader. The flags
        // are not reset, so each Reader parses one text.
        Reader (Chars text, int depthLimit) : input (text), maxDepth (depthLimit) {}

        std::unique_ptr<juce::XmlElement> parse()
        {
            if (input.isEmpty())
                return fail ("the text is empty"), nullptr;
            if (! parseHeader())
                return fail ("the XML header is not closed"), nullptr;
            if (! parseDtd())
                return fail ("the document type is not closed"), nullptr;
            auto result = readDocumentElement();
            if (failed)
                return nullptr;
            // Text that holds only white space or comments gets here without a failure, because
            // readStartTag returns null for it; the null result still needs an error text.
            if (result == nullptr)
                fail ("there is no XML element");
            return result;
        }

        juce::String error;

    private:
        // An element whose closing tag has not been met yet, with the finished children it
        // receives when it closes.
        struct Open
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        Chars input;
        const int maxDepth;
        // outOfData means that the input ended or that parsing must stop; failed means that error
        // is set. outOfData can be set alone, so a caller that cannot accept the end there has to
        // call fail itself.
        bool outOfData = false;
        bool failed = false;
        bool hasDtd = false;

        void fail (const juce::String& why)
        {
            // The first reason is kept. outOfData is set as well because some loops, such as the
            // outer one in readQuotedString, watch only that flag.
            if (! failed)
                error = why;
            failed = true;
            outOfData = true;
        }

        juce::juce_wchar readNextChar() noexcept
        {
            const auto c = input.getAndAdvance();
            if (c == 0)
            {
                outOfData = true;
                // getAndAdvance has moved past the terminating zero. Stepping back keeps input on
                // it, so further reads return 0 again instead of leaving the text.
                --input;
            }
            return c;
        }

        void skipNextWhiteSpace()
        {
            // Comments and processing instructions count as white space here, and each round skips
            // at most one. After the four opening characters of a comment holding " a ", the end
            // mark is at index 3, and 3 + 3 moves past it. An unclosed one sets outOfData only;
            // failing is left to the caller.
            for (;;)
            {
                input.incrementToEndOfWhitespace();
                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }
                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        const auto close = input.indexOf (juce::CharPointer_ASCII ("-->"));
                        if (close < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += close + 3;
                        continue;
                    }
                    if (input[1] == '?')
                    {
                        input += 2;
                        const auto close = input.indexOf (juce::CharPointer_ASCII ("?>"));
                        if (close < 0)
                        {
                            outOfData = true;
                            break;
                        }
                        input += close + 2;
                        continue;
                    }
                }
                break;
            }
        }

        bool parseHeader()
        {
            skipNextWhiteSpace();
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                const auto headerEnd = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
                if (headerEnd.isEmpty())
                    return false;
                input = headerEnd + 2;
                skipNextWhiteSpace();
            }
            return true;
        }

        bool parseDtd()
        {
            if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            {
                input += 9;
                const auto start = input;
                // n counts open angle brackets and starts at 1 for the one already passed. With
                // one nested declaration it goes 1, 2, 1, 0, so a bracket inside the document type
                // does not end it.
                for (int n = 1; n > 0;)
                {
                    const auto c = readNextChar();
                    if (outOfData)
                        return false;
                    if (c == '<')
                        ++n;
                    else if (c == '>')
                        --n;
                }
                // input - 1 leaves out the closing bracket. Even a bare root name makes hasDtd
                // true, and readEntity then refuses every named entity except the five it knows.
                hasDtd = juce::String (start, input - 1).trim().isNotEmpty();
            }
            return true;
        }

        void readEntity (juce::String& result)
        {
            ++input; // the ampersand

            // The names include their semicolon and case is ignored, so &AMP; matches, while a
            // name without its semicolon falls through to the code below.
            const std::pair<const char*, char> named[] = { { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' } };
            for (const auto& [name, character] : named)
            {
                const auto length = (int) std::strlen (name);
                if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    input += length;
                    result += juce::String::charToString ((juce::juce_wchar) character);
                    return;
                }
            }

            if (*input == '#')
            {
                int64_t code = 0;
                ++input;
                if (*input == 'x' || *input == 'X')
                {
                    ++input;
                    int digits = 0;
                    while (input[0] != ';')
                    {
                        const auto value = juce::CharacterFunctions::getHexDigitValue (input[0]);
                        // At most eight digits keep code within 32 bits; leading zeros count too.
                        // The terminating zero is no hex digit, so a reference cut short fails
                        // here. For x41 code becomes 4, then 65.
                        if (value < 0 || ++digits > 8)
                            return fail ("a character reference is malformed");
                        code = (code << 4) | value;
                        ++input;
                    }
                    ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    int digits = 0;
                    while (input[0] != ';')
                    {
                        // Twelve decimal digits fit in 64 bits, so code cannot overflow before its
                        // range is tested.
                        if (input[0] < '0' || input[0] > '9' || ++digits > 12)
                            return fail ("a character reference is malformed");
                        code = code * 10 + ((int) input[0] - '0');
                        ++input;
                    }
                    ++input;
                }
                else
                    return fail ("a character reference is malformed");

                // A hex reference without digits leaves code at 0 and is refused here.
                if (! isCodePoint (code))
                    return fail ("a character reference names no character");
                result += juce::String::charToString ((juce::juce_wchar) code);
                return;
            }

            // Any other name: JUCE keeps it as it stands, or looks it up in the
            // document type, which may declare markup and even other files.
            const auto start = input;
            const auto semicolon = input.indexOf ((juce::juce_wchar) ';');
            if (semicolon < 0)
                return fail ("an entity is not closed");
            input += semicolon + 1;
            if (hasDtd)
                return fail ("the document declares its own entities");
            // Without a document type the bare name becomes text: for &foo; the semicolon is at
            // index 3, input moves on by 4 and foo is added.
            result += juce::String (start, (size_t) semicolon);
        }

        void readQuotedString (juce::String& result)
        {
            // The opening quote decides the closing one, so the other kind is ordinary text inside
            // the value. The caller has already checked that a quote stands here.
            const auto quote = readNextChar();
            while (! outOfData)
            {
                const auto c = readNextChar();
                if (c == quote)
                    return;
                if (c == 0)
                    return fail ("a quoted value is not closed");
                // The character was only peeked at. Putting it back lets readEntity start at the
                // ampersand and a plain run start with its first character.
                --input;

                if (c == '&')
                {
                    readEntity (result);
                    continue;
                }
                // Plain characters are appended as one run up to the next quote or ampersand. An
                // ampersand leaves this loop but not the outer one, which reads the entity and
                // then starts a new run.
                for (auto start = input;;)
                {
                    const auto character = *input;
                    if (character == quote)
                    {
                        result.appendCharPointer (start, input);
                        ++input;
                        return;
                    }
                    if (character == '&')
                    {
                        result.appendCharPointer (start, input);
                        break;
                    }
                    if (character == 0)
                        return fail ("a quoted value is not closed");
                    ++input;
                }
            }
        }

        // A start tag with its attributes; opened tells whether children follow.
        std::unique_ptr<juce::XmlElement> readStartTag (bool& opened)
        {
            opened = false;
            skipNextWhiteSpace();
            // Null without failed means that no tag starts here; after a real error failed is set
            // too. Callers have to tell the two apart.
            if (outOfData || *input != '<')
                return nullptr;

            ++input;
            auto endOfToken = findEndOfToken (input);
            if (endOfToken == input)
            {
                // White space or comments may stand between the bracket and the name, so the name
                // is looked for once more before giving up.
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);
                if (endOfToken == input)
                    return fail ("a tag has no name"), nullptr;
            }

            auto node = std::make_unique<juce::XmlElement> (input, endOfToken);
            input = endOfToken;
            int attributes = 0;

            for (;;)
            {
                skipNextWhiteSpace();
                const auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    // opened stays false: an element closed within its own tag has no children and
                    // never goes on the stack.
                    input += 2;
                    return node;
                }
                if (c == '>')
                {
                    ++input;
                    opened = true;
                    return node;
                }
                // The message is chosen before fail runs, which matters because fail sets
                // outOfData itself.
                if (! isIdentifierChar (c))
                    return fail (outOfData ? juce::String ("the text ends inside a tag")
                                           : "an unexpected character in the tag " + node->getTagName()),
                           nullptr;

                const auto nameStart = input;
                const auto nameEnd = findEndOfToken (input);
                input = nameEnd;
                skipNextWhiteSpace();
                if (readNextChar() != '=')
                    return fail ("an attribute has no value"), nullptr;
                skipNextWhiteSpace();
                if (*input != '"' && *input != '\'')
                    return fail ("an attribute value is not quoted"), nullptr;

                juce::String value;
                readQuotedString (value);
                if (failed)
                    return nullptr;
                // Exactly maxXmlAttributes are allowed, and repeated names count as well.
                // hasAttribute below searches the attributes kept so far, so this limit also
                // bounds work that grows with the square of their number.
                if (++attributes > maxXmlAttributes)
                    return fail ("an element has too many attributes"), nullptr;

                // JUCE keeps a repeated attribute twice and answers with the first.
                const juce::Identifier name (juce::String (nameStart, nameEnd));
                if (! node->hasAttribute (name.toString()))
                    node->setAttribute (name, value);
            }
        }

        void readText (std::vector<std::unique_ptr<juce::XmlElement>>& children)
        {
            juce::MemoryOutputStream content;
            // Stays false while only white space has been met, and such text adds no element. Once
            // anything else appears, the text is kept whole with its white space.
            bool used = false;

            for (;;)
            {
                const auto c = *input;
                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        // A comment does not end the text: what stands before and after it goes
                        // into the same text element.
                        input += 4;
                        const auto close = input.indexOf (juce::CharPointer_ASCII ("-->"));
                        if (close < 0)
                            return fail ("a comment is not closed");
                        input += close + 3;
                        continue;
                    }
                    break;
                }
                if (c == 0)
                    return fail ("an element is not closed");

                if (c == '&')
                {
                    juce::String entity;
                    readEntity (entity);
                    if (failed)
                        return;
                    // JUCE would parse such an entity's text as elements.
                    if (entity.startsWithChar ('<') && entity[1] != 0)
                        return fail ("an entity holds markup");
                    // A single '<' that came from a reference passes the test above and stays
                    // plain text.
                    content << entity;
                    used = used || entity.containsNonWhitespaceChars();
                    continue;
                }

                for (;; ++input)
                {
                    auto next = *input;
                    // Line ends become a single \n. For \r\n the \r is dropped and the next round
                    // adds the \n; a lone \r is turned into \n.
                    if (next == '\r')
                    {
                        next = '\n';
                        if (input[1] == '\n')
                            continue;
                    }
                    if (next == '<' || next == '&')
                        break;
                    if (next == 0)
                        return fail ("an element is not closed");
                    content.appendUTF8Char (next);
                    used = used || ! juce::CharacterFunctions::isWhitespace (next);
                }
            }

            if (used)
                children.emplace_back (juce::XmlElement::createTextElement (content.toUTF8()));
        }

        std::unique_ptr<juce::XmlElement> readDocumentElement()
        {
            bool opened = false;
            auto root = readStartTag (opened);
            if (root == nullptr || ! opened)
                return root;
            if (maxDepth < 1)
                return fail ("the elements nest too deeply"), nullptr;

            // The first entry is the root and the last is the element being read. The loop below
            // ends when the root closes, so whatever follows the root is not read.
            std::vector<Open> stack;
            stack.push_back ({ std::move (root), {} });
            std::unique_ptr<juce::XmlElement> result;

            // Children are kept aside and put in place, first to last, when
            // their element closes: appending one at a time walks the list.
            const auto close = [&] {
                // The element leaves the stack first, so that stack.back() below is its parent.
                // Prepending from last to first restores the order: c, then b, then a gives a, b,
                // c. release hands each child over to the element, which then owns it.
                auto top = std::move (stack.back());
                stack.pop_back();
                for (auto child = top.children.rbegin(); child != top.children.rend(); ++child)
                    top.element->prependChildElement (child->release());
                if (stack.empty())
                    result = std::move (top.element);
                else
                    stack.back().children.push_back (std::move (top.element));
            };

            while (! stack.empty())
            {
                const auto beforeWhiteSpace = input;
                skipNextWhiteSpace();
                if (outOfData)
                    return fail ("an element is not closed"), nullptr;

                if (*input != '<')
                {
                    input = beforeWhiteSpace;
                    readText (stack.back().children);
                    if (failed)
                        return nullptr;
                    continue;
                }

                if (input[1] == '/')
                {
                    // The name in a closing tag is not compared: any closing tag ends the
                    // innermost open element.
                    const auto closeTag = input.indexOf ((juce::juce_wchar) '>');
                    if (closeTag < 0)
                        return fail ("a closing tag is cut short"), nullptr;
                    input += closeTag + 1;
                    close();
                    continue;
                }

                if (input[1] == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    // Nine characters are the two tested first plus the seven compared. The
                    // content up to the first ]]> is taken as it stands, without decoding
                    // entities, and even an empty section adds a text element, unlike readText.
                    input += 9;
                    const auto start = input;
                    for (;; ++input)
                    {
                        if (*input == 0)
                            return fail ("a CDATA section is not closed"), nullptr;
                        if (*input == ']' && input[1] == ']' && input[2] == '>')
                            break;
                    }
                    stack.back().children.emplace_back (juce::XmlElement::createTextElement (juce::String (start, input)));
                    input += 3;
                    continue;
                }

                bool childOpened = false;
                auto child = readStartTag (childOpened);
                if (failed)
                    return nullptr;
                if (child == nullptr)
                {
                    close();
                    continue;
                }
                // The stack holds the child's ancestors, so its own depth is their number plus
                // one. With maxDepth 2 a child of the root (1 + 1) passes and a grandchild (2 + 1)
                // is refused, even an empty one. The limit also matters after parsing, to code
                // that walks the finished tree recursively.
                if ((int) stack.size() + 1 > maxDepth)
                    return fail ("the elements nest more than " + juce::String (maxDepth) + " deep"), nullptr;
                if (childOpened)
                    stack.push_back ({ std::move (child), {} });
                else
                    stack.back().children.push_back (std::move (child));
            }
            return result;
        }
    };

    bool isValidUtf8 (const unsigned char* s, size_t n) noexcept
    {
        for (size_t i = 0; i < n;)
        {
            const auto b = s[i];
            if (b < 0x80)
            {
                ++i;
                continue;
            }
            size_t length = 0;
            uint32_t code = 0;
            // The first byte fixes the length of the sequence and supplies the top bits of the
            // code. c0, c1 and bytes above f4 cannot start a valid sequence, nor can a
            // continuation byte.
            if (b >= 0xc2 && b <= 0xdf)
                length = 2, code = b & 0x1fu;
            else if (b >= 0xe0 && b <= 0xef)
                length = 3, code = b & 0x0fu;
            else if (b >= 0xf0 && b <= 0xf4)
                length = 4, code = b & 0x07u;
            else
                return false;
            // i is below n here, so n - i cannot wrap. A sequence cut off at the end is refused
            // before its missing bytes are read.
            if (n - i < length)
                return false;
            for (size_t k = 1; k < length; ++k)
            {
                if ((s[i + k] & 0xc0) != 0x80)
                    return false;
                // Each further byte adds six bits: for e2 82 ac code goes 0x2, 0x82, 0x20ac.
                code = (code << 6) | (s[i + k] & 0x3fu);
            }
            // Refuses codes written with more bytes than they need, such as e0 80 80 for 0, as
            // well as surrogates and codes above 0x10ffff.
            if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff))
                || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += length;
        }
        return true;
    }

    // The constant false lets a caller store the reason and leave in one statement. error may be
    // null when nobody wants the reason.
    bool setError (juce::String* error, const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    }
} // namespace

// error is written only on failure and not cleared on success, so success has to be judged by the
// result.
std::unique_ptr<juce::XmlElement> parseBoundedXml (const juce::String& text, int maxDepth, juce::String* error)
{
    Reader reader (text.getCharPointer(), maxDepth);
    auto xml = reader.parse();
    if (xml == nullptr)
        setError (error, reader.error);
    return xml;
}

// Runs a full parse, so empty or malformed text also gives false, not just text that nests too
// deeply.
bool isXmlNestingWithin (const juce::String& text, int maxDepth)
{
    return parseBoundedXml (text, maxDepth) != nullptr;
}

// Null or empty data counts as success with an empty text. text is cleared first and set last, so
// it is empty after every failure.
bool decodeUtf8Text (const void* data, size_t size, juce::String& text, juce::String* error)
{
    text = {};
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size == 0 || bytes == nullptr)
        return true;
    // The UTF-32 little-endian mark, ff fe 00 00, begins with the UTF-16 one, so testing two bytes
    // covers both.
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return setError (error, "the text is UTF-16 or UTF-32; only UTF-8 is read");
    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        bytes += 3, size -= 3;
    // The text ends at the first zero byte. Cutting comes before the UTF-8 test, so bytes after
    // the zero are neither checked nor kept.
    if (const auto* zero = std::memchr (bytes, 0, size))
        size = (size_t) (static_cast<const unsigned char*> (zero) - bytes);
    // fromUTF8 takes its length as an int, so a larger size has to be refused before the cast
    // below.
    if (size > (size_t) std::numeric_limits<int>::max() || ! isValidUtf8 (bytes, size))
        return setError (error, "the text is no valid UTF-8");
    text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);
    return true;
}

// Null or empty data decodes to an empty text, which the parser then refuses, so the result is
// null with an error.
std::unique_ptr<juce::XmlElement> parseBoundedXml (const void* data, size_t size, int maxDepth, juce::String* error)
{
    juce::String text;
    if (! decodeUtf8Text (data, size, text, error))
        return nullptr;
    return parseBoundedXml (text, maxDepth, error);
}

bool readBoundedTextFile (const juce::File& file, int64_t maxBytes, juce::String& text, juce::String* error)
{
    text = {};
    juce::MemoryBlock data;
    // Decoding runs only if reading succeeded, and text is still empty whenever this returns
    // false.
    return readRegularFile (file, maxBytes, data, error) && decodeUtf8Text (data.getData(), data.getSize(), text, error);
}

std::unique_ptr<juce::XmlElement> parseBoundedXmlFile (const juce::File& file, int64_t maxBytes, int maxDepth,
                                                       juce::String* error)
{
    juce::MemoryBlock data;
    // Reading, decoding and parsing share error, so a null result can come from any of the three.
    if (! readRegularFile (file, maxBytes, data, error))
        return nullptr;
    return parseBoundedXml (data.getData(), data.getSize(), maxDepth, error);
}

// Tells whether settings may be read from and saved to this path. An accepted file gives true and
// its parsed tree; a missing, blank or moved one gives true and no tree. A caller that passes
// document can therefore tell a fresh start from loaded settings by whether it is null.
bool preparePropertiesFile (const juce::File& settingsFile, int64_t maxBytes, std::unique_ptr<juce::XmlElement>* document)
{
    if (document != nullptr)
        document->reset();
    if (! settingsFile.exists())
        return true;

    // Something that is no regular file (a FIFO would block us for ever, a
    // device never ends, a folder cannot be replaced) is left alone.
    juce::MemoryBlock data;
    juce::String why;
    if (! Zo::Pim::isRegularFile (settingsFile))
    {
        juce::Logger::writeToLog ("Settings: " + settingsFile.getFullPathName()
                                  + " is no regular file; the settings are neither read nor saved");
        return false;
    }

    // A regular file JUCE's reader must not be given (larger than any we
    // write, no UTF-8, no XML, or nested deeper than its parser can recurse)
    // is kept aside for the user, and a fresh one is written: otherwise every
    // later choice would be lost.
    juce::String text;
    // why goes to each step in turn, so the log line below can give the reason. The first step
    // that fails skips the rest and leads to the move.
    if (Zo::Pim::readRegularFile (settingsFile, maxBytes, data, &why)
        && Zo::Pim::decodeUtf8Text (data.getData(), data.getSize(), text, &why))
    {
        // Blank text is handled before parsing because the parser refuses it, and an empty file
        // would then be moved aside.
        if (text.trim().isEmpty())
            return true;
        if (auto parsed = Zo::Pim::parseBoundedXml (text, Zo::Pim::defaultMaxXmlDepth, &why))
        {
            if (document != nullptr)
                *document = std::move (parsed);
            return true;
        }
    }

    // prefs.xml becomes prefs.xml.refused in the same folder. moveFileTo replaces an existing
    // target, so only the latest refused file is kept.
    const auto keptAside = settingsFile.getSiblingFile (settingsFile.getFileName() + ".refused");
    const bool moved = settingsFile.moveFileTo (keptAside);
    juce::Logger::writeToLog ("Settings: " + settingsFile.getFullPathName() + " cannot be read (" + why + "); "
                              + (moved ? "it is kept as " + keptAside.getFileName() + " and a fresh one is written"
                                       : juce::String ("it cannot be moved aside, so the settings are not saved")));
    // If the move failed, the old file still stands at its path, and false tells the caller not to
    // write over it.
    return moved;
}

} // namespace Zo::Pim
