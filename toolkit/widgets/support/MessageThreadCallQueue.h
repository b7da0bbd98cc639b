#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace Zo::Pim
{

/** Runs functions on the message thread. On the message thread a call runs
    at once (unless forced to wait); from any other thread the function goes
    into a bounded lock-free queue of preallocated cells (several producers,
    the message thread the only consumer) and the message thread is woken.

    call() never blocks and takes no lock; it allocates only when the
    function does not fit std::function's small buffer (and the wake-up
    posts a message the first time). A full queue drops the function. */
class MessageThreadCallQueue : private juce::AsyncUpdater
{
public:
    /** capacity is rounded up to a power of two. */
    explicit MessageThreadCallQueue (int capacity = 1024);
    ~MessageThreadCallQueue() override;

    /** Returns false when the queue was full and the function was dropped. */
    bool call (std::function<void()> function, bool forceAsync = false);

    int getCapacity() const noexcept { return static_cast<int> (mask + 1); }

    /** Runs every queued function; the message thread's side. */
    void handleAsyncUpdate() override;

private:
    bool enqueue (std::function<void()>& function);
    bool dequeue (std::function<void()>& function);

    std::unique_ptr<std::atomic<uint64_t>[]> sequences;
    std::unique_ptr<std::function<void()>[]> cells;
    uint64_t mask;
    alignas (64) std::atomic<uint64_t> enqueuePosition { 0 };
    alignas (64) std::atomic<uint64_t> dequeuePosition { 0 };

    JUCE_DECLARE_NON_COPYABLE (MessageThreadCallQueue)
};

} // namespace Zo::Pim
