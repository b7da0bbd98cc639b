/*
 * Checks a queue between one producer and one consumer: order, reuse of its nodes, and which side
 * destroys the values. The constructor argument is the number of spare nodes, not a limit, since a
 * push beyond them allocates. Counting allocations and shared_ptr owners makes node reuse and
 * destruction visible from outside.
 */
#include "correction/engine/SpscQueue.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using Zo::Products::Qel3::Correction::Engine::SpscQueue;

TEST (SpscQueue, PopReturnsEachValueOnceInOrder)
{
    SpscQueue<int> queue (4);
    int value = -1;
    EXPECT_FALSE (queue.hasItems());
    EXPECT_FALSE (queue.pop (value));

    queue.push (7);
    EXPECT_TRUE (queue.hasItems());
    ASSERT_TRUE (queue.pop (value));
    EXPECT_EQ (value, 7);
    EXPECT_FALSE (queue.pop (value));

    // Ten values against four spare nodes: the queue grows instead of refusing or dropping any.
    for (int i = 0; i < 10; ++i)
        queue.push (i);
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE (queue.pop (value));
        EXPECT_EQ (value, i);
    }
    EXPECT_FALSE (queue.hasItems());
}

TEST (SpscQueue, SpareNodesAreUsedFirstAndPassedNodesAreReused)
{
    SpscQueue<int> queue (128);
    {
        Zo::Testing::AllocationGuard guard;
        for (int i = 0; i < 200; ++i)
            queue.push (i);
        // 200 pushes less 128 spare nodes leaves 72 allocations, one for each further node.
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
        // The first round's 128 + 72 nodes have all been passed by the consumer, so they are
        // enough for another 200 pushes.
        EXPECT_EQ (guard.count(), 0);
    }
}

TEST (SpscQueue, WaitingValuesAreDestroyedUnrunWithTheQueue)
{
    auto token = std::make_shared<int> (0);
    int runs = 0;
    {
        SpscQueue<std::function<void()>> queue (0);
        for (int i = 0; i < 3; ++i)
            queue.push ([token, &runs] { ++runs; });
        // One owner here plus a copy in each of the three waiting closures.
        EXPECT_EQ (token.use_count(), 4);
    }
    EXPECT_EQ (token.use_count(), 1);
    EXPECT_EQ (runs, 0);
}

TEST (SpscQueue, ConsumeInPlaceLeavesDestructionToTheProducer)
{
    SpscQueue<std::function<void()>> queue (0);
    auto token = std::make_shared<int> (0);
    int runs = 0;
    queue.push ([token, &runs] { ++runs; });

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
    // This moves the consumer onto the second node but frees nothing, so the count stays at 2.
    // Only the push after it takes the first node again and drops the old closure's token.
    EXPECT_TRUE (queue.consumeInPlace ([] (std::function<void()>& f) { f(); }));
    EXPECT_EQ (token.use_count(), 2);
    queue.push ([] {});
    EXPECT_EQ (token.use_count(), 1);
}

TEST (SpscQueue, CarriesEveryValueBetweenTwoThreadsInOrder)
{
    constexpr int count = 200000;
    SpscQueue<int> queue (16);
    std::thread producer ([&] {
        for (int i = 0; i < count; ++i)
            queue.push (i);
    });
    int expected = 0;
    int value = 0;
    while (expected < count)
    {
        if (queue.pop (value))
        {
            ASSERT_EQ (value, expected++);
        }
    }
    producer.join();
    // Checked after the join, when no push can still be on its way, so a surplus value would show
    // up.
    EXPECT_FALSE (queue.pop (value));
}
