/*
 * Exact-text checks on what writeResponseAsCode makes of a response: its two leading numbers, then
 * a braced list of pairs, each number a C++ float literal. One test compares whole texts, one
 * feeds values through pairLine to look at a single literal, and one repeats the writing under a
 * changed process-wide locale that has to be put back afterwards.
 */
#include "analysis/records/ResponseCode.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

using namespace Zo::Products::Qel3::Common::State;

namespace
{
// The line of one pair: the fourth line of the text.
juce::String pairLine (float frequency, float level)
{
    // Index 4 counts from zero: the opening brace, the two leading numbers and the inner brace
    // take indices 0 to 3.
    const auto text = writeResponseAsCode (VMResponseDescriptor (0.0f, 1.0f, { { frequency, level } }));
    return juce::StringArray::fromLines (text)[4];
}

struct CommaDecimalPoint : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream using this facet would print 12345.7 as 12.345,7, which is
    // no C++ literal.
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST (ResponseCode, WholeTextOfAnEmptyAndAFilledResponse)
{
    EXPECT_EQ (writeResponseAsCode (VMResponseDescriptor()), "{\n\t0.f,\n\t1.f,\n\t{\n\t}\n};");
    EXPECT_EQ (writeResponseAsCode (VMResponseDescriptor (-6.5f, 0.8f, { { 20.0f, -1.5f }, { 20000.0f, 3.0f } })),
               "{\n\t-6.5f,\n\t0.8f,\n\t{\n\t\t{ 20.f, -1.5f },\n\t\t{ 20000.f, 3.f },\n\t}\n};");
}

TEST (ResponseCode, LiteralsHaveSixSignificantDigitsAndAlwaysCompile)
{
    const std::pair<float, const char*> cases[] = {
        { 20.0f, "20.f" },
        { 1000.5f, "1000.5f" },
        { -3.25f, "-3.25f" },
        { 12345.678f, "12345.7f" },
        { 0.1f, "0.1f" },
        { -0.0f, "-0.f" },
        { 999999.4f, "999999.f" }, // six digits, still no exponent
        { 1.0e-5f, "1e-05f" },
        { 2.5e6f, "2.5e+06f" }, // exponent form: no point to add
    };
    for (const auto& [value, literal] : cases)
        EXPECT_EQ (pairLine (20.0f, value), juce::String ("\t\t{ 20.f, ") + literal + " },") << literal;
}

TEST (ResponseCode, SameTextUnderALocaleWithADecimalComma)
{
    const VMResponseDescriptor response (-3.25f, 0.8f, { { 1000.5f, -1.5f }, { 12345.678f, 2.0f } });
    const auto expected = writeResponseAsCode (response);

    // Streams follow the global C++ locale; printf and strtod follow the C
    // one, which changes only where such a locale is installed.
    const auto previous = std::locale::global (std::locale (std::locale::classic(), new CommaDecimalPoint()));
    // Copied into a string because a later setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string previousC = std::setlocale (LC_ALL, nullptr);
    for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
        if (std::setlocale (LC_ALL, name) != nullptr)
            break;

    const auto underComma = writeResponseAsCode (response);

    std::setlocale (LC_ALL, previousC.c_str());
    std::locale::global (previous);

    EXPECT_EQ (underComma, expected);
    // Equality alone would also hold if both texts were wrong in the same way, so the reference
    // text is checked for its points too.
    EXPECT_TRUE (expected.contains ("1000.5f") && expected.contains ("12345.7f"));
}
