#pragma once

#include <juce_core/juce_core.h>

/** Names shared by every part of the product state library: the attributes of
    a property definition, the property type names and the category names.
    Each constant's text is the name itself, so it can be compared with what a
    saved tree or a schema holds.
*/
namespace Zo::Products::Qel3::Common::State::Ids
{
// Attributes of a PropertyDefinition.
inline const juce::Identifier Category { "Category" };
inline const juce::Identifier Type { "Type" };
inline const juce::Identifier Default { "Default" };
inline const juce::Identifier SavedToSettings { "SavedToSettings" };
inline const juce::Identifier SavedToPreset { "SavedToPreset" };
inline const juce::Identifier SavedToSession { "SavedToSession" };
inline const juce::Identifier AllowedValues { "AllowedValues" };
inline const juce::Identifier AllowedValuesNames { "AllowedValuesNames" };
inline const juce::Identifier Min { "Min" };
inline const juce::Identifier Max { "Max" };
inline const juce::Identifier Interval { "Interval" };
inline const juce::Identifier MidPoint { "MidPoint" };
inline const juce::Identifier AllowedCharacters { "AllowedCharacters" };
inline const juce::Identifier MaxNumChars { "MaxNumChars" };

// Property type names.
namespace Types
{
    inline const juce::Identifier Void { "Void" };
    inline const juce::Identifier Bool { "Bool" };
    inline const juce::Identifier Text { "Text" };
    inline const juce::Identifier Enum { "Enum" };
    inline const juce::Identifier Int32 { "Int32" };
    inline const juce::Identifier Float32 { "Float32" };
    inline const juce::Identifier Float64 { "Float64" };
    inline const juce::Identifier AudioBuffer { "AudioBuffer" };
    inline const juce::Identifier MicResponse { "MicResponse" };
    inline const juce::Identifier VMResponse { "VMResponse" };
} // namespace Types

// Property categories, in the order getStateCategories returns them.
namespace Categories
{
    inline const juce::Identifier Trimming { "Trimming" };
    inline const juce::Identifier User { "User" };
    inline const juce::Identifier AudioEngine { "AudioEngine" };
    inline const juce::Identifier Internal { "Internal" };
} // namespace Categories
} // namespace Zo::Products::Qel3::Common::State::Ids
