/*
 * Passes functions to the message thread through a ring of cells, each with a sequence number that
 * says whose turn it is. A producer claims a position, fills its cell and publishes it; the async
 * update then takes the cells in order and frees them for the next lap.
 */
#include "toolkit/widgets/support/MessageThreadCallQueue.h"

namespace Zo::Pim
{

MessageThreadCallQueue::MessageThreadCallQueue (int capacity)
{
    // A capacity of 1000 gives 1024 cells; 1 or less gives 2. The power of two lets the mask
    // replace a modulo.
    uint64_t size = 2;
    while (size < static_cast<uint64_t> (std::max (2, capacity)))
        size <<= 1;
    mask = size - 1;
    sequences = std::make_unique<std::atomic<uint64_t>[]> (size);
    cells = std::make_unique<std::function<void()>[]> (size);
    // A sequence equal to the position marks the cell as free for that position.
    for (uint64_t i = 0; i < size; ++i)
        sequences[i].store (i, std::memory_order_relaxed);
}

MessageThreadCallQueue::~MessageThreadCallQueue()
{
    // Pending updates must end before the members go; functions still queued are destroyed without
    // running.
    cancelPendingUpdate();
}

bool MessageThreadCallQueue::call (std::function<void()> function, bool forceAsync)
{
    if (! forceAsync && juce::MessageManager::existsAndIsCurrentThread())
    {
        function();
        return true;
    }
    const bool queued = enqueue (function);
    // Triggered even when the queue was full, so that it gets drained.
    triggerAsyncUpdate();
    return queued;
}

bool MessageThreadCallQueue::enqueue (std::function<void()>& function)
{
    auto position = enqueuePosition.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& sequence = sequences[position & mask];
        const auto s = sequence.load (std::memory_order_acquire);
        if (s == position)
        {
            // On failure this reloads position, and the loop tries again with the new one.
            if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cells[position & mask] = std::move (function);
                // The release store pairs with the consumer's acquire load, so the function is
                // complete before it is seen.
                sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (s < position)
        {
            return false; // full
        }
        else
        {
            position = enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

bool MessageThreadCallQueue::dequeue (std::function<void()>& function)
{
    auto position = dequeuePosition.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& sequence = sequences[position & mask];
        const auto s = sequence.load (std::memory_order_acquire);
        if (s == position + 1)
        {
            if (dequeuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                function = std::move (cells[position & mask]);
                // Destroys what the function captured now rather than when the cell is next
                // filled.
                cells[position & mask] = nullptr;
                // With 4 cells, the cell for position 1 goes from sequence 1 to 2 when filled and
                // to 5 when emptied, which frees it for position 5.
                sequence.store (position + mask + 1, std::memory_order_release);
                return true;
            }
        }
        else if (s < position + 1)
        {
            return false; // empty
        }
        else
        {
            position = dequeuePosition.load (std::memory_order_relaxed);
        }
    }
}

void MessageThreadCallQueue::handleAsyncUpdate()
{
    std::function<void()> function;
    while (dequeue (function))
        if (function)
            function();
}

} // namespace Zo::Pim
