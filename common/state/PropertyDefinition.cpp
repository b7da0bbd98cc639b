/*
 * Builds definitions, each describing one property by a set of attributes plus the functions that
 * constrain, make and convert its value. A factory starts from the bare definition, records type,
 * default and limits as attributes, and captures the same values in its functions, which do not
 * look at the attributes again. The with... methods then hand back an adjusted definition, copying
 * or moving the one they are called on. Storage conversions are held apart from display
 * conversions, so replacing a display text leaves the saved text as it was.
 */
#include "common/state/PropertyDefinition.h"

#include "common/state/MicResponse.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/ValueTexts.h"
#include "common/state/VMResponse.h"

#include <cmath>
#include <memory>

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    // Starts from the default constructor, so a factory's result keeps that category and those
    // saved-state scopes until a with... call changes them. The type is stored as text, which
    // getType turns back into an Identifier.
    PropertyDefinition typed (const juce::Identifier& type)
    {
        PropertyDefinition definition;
        definition.attributes.set (Ids::Type, type.toString());
        return definition;
    }

    // A var's number, as JUCE reads it. JUCE reads text through the C
    // library's strtod, whose first call in a process costs a plug-in
    // instance's creation tens of microseconds, and the settings file's
    // numbers are text. Plain decimals of at most 15 digits are read here
    // instead, to the same double: their digits make an exact integer, and
    // one division by an exact power of ten rounds as strtod does.
    double numberOf (const juce::var& v)
    {
        // Text the scan does not take, such as "1e3", "+5", ".5" or a number of 16 digits, falls
        // through to JUCE's own conversion at the end, so an unusual form costs time but not
        // correctness.
        if (v.isString())
        {
            const auto text = v.toString();
            auto p = text.getCharPointer();
            const bool negative = *p == '-';
            if (negative)
                ++p;
            // digits collects the number without its point. fraction is -1 until a point is met
            // and then counts the digits behind it: "-12.50" gives digits 1250 and fraction 2, so
            // 1250 / 100 = 12.5, and the sign is put back last.
            int64_t digits = 0;
            int count = 0, fraction = -1;
            for (; ! p.isEmpty(); ++p)
            {
                const auto c = *p;
                if (c == '.' && fraction < 0 && count > 0)
                    fraction = 0;
                else if (c >= '0' && c <= '9' && count < 15)
                {
                    // Fifteen digits stay below 2^53, up to which a double holds every integer
                    // exactly.
                    digits = digits * 10 + (c - '0');
                    ++count;
                    if (fraction >= 0)
                        ++fraction;
                }
                else
                    break;
            }
            // Only text read to its very end counts. A fraction of 0 means a point with nothing
            // after it, as in "5.", which is left to JUCE.
            if (p.isEmpty() && count > 0 && fraction != 0)
            {
                static constexpr double powersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };
                // JUCE drops a zero's sign unless a point follows it ("-0" is 0).
                if (digits == 0)
                    return negative && fraction > 0 ? -0.0 : 0.0;
                // At least one digit stands before a point, so fraction is at most 14 and the
                // index stays inside the table.
                const auto value = static_cast<double> (digits) / powersOfTen[fraction > 0 ? fraction : 0];
                return negative ? -value : value;
            }
        }
        return static_cast<double> (v);
    }

    // A value that is not a number (from a damaged file or a host) has no
    // place in the range; it takes the default, as a missing one would.
    template <typename Number>
    Number clampNumber (Number v, Number min, Number max, Number fallback)
    {
        // Must come before the comparisons: `v < max` is false for NaN, which would otherwise come
        // out as max.
        if (std::isnan (v))
            return fallback;
        // A value equal to a limit is replaced by that limit, so -0.0 with a min of 0.0 becomes
        // 0.0. Should min exceed max, min wins.
        const auto x = v < max ? v : max;
        return x > min ? x : min;
    }
} // namespace

// The saved-state scopes are ordinary attributes: withAttribute can switch one, and isSelectedBy
// reads it.
PropertyDefinition::PropertyDefinition()
{
    attributes.set (Ids::Category, Ids::Categories::User.toString());
    attributes.set (Ids::Type, Ids::Types::Void.toString());
    attributes.set (Ids::SavedToSettings, false);
    attributes.set (Ids::SavedToPreset, true);
    attributes.set (Ids::SavedToSession, true);
    attributes.set (Ids::Default, juce::var());
}

