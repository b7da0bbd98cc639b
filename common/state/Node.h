#pragma once

#include "common/state/NodeTypeDefinition.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace Zo::Products::Qel3::Common::State
{
/** A handle on one node of a product state tree. The tree is a
    juce::ValueTree shared by every handle on the same node; the handle adds
    typing (every write goes through the type's PropertyDefinition) and its own
    list of listeners, to which it forwards the changes of its own node.

    Message thread only: every operation and every listener call runs
    synchronously on the thread that makes the change. No undo manager.
*/
class Node : public juce::ValueTree::Listener
{
public:
    /** Told about changes of the node a handle is on. Listeners are called from
        the last added to the first and may remove themselves or others while
        being called. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void nodePropertyChanged (Node& node, const juce::Identifier& property) = 0;
        virtual void nodeChildAdded (Node& parent, int index) = 0;
        virtual void nodeChildRemoved (Node& parent, Node& child, int index) = 0;
    };

    /** A handle on no tree. */
    Node();
    /** A new node of the type: every declared property at its default, then the
        type's onCreate hook. */
    explicit Node (const juce::Identifier& type);
    /** A handle on an existing tree; nothing is set and no hook runs. */
    explicit Node (const juce::ValueTree& existing);
    /** Shares the other handle's tree; starts with no listeners. */
    Node (const Node& other);
    /** Takes the other handle's tree; keeps this handle's listeners. */
    Node& operator= (const Node& other);
    ~Node() override;

    bool isValid() const { return tree.isValid(); }
    juce::Identifier getType() const { return tree.getType(); }
    bool operator== (const Node& other) const { return tree == other.tree; }
    bool operator!= (const Node& other) const { return tree != other.tree; }

    //==========================================================================
    /** Constrains the value through the property's definition and stores it.
        An undeclared property raises std::out_of_range and changes nothing. */
    void setProperty (const juce::Identifier& property, const juce::var& value);
    /** The stored value; void when the tree holds none. Never raises. */
    juce::var getProperty (const juce::Identifier& property) const;
    bool hasDefinition (const juce::Identifier& property) const;
    /** Raises std::out_of_range for an undeclared property. */
    const PropertyDefinition& getPropertyDefinition (const juce::Identifier& property) const;
    /** The registered type, or null. */
    const NodeTypeDefinition* getTypeDefinition() const;

    /** Writes the default of every property selected by the attribute (every
        property for an empty identifier) through setProperty; when recursive,
        runs the type's onReset hook or else resets every child the same way. */
    void resetToDefaults (bool recursive, const juce::Identifier& attribute = {});
    /** Removes every property and stores every default, without a hook. */
    void resetAllToDefaults();

    //==========================================================================
    void addChild (const Node& child);
    void insertChild (const Node& child, int index);
    /** A handle on no tree when the index is out of range. */
    Node getChild (int index) const;
    std::vector<Node> getChildren() const;
    int getNumChildren() const;
    void removeChild (int index);
    void removeChild (const Node& child);
    void removeAllChildren();
    void removeFromParent();
    /** Removes every child, then runs the type's onCreate hook. */
    void resetChildren();
    int getIndexInParent() const;
    Node getParent() const;
    juce::ValueTree getValueTree() const { return tree; }

    //==========================================================================
    /** The properties selected by the attribute, of this node and its
        descendants, each as its storage text where its type has one. */
    juce::ValueTree createSavedTree (const juce::Identifier& attribute) const;

    /** Takes the selected properties from a saved tree (parsed, constrained;
        absent ones take their defaults) and rebuilds the children from it.
        False, with nothing changed, when the source is of another type.
        Children of unregistered types are skipped and nesting is bounded, since
        the source may come from an untrusted session blob or file. */
    bool restoreFromTree (const juce::ValueTree& source, const juce::Identifier& attribute);

    /** Writes the saved tree as XML through a temporary file that replaces the
        target only when complete. False when the file exists and overwrite is
        false, or when writing fails. */
    bool saveToFile (const juce::File& file, const juce::Identifier& attribute, bool overwrite) const;

    /** Files of saved trees (target presets) hold a few kilobytes; a larger
        one is refused unread rather than parsed at instantiation. */
    static constexpr juce::int64 maxSavedFileBytes = 1024 * 1024;

    /** False when the file is missing, not a regular file of at most
        maxSavedFileBytes, not XML, nested too deeply or of another node type. */
    bool loadFromFile (const juce::File& file, const juce::Identifier& attribute);

    /** The "SavedToSettings" properties of this node (not its children). */
    void saveSettings (juce::PropertySet& settings) const;
    void loadSettings (juce::PropertySet& settings);

    //==========================================================================
    /** Ignores null and listeners already added. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** How deep restoreFromTree follows nested children. */
    static constexpr int maxRestoreDepth = 32;

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    void storeDefaults();
    bool restore (const juce::ValueTree& source, const juce::Identifier& attribute, int depth);

    template <typename Call>
    void callListeners (Call&& call);

    juce::ValueTree tree;
    juce::Array<Listener*> listeners;
};
} // namespace Zo::Products::Qel3::Common::State
