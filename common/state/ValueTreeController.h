#pragma once

#include "common/state/Node.h"
#include "common/state/UpdateFunction.h"
#include "common/state/UpdateQueue.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Zo::Products::Qel3::Common::State
{
/** Watches one or more nodes and routes each changed property to the update
    functions that watch its key: run at once without a queue (or when marked
    immediate), queued once otherwise. The queue is not owned and must outlive
    the controller. Message thread only.
*/
class ValueTreeController : public Node::Listener,
                            public UpdateFunctionOwner
{
public:
    using ChildAddedCallback = std::function<void (Node& parent, int index)>;
    using ChildRemovedCallback = std::function<void (Node& parent, Node& child, int index)>;

    explicit ValueTreeController (UpdateQueue* queue = nullptr);
    ValueTreeController (UpdateQueue* queue, const Node& node);
    ValueTreeController (const ValueTreeController&) = delete;
    ValueTreeController& operator= (const ValueTreeController&) = delete;
    /** Detaches every attached function and deletes the owned ones; functions
        owned elsewhere survive, detached. */
    ~ValueTreeController() override;

    /** A new function owned by this controller; with runNow its callback runs
        once at once against the current state. */
    UpdateFunction* addUpdateFunction (const juce::Array<juce::Identifier>& keys, std::function<void()> callback,
                                       bool immediate = false, bool runNow = true);
    /** Hands an owned function back, detached; null when not owned here. */
    std::unique_ptr<UpdateFunction> removeUpdateFunction (UpdateFunction* function);

    /** Watches one more handle on the node (a node added twice is watched twice). */
    void addNode (const Node& node);
    /** Stops the first watch on that node's tree. */
    void removeNode (const Node& node);
    void removeNode (const juce::ValueTree& tree);

    void setChildAddedCallback (ChildAddedCallback callback) { childAdded = std::move (callback); }
    void setChildRemovedCallback (ChildRemovedCallback callback) { childRemoved = std::move (callback); }

    /** Calls the child-added callback for every child of every watched node. */
    void replayChildrenAdded();

    /** Runs every attached function now, in attach order. */
    void invokeAll();

    /** Runs the function now, or queues it when there is a queue and it is not
        immediate. */
    void trigger (UpdateFunction* function);
    void dequeue (UpdateFunction* function) override;

    /** Called by UpdateFunction: enter or leave the attached list and key map. */
    void attach (UpdateFunction* function) override;
    void detach (UpdateFunction* function) override;

    UpdateQueue* getQueue() const noexcept { return queue; }

    // Node::Listener
    void nodePropertyChanged (Node& node, const juce::Identifier& property) override;
    void nodeChildAdded (Node& parent, int index) override;
    void nodeChildRemoved (Node& parent, Node& child, int index) override;

private:
    bool isAttached (const UpdateFunction* function) const;

    std::vector<std::unique_ptr<UpdateFunction>> owned;
    std::vector<std::unique_ptr<Node>> watched; // handles register their own address with the tree
    UpdateQueue* queue = nullptr;
    std::vector<UpdateFunction*> attached;
    std::unordered_map<juce::Identifier, std::vector<UpdateFunction*>, IdentifierHash> keyMap;
    ChildAddedCallback childAdded;
    ChildRemovedCallback childRemoved;
};
} // namespace Zo::Products::Qel3::Common::State