// No constrain function is set, so a value of another type is not turned into a bool here.
PropertyDefinition PropertyDefinition::makeBool (bool defaultValue)
{
    auto definition = typed (Ids::Types::Bool);
    definition.attributes.set (Ids::Default, defaultValue);
    definition.makeDefault = [defaultValue] (juce::var& v) { v = defaultValue; };
    return definition;
}

PropertyDefinition PropertyDefinition::makeText (const juce::String& defaultValue, const juce::String& allowedCharacters,
                                                 int maxNumChars)
{
    auto definition = typed (Ids::Types::Text);
    definition.attributes.set (Ids::Default, defaultValue);

    if (maxNumChars > 0)
        definition.attributes.set (Ids::MaxNumChars, maxNumChars);
    if (allowedCharacters.isNotEmpty())
        definition.attributes.set (Ids::AllowedCharacters, allowedCharacters);

    // constrain is set only when there is a limit, and then it also turns whatever it gets into
    // text. Without a limit a value keeps the type it came with.
    if (maxNumChars > 0 || allowedCharacters.isNotEmpty())
    {
        definition.constrain = [allowedCharacters, maxNumChars] (juce::var& v) {
            auto text = v.toString();
            // Filtering comes before cutting, so dropped characters do not use up the length. With
            // digits allowed and a maximum of 3, "a1b2c3d4" becomes "1234" and then "123"; cut
            // first, it would be "1".
            if (allowedCharacters.isNotEmpty())
                text = text.retainCharacters (allowedCharacters);
            if (maxNumChars > 0)
                text = text.substring (0, maxNumChars);
            v = text;
        };
    }

    definition.makeDefault = [defaultValue] (juce::var& v) { v = defaultValue; };
    return definition;
}

PropertyDefinition PropertyDefinition::makeEnum (const juce::var& defaultValue, const juce::Array<juce::var>& allowedValues,
                                                 const juce::StringArray& names)
{
    auto definition = typed (Ids::Types::Enum);
    definition.attributes.set (Ids::AllowedValues, allowedValues.isEmpty() ? juce::var() : juce::var (allowedValues));
    definition.attributes.set (Ids::Default, defaultValue);

    // The functions share one copy of the lists: a definition is copied
    // while a schema is put together, and a long list (every monitor model)
    // copied with each of its functions made every instance slower to create.
    const auto values = std::make_shared<const juce::Array<juce::var>> (allowedValues);
    definition.makeDefault = [defaultValue] (juce::var& v) { v = defaultValue; };
    // The default is not itself checked against the list. With an empty list nothing is contained,
    // so every value becomes the default.
    definition.constrain = [defaultValue, values] (juce::var& v) {
        if (! values->contains (v))
            v = defaultValue;
    };

    // Names belong to values by position. If the counts differ, no names are recorded and no
    // conversions are set, so values are not shown under a wrong name.
    if (! names.isEmpty() && names.size() == allowedValues.size())
    {
        juce::Array<juce::var> nameValues;
        for (const auto& name : names)
            nameValues.add (name);
        definition.attributes.set (Ids::AllowedValuesNames, nameValues);

        const auto shown = std::make_shared<const juce::StringArray> (names);
        // indexOf gives -1 for an unlisted value, which the range test catches. With values 0, 1,
        // 2 named "Off", "Low", "High", 2 shows as "High" and 7 as "7".
        definition.toDisplayText = [values, shown] (const juce::var& v) {
            const auto index = values->indexOf (v);
            return juce::isPositiveAndBelow (index, shown->size()) ? (*shown)[index] : v.toString();
        };
        // The way back, by exact, case-sensitive match. Unknown text is passed on as text and left
        // for constrain to judge. If two entries share a name, the value of the first is returned.
        definition.fromDisplayText = [values, shown] (const juce::String& text) {
            const auto index = shown->indexOf (text);
            return juce::isPositiveAndBelow (index, values->size()) ? values->getReference (index) : juce::var (text);
        };
        // Saved state therefore holds names, not values: moving an entry together with its name is
        // harmless, but renaming it makes older saved text unknown. These are copies, so a later
        // withDisplayText or withTextParser does not reach them.
        definition.toStorageText = definition.toDisplayText;
        definition.fromStorageText = definition.fromDisplayText;
    }

    return definition;
}

