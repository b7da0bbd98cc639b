/*
 * Pins down how property definitions are built, how they constrain values, and how node types
 * collect and look them up. The make functions return a definition with an attribute set and
 * optional function members: constrain edits a value in place, the text functions convert it for
 * display and storage, and makeDefaultValue supplies a start value. Many comparisons demand the
 * same juce::var kind as well as the same value. The last tests register a type in the shared
 * NodeTypeRegistry or fill a NodeTypeDefinition by hand, then query it by name and category.
 */
#include "common/state/MicResponse.h"
#include "common/state/Node.h"
#include "common/state/NodeTypeDefinition.h"
#include "common/state/PropertyDefinition.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/VMResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace Zo::Products::Qel3::Common::State;

namespace
{
// constrain changes its argument in place, so it works on a copy. The member may be empty, in
// which case the value comes back unchanged.
juce::var constrained (const PropertyDefinition& definition, const juce::var& value)
{
    auto v = value;
    if (definition.constrain)
        definition.constrain (v);
    return v;
}

// Same value and same variant kind.
void expectExactly (const juce::var& actual, const juce::var& expected)
{
    // The == of juce::var converts between kinds, so int 2 and text "2" would pass as equal;
    // equalsWithSameType tells them apart.
    EXPECT_TRUE (actual.equalsWithSameType (expected)) << actual.toString() << " vs " << expected.toString();
}
} // namespace

TEST (PropertyDefinition, BareDefinition)
{
    const PropertyDefinition bare;
    EXPECT_EQ (bare.attributes[Ids::Category].toString(), "User");
    EXPECT_EQ (bare.attributes[Ids::Type].toString(), "Void");
    EXPECT_EQ (bare.getType(), Ids::Types::Void);
    expectExactly (bare.attributes[Ids::SavedToSettings], false);
    expectExactly (bare.attributes[Ids::SavedToPreset], true);
    expectExactly (bare.attributes[Ids::SavedToSession], true);
    // Indexing a missing attribute yields void too, so contains is needed to prove that Default is
    // present.
    EXPECT_TRUE (bare.attributes.contains (Ids::Default));
    EXPECT_TRUE (bare.attributes[Ids::Default].isVoid());
    EXPECT_TRUE (bare.makeDefaultValue().isVoid());
    EXPECT_FALSE (bare.toDisplayText || bare.fromDisplayText || bare.toStorageText || bare.fromStorageText
                  || bare.constrain || bare.makeDefault);
}

TEST (PropertyDefinition, BuildersSetTypesAndDefaults)
{
    struct Case
    {
        PropertyDefinition definition;
        juce::Identifier type;
        juce::var defaultValue;
    };

    // Defaults must come back in the builder's own precision: 0.1f widened to double is about
    // 0.1000000015, so the Float32 row expects that and not 0.1.
    const Case cases[] = {
        { PropertyDefinition::makeBool (true), Ids::Types::Bool, true },
        { PropertyDefinition::makeText ("abc"), Ids::Types::Text, "abc" },
        { PropertyDefinition::makeEnum ("B", { "A", "B" }), Ids::Types::Enum, "B" },
        { PropertyDefinition::makeInt32 (4, 0, 9), Ids::Types::Int32, 4 },
        { PropertyDefinition::makeFloat32 (0.1f, 0.0f, 1.0f), Ids::Types::Float32, static_cast<double> (0.1f) },
        { PropertyDefinition::makeFloat64 (0.1, 0.0, 1.0, 0.0), Ids::Types::Float64, 0.1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type.toString());
        EXPECT_EQ (c.definition.getType(), c.type);
        expectExactly (c.definition.makeDefaultValue(), c.defaultValue);
        expectExactly (c.definition.attributes[Ids::Default], c.defaultValue);
        EXPECT_EQ (c.definition.attributes[Ids::Category].toString(), "User");
    }

    const auto audio = PropertyDefinition::makeAudioBuffer();
    EXPECT_EQ (audio.getType(), Ids::Types::AudioBuffer);
    const auto a = audio.makeDefaultValue(), b = audio.makeDefaultValue();
    ASSERT_NE (RefCountedAudioBuffer::fromVar (a), nullptr);
    EXPECT_FALSE (a == b); // a fresh object each time
    EXPECT_EQ (audio.toStorageText (a), "AudioBuffer with SR=0, Size=0, NumCh=0");

    const auto mic = PropertyDefinition::makeMicResponse();
    EXPECT_EQ (mic.getType(), Ids::Types::MicResponse);
    EXPECT_EQ (mic.toStorageText (mic.makeDefaultValue()), "0,,0,,0,");
    ASSERT_NE (MicResponse::fromVar (mic.fromStorageText ("1,AAB6RA==,0,,0,")), nullptr);

    const auto vm = PropertyDefinition::makeVMResponse();
    EXPECT_EQ (vm.getType(), Ids::Types::VMResponse);
    EXPECT_EQ (vm.toStorageText (vm.makeDefaultValue()), "0,0,,0,,1,");

    const auto f32 = PropertyDefinition::makeFloat32 (1000.0f, 20.0f, 20000.0f, 0.5f);
    EXPECT_EQ (static_cast<double> (f32.attributes[Ids::Min]), 20.0);
    EXPECT_EQ (static_cast<double> (f32.attributes[Ids::Max]), 20000.0);
    EXPECT_EQ (static_cast<double> (f32.attributes[Ids::Interval]), 0.5);
}

