/*
 * Compares parseBoundedXml with JUCE's parser on input both must read alike, and pins down what
 * the bounded parser refuses: too much nesting, broken markup and bytes that are not UTF-8. A
 * refusal has to give a null result together with a reason in the error string, and an accepted
 * document leaves that string empty. The last test covers readRegularFile and parseBoundedXmlFile,
 * which put a check of file kind and size before the parsing.
 */
#include "tests/support/SpecialFiles.h"
#include "tests/support/TestHome.h"
#include "toolkit/core/BoundedXml.h"
#include "toolkit/core/RegularFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace Zo::Pim;

namespace
{
juce::String bytes (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

void expectSameAsJuce (const juce::String& text, const juce::String& what)
{
    // The ASSERT lines leave this helper only, so a caller's loop goes on with its next document.
    // They also guard the dereferences below.
    juce::String error;
    const auto ours = parseBoundedXml (text, defaultMaxXmlDepth, &error);
    const auto theirs = juce::parseXML (text);
    ASSERT_NE (theirs, nullptr) << what;
    ASSERT_NE (ours, nullptr) << what << ": " << error;
    // The false makes the order of attributes count as well.
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false)) << what;
    EXPECT_EQ (ours->toString(), theirs->toString()) << what;
}
} // namespace

// Every panel and drawing of the resource pack, and what JUCE itself writes,
// reads to the very tree JUCE's parser gives.
TEST (BoundedXml, ReadsWhatJuceReads)
{
    int files = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File (QEL_SOURCE_RESOURCES), true, "*.xml;*.svg"))
    {
        expectSameAsJuce (entry.getFile().loadFileAsString(), entry.getFile().getFullPathName());
        ++files;
    }
    // Guards against a wrong or empty resource folder, with which the loop would compare nothing
    // and the test still pass.
    EXPECT_GT (files, 20);

    juce::XmlElement written ("PROPERTIES");
    auto* value = written.createNewChildElement ("VALUE");
    value->setAttribute ("name", "Text");
    // Quotes, markup characters, line ends, a control character and UTF-8 sequences of two and
    // four bytes: the writer has to escape much of this, and the parser has to undo it exactly as
    // JUCE does.
    value->setAttribute ("val", juce::String::fromUTF8 ("a\"b'<c>&d\n\te\r\x01 \xc3\xa9\xf0\x9f\x8e\xb5"));
    written.createNewChildElement ("EMPTY");
    written.addTextElement ("some <text> & more\n");
    expectSameAsJuce (written.toString(), "written by JUCE");

    // Much of this is not strict XML: a closing tag with the wrong name, an undeclared entity, a
    // space before the element name, junk after the root. JUCE accepts it, so a stricter parser
    // would fail here.
    const char* crafted[] = {
        "<a x='1' y=\"2\"><!-- c --><b/>text<![CDATA[<raw>]]>&amp;&#65;&#x42;&LT;<?pi x?><c></c></a>",
        "<?xml version=\"1.0\"?>\n<!DOCTYPE a>\n<a>\r\n line\r\n <b  z = 'v' /> </a> trailing junk",
        "<a x='1'><b></wrongname></a>",
        "<a>&nbsp;</a>",
        "< a/>",
    };
    for (const auto* text : crafted)
        expectSameAsJuce (bytes (text), text);
}

