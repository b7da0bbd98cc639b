/*
 * Delivers property changes of watched nodes to the update functions registered for their keys,
 * and child changes to two plain callbacks. The key map finds the candidates, while the attached
 * list decides whether a function may still be called, which matters because callbacks can attach
 * or detach functions during a pass. Ownership is separate: a function can be attached here yet
 * owned elsewhere.
 */
#include "common/state/ValueTreeController.h"

#include <algorithm>

namespace Zo::Products::Qel3::Common::State
{
ValueTreeController::ValueTreeController (UpdateQueue* queueToUse)
    : queue (queueToUse)
{
}

ValueTreeController::ValueTreeController (UpdateQueue* queueToUse, const Node& node)
    : queue (queueToUse)
{
    addNode (node);
}

ValueTreeController::~ValueTreeController()
{
    // Iterates over a copy, because detaching a function removes it from the attached list.
    for (auto* function : std::vector<UpdateFunction*> (attached))
        function->detach();

    childAdded = nullptr;
    childRemoved = nullptr;
    keyMap.clear();
    watched.clear();
    attached.clear();
    owned.clear();
}

UpdateFunction* ValueTreeController::addUpdateFunction (const juce::Array<juce::Identifier>& keys,
                                                        std::function<void()> callback, bool immediate, bool runNow)
{
    auto function = std::make_unique<UpdateFunction>();
    function->setCallback (std::move (callback));
    // Keys and callback must be set before attachTo: attach() files the function under the keys it
    // has at that moment, and runNow needs the callback.
    function->setKeys (keys);
    function->setImmediate (immediate);

    auto* raw = function.get();
    owned.push_back (std::move (function));
    raw->attachTo (this, runNow);
    return raw;
}

std::unique_ptr<UpdateFunction> ValueTreeController::removeUpdateFunction (UpdateFunction* function)
{
    const auto found = std::find_if (owned.begin(), owned.end(), [function] (const auto& f) { return f.get() == function; });
    if (found == owned.end())
        return nullptr;

    // Moved out first, since erasing the entry would otherwise delete the function. Detaching then
    // clears it from the attached list, the key map and the queue before the caller receives it.
    auto released = std::move (*found);
    owned.erase (found);
    released->detach();
    return released;
}

void ValueTreeController::addNode (const Node& node)
{
    // Each handle is allocated separately so that its registered address stays the same when the
    // vector grows.
    watched.push_back (std::make_unique<Node> (node));
    watched.back()->addListener (this);
}

void ValueTreeController::removeNode (const Node& node)
{
    removeNode (node.getValueTree());
}

void ValueTreeController::removeNode (const juce::ValueTree& tree)
{
    // ValueTree equality means the same underlying tree, not equal contents.
    const auto found = std::find_if (watched.begin(), watched.end(), [&tree] (const auto& n) { return n->getValueTree() == tree; });
    if (found != watched.end())
        watched.erase (found);
}

void ValueTreeController::replayChildrenAdded()
{
    if (! childAdded)
        return;

    // Indexed with the size read anew on each pass, so a callback may add nodes; those are
    // replayed too.
    for (size_t n = 0; n < watched.size(); ++n)
    {
        auto& node = *watched[n];
        for (int i = 0; i < node.getNumChildren(); ++i)
            childAdded (node, i);
    }
}

void ValueTreeController::invokeAll()
{
    // An earlier callback may detach or delete a later function, so each is checked before it is
    // called. Functions attached during the pass are not run by it.
    for (auto* function : std::vector<UpdateFunction*> (attached))
        if (isAttached (function))
            function->invokeNow();
}

void ValueTreeController::trigger (UpdateFunction* function)
{
    if (function == nullptr)
        return;

    // Neither the keys nor the attached list is consulted here.
    if (queue == nullptr || function->isImmediate())
        function->invokeNow();
    else
        queue->add (function);
}

void ValueTreeController::dequeue (UpdateFunction* function)
{
    if (queue != nullptr)
        queue->remove (function);
}

void ValueTreeController::attach (UpdateFunction* function)
{
    if (function == nullptr)
        return;

    attached.push_back (function);
    // The keys are read once, now. A function without keys is still attached and runs through
    // invokeAll(), but no property change reaches it.
    for (const auto& key : function->getKeys())
        keyMap[key].push_back (function);
}

void ValueTreeController::detach (UpdateFunction* function)
{
    const auto found = std::find (attached.begin(), attached.end(), function);
    if (found == attached.end())
        return;

    attached.erase (found);
    // A run already queued is dropped as well, so the callback does not fire after detaching.
    dequeue (function);

    // Every entry goes, including those of a key the function lists twice: a
    // stale entry would route a later change to a detached or deleted function.
    for (auto& [key, functions] : keyMap)
        functions.erase (std::remove (functions.begin(), functions.end(), function), functions.end());
}

bool ValueTreeController::isAttached (const UpdateFunction* function) const
{
    // Compares addresses only and never dereferences, so it can be asked about a function that has
    // since been deleted.
    return std::find (attached.begin(), attached.end(), function) != attached.end();
}

void ValueTreeController::nodePropertyChanged (Node&, const juce::Identifier& property)
{
    const auto found = keyMap.find (property);
    if (found == keyMap.end())
        return;

    // The list as it stood when the change arrived: functions attached by a
    // callback take part from the next change on, detached ones are skipped.
    const auto functions = found->second;
    for (auto* function : functions)
    {
        // If the first callback removes the second function, the copied list still holds its
        // pointer; this check skips it.
        if (! isAttached (function))
            continue;

        if (queue != nullptr && ! function->isImmediate())
            queue->add (function);
        else
            function->invokeNow();
    }
}

void ValueTreeController::nodeChildAdded (Node& parent, int index)
{
    // Child changes bypass the queue and reach the callback within the notification itself, while
    // the index still fits the tree.
    if (childAdded)
        childAdded (parent, index);
}

void ValueTreeController::nodeChildRemoved (Node& parent, Node& child, int index)
{
    if (childRemoved)
        childRemoved (parent, child, index);
}
} // namespace Zo::Products::Qel3::Common::State