TEST (PropertyDefinition, ConstrainTables)
{
    struct Case
    {
        const char* what;
        PropertyDefinition definition;
        juce::var in, out;
    };

    // NaN compares false with both bounds, so clamping alone cannot deal with it; the rows below
    // expect the definition's default.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto int32 = PropertyDefinition::makeInt32 (0, -1, 5);
    const auto float32 = PropertyDefinition::makeFloat32 (1000.0f, 20.0f, 20000.0f, 0.0f);
    const auto float64 = PropertyDefinition::makeFloat64 (0.0, -1.0, 1.0, 0.0);
    const auto digits = PropertyDefinition::makeText ("", "0123456789", 3);
    const auto named = PropertyDefinition::makeEnum (0, { 0, 1, 2 }, { "Zero", "One", "Two" });
    const auto texts = PropertyDefinition::makeEnum ("Intro", { "Intro", "Done" });
    const auto inverted = PropertyDefinition::makeInt32 (0, 10, 2);

    // The wide int rows catch narrowing before clamping: the low 32 bits of 1 << 40 are zero, so a
    // cast to int would give 0, which lies inside -1 to 5, instead of 5. Text is filtered first
    // and cut second: "a1b2c3d4" becomes "1234", then "123"; cutting first would leave "1". An
    // enum accepts text equal to an allowed int but keeps it as text. With the minimum above the
    // maximum, the minimum wins.
    const Case cases[] = {
        { "int above", int32, 9, 5 },
        { "int below", int32, -7, -1 },
        { "int text", int32, "3", 3 },
        { "int double", int32, 2.9, 2 },
        { "int huge double", int32, 1.0e20, 5 },
        { "int nan takes the default", PropertyDefinition::makeInt32 (3, -1, 5), nan, 3 },
        { "int wide", int32, juce::var (static_cast<juce::int64> (1) << 40), 5 },
        { "int wide negative", int32, juce::var (-(static_cast<juce::int64> (1) << 40)), -1 },
        { "int min above max", inverted, 5, 10 },
        { "f32 below", float32, 10, 20.0 },
        { "f32 above", float32, 30000.0, 20000.0 },
        { "f32 nan takes the default", float32, nan, 1000.0 },
        { "f32 text", float32, "440.5", 440.5 },
        { "f32 rounds to float", float32, 100.1, static_cast<double> (100.1f) },
        { "f64 keeps double", float64, 0.1, 0.1 },
        { "f64 nan takes the default", PropertyDefinition::makeFloat64 (0.5, -1.0, 1.0, 0.0), nan, 0.5 },
        { "text filtered and cut", digits, "a1b2c3d4", "123" },
        { "number to text", digits, 12345, "123" },
        { "enum allowed", named, 1, 1 },
        { "enum text equals int", named, "2", "2" },
        { "enum outside", named, 7, 0 },
        { "enum text outside", texts, "Nowhere", "Intro" },
        { "enum text allowed", texts, "Done", "Done" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        expectExactly (constrained (c.definition, c.in), c.out);
    }

    // Characters, not bytes, are counted and kept.
    const auto letters = PropertyDefinition::makeText ("", juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xbc"
                                                                                                 "ab")),
                                                       2);
    // Filtering drops x and y, and the limit of 2 keeps two characters that take four bytes. The
    // literals are split before "ab" because the hex escape would otherwise run on into those
    // letters.
    EXPECT_EQ (constrained (letters, juce::String (juce::CharPointer_UTF8 ("x\xc3\xa9y\xc3\xbc"
                                                                           "ab")))
                   .toString(),
               juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\xbc")));
    // An empty character set means no filter, not that nothing is allowed: "a#b c!d" just keeps
    // its first four characters, space included.
    const auto shortOnly = PropertyDefinition::makeText ("", "", 4);
    EXPECT_EQ (constrained (shortOnly, "a#b c!d").toString(), "a#b ");
    EXPECT_EQ (static_cast<int> (shortOnly.attributes[Ids::MaxNumChars]), 4);
    EXPECT_FALSE (shortOnly.attributes.contains (Ids::AllowedCharacters));

    // With no character set and a limit of 0 there is nothing to enforce, so constrain stays empty
    // and MaxNumChars is not written.
    const auto free = PropertyDefinition::makeText ("x", "", 0);
    EXPECT_FALSE (free.constrain);
    EXPECT_FALSE (free.attributes.contains (Ids::MaxNumChars));
    EXPECT_FALSE (PropertyDefinition::makeBool (false).constrain);
}

