#pragma once

#include "toolkit/layout/ModifierBase.h"
#include "toolkit/layout/WrapperBase.h"

#include <memory>

namespace Zo::PimLayout
{
namespace Interface
{

    /** A product's hook into the runtime: its own widget types, the painter
    modifiers that "PaintFunction" and "LookAndFeel" select, and designer
    editors. Every operation may decline (an empty list or null), and the
    built-in maps then decide. One per process, see installCustomFactory. */
    class CustomFactory
    {
    public:
        virtual ~CustomFactory() = default;

        /** Categories listed after "Juce" and "Pim". */
        virtual juce::Array<juce::Identifier> getWidgetCategories() = 0;
        virtual juce::Array<juce::Identifier> getWidgetTypes (const juce::Identifier& category) = 0;
        /** Modifier types that may paint an element of the node's type, in the
        order "PaintFunction" 1, 2, ... selects them. */
        virtual juce::Array<juce::Identifier> getPaintFunctionNames (const juce::ValueTree& element) = 0;
        virtual std::unique_ptr<Wrappers::Base> createWrapper (juce::ValueTree element, ResourceManager* resourceManager) = 0;
        virtual std::unique_ptr<Modifiers::Base> createModifier (juce::ValueTree modifierElement, ResourceManager* resourceManager) = 0;
        /** Designer editors, owned by the caller. */
        virtual PropertyComponents::Base* createPropertyComponent (juce::ValueTree element, const juce::Identifier& property) = 0;
        virtual PropertyComponents::Base* createModifierPropertyComponent (juce::ValueTree modifierElement, const juce::Identifier& property) = 0;
    };

    /** Puts the factory into the process-wide slot, deleting the one there
    before; null empties the slot. Message thread. */
    void installCustomFactory (std::unique_ptr<CustomFactory> factory);
    /** The installed factory, or null. */
    CustomFactory* getCustomFactory() noexcept;

} // namespace Interface

/** The wrapper (with its fully initialised widget) for an element: the
    custom factory's first, else the built-in type of that exact name, else
    null. */
std::unique_ptr<Wrappers::Base> createWrapper (juce::ValueTree element, ResourceManager* resourceManager);
/** The modifier for a modifier element, chosen the same way. */
std::unique_ptr<Modifiers::Base> createModifier (juce::ValueTree modifierElement, ResourceManager* resourceManager);

/** "Juce", "Pim", then the custom factory's. */
juce::Array<juce::Identifier> getWidgetCategories();
/** The custom factory's non-empty list for the category, else the built-in
    one in table order, else empty. */
juce::Array<juce::Identifier> getWidgetTypes (const juce::Identifier& category);
/** The custom factory's list; empty without one. */
juce::Array<juce::Identifier> getPaintFunctionNames (const juce::ValueTree& element);

/** True for the 29 widget types the runtime itself builds. */
bool isBuiltInWidgetType (const juce::Identifier& type);

/** Designer editor rows, owned by the caller: the custom factory's when it
    makes one; else a text row for every attribute of the panel root, the
    runtime's editor tables for the built-in widget types (ending in the
    wrapper base's default row); null for any other type. */
PropertyComponents::Base* createPropertyComponent (juce::ValueTree element, const juce::Identifier& property);
/** The same for modifier elements: the custom factory's row, else the
    built-in modifiers' tables (plain text for attributes they don't name),
    a text row with a remove button for "CustomProperties", null for any
    other type. */
PropertyComponents::Base* createModifierPropertyComponent (juce::ValueTree modifierElement, const juce::Identifier& property);

} // namespace Zo::PimLayout
