#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Zo::Pim
{

/** Mix-in of the toolkit's knobs and sliders: four optional conversions
    between a widget's value and its text and its proportion of length. A
    widget uses a conversion when it is set and its standard behaviour when
    it is not. An empty function clears a conversion. Message thread. */
class ValueFormatter
{
public:
    using ValueToText = std::function<juce::String (float)>;
    using TextToValue = std::function<float (const juce::String&)>;
    using FloatFunction = std::function<float (float)>;

    virtual ~ValueFormatter() = default;

    void setValueToText (ValueToText f) { valueToText = std::move (f); }
    void setTextToValue (TextToValue f) { textToValue = std::move (f); }
    void setValueToProportion (FloatFunction f) { valueToProportion = std::move (f); }
    void setProportionToValue (FloatFunction f) { proportionToValue = std::move (f); }

    const ValueToText& getValueToText() const noexcept { return valueToText; }
    const TextToValue& getTextToValue() const noexcept { return textToValue; }
    const FloatFunction& getValueToProportion() const noexcept { return valueToProportion; }
    const FloatFunction& getProportionToValue() const noexcept { return proportionToValue; }

protected:
    ValueToText valueToText;
    TextToValue textToValue;
    FloatFunction valueToProportion;
    FloatFunction proportionToValue;
};

} // namespace Zo::Pim