// Numbers stored as text (the settings file's) read to exactly the double
// JUCE's own reading gives, sign of zero included, whatever the text.
TEST (PropertyDefinition, NumbersInTextReadAsJuceReadsThem)
{
    // The default 7.0 marks a text that read as NaN. The bounds lie far beyond what the random
    // texts reach, so clamping cannot hide a misread digit.
    const auto wide = PropertyDefinition::makeFloat64 (7.0, -1.0e300, 1.0e300, 0.0);
    const auto narrow = PropertyDefinition::makeFloat32 (7.0f, -1.0e30f, 1.0e30f, 0.0f);
    std::vector<juce::String> texts { "0.0", "1.0", "-0.0", "-0", "0", "-00.000", "0.1", "0.3", "-2.5", "3.14159",
                                      "123456789012345", "12345678901234.5", "0.000000000000001", "999999999999999",
                                      "1234567890123456", "0.30000000000000004", "1.", ".5", "-.5", "1e3", "1.5e-3",
                                      " 1.0", "1.0 ", "+1.0", "1.2.3", "--1", "-", "", "abc", "1,5", "nan", "-inf", "0x10" };
    std::mt19937 random (18122026);
    for (int i = 0; i < 3000; ++i)
    {
        juce::String text = (random() % 3 == 0) ? "-" : "";
        const auto length = 1 + static_cast<int> (random() % 15);
        // A point at 0 or at length is never written, so whole numbers occur too: with length 4,
        // point 2 gives a text like "12.34", while 0 and 4 give "1234".
        const auto point = static_cast<int> (random() % (length + 1));
        for (int d = 0; d < length; ++d)
        {
            if (d == point && d > 0)
                text << ".";
            text << juce::String (static_cast<int> (random() % 10));
        }
        texts.push_back (text);
    }

    for (const auto& text : texts)
    {
        const auto expected = std::clamp (text.getDoubleValue(), -1.0e300, 1.0e300);
        const auto read = static_cast<double> (constrained (wide, text));
        if (std::isnan (expected))
        {
            EXPECT_EQ (read, 7.0) << text;
        }
        else
        {
            // Bytes are compared because == holds 0.0 and -0.0 equal and would let a lost sign
            // pass.
            EXPECT_EQ (std::memcmp (&read, &expected, sizeof read), 0) << text << ": " << read << " vs " << expected;
        }

        const auto expectedFloat = static_cast<double> (static_cast<float> (expected));
        const auto readFloat = static_cast<double> (constrained (narrow, text));
        // Beyond 1e30 the narrow definition returns its own bound, not the rounded value, so such
        // numbers are left out.
        if (! std::isnan (expected) && std::abs (expected) < 1.0e30)
        {
            EXPECT_EQ (std::memcmp (&readFloat, &expectedFloat, sizeof readFloat), 0) << text;
        }
    }
}

