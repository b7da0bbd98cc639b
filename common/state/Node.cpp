/*
 * Wraps one node of a shared juce::ValueTree in a handle that writes properties by the rules
 * registered for the node's type and passes the tree's change events on to its own listeners. The
 * type definition, looked up whenever it is needed, supplies defaults, constraints, storage text
 * conversion and the hooks for creation and reset. Saving copies the selected properties into a
 * plain tree for XML, or straight into a PropertySet; loading parses and constrains them on the
 * way back. A handle stays registered on its tree while it points there, which copying, assigning
 * and destroying all have to maintain.
 */
#include "common/state/Node.h"

#include "toolkit/core/BoundedXml.h"

#include <stdexcept>

namespace Zo::Products::Qel3::Common::State
{
// Nothing is registered yet; assigning another handle later does that in operator=.
Node::Node() = default;

Node::Node (const juce::Identifier& type)
    : tree (type)
{
    tree.addListener (this);
    // Defaults come before the hook, so that onCreate finds every declared property present. An
    // unregistered type gets neither.
    storeDefaults();

    if (const auto* definition = getTypeDefinition(); definition != nullptr && definition->onCreate)
        definition->onCreate (*this);
}

Node::Node (const juce::ValueTree& existing)
    : tree (existing)
{
    tree.addListener (this);
}

Node::Node (const Node& other)
    : juce::ValueTree::Listener(), tree (other.tree)
{
    // A copied ValueTree brings no listeners along, so without this the copy would hear of no
    // changes.
    tree.addListener (this);
}

Node& Node::operator= (const Node& other)
{
    if (this != &other)
    {
        // The registration belongs to the tree being left, so it is taken off before the
        // assignment and made again after it. The assignment itself reports nothing to this
        // handle's listeners; they hear only later changes of the new node.
        tree.removeListener (this);
        tree = other.tree;
        tree.addListener (this);
    }
    return *this;
}

Node::~Node()
{
    // The handle does not own its listeners; it only forgets the pointers.
    listeners.clear();
    tree.removeListener (this);
}

//==============================================================================
void Node::setProperty (const juce::Identifier& property, const juce::var& value)
{
    // Looked up first, because it raises for an undeclared property and must do so before anything
    // is written.
    const auto& definition = getPropertyDefinition (property);

    auto constrained = value;
    if (definition.constrain)
        definition.constrain (constrained);

    // ValueTree reports only real changes, so storing an equal value of the same type calls no
    // listener.
    tree.setProperty (property, constrained, nullptr);
}

juce::var Node::getProperty (const juce::Identifier& property) const
{
    return tree.getProperty (property);
}

bool Node::hasDefinition (const juce::Identifier& property) const
{
    const auto* definition = getTypeDefinition();
    return definition != nullptr && definition->hasPropertyDefinition (property);
}

const PropertyDefinition& Node::getPropertyDefinition (const juce::Identifier& property) const
{
    if (const auto* definition = getTypeDefinition())
        return definition->getPropertyDefinition (property);

    // A node of an unregistered type declares nothing.
    throw std::out_of_range ("invalid unordered_map<K, T> key");
}

const NodeTypeDefinition* Node::getTypeDefinition() const
{
    // A handle on no tree gives null, which callers treat like an unregistered type.
    return tree.isValid() ? NodeTypeRegistry::findNodeType (tree.getType()) : nullptr;
}

void Node::storeDefaults()
{
    if (const auto* definition = getTypeDefinition())
        for (const auto& [id, property] : definition->properties)
            tree.setProperty (id, property.makeDefaultValue(), nullptr);
}

void Node::resetToDefaults (bool recursive, const juce::Identifier& attribute)
{
    const auto* definition = getTypeDefinition();
    // An unregistered type ends the walk: its children are not reached either.
    if (definition == nullptr)
        return;

    for (const auto& [id, property] : definition->properties)
        if (attribute.isNull() || property.isSelectedBy (attribute))
            setProperty (id, property.makeDefaultValue());

    if (! recursive)
        return;

    // The hook takes the place of the walk below, so it alone decides what happens to the
    // children.
    if (definition->onReset)
    {
        definition->onReset (*this);
        return;
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
        getChild (i).resetToDefaults (true, attribute);
}

void Node::resetAllToDefaults()
{
    // Listeners are told of each removal and then of each default stored. One that reads a
    // property in between gets void.
    tree.removeAllProperties (nullptr);
    storeDefaults();
}

//==============================================================================
void Node::addChild (const Node& child) { tree.appendChild (child.tree, nullptr); }
// By ValueTree's rule, an index below 0 or past the end appends the child.
void Node::insertChild (const Node& child, int index) { tree.addChild (child.tree, index, nullptr); }
Node Node::getChild (int index) const { return Node (tree.getChild (index)); }
int Node::getNumChildren() const { return tree.getNumChildren(); }
void Node::removeChild (int index) { tree.removeChild (index, nullptr); }
void Node::removeChild (const Node& child) { tree.removeChild (child.tree, nullptr); }
void Node::removeAllChildren() { tree.removeAllChildren (nullptr); }
// A root has no parent, which gives -1.
int Node::getIndexInParent() const { return tree.getParent().indexOf (tree); }
Node Node::getParent() const { return Node (tree.getParent()); }

std::vector<Node> Node::getChildren() const
{
    std::vector<Node> children;
    // Reserving matters beyond speed: a growing vector would copy the handles, and each copy
    // registers itself on its tree again. The list is a snapshot that later additions or removals
    // do not alter.
    children.reserve (static_cast<size_t> (tree.getNumChildren()));
    for (const auto& child : tree)
        children.emplace_back (child);
    return children;
}

void Node::removeFromParent()
{
    if (auto parent = tree.getParent(); parent.isValid())
        parent.removeChild (tree, nullptr);
}

void Node::resetChildren()
{
    removeAllChildren();

    // The same hook as in the constructor, but here it runs on a node whose properties hold their
    // current values rather than the defaults.
    if (const auto* definition = getTypeDefinition(); definition != nullptr && definition->onCreate)
        definition->onCreate (*this);
}

//==============================================================================
juce::ValueTree Node::createSavedTree (const juce::Identifier& attribute) const
{
    // A bare ValueTree rather than a Node, so that no defaults and no onCreate children slip into
    // the saved copy.
    juce::ValueTree saved (tree.getType());

    if (const auto* definition = getTypeDefinition())
    {
        for (const auto& [id, property] : definition->properties)
        {
            // An empty attribute has no special meaning here, unlike in resetToDefaults;
            // isSelectedBy alone decides.
            if (! property.isSelectedBy (attribute))
                continue;

            const auto value = tree.getProperty (id);
            saved.setProperty (id, property.toStorageText ? juce::var (property.toStorageText (value)) : value, nullptr);
        }
    }

    for (const auto& child : tree)
        saved.appendChild (Node (child).createSavedTree (attribute), nullptr);

    return saved;
}

bool Node::restoreFromTree (const juce::ValueTree& source, const juce::Identifier& attribute)
{
    return restore (source, attribute, 0);
}

bool Node::restore (const juce::ValueTree& source, const juce::Identifier& attribute, int depth)
{
    // Tested before the first write, so a source of another type leaves the node as it was.
    if (! tree.isValid() || source.getType() != tree.getType())
        return false;

    if (const auto* definition = getTypeDefinition())
    {
        // Properties the attribute does not select keep their present values.
        for (const auto& [id, property] : definition->properties)
        {
            if (! property.isSelectedBy (attribute))
                continue;

            if (const auto* stored = source.getPropertyPointer (id))
            {
                auto value = *stored;
                if (property.fromStorageText)
                    value = property.fromStorageText (value.toString());
                // The constraint runs here and again inside setProperty, so a constrain function
                // has to leave an already constrained value as it is.
                if (property.constrain)
                    property.constrain (value);
                setProperty (id, value);
            }
            else
            {
                tree.setProperty (id, property.makeDefaultValue(), nullptr);
            }
        }
    }

    // Children are replaced, not merged, including those onCreate has just made. Handles held on
    // the old children now point at detached nodes.
    removeAllChildren();

    // The node restored first has depth 0. One at depth 32 still gets its properties but no
    // children, so depth 33 is never built.
    if (depth >= maxRestoreDepth)
        return true;

    for (const auto& sourceChild : source)
    {
        // Only registered types can be built; anything else in an untrusted
        // source is dropped rather than turned into an untyped node.
        if (NodeTypeRegistry::findNodeType (sourceChild.getType()) == nullptr)
            continue;

        Node child (sourceChild.getType());
        // Filled before it is attached, so listeners on the parent get one call for a complete
        // child instead of one for each step.
        child.restore (sourceChild, attribute, depth + 1);
        addChild (child);
    }

    return true;
}

bool Node::saveToFile (const juce::File& file, const juce::Identifier& attribute, bool overwrite) const
{
    // A directory is refused even when overwriting is allowed.
    if ((file.exists() && ! overwrite) || file.isDirectory())
        return false;

    const auto xml = createSavedTree (attribute).createXml();
    if (xml == nullptr)
        return false;

    // The old file stays in place until the new one is completely written.
    juce::TemporaryFile temporary (file);
    // If writing fails, the replacement is not attempted and the target stays untouched; the
    // temporary file is deleted when its object goes out of scope.
    return xml->writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
}

bool Node::loadFromFile (const juce::File& file, const juce::Identifier& attribute)
{
    const auto xml = Zo::Pim::parseBoundedXmlFile (file, maxSavedFileBytes);
    if (xml == nullptr)
        return false;

    // Numbers arrive from XML as strings, so a constrain function can be handed text where a
    // number is meant.
    return restoreFromTree (juce::ValueTree::fromXml (*xml), attribute);
}

void Node::saveSettings (juce::PropertySet& settings) const
{
    const auto* definition = getTypeDefinition();
    if (definition == nullptr)
        return;

    for (const auto& [id, property] : definition->properties)
    {
        if (! property.isSelectedBy (Ids::SavedToSettings))
            continue;

        const auto value = tree.getProperty (id);
        // The key is the bare property name, so two nodes saved into the same set would overwrite
        // each other's properties of the same name.
        settings.setValue (id.toString(), property.toStorageText ? juce::var (property.toStorageText (value)) : value);
    }
}

void Node::loadSettings (juce::PropertySet& settings)
{
    const auto* definition = getTypeDefinition();
    if (definition == nullptr)
        return;

    for (const auto& [id, property] : definition->properties)
    {
        // A missing key leaves the present value alone, whereas restoring from a tree falls back
        // to the default.
        if (! property.isSelectedBy (Ids::SavedToSettings) || ! settings.containsKey (id.toString()))
            continue;

        juce::var value (settings.getValue (id.toString()));
        if (property.fromStorageText)
            value = property.fromStorageText (value.toString());
        if (property.constrain)
            property.constrain (value);
        setProperty (id, value);
    }
}

//==============================================================================
void Node::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void Node::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void Node::callListeners (Call&& call)
{
    if (listeners.isEmpty())
        return;

    // Last added first. A listener may remove itself or others while being
    // called: those removed are not called afterwards, and none is called twice.
    const auto snapshot = listeners;
    for (int i = snapshot.size(); --i >= 0;)
    {
        auto* listener = snapshot.getUnchecked (i);
        // The live list decides: with A, B and C added in that order, C is called first, and if it
        // removes A, only B follows. A listener added meanwhile is not in the snapshot and hears
        // the next change. The handle must outlive the loop, which reads its list after every
        // call.
        if (listeners.contains (listener))
            call (*listener);
    }
}

void Node::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // ValueTree also reports changes made further down the tree; only those of this very node are
    // passed on.
    if (changed == tree)
        callListeners ([this, &property] (Listener& l) { l.nodePropertyChanged (*this, property); });
}

void Node::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == tree)
    {
        // ValueTree gives no index for an addition, so it is looked up once the child is in place.
        const auto index = tree.indexOf (child);
        callListeners ([this, index] (Listener& l) { l.nodeChildAdded (*this, index); });
    }
}

void Node::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (parent == tree)
    {
        // The child is already detached, so its getParent gives no tree, and index is the place it
        // had. The handle lives only for this round of calls; a listener that wants to keep the
        // node copies it.
        Node removed (child);
        callListeners ([this, &removed, index] (Listener& l) { l.nodeChildRemoved (*this, removed, index); });
    }
}
} // namespace Zo::Products::Qel3::Common::State
