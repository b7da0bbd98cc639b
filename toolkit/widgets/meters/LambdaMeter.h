#pragma once

#include "toolkit/core/MeterScale.h"
#include "toolkit/widgets/drag/DrawableOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Zo::Pim
{

/** A meter of two float values that draws nothing by itself: an installed
    paint function reads the values and the installed value-to-proportion
    mapping back. No ballistics, no clamping of the stored values: the mapping
    decides what a value shows as. A value-changed function, when installed,
    takes over repainting. Message thread only. */
class LambdaMeter : public juce::Component,
                    public DrawableOwner
{
public:
    using PaintFunction = std::function<void (LambdaMeter*, juce::Graphics&)>;
    using MeterFunction = std::function<void (LambdaMeter*)>;
    using ValueChangedFunction = std::function<void (LambdaMeter*, float oldValue, float newValue)>;
    using Mapping = std::function<float (float)>;

    explicit LambdaMeter (const juce::String& name = {});
    ~LambdaMeter() override;

    void setValue (float newValue);
    float getValue() const noexcept { return value; }
    void setSecondValue (float newValue);
    float getSecondValue() const noexcept { return secondValue; }

    /** Tells the value-changed function (or repaints without one); stores nothing. */
    void notifyValueChanged (float oldValue, float newValue);

    void setPaintFunction (const PaintFunction& f);
    void setResizedFunction (const MeterFunction& f);
    void setValueChangedFunction (const ValueChangedFunction& f);

    /** Values are snapped to the range's steps, then mapped with its skew. */
    void setValueMapping (juce::NormalisableRange<float> range);
    /** Values outside the scale show at its ends. */
    void setValueMapping (MeterScale scale);
    void setValueToProportionFunction (const Mapping& f);
    void setProportionToValueFunction (const Mapping& f);
    Mapping getValueToProportionFunction() const { return valueToProportion; }
    Mapping getProportionToValueFunction() const { return proportionToValue; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void colourChanged() override;

private:
    PaintFunction paintFunction;
    MeterFunction resizedFunction;
    ValueChangedFunction valueChangedFunction;
    Mapping valueToProportion;
    Mapping proportionToValue;
    float value = 0.0f;
    float secondValue = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaMeter)
};

} // namespace Zo::Pim