// Documents JUCE's parser would recurse through without end, or read past
// their end, or that are no XML at all: each refused with a reason, the
// stray quote included, which JUCE reads as the start of children.
TEST (BoundedXml, RefusesWhatJuceWouldRecurseOrStumbleOn)
{
    const auto deep = [] (const juce::String& open, int n) { return juce::String::repeatedString (open, n); };
    struct Case
    {
        const char* what;
        juce::String text;
    };
    // Where a case combines a small markup error with 100000 open tags, the error must not hide
    // the nesting from the depth check. The second case is the smallest that is too deep: Root and
    // 63 nested elements make 64 levels, and the empty b is the 65th.
    const Case cases[] = {
        { "plain deep nesting", "<Root>" + deep ("<a>", 100000) },
        { "deep empty elements still count", "<Root>" + deep ("<a>", 63) + "<b/>" + deep ("</a>", 63) + "</Root>" },
        { "stray quote inside a tag", "<Root><a\"" + deep ("<b>", 100000) + "\"/></Root>" },
        { "stray quote after an attribute", "<Root><a x='1' '" + deep ("<b>", 100000) + "'/></Root>" },
        { "unquoted attribute value", "<Root><a x=1>" + deep ("<b>", 100000) + "</Root>" },
        { "markup in an undeclared entity", "<Root>&" + deep ("<b>", 100000) + ";</Root>" },
        { "declared entity", "<!DOCTYPE r [<!ENTITY e \"<b><b></b></b>\">]><r>&e;</r>" },
        { "cut at a tag", "<a><b x='1'" },
        { "cut inside a value", "<a x='1" },
        { "unclosed root", "<a><b/>" },
        { "cut character reference", "<a>&#x" },
        { "character reference to nothing", "<a>&#0;</a>" },
        { "character reference to a surrogate", "<a>&#xD800;</a>" },
        { "no XML", "just words" },
        { "empty", "" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (parseBoundedXml (c.text, defaultMaxXmlDepth, &error), nullptr) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
        // The nesting check alone has to answer false for malformed text too, even for text
        // without any element.
        EXPECT_FALSE (isXmlNestingWithin (c.text, defaultMaxXmlDepth)) << c.what;
    }
    // The counterpart to the 65 levels above: Root plus 63 elements is exactly 64 levels and is
    // accepted.
    EXPECT_NE (parseBoundedXml ("<Root>" + deep ("<a>", 63) + deep ("</a>", 63) + "</Root>"), nullptr);
}

// Bytes from files and packs: cut, invalid and foreign encodings are refused
// before any JUCE string walks over them.
TEST (BoundedXml, DecodesOnlyValidUtf8)
{
    struct Case
    {
        const char* what;
        std::string data;
        bool accepted;
    };
    // Data holding zero bytes needs its length spelled out, or the string would end at the first
    // zero. In the third case 13 is 4 for the element, 1 for the zero, 7 for the word and 1 for
    // the 0xff, which is invalid UTF-8 but lies behind the zero and so does not matter.
    const Case cases[] = {
        { "plain", "<a x='\xc3\xa9'/>", true },
        { "with byte-order mark", "\xef\xbb\xbf<a/>", true },
        { "ends at the writer's zero byte", std::string ("<a/>\0garbage\xff", 13), true },
        { "cut two-byte sequence at the end", "<a/>\xc3", false },
        { "cut four-byte sequence at the end", "<a/>\xf0\x9f\x8e", false },
        { "lone continuation byte", "<a>\x80</a>", false },
        { "overlong slash", "<a>\xc0\xaf</a>", false },
        { "encoded surrogate", "<a>\xed\xa0\x80</a>", false },
        { "beyond U+10FFFF", "<a>\xf4\x90\x80\x80</a>", false },
        { "UTF-16 little-endian", std::string ("\xff\xfe<\0a\0/\0>\0", 10), false },
        { "UTF-16 big-endian", std::string ("\xfe\xff\0<\0a\0/\0>", 10), false },
    };
    for (const auto& c : cases)
    {
        // A copy of exactly the bytes, so that the sanitizer sees any read past them.
        const std::unique_ptr<char[]> exact (new char[c.data.size()]);
        // A std::string keeps a zero behind its data, where a read past the end could stop
        // unnoticed; this copy has none.
        std::memcpy (exact.get(), c.data.data(), c.data.size());
        juce::String error;
        const auto xml = parseBoundedXml (exact.get(), c.data.size(), defaultMaxXmlDepth, &error);
        EXPECT_EQ (xml != nullptr, c.accepted) << c.what << ": " << error;
        EXPECT_EQ (error.isNotEmpty(), ! c.accepted) << c.what;
    }
}

// The reader every picked file goes through: special files refused at once,
// sizes bounded before anything is read.
TEST (BoundedXml, ReadsOnlyRegularFilesWithinTheirBound)
{
    const auto scratch = Zo::Testing::getTestHome().getChildFile ("bounded-read");
    // Removes what an aborted earlier run may have left.
    scratch.deleteRecursively();
    const auto at = scratch.getChildFile ("x.xml");
    for (const auto kind : Zo::Testing::allSpecialFiles)
    {
        Zo::Testing::plantSpecialFile (kind, at, scratch.getChildFile ("behind"));
        juce::MemoryBlock data;
        juce::String error;
        // The limit of 1 MiB is generous, so that the refusal comes from the kind of file and not
        // from its size.
        EXPECT_FALSE (readRegularFile (at, 1 << 20, data, &error)) << Zo::Testing::describe (kind);
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_EQ (parseBoundedXmlFile (at, 1 << 20), nullptr);
        at.deleteRecursively();
        ::unlink (at.getFullPathName().toRawUTF8());
    }

    // Four bytes on disk, so the limits 4 and 3 below show that the bound is inclusive.
    ASSERT_TRUE (at.replaceWithText ("<a/>"));
    juce::MemoryBlock data;
    juce::String error;
    EXPECT_TRUE (readRegularFile (at, 4, data, &error));
    EXPECT_EQ (data.getSize(), 4u);
    EXPECT_FALSE (readRegularFile (at, 3, data, &error));
    EXPECT_TRUE (error.contains ("larger"));
    EXPECT_NE (parseBoundedXmlFile (at, 4), nullptr);
    scratch.deleteRecursively();
}
