#pragma once

#include "toolkit/layout/ModifierBase.h"

#include <memory>

namespace Zo::PimLayout::Modifiers
{

/** The built-in modifier for an element of type "PimKnobLookAndFeel",
    "PimSliderLookAndFeel" or "PimDynamicSlider"; null for any other type. */
std::unique_ptr<Base> createBuiltInModifier (juce::ValueTree modifierElement, ResourceManager* resourceManager);

} // namespace Zo::PimLayout::Modifiers
