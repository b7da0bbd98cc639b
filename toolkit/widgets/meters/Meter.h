#pragma once

#include "toolkit/core/MeterScale.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace Zo::Pim
{

/** A component that shows one value on a scale. Owners feed it on the
    message thread; it has no ballistics of its own. */
class Meter : public juce::Component
{
public:
    virtual float getValue() const = 0;
    virtual void setValue (float newValue) = 0;
    /** Meters with a scale of their own take a copy; the base ignores it. */
    virtual void setRange (MeterScale) {}
};

/** Meters draw the bottom of their scale for values that are no number or
    infinite, rather than let them reach pixel arithmetic. */
inline double finiteOr (double value, double fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

} // namespace Zo::Pim
