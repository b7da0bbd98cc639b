/*
 * Puts items through the single-producer, single-consumer queue and checks their order, how many
 * nodes it holds and when it allocates. Nodes the consumer has passed go back to the producer, so
 * a push allocates only when no spare or passed node is left. AllocationGuard scopes enclose the
 * stretches whose allocations are counted. The other tests cover two threads, destruction with
 * items still queued, and which side destroys a consumed item.
 */
#include "toolkit/core/SpscQueue.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using Zo::Pim::SpscQueue;

TEST (SpscQueue, KeepsOrderRecyclesNodesAndGrowsOnlyWhenFull)
{
    SpscQueue<int> queue (128);
    // 128 spare nodes and one more that is there even when the queue is empty.
    EXPECT_EQ (queue.getNumNodes(), 129);

    int out = -1;
    EXPECT_FALSE (queue.pop (out));
    EXPECT_EQ (out, -1); // untouched

    {
        // Pushing and popping through many times the spare nodes reuses them.
        Zo::Testing::AllocationGuard guard;
        for (int round = 0; round < 50; ++round)
        {
            // 100 in flight stays below the 128 spares. The 50 rounds pass 5000 items through 129
            // nodes, which works only if they are recycled.
            for (int i = 0; i < 100; ++i)
                queue.push (round * 1000 + i);
            for (int i = 0; i < 100; ++i)
            {
                ASSERT_TRUE (queue.pop (out));
                ASSERT_EQ (out, round * 1000 + i);
            }
        }
        EXPECT_EQ (guard.count(), 0);
    }
    EXPECT_EQ (queue.getNumNodes(), 129);

    // 200 in flight: more than the spares, so the queue grows, in order.
    for (int i = 0; i < 200; ++i)
        queue.push (i);
    EXPECT_GT (queue.getNumNodes(), 129);
    for (int i = 0; i < 200; ++i)
    {
        ASSERT_TRUE (queue.pop (out));
        ASSERT_EQ (out, i);
    }
    EXPECT_FALSE (queue.pop (out));

    // The grown chain is reused.
    const auto grown = queue.getNumNodes();
    for (int i = 0; i < 200; ++i)
        queue.push (i);
    EXPECT_EQ (queue.getNumNodes(), grown);
}

TEST (SpscQueue, DestructionFreesItemsStillQueued)
{
    auto counter = std::make_shared<int> (0);
    {
        SpscQueue<std::shared_ptr<int>> queue (4);
        for (int i = 0; i < 10; ++i)
            queue.push (std::shared_ptr<int> (counter));
        std::shared_ptr<int> out;
        ASSERT_TRUE (queue.pop (out));
        // The local counter, the popped copy in out and the nine still queued make 11. A popped
        // node that kept its own reference would make it 12.
        EXPECT_EQ (counter.use_count(), 11);
    }
    EXPECT_EQ (counter.use_count(), 1);
}

TEST (SpscQueue, TwoThreadsSeeEveryItemInOrder)
{
    SpscQueue<int> queue (128);
    constexpr int count = 200000;
    std::thread producer ([&] {
        // A push never waits for room, as the queue grows instead, so the producer finishes and
        // join returns even if the consumer stops early at a wrong item.
        for (int i = 0; i < count; ++i)
            queue.push (int { i });
    });
    int expected = 0;
    int out = 0;
    bool inOrder = true;
    while (expected < count && inOrder)
        if (queue.pop (out))
            inOrder = out == expected++;
    producer.join();
    EXPECT_TRUE (inOrder) << expected;
    EXPECT_FALSE (queue.pop (out));
}

TEST (SpscQueue, SpareNodesAreUsedFirstAndPassedNodesAreReused)
{
    SpscQueue<int> queue (128);
    {
        Zo::Testing::AllocationGuard guard;
        for (int i = 0; i < 200; ++i)
            queue.push (i);
        // The first 128 pushes use the spares; the remaining 200 - 128 = 72 allocate one node
        // each.
        EXPECT_EQ (guard.count(), 72);
    }
    int value = 0;
    {
        Zo::Testing::AllocationGuard guard;
        for (int i = 0; i < 200; ++i)
            ASSERT_TRUE (queue.pop (value));
        EXPECT_EQ (guard.count(), 0);
    }
    {
        Zo::Testing::AllocationGuard guard;
        for (int i = 0; i < 200; ++i)
            queue.push (i);
        EXPECT_EQ (guard.count(), 0);
    }
}

TEST (SpscQueue, ConsumeInPlaceLeavesDestructionToTheProducer)
{
    SpscQueue<std::function<void()>> queue (0);
    auto token = std::make_shared<int> (0);
    int runs = 0;
    queue.push ([token, &runs] { ++runs; });

    // Starts after the first push, which had to allocate because the queue was made with no
    // spares. Its count is read before the later pushes.
    Zo::Testing::AllocationGuard guard;
    EXPECT_TRUE (queue.consumeInPlace ([] (std::function<void()>& f) { f(); }));
    EXPECT_FALSE (queue.consumeInPlace ([] (std::function<void()>&) {}));
    EXPECT_EQ (guard.count(), 0);
    EXPECT_EQ (runs, 1);
    // Still held by the node until the producer reuses it.
    EXPECT_EQ (token.use_count(), 2);

    // Once the consumer has moved past the node, the producer's next push
    // reuses it and destroys the old closure on the producer's thread.
    queue.push ([] {});
    EXPECT_TRUE (queue.consumeInPlace ([] (std::function<void()>& f) { f(); }));
    // The closure's node was still the consumer's current position during that push, so it could
    // not be reused yet. Consuming the second item moves past it, and the third push then
    // overwrites it.
    EXPECT_EQ (token.use_count(), 2);
    queue.push ([] {});
    EXPECT_EQ (token.use_count(), 1);
}
