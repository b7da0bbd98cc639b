#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

namespace Zo::Products::Qel3::Correction::Engine
{

/** Lock-free queue from exactly one producer thread to exactly one consumer
    thread. Nodes the consumer has passed are reused by the producer, so with
    enough spare nodes neither side allocates; push never fails (it allocates
    one more node when every node is in flight, and keeps it for reuse).

    Threads: push on the producer only; pop, hasItems and consumeInPlace on the
    consumer only. pop and hasItems never allocate, free or destroy anything;
    pop moves the value out (the moved-from value stays in its node).
    consumeInPlace lets the consumer use a value without moving it out, so the
    value is destroyed later by the producer when it reuses the node: that is
    how a real-time consumer avoids destroying what it receives. */
template <typename T>
class SpscQueue
{
public:
    explicit SpscQueue (int numSpareNodes = 0)
    {
        auto* dummy = new Node();
        consumerPosition.store (dummy, std::memory_order_relaxed);
        tail = dummy;
        cachedConsumerPosition = dummy;
        firstSpare = dummy;
        for (int i = 0; i < numSpareNodes; ++i)
        {
            auto* spare = new Node();
            spare->next.store (firstSpare, std::memory_order_relaxed);
            firstSpare = spare;
        }
    }

    ~SpscQueue()
    {
        for (auto* node = firstSpare; node != nullptr;)
        {
            auto* next = node->next.load (std::memory_order_relaxed);
            delete node;
            node = next;
        }
    }

    SpscQueue (const SpscQueue&) = delete;
    SpscQueue& operator= (const SpscQueue&) = delete;

    void push (T value)
    {
        auto* node = takeNode();
        node->value = std::move (value);
        node->next.store (nullptr, std::memory_order_relaxed);
        tail->next.store (node, std::memory_order_release);
        tail = node;
    }

    bool pop (T& out) noexcept (std::is_nothrow_move_assignable_v<T>)
    {
        auto* position = consumerPosition.load (std::memory_order_relaxed);
        auto* next = position->next.load (std::memory_order_acquire);
        if (next == nullptr)
            return false;
        out = std::move (next->value);
        consumerPosition.store (next, std::memory_order_release);
        return true;
    }

    /** Calls use (T&) on the next waiting value, leaves the value in its node
        and moves on; false when nothing waits. */
    template <typename Use>
    bool consumeInPlace (Use&& use)
    {
        auto* position = consumerPosition.load (std::memory_order_relaxed);
        auto* next = position->next.load (std::memory_order_acquire);
        if (next == nullptr)
            return false;
        use (next->value);
        consumerPosition.store (next, std::memory_order_release);
        return true;
    }

    bool hasItems() const noexcept
    {
        return consumerPosition.load (std::memory_order_relaxed)->next.load (std::memory_order_acquire) != nullptr;
    }

private:
    struct Node
    {
        std::atomic<Node*> next { nullptr };
        T value {};
    };

    Node* takeNode()
    {
        if (firstSpare == cachedConsumerPosition)
            cachedConsumerPosition = consumerPosition.load (std::memory_order_acquire);
        if (firstSpare != cachedConsumerPosition)
        {
            auto* node = firstSpare;
            firstSpare = node->next.load (std::memory_order_relaxed);
            return node;
        }
        return new Node();
    }

    // Consumer side, on a cache line of its own.
    alignas (64) std::atomic<Node*> consumerPosition { nullptr };

    // Producer side.
    alignas (64) Node* tail = nullptr;
    Node* firstSpare = nullptr;
    Node* cachedConsumerPosition = nullptr;
};

} // namespace Zo::Products::Qel3::Correction::Engine
