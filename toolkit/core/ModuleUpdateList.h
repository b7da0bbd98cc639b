#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Zo::Pim
{

/** The road by which the message thread hands closures to the audio thread,
    where they run against a target (the correction engine's processing
    module) at the start of a block.

    Every update waits in a slot. A slot is in the queue at most once and
    holds only its newest closure: queueing again before the audio thread got
    to it replaces the older closure, which then never runs. A slot made by
    makeSlot lives as long as the list (one per binding); queueOneShot makes a
    slot for a single closure, so every one-shot update runs, in order.

    Threads: queue, queueOneShot and makeSlot are the producer side and run on
    one thread at a time (the message thread); they allocate a node only when
    no recycled one is free. run is the single consumer (the audio thread, or
    prepare while nothing processes): it only exchanges pointers and returns
    nodes to their pools; it never allocates, frees or destroys, so closures
    (and whatever they keep alive) are destroyed on the producer's thread when
    their nodes are reused, or by the destructor.
*/
template <typename Target>
class ModuleUpdateList
{
public:
    using Closure = std::function<void (Target&)>;

    struct ClosureNode
    {
        std::atomic<ClosureNode*> next { nullptr };
        Closure closure;
    };

    class Slot
    {
    public:
        explicit Slot (bool isOneShot) : oneShot (isOneShot) {}

    private:
        friend class ModuleUpdateList;
        std::atomic<ClosureNode*> pending { nullptr };
        const bool oneShot;
    };

    ModuleUpdateList()
    {
        slotHead = new QueueNode();
        slotTail.store (slotHead, std::memory_order_relaxed);
        queueNodePoolHead = new QueueNode();
        queueNodePoolTail.store (queueNodePoolHead, std::memory_order_relaxed);
        closurePoolHead = new ClosureNode();
        closurePoolTail.store (closurePoolHead, std::memory_order_relaxed);
    }

    /** Destroys every node, pending closures unrun, and every slot. Neither
        side may be running. */
    ~ModuleUpdateList()
    {
        // Entries still queued: their closures never ran.
        for (auto* node = slotHead->next.load (std::memory_order_acquire); node != nullptr;)
        {
            auto* next = node->next.load (std::memory_order_acquire);
            if (node->slot != nullptr)
            {
                delete node->slot->pending.exchange (nullptr, std::memory_order_acq_rel);
                if (node->slot->oneShot)
                    delete node->slot;
            }
            delete node;
            node = next;
        }
        delete slotHead; // the stub's slot, if any, is also carried by a pool node

        for (auto* node = queueNodePoolHead; node != nullptr;)
        {
            auto* next = node->next.load (std::memory_order_acquire);
            if (node->slot != nullptr && node->slot->oneShot)
                delete node->slot;
            delete node;
            node = next;
        }
        for (auto* node = closurePoolHead; node != nullptr;)
        {
            auto* next = node->next.load (std::memory_order_acquire);
            delete node;
            node = next;
        }
    }

    ModuleUpdateList (const ModuleUpdateList&) = delete;
    ModuleUpdateList& operator= (const ModuleUpdateList&) = delete;

    /** A slot that lives as long as the list. Producer side. */
    Slot& makeSlot()
    {
        ownedSlots.push_back (std::make_unique<Slot> (false));
        return *ownedSlots.back();
    }

    /** Puts the closure in the slot, replacing one that has not run yet. */
    void queue (Slot& slot, Closure closure)
    {
        auto* node = takeClosureNode();
        node->closure = std::move (closure); // a recycled node's old closure dies here
        node->next.store (nullptr, std::memory_order_relaxed);

        if (auto* older = slot.pending.exchange (node, std::memory_order_acq_rel))
        {
            // Not taken yet: newest wins. The slot is already queued.
            older->closure = nullptr;
            delete older;
            return;
        }

        auto* entry = takeQueueNode();
        entry->slot = &slot;
        entry->next.store (nullptr, std::memory_order_relaxed);
        auto* previous = slotTail.exchange (entry, std::memory_order_acq_rel);
        previous->next.store (entry, std::memory_order_release);
    }

    /** Queues a closure in a slot of its own: it runs even when others follow. */
    void queueOneShot (Closure closure)
    {
        queue (*new Slot (true), std::move (closure));
    }

    /** Runs every queued closure against the target, in queue order; returns
        how many ran. */
    int run (Target& target) noexcept
    {
        for (int ran = 0;;)
        {
            auto* stub = slotHead;
            auto* next = stub->next.load (std::memory_order_acquire);
            if (next == nullptr)
                return ran;

            Slot* slot = next->slot;
            slotHead = next;
            stub->slot = slot; // the recycled node carries the slot, so a one-shot slot is freed on reuse

            if (auto* node = slot->pending.exchange (nullptr, std::memory_order_acq_rel))
            {
                node->closure (target);
                ++ran;
                pushNode (closurePoolTail, node);
            }
            pushNode (queueNodePoolTail, stub);
        }
    }

private:
    struct QueueNode
    {
        std::atomic<QueueNode*> next { nullptr };
        Slot* slot = nullptr;
    };

    template <typename Node>
    static void pushNode (std::atomic<Node*>& tail, Node* node) noexcept
    {
        node->next.store (nullptr, std::memory_order_relaxed);
        auto* previous = tail.exchange (node, std::memory_order_acq_rel);
        previous->next.store (node, std::memory_order_release);
    }

    // A pool hands back its oldest node once a newer one stands behind it.
    template <typename Node>
    static Node* popNode (Node*& head) noexcept
    {
        auto* next = head->next.load (std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        auto* node = head;
        head = next;
        return node;
    }

    ClosureNode* takeClosureNode()
    {
        if (auto* node = popNode (closurePoolHead))
            return node;
        return new ClosureNode();
    }

    QueueNode* takeQueueNode()
    {
        if (auto* node = popNode (queueNodePoolHead))
        {
            if (node->slot != nullptr && node->slot->oneShot)
                delete node->slot;
            node->slot = nullptr;
            return node;
        }
        return new QueueNode();
    }

    // Slot queue: producers link at the tail, the consumer follows from its stub.
    QueueNode* slotHead = nullptr;
    std::atomic<QueueNode*> slotTail { nullptr };
    // Pools: the consumer pushes at the tail, the producer takes from the head.
    QueueNode* queueNodePoolHead = nullptr;
    std::atomic<QueueNode*> queueNodePoolTail { nullptr };
    ClosureNode* closurePoolHead = nullptr;
    std::atomic<ClosureNode*> closurePoolTail { nullptr };
    std::vector<std::unique_ptr<Slot>> ownedSlots;
};

} // namespace Zo::Pim
