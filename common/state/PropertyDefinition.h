#pragma once

#include "common/state/StateIds.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Zo::Products::Qel3::Common::State
{
/** The declaration of one property of a node type: its attributes (type,
    category, default, limits, saved-state scopes) and the six functions that
    convert, constrain and make its value. An empty function means no
    conversion: callers test before calling.

    Built once by the schema code and never changed afterwards; copies are
    cheap enough for the decorators to return new definitions. Message thread.
*/
class PropertyDefinition
{
public:
    using ToText = std::function<juce::String (const juce::var&)>;
    using FromText = std::function<juce::var (const juce::String&)>;
    using Constrain = std::function<void (juce::var&)>;
    using MakeDefault = std::function<void (juce::var&)>;

    /** The bare definition: "User", "Void", saved to presets and sessions, not
        to settings, no default, no functions. */
    PropertyDefinition();

    //==========================================================================
    static PropertyDefinition makeBool (bool defaultValue);
    static PropertyDefinition makeText (const juce::String& defaultValue, const juce::String& allowedCharacters = {},
                                        int maxNumChars = 0);
    static PropertyDefinition makeEnum (const juce::var& defaultValue, const juce::Array<juce::var>& allowedValues,
                                        const juce::StringArray& names = {});
    static PropertyDefinition makeInt32 (int defaultValue, int min, int max);
    static PropertyDefinition makeFloat32 (float defaultValue, float min, float max, float interval = 0.0f);
    static PropertyDefinition makeFloat64 (double defaultValue, double min, double max, double interval = 0.0);
    static PropertyDefinition makeAudioBuffer();
    static PropertyDefinition makeMicResponse();
    static PropertyDefinition makeVMResponse();

    //==========================================================================
    PropertyDefinition withAttribute (const juce::Identifier& key, const juce::var& value) const&;
    PropertyDefinition withCategory (const juce::Identifier& category) const&;
    PropertyDefinition withDisplayText (ToText function) const&;
    PropertyDefinition withTextParser (FromText function) const&;
    // On a definition about to go (a schema's chain of calls): no copy.
    PropertyDefinition withAttribute (const juce::Identifier& key, const juce::var& value) &&;
    PropertyDefinition withCategory (const juce::Identifier& category) &&;
    PropertyDefinition withDisplayText (ToText function) &&;
    PropertyDefinition withTextParser (FromText function) &&;

    //==========================================================================
    /** The "Type" attribute; "Void" when absent. */
    juce::Identifier getType() const;

    /** A fresh default: makeDefault's value when present, else "Default". */
    juce::var makeDefaultValue() const;

    /** Whether the attribute holds true (a saved-state scope, for example). */
    bool isSelectedBy (const juce::Identifier& attribute) const;

    //==========================================================================
    /** Display texts for withDisplayText. */
    static ToText makeFrequencyText (int decimals);
    static ToText makeMillisecondsText();
    static ToText makeDecibelText (int decimals, float floor, bool showPlus);

    //==========================================================================
    juce::NamedValueSet attributes;
    ToText toDisplayText;
    FromText fromDisplayText;
    ToText toStorageText;
    FromText fromStorageText;
    Constrain constrain;
    MakeDefault makeDefault;
};

inline PropertyDefinition::ToText makeFrequencyText (int decimals) { return PropertyDefinition::makeFrequencyText (decimals); }
inline PropertyDefinition::ToText makeMillisecondsText() { return PropertyDefinition::makeMillisecondsText(); }
inline PropertyDefinition::ToText makeDecibelText (int decimals, float floor, bool showPlus)
{
    return PropertyDefinition::makeDecibelText (decimals, floor, showPlus);
}
} // namespace Zo::Products::Qel3::Common::State
