#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Zo::Pim
{

/** A lock-free queue of the indexes 0..n - 1 in which an index waits at most
    once: any number of producer threads mark indexes as changed, one
    consumer thread takes them in order.

    push, pushAll, pop and size are lock-free and allocation-free; the
    constructor and resize allocate and must not run while the queue is used.

    A producer claims its ring slot by taking a ticket from one counter, then
    publishes the index in that slot. Because an index waits at most once,
    at most n tickets are ever outstanding and n + 1 slots never overflow; a
    slot the consumer reaches before its producer has published it simply
    reads as "not yet", so no index is lost and no empty slot is taken. */
class PendingIndexQueue
{
public:
    explicit PendingIndexQueue (int32_t numIndexes = 0) { resize (numIndexes); }

    void resize (int32_t numIndexes);

    /** Queues the index unless it is already waiting; out-of-range indexes are ignored. */
    void push (int32_t index) noexcept;
    void pushAll() noexcept;

    /** Takes the oldest waiting index; false when none is ready. Single consumer. */
    bool pop (int32_t& index) noexcept;

    /** Indexes queued and not yet taken (including ones still being published). */
    int32_t size() const noexcept;

    int32_t getNumIndexes() const noexcept { return (int32_t) indexCount; }

private:
    static constexpr int32_t emptySlot = -1;

    uint64_t indexCount = 0;
    uint64_t capacity = 2;
    std::unique_ptr<std::atomic<int32_t>[]> ring;
    std::unique_ptr<std::atomic<int32_t>[]> pending;
    std::atomic<uint64_t> writeTicket { 0 };
    std::atomic<uint64_t> readTicket { 0 };
};

/** A change queue for n float values: writers store a value and queue its
    index; the consumer pops each changed index once with its newest value.
    Same threading as PendingIndexQueue; values are single floats written
    atomically before the index is queued. */
class PendingValueQueue
{
public:
    explicit PendingValueQueue (int32_t numValues = 0);

    void setValue (int32_t index, float value) noexcept;
    void setValueAndQueue (int32_t index, float value) noexcept;
    float getValue (int32_t index) const noexcept;

    int32_t size() const noexcept { return queue.size(); }
    bool pop (int32_t& index, float& value) noexcept;

private:
    int32_t count = 0;
    std::unique_ptr<std::atomic<float>[]> values;
    PendingIndexQueue queue;
};

} // namespace Zo::Pim
