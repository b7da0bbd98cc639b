/*
 * Binds a callback to an owner that can run or queue it. The owner is told of each attach and
 * detach, and the pending flag, set by markPending, lets the function wait in the queue only once.
 * Without a callback, a run does nothing.
 */
#include "common/state/UpdateFunction.h"

namespace Zo::Products::Qel3::Common::State
{
UpdateFunction::~UpdateFunction()
{
    detach();
}

void UpdateFunction::setCallback (std::function<void()> function)
{
    callback = std::move (function);
}

void UpdateFunction::setKeys (const juce::Array<juce::Identifier>& newKeys)
{
    keys = newKeys;

    if (owner != nullptr)
    {
        auto* controller = owner;
        controller->detach (this);
        controller->attach (this);
        runAndDequeue();
    }
}

void UpdateFunction::attachTo (UpdateFunctionOwner* controller, bool runNow)
{
    detach();

    if (controller == nullptr)
        return;

    owner = controller;
    controller->attach (this);

    if (runNow)
        runAndDequeue();
}

void UpdateFunction::detach()
{
    if (owner != nullptr)
    {
        auto* controller = owner;
        // Cleared before the call, so a nested detach finds no owner and returns.
        owner = nullptr;
        controller->detach (this);
    }
}

void UpdateFunction::invokeNow()
{
    runAndDequeue();
}

void UpdateFunction::runAndDequeue()
{
    if (! callback)
        return;

    callback();
    // Cleared after the callback, and then dequeued, so a run the callback itself queued is
    // dropped too.
    pending = false;

    if (owner != nullptr)
        owner->dequeue (this);
}

void UpdateFunction::perform()
{
    if (pending && callback)
    {
        callback();
        pending = false;
    }
}

bool UpdateFunction::markPending()
{
    if (pending)
        return false;

    pending = true;
    return true;
}

void UpdateFunction::cancel()
{
    pending = false;
}
} // namespace Zo::Products::Qel3::Common::State