TEST (PropertyDefinition, EnumTexts)
{
    // Names belong to values by position, so "Two", the third name, stands for the third value, 2.
    const auto named = PropertyDefinition::makeEnum (0, { 0, 1, 2 }, { "Zero", "One", "Two" });
    EXPECT_EQ (named.attributes[Ids::AllowedValuesNames].size(), 3);
    EXPECT_EQ (named.toDisplayText (1), "One");
    // Unknown entries do not fail in either direction: 9 shows as its own digits, and "Three"
    // below comes back as text.
    EXPECT_EQ (named.toDisplayText (9), "9");
    expectExactly (named.fromDisplayText ("Two"), 2);
    expectExactly (named.fromDisplayText ("Three"), "Three");
    // Storage uses the names as well, so renaming an entry changes which stored texts can be read
    // back to its value.
    EXPECT_EQ (named.toStorageText (2), "Two");
    expectExactly (named.fromStorageText ("One"), 1);

    const auto unnamed = PropertyDefinition::makeEnum (0, { 0, 1 });
    EXPECT_FALSE (unnamed.toDisplayText || unnamed.fromDisplayText || unnamed.toStorageText || unnamed.fromStorageText);
    EXPECT_FALSE (unnamed.attributes.contains (Ids::AllowedValuesNames));
    EXPECT_EQ (unnamed.attributes[Ids::AllowedValues].size(), 2);

    // One name cannot be paired with two values, so the names are dropped altogether and the
    // definition acts as an unnamed one.
    const auto mismatched = PropertyDefinition::makeEnum (0, { 0, 1 }, { "Only" });
    EXPECT_FALSE (mismatched.toDisplayText);
    EXPECT_FALSE (mismatched.attributes.contains (Ids::AllowedValuesNames));

    // With no allowed values the default still gets through, while 1 is replaced by "D".
    const auto empty = PropertyDefinition::makeEnum ("D", {});
    EXPECT_TRUE (empty.attributes[Ids::AllowedValues].isVoid());
    expectExactly (constrained (empty, "D"), "D");
    expectExactly (constrained (empty, 1), "D");
}

TEST (PropertyDefinition, DecoratorsAndDisplayFactories)
{
    const auto base = PropertyDefinition::makeFloat32 (1000.0f, 20.0f, 20000.0f);
    // The with functions return altered copies, which is why base is checked again below. The
    // parser doubles its number, so "2" reading as 4.0 proves that this parser ran.
    const auto decorated = base.withAttribute (Ids::SavedToSettings, true)
                               .withAttribute (Ids::MidPoint, 1000.0f)
                               .withCategory (Ids::Categories::Trimming)
                               .withDisplayText (PropertyDefinition::makeFrequencyText (1))
                               .withTextParser ([] (const juce::String& t) { return juce::var (t.getDoubleValue() * 2); });

    EXPECT_FALSE (static_cast<bool> (base.attributes[Ids::SavedToSettings]));
    EXPECT_FALSE (base.toDisplayText);
    EXPECT_TRUE (static_cast<bool> (decorated.attributes[Ids::SavedToSettings]));
    EXPECT_EQ (decorated.attributes[Ids::Category].toString(), "Trimming");
    EXPECT_EQ (decorated.toDisplayText (1500.0), "1.5 kHz");
    EXPECT_EQ (static_cast<double> (decorated.fromDisplayText ("2")), 4.0);
    EXPECT_TRUE (decorated.constrain);
    EXPECT_TRUE (decorated.isSelectedBy (Ids::SavedToSettings));
    EXPECT_FALSE (decorated.isSelectedBy (juce::Identifier()));

    const auto ms = PropertyDefinition::makeMillisecondsText();
    // Halves round upwards, not away from zero: 12.5 gives 13, but -12.5 gives -12.
    EXPECT_EQ (ms (12.5), "13 ms");
    EXPECT_EQ (ms (-12.5), "-12 ms");
    EXPECT_EQ (ms (499.49), "499 ms");
    EXPECT_EQ (ms (0), "0 ms");

    EXPECT_EQ (makeFrequencyText (1) (20), "20 Hz");
    // The unit follows the value before rounding: 999.6 is still under 1000, so it shows as "1000
    // Hz" and does not switch to kHz.
    EXPECT_EQ (makeFrequencyText (1) (999.6), "1000 Hz");
    // The second argument is the floor, where the text turns to "-Inf dB"; the third asks for a
    // plus sign on positive values. A tiny negative such as -0.04 must lose its minus sign when it
    // rounds to zero.
    EXPECT_EQ (makeDecibelText (1, -144.0f, false) (-3.26), "-3.3 dB");
    EXPECT_EQ (makeDecibelText (1, -144.0f, true) (6), "+6.0 dB");
    EXPECT_EQ (makeDecibelText (1, -144.0f, false) (-144), "-Inf dB");
    EXPECT_EQ (makeDecibelText (1, -144.0f, false) (-0.04), "0.0 dB");
}