PropertyDefinition PropertyDefinition::makeInt32 (int defaultValue, int min, int max)
{
    auto definition = typed (Ids::Types::Int32);
    definition.attributes.set (Ids::Default, defaultValue);
    definition.attributes.set (Ids::Min, min);
    definition.attributes.set (Ids::Max, max);

    definition.constrain = [min, max, defaultValue] (juce::var& v) {
        // Wide values are clamped before they become an int: a double or
        // 64-bit number beyond the int range (from a crafted saved state) has
        // no int value to convert to.
        constexpr auto lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
        int i;
        if (v.isDouble())
        {
            const auto d = static_cast<double> (v);
            // Both int limits are exact as doubles. The conversion then drops the fraction, so 3.9
            // becomes 3 and -3.9 becomes -3, while 1e12 becomes 2147483647 here and is brought
            // down to max below.
            i = std::isnan (d) ? defaultValue : static_cast<int> (std::clamp (d, static_cast<double> (lowest), static_cast<double> (highest)));
        }
        else if (v.isInt64())
        {
            i = static_cast<int> (std::clamp (static_cast<juce::int64> (v), static_cast<juce::int64> (lowest), static_cast<juce::int64> (highest)));
        }
        else
        {
            i = static_cast<int> (v);
        }

        // Whatever type came in, v holds an int from here on.
        v = std::max (min, std::min (i, max));
    };
    definition.makeDefault = [defaultValue] (juce::var& v) { v = defaultValue; };
    return definition;
}

PropertyDefinition PropertyDefinition::makeFloat32 (float defaultValue, float min, float max, float interval)
{
    auto definition = typed (Ids::Types::Float32);
    definition.attributes.set (Ids::Default, defaultValue);
    definition.attributes.set (Ids::Min, min);
    definition.attributes.set (Ids::Max, max);
    // The interval is only recorded, here and in makeFloat64: constrain does not round a value to
    // a step.
    definition.attributes.set (Ids::Interval, interval);

    // The number is rounded to float before the limits are applied, so it is compared at their
    // precision: "0.1" with a max of 0.1f gives max. The result is stored as a double holding the
    // float's value, about 0.10000000149.
    definition.constrain = [min, max, defaultValue] (juce::var& v) {
        v = static_cast<double> (clampNumber (static_cast<float> (numberOf (v)), min, max, defaultValue));
    };
    definition.makeDefault = [defaultValue] (juce::var& v) { v = static_cast<double> (defaultValue); };
    return definition;
}

PropertyDefinition PropertyDefinition::makeFloat64 (double defaultValue, double min, double max, double interval)
{
    auto definition = typed (Ids::Types::Float64);
    definition.attributes.set (Ids::Default, defaultValue);
    definition.attributes.set (Ids::Min, min);
    definition.attributes.set (Ids::Max, max);
    definition.attributes.set (Ids::Interval, interval);

    // Stays in double throughout, so 0.1 is kept as 0.1, unlike in makeFloat32.
    definition.constrain = [min, max, defaultValue] (juce::var& v) { v = clampNumber (numberOf (v), min, max, defaultValue); };
    definition.makeDefault = [defaultValue] (juce::var& v) { v = defaultValue; };
    return definition;
}

PropertyDefinition PropertyDefinition::makeAudioBuffer()
{
    auto definition = typed (Ids::Types::AudioBuffer);
    // Each call makes a new object, so two defaults do not share one buffer. The Default attribute
    // stays void, because an object kept there would be the same one for each reader.
    definition.makeDefault = [] (juce::var& v) { v = juce::var (new RefCountedAudioBuffer()); };
    definition.toStorageText = audioBufferToText;
    definition.fromStorageText = audioBufferFromText;
    return definition;
}

PropertyDefinition PropertyDefinition::makeMicResponse()
{
    auto definition = typed (Ids::Types::MicResponse);
    // A new object per call, for the same reason as in makeAudioBuffer.
    definition.makeDefault = [] (juce::var& v) { v = juce::var (new MicResponse()); };
    definition.toStorageText = micResponseToText;
    definition.fromStorageText = micResponseFromText;
    return definition;
}

