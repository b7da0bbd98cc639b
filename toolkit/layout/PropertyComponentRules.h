#pragma once

#include "toolkit/layout/PropertyComponents.h"

#include <span>

namespace Zo::PimLayout::PropertyComponents
{

enum class Kind
{
    checkbox,
    colour,
    text,
    choice
};

/** Where a choice row takes its entries from. */
enum class Entries
{
    listed,         ///< the rule's own "|"-separated list
    paintFunctions, ///< "Empty", then the custom factory's painter names for the element
    justifications  ///< the sixteen justification names, in index order
};

/** One line of an editor table: the attributes (separated by blanks) of one
    element or modifier type that get the same kind of row. */
struct Rule
{
    const char* type;
    const char* properties;
    Kind kind;
    const char* helpText = "";
    const char* entries = "";
    Entries source = Entries::listed;
};

/** A new row of that kind; choice entries as the arguments say. */
Base* createRow (Kind kind, juce::ValueTree node, const juce::Identifier& property, const juce::String& helpText,
                 const juce::StringArray& entries = {});

/** The row of the first rule for the node's type that names the attribute;
    null when no rule does. */
Base* createFromRules (std::span<const Rule> rules, juce::ValueTree node, const juce::Identifier& property);

/** The row the runtime's own tables give a built-in widget element's
    attribute, ending in the wrapper base's default; null for other types. */
Base* createBuiltInPropertyComponent (juce::ValueTree element, const juce::Identifier& property);
/** The same for the built-in modifiers and "CustomProperties". */
Base* createBuiltInModifierPropertyComponent (juce::ValueTree modifierElement, const juce::Identifier& property);

/** "left" .. "verticallyCentred", the order of justificationFromIndex. */
juce::StringArray justificationNames();

} // namespace Zo::PimLayout::PropertyComponents