TEST (NodeTypeRegistry, FirstRegistrationWins)
{
    const juce::Identifier type ("RegistryTestType");
    int builds = 0;

    // The definition arrives with its name already set, and the callback has to run before
    // registerNodeType returns, since builds is read right after the two calls.
    NodeTypeRegistry::registerNodeType (type, [&] (NodeTypeDefinition& d) {
        ++builds;
        EXPECT_EQ (d.name, type);
        d.properties[juce::Identifier ("First")] = PropertyDefinition::makeInt32 (1, 0, 9);
    });
    // Registering a known name again must not even call the builder: builds stays 1 and the first
    // set of properties remains.
    NodeTypeRegistry::registerNodeType (type, [&] (NodeTypeDefinition& d) {
        ++builds;
        d.properties[juce::Identifier ("Second")] = PropertyDefinition::makeInt32 (2, 0, 9);
    });

    EXPECT_EQ (builds, 1);
    const auto* definition = NodeTypeRegistry::findNodeType (type);
    ASSERT_NE (definition, nullptr);
    EXPECT_TRUE (definition->hasPropertyDefinition (juce::Identifier ("First")));
    EXPECT_FALSE (definition->hasPropertyDefinition (juce::Identifier ("Second")));
    // indexOf would succeed for a name listed twice as well, so the entries are counted.
    int listed = 0;
    for (const auto& n : NodeTypeRegistry::getTypeNames())
        listed += n == type ? 1 : 0;
    EXPECT_EQ (listed, 1);
    EXPECT_GE (NodeTypeRegistry::getTypeNames().indexOf (type), 0);
    EXPECT_EQ (NodeTypeRegistry::findNodeType (juce::Identifier ("NeverRegistered")), nullptr);

    // An unknown type gives null, but an unknown property throws. The catch is written out because
    // EXPECT_THROW would check only the exception type, and the exact message matters here.
    try
    {
        definition->getPropertyDefinition (juce::Identifier ("Second"));
        FAIL() << "no error raised";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ (e.what(), "invalid unordered_map<K, T> key");
    }
}

TEST (NodeTypeDefinition, CategoriesAndLookups)
{
    NodeTypeDefinition type;
    type.name = juce::Identifier ("CategoryTestType");
    type.properties[juce::Identifier ("Plain")] = PropertyDefinition::makeBool (false);
    type.properties[juce::Identifier ("Trim")] = PropertyDefinition::makeBool (false).withCategory (Ids::Categories::Trimming);
    type.properties[juce::Identifier ("Internal")] = PropertyDefinition::makeBool (false).withCategory (Ids::Categories::Internal);
    // makeBool sets the category to User, so the attribute is removed to get a definition without
    // one; it must still be found under User.
    auto unset = PropertyDefinition::makeBool (false);
    unset.attributes.remove (Ids::Category);
    type.properties[juce::Identifier ("Unset")] = unset;

    // Sorting keeps the comparison independent of the order in which the definitions are returned.
    juce::StringArray user;
    for (const auto& [id, definition] : type.getDefinitionsInCategory (Ids::Categories::User))
        user.add (id.toString());
    user.sort (false);
    EXPECT_EQ (user.joinIntoString (","), "Plain,Unset");
    EXPECT_EQ (type.getDefinitionsInCategory (Ids::Categories::Trimming).size(), 1u);
    EXPECT_TRUE (type.getDefinitionsInCategory (Ids::Categories::AudioEngine).empty());

    // The order is checked, not just the set. The ASSERT on the size keeps the indexing below
    // inside the list.
    const auto categories = getStateCategories();
    ASSERT_EQ (categories.size(), 4);
    EXPECT_EQ (categories[0].toString(), "Trimming");
    EXPECT_EQ (categories[1].toString(), "User");
    EXPECT_EQ (categories[2].toString(), "AudioEngine");
    EXPECT_EQ (categories[3].toString(), "Internal");
}