PropertyDefinition PropertyDefinition::makeVMResponse()
{
    auto definition = typed (Ids::Types::VMResponse);
    definition.makeDefault = [] (juce::var& v) { v = juce::var (new VMResponse()); };
    definition.toStorageText = vmResponseToText;
    definition.fromStorageText = vmResponseFromText;
    return definition;
}

// The copy is a temporary, so the call picks the && overload. Called on *this directly, it would
// pick this overload again and never end.
PropertyDefinition PropertyDefinition::withAttribute (const juce::Identifier& key, const juce::var& value) const&
{
    return PropertyDefinition (*this).withAttribute (key, value);
}

// Changes the attribute only. A new Min or Max set this way does not alter constrain, which
// captured its limits when the factory ran.
PropertyDefinition PropertyDefinition::withAttribute (const juce::Identifier& key, const juce::var& value) &&
{
    attributes.set (key, value);
    // *this is an lvalue even in a && method. Without the move the result would be a copy, with
    // all its functions copied too.
    return std::move (*this);
}

// The object is const here, so this uses the copying withAttribute and the original is left as it
// was.
PropertyDefinition PropertyDefinition::withCategory (const juce::Identifier& category) const&
{
    return withAttribute (Ids::Category, category.toString());
}

PropertyDefinition PropertyDefinition::withCategory (const juce::Identifier& category) &&
{
    return std::move (*this).withAttribute (Ids::Category, category.toString());
}

PropertyDefinition PropertyDefinition::withDisplayText (ToText function) const&
{
    return PropertyDefinition (*this).withDisplayText (std::move (function));
}

// Replaces the display function alone; typed-in text is still read by fromDisplayText, so a new
// format may need withTextParser as well.
PropertyDefinition PropertyDefinition::withDisplayText (ToText function) &&
{
    toDisplayText = std::move (function);
    return std::move (*this);
}

PropertyDefinition PropertyDefinition::withTextParser (FromText function) const&
{
    return PropertyDefinition (*this).withTextParser (std::move (function));
}

PropertyDefinition PropertyDefinition::withTextParser (FromText function) &&
{
    fromDisplayText = std::move (function);
    return std::move (*this);
}

juce::Identifier PropertyDefinition::getType() const
{
    const auto* type = attributes.getVarPointer (Ids::Type);
    // The empty case is caught because JUCE does not allow an Identifier made from an empty
    // string.
    if (type == nullptr || type->toString().isEmpty())
        return Ids::Types::Void;
    return juce::Identifier (type->toString());
}

// makeDefault wins over the Default attribute, so changing that attribute on a factory's
// definition does not change what is returned here.
juce::var PropertyDefinition::makeDefaultValue() const
{
    if (makeDefault)
    {
        juce::var value;
        makeDefault (value);
        return value;
    }

    return attributes[Ids::Default];
}

bool PropertyDefinition::isSelectedBy (const juce::Identifier& attribute) const
{
    // An absent attribute reads as a void value, which converts to false.
    return attribute.isValid() && static_cast<bool> (attributes[attribute]);
}

// decimals is captured by value, so the returned function can outlive this call.
PropertyDefinition::ToText PropertyDefinition::makeFrequencyText (int decimals)
{
    return [decimals] (const juce::var& v) { return formatFrequency (static_cast<double> (v), decimals); };
}

PropertyDefinition::ToText PropertyDefinition::makeMillisecondsText()
{
    // Adding a half and taking the floor rounds to the nearest whole number. The bias also lifts a
    // value a hair below a half: 12.49999999 gives 13. The int64 makes the text come out without a
    // decimal point.
    return [] (const juce::var& v) {
        // The small bias sends halves upward (12.5 -> 13, -12.5 -> -12).
        return juce::String (static_cast<juce::int64> (std::floor (static_cast<double> (v) + 1.5e-8 + 0.5))) + " ms";
    };
}

PropertyDefinition::ToText PropertyDefinition::makeDecibelText (int decimals, float floor, bool showPlus)
{
    return [decimals, floor, showPlus] (const juce::var& v) {
        return formatDecibels (static_cast<float> (v), decimals, floor, showPlus, true);
    };
}
} // namespace Zo::Products::Qel3::Common::State
