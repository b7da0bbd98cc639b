#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Zo::Pim
{

/** An unbounded single-producer single-consumer queue whose nodes are
    recycled.

    Every node ever allocated stays in one chain running from the producer's
    oldest reusable node (firstFree) through the consumer's current node (head)
    to the newest item (last); the item to pop next sits in head's successor.
    The producer reuses the nodes the consumer has moved past and allocates
    only when all of them are in flight, so a queue given enough spare nodes
    at construction never allocates again.

    Threads: exactly one producer thread calls push, exactly one consumer
    thread calls pop, hasItems and consumeInPlace; neither takes a lock. push
    is real-time safe as long as fewer than the spare nodes are in flight;
    pop never allocates or frees. consumeInPlace lets the consumer use an
    item without moving it out, so the item is destroyed later, by the
    producer when it reuses the node: that is how a real-time consumer avoids
    destroying what it receives. Construction and destruction belong to
    neither thread's real-time work.
*/
template <typename T>
class SpscQueue
{
public:
    explicit SpscQueue (int32_t spareNodes = 0)
    {
        Node* first = new Node();
        last = firstFree = freeLimit = first;
        head.store (first, std::memory_order_relaxed);
        numNodes = 1;

        // The spare nodes go in front of firstFree: they are behind the
        // consumer from the start, free for the producer.
        for (int32_t i = 0; i < spareNodes; ++i)
        {
            Node* n = new Node();
            n->next.store (firstFree, std::memory_order_relaxed);
            firstFree = n;
            ++numNodes;
        }
    }

    ~SpscQueue()
    {
        Node* n = firstFree;
        while (n != nullptr)
        {
            Node* next = n->next.load (std::memory_order_relaxed);
            delete n;
            n = next;
        }
    }

    SpscQueue (const SpscQueue&) = delete;
    SpscQueue& operator= (const SpscQueue&) = delete;

    /** Producer only. Allocates a node only when every node is in flight. */
    void push (T item)
    {
        Node* n = takeNode();
        n->next.store (nullptr, std::memory_order_relaxed);
        n->item = std::move (item);
        last->next.store (n, std::memory_order_release);
        last = n;
    }

    /** Consumer only. Moves the oldest item into out; false, leaving out
        untouched, when the queue is empty. */
    bool pop (T& out) noexcept (std::is_nothrow_move_assignable_v<T>)
    {
        Node* h = head.load (std::memory_order_relaxed);
        Node* n = h->next.load (std::memory_order_acquire);
        if (n == nullptr)
            return false;
        out = std::move (n->item);
        head.store (n, std::memory_order_release);
        return true;
    }

    /** Consumer only. Calls use (T&) on the oldest item, leaves the item in
        its node and moves on; false when the queue is empty. */
    template <typename Use>
    bool consumeInPlace (Use&& use)
    {
        Node* h = head.load (std::memory_order_relaxed);
        Node* n = h->next.load (std::memory_order_acquire);
        if (n == nullptr)
            return false;
        use (n->item);
        head.store (n, std::memory_order_release);
        return true;
    }

    /** Consumer only. */
    bool hasItems() const noexcept
    {
        return head.load (std::memory_order_relaxed)->next.load (std::memory_order_acquire) != nullptr;
    }

    /** Producer only: the nodes allocated so far, spare and in flight. */
    int32_t getNumNodes() const noexcept { return numNodes; }

private:
    struct Node
    {
        std::atomic<Node*> next { nullptr };
        T item {};
    };

    Node* takeNode()
    {
        if (firstFree == freeLimit)
        {
            freeLimit = head.load (std::memory_order_acquire);
            if (firstFree == freeLimit)
            {
                ++numNodes;
                return new Node();
            }
        }
        Node* n = firstFree;
        firstFree = n->next.load (std::memory_order_relaxed);
        return n;
    }

    // Producer side.
    Node* last = nullptr;
    Node* firstFree = nullptr;
    Node* freeLimit = nullptr;
    int32_t numNodes = 0;

    // Consumer side, on a cache line of its own.
    alignas (64) std::atomic<Node*> head { nullptr };
};

} // namespace Zo::Pim
