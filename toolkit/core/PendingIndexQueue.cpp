/*
 * Passes changed indexes from many threads to one through a ring of atomics. An index goes through
 * three steps: its pending flag is claimed, a write ticket picks its slot, and the index is stored
 * there; pop undoes these and frees the flag last. The value queue keeps the newest float beside
 * this and queues only the index, so several changes before a pop arrive as one.
 */
#include "toolkit/core/PendingIndexQueue.h"

#include <algorithm>

namespace Zo::Pim
{

void PendingIndexQueue::resize (int32_t numIndexes)
{
    indexCount = (uint64_t) std::max (numIndexes, 0);
    capacity = std::max<uint64_t> (indexCount + 1, 2);
    ring = std::make_unique<std::atomic<int32_t>[]> ((size_t) capacity);
    pending = std::make_unique<std::atomic<int32_t>[]> ((size_t) std::max<uint64_t> (indexCount, 1));
    // Slots must start as emptySlot, since a zero would read as a published index 0.
    for (uint64_t i = 0; i < capacity; ++i)
        ring[i].store (emptySlot);
    for (uint64_t i = 0; i < indexCount; ++i)
        pending[i].store (0);
    writeTicket.store (0);
    readTicket.store (0);
}

void PendingIndexQueue::push (int32_t index) noexcept
{
    if (index < 0 || (uint64_t) index >= indexCount)
        return;

    int32_t expected = 0;
    // Of several threads pushing the same index, one changes the flag from 0 to 1 and goes on; the
    // others leave, as the index is already waiting.
    if (! pending[index].compare_exchange_strong (expected, 1))
        return;

    const auto ticket = writeTicket.fetch_add (1);
    // Tickets only grow and wrap by remainder: with 3 indexes the ring has 4 slots, and ticket 5
    // uses slot 1.
    ring[ticket % capacity].store (index);
}

void PendingIndexQueue::pushAll() noexcept
{
    for (uint64_t i = 0; i < indexCount; ++i)
        push ((int32_t) i);
}

bool PendingIndexQueue::pop (int32_t& index) noexcept
{
    const auto ticket = readTicket.load();
    if (ticket == writeTicket.load())
        return false;

    auto& slot = ring[ticket % capacity];
    const int32_t value = slot.load();
    if (value == emptySlot)
        return false; // claimed, not yet published

    // The slot is emptied before the flag is freed. Once the flag is 0 the index may be pushed
    // again, so freeing it earlier could put more tickets in flight than the ring has room for.
    slot.store (emptySlot);
    readTicket.store (ticket + 1);
    pending[value].store (0);
    index = value;
    return true;
}

int32_t PendingIndexQueue::size() const noexcept
{
    return (int32_t) (writeTicket.load() - readTicket.load());
}

//==============================================================================
PendingValueQueue::PendingValueQueue (int32_t numValues)
    : count (std::max (numValues, 0)),
      values (std::make_unique<std::atomic<float>[]> ((size_t) std::max (count, 1))),
      queue (numValues)
{
    for (int32_t i = 0; i < count; ++i)
        values[(size_t) i].store (0.0f);
}

void PendingValueQueue::setValue (int32_t index, float value) noexcept
{
    if (index >= 0 && index < count)
        values[(size_t) index].store (value);
}

void PendingValueQueue::setValueAndQueue (int32_t index, float value) noexcept
{
    setValue (index, value);
    queue.push (index);
}

float PendingValueQueue::getValue (int32_t index) const noexcept
{
    return index >= 0 && index < count ? values[(size_t) index].load() : 0.0f;
}

bool PendingValueQueue::pop (int32_t& index, float& value) noexcept
{
    if (! queue.pop (index))
        return false;
    // Read after the flag was freed: a value stored later than this read queues its index again,
    // so no change is missed.
    value = values[(size_t) index].load();
    return true;
}

} // namespace Zo::Pim
