#pragma once

#include "common/state/UpdateQueue.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Zo::Products::Qel3::Common::State
{
class UpdateFunction;

/** What an update function attaches to: the ValueTreeController, which keeps
    the attached list and the key map. Declared here so that the function
    knows its owner only through these two calls. */
class UpdateFunctionOwner
{
public:
    virtual ~UpdateFunctionOwner() = default;
    /** Called by UpdateFunction: enter or leave the attached list and key map. */
    virtual void attach (UpdateFunction* function) = 0;
    virtual void detach (UpdateFunction* function) = 0;
    /** Takes the function out of the owner's queue, if it waits there. */
    virtual void dequeue (UpdateFunction* function) = 0;
};

/** A callback bound to the property keys it watches. Attached to one
    ValueTreeController, which runs it at once or queues it when one of the
    keys changes; while queued it is pending, so any number of changes before
    the next drain run it once. Message thread only.
*/
class UpdateFunction : public UpdateQueue::Element
{
public:
    UpdateFunction() = default;
    UpdateFunction (const UpdateFunction&) = delete;
    UpdateFunction& operator= (const UpdateFunction&) = delete;
    /** Detaches, which also takes it out of its owner's queue. */
    ~UpdateFunction() override;

    void setCallback (std::function<void()> function);

    /** Replaces the keys. When attached, the owner's key map follows them and
        the callback runs once at once. */
    void setKeys (const juce::Array<juce::Identifier>& newKeys);
    const juce::Array<juce::Identifier>& getKeys() const noexcept { return keys; }

    /** An immediate function never waits in a queue. */
    void setImmediate (bool shouldBeImmediate) noexcept { immediate = shouldBeImmediate; }
    bool isImmediate() const noexcept { return immediate; }

    /** Detaches from the current owner, then attaches to the controller (none
        for null); with runNow, the callback runs once at once. */
    void attachTo (UpdateFunctionOwner* controller, bool runNow);
    void detach();
    UpdateFunctionOwner* getOwner() const noexcept { return owner; }

    /** Runs the callback now and drops any queued run. */
    void invokeNow();

    bool isPending() const noexcept { return pending; }

    // UpdateQueue::Element
    void perform() override;
    bool markPending() override;
    void cancel() override;

private:
    void runAndDequeue();

    UpdateFunctionOwner* owner = nullptr;
    juce::Array<juce::Identifier> keys;
    std::function<void()> callback;
    bool pending = false;
    bool immediate = false;
};
} // namespace Zo::Products::Qel3::Common::State
