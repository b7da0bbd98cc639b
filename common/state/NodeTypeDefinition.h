#pragma once

#include "common/state/PropertyDefinition.h"

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace juce
{
class Component;
}

namespace Zo::Products::Qel3::Common::State
{
class Node;

/** Hashes an identifier by its text, so that the order of the loops over a
    type's properties is the same from run to run. */
struct IdentifierHash
{
    size_t operator() (const juce::Identifier& id) const noexcept
    {
        const auto text = id.getCharPointer();
        return std::hash<std::string_view> {}(std::string_view (text.getAddress(), text.sizeInBytes() - 1));
    }
};

/** One node type: its property definitions and the hooks that build and
    reset a node's children. Owned by the NodeTypeRegistry; message thread. */
struct NodeTypeDefinition
{
    using PropertyTable = std::unordered_map<juce::Identifier, PropertyDefinition, IdentifierHash>;

    /** The declared definition; an undeclared identifier raises
        std::out_of_range ("invalid unordered_map<K, T> key"). */
    const PropertyDefinition& getPropertyDefinition (const juce::Identifier& property) const;

    bool hasPropertyDefinition (const juce::Identifier& property) const;

    /** Copies of the definitions in a category (absent categories read as
        "User"), each with its property identifier, in table order. */
    std::vector<std::pair<juce::Identifier, PropertyDefinition>> getDefinitionsInCategory (const juce::Identifier& category) const;

    juce::Identifier name;
    PropertyTable properties;
    std::function<void (Node&)> onCreate;
    std::function<void (Node&)> onReset;
    /** A component of the type's own that inspects a node of it, owned by the
        caller; when empty (or when it returns null) the node inspector lists
        the node's properties instead. Only GUI code calls it. */
    std::function<std::unique_ptr<juce::Component> (const Node&)> makeInspector;
};

/** The four categories: "Trimming", "User", "AudioEngine", "Internal". */
juce::Array<juce::Identifier> getStateCategories();

/** The process-wide table of node types, shared by every plug-in instance in
    the process. A type is filled by its first registration only and never
    removed or replaced. Message thread only; no lock. */
class NodeTypeRegistry
{
public:
    using Builder = std::function<void (NodeTypeDefinition&)>;

    /** The registered definition, or null. */
    static const NodeTypeDefinition* findNodeType (const juce::Identifier& type);

    /** Creates the type's definition and runs build on it, unless the type is
        already registered, in which case nothing happens. */
    static void registerNodeType (const juce::Identifier& type, const Builder& build);

    /** The registered types, in registration order. */
    static juce::Array<juce::Identifier> getTypeNames();

    NodeTypeRegistry() = delete;
};
} // namespace Zo::Products::Qel3::Common::State
