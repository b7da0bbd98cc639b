/*
 * Keeps one process-wide table of node types and answers lookups on the property definitions each
 * type holds. registerNodeType fills a definition through the caller's builder and then hands it
 * to the table; findNodeType gives out a pointer to that stored object, on which the property
 * lookups run.
 */
#include "common/state/NodeTypeDefinition.h"

#include <stdexcept>

namespace Zo::Products::Qel3::Common::State
{
namespace
{
    struct Registry
    {
        std::unordered_map<juce::Identifier, std::unique_ptr<NodeTypeDefinition>, IdentifierHash> types;
        // Registration order is kept here because the hash map has none.
        juce::Array<juce::Identifier> names;
    };

    Registry& registry()
    {
        static Registry instance;
        return instance;
    }

    [[noreturn]] void throwUndeclared()
    {
        throw std::out_of_range ("invalid unordered_map<K, T> key");
    }
} // namespace

const PropertyDefinition& NodeTypeDefinition::getPropertyDefinition (const juce::Identifier& property) const
{
    const auto found = properties.find (property);
    if (found == properties.end())
        throwUndeclared();
    return found->second;
}

bool NodeTypeDefinition::hasPropertyDefinition (const juce::Identifier& property) const
{
    return properties.find (property) != properties.end();
}

std::vector<std::pair<juce::Identifier, PropertyDefinition>>
    NodeTypeDefinition::getDefinitionsInCategory (const juce::Identifier& category) const
{
    std::vector<std::pair<juce::Identifier, PropertyDefinition>> result;

    for (const auto& [id, definition] : properties)
    {
        // A null pointer means no category was stored, which counts as User; a stored empty text
        // stays empty and does not match User.
        const auto* stored = definition.attributes.getVarPointer (Ids::Category);
        const auto text = stored != nullptr ? stored->toString() : Ids::Categories::User.toString();
        if (text == category.toString())
            result.emplace_back (id, definition);
    }

    return result;
}

juce::Array<juce::Identifier> getStateCategories()
{
    return { Ids::Categories::Trimming, Ids::Categories::User, Ids::Categories::AudioEngine, Ids::Categories::Internal };
}

const NodeTypeDefinition* NodeTypeRegistry::findNodeType (const juce::Identifier& type)
{
    auto& types = registry().types;
    const auto found = types.find (type);
    return found != types.end() ? found->second.get() : nullptr;
}

void NodeTypeRegistry::registerNodeType (const juce::Identifier& type, const Builder& build)
{
    auto& r = registry();
    if (r.types.find (type) != r.types.end())
        return;

    auto definition = std::make_unique<NodeTypeDefinition>();
    definition->name = type;
    // Runs before the type enters the table: a builder that throws leaves this type unregistered,
    // findNodeType still returns null for it meanwhile, and types the builder registers itself are
    // listed ahead of it.
    if (build)
        build (*definition);

    r.types.emplace (type, std::move (definition));
    r.names.add (type);
}

juce::Array<juce::Identifier> NodeTypeRegistry::getTypeNames()
{
    return registry().names;
}
} // namespace Zo::Products::Qel3::Common::State
