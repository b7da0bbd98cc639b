#include "toolkit/layout/BuiltInModifiers.h"

#include "toolkit/layout/LayoutIds.h"

namespace Zo::PimLayout::Modifiers
{

std::unique_ptr<Base> createBuiltInModifier (juce::ValueTree, ResourceManager*)
{
    return nullptr;
}

} // namespace Zo::PimLayout::Modifiers
