/*
 * Exercises a bounded queue of slot indices, alone and paired with one float per slot, by pushing
 * and then popping until pop returns false. The central rule is that an index already waiting is
 * not queued again, so a later value replaces the older one and is delivered once. Single-threaded
 * cases pin down order, range and wrapping. The last case runs several producers against one
 * consumer and compares what was delivered with what the slots finally hold.
 */
#include "toolkit/core/PendingIndexQueue.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using Zo::Pim::PendingIndexQueue;
using Zo::Pim::PendingValueQueue;

namespace
{
std::vector<int32_t> drain (PendingIndexQueue& q)
{
    std::vector<int32_t> out;
    // A false return from pop ends the loop, so the queue is left empty and the result keeps
    // delivery order.
    for (int32_t i; q.pop (i);)
        out.push_back (i);
    return out;
}
} // namespace

TEST (PendingIndexQueue, AnIndexWaitsAtMostOnce)
{
    PendingIndexQueue q (8);
    q.push (3);
    q.push (3);
    q.push (5);
    q.push (3);
    EXPECT_EQ (q.size(), 2);
    EXPECT_EQ (drain (q), (std::vector<int32_t> { 3, 5 }));

    // Popping 3 cleared its waiting state, so it can be queued again.
    q.push (3);
    EXPECT_EQ (drain (q), (std::vector<int32_t> { 3 }));
    EXPECT_EQ (q.size(), 0);

    // Valid indices are 0 to 7 here; those outside are dropped without an error.
    for (const int32_t outside : { -1, 8, 1000 })
        q.push (outside);
    EXPECT_TRUE (drain (q).empty());
}

TEST (PendingIndexQueue, PushAllQueuesEveryIndexInOrderAcrossManyWraps)
{
    PendingIndexQueue q (4);
    for (int round = 0; round < 10; ++round)
    {
        q.pushAll();
        q.pushAll();
        EXPECT_EQ (q.size(), 4);
        EXPECT_EQ (drain (q), (std::vector<int32_t> { 0, 1, 2, 3 }));
        // Six pops a round make 60 in a queue of 4, so positions wrap repeatedly. Pushing 2 before
        // 0 shows that push order counts, not index order.
        q.push (2);
        q.push (0);
        EXPECT_EQ (drain (q), (std::vector<int32_t> { 2, 0 }));
    }

    q.resize (2);
    q.pushAll();
    EXPECT_EQ (drain (q), (std::vector<int32_t> { 0, 1 }));
}

TEST (PendingIndexQueue, AQueueOfNothingIsAlwaysEmpty)
{
    PendingIndexQueue q (0);
    q.pushAll();
    q.push (0);
    int32_t i = 7;
    EXPECT_FALSE (q.pop (i));
    EXPECT_EQ (i, 7);
    EXPECT_EQ (q.size(), 0);
}

TEST (PendingValueQueue, DeliversEachChangedSlotOnceWithItsNewestValue)
{
    PendingValueQueue q (4);
    q.setValueAndQueue (2, 0.5f);
    q.setValueAndQueue (2, 0.7f);
    // Stores the value without queueing slot 1, so the size stays 1 and only slot 2 is delivered.
    q.setValue (1, 0.9f);
    EXPECT_EQ (q.size(), 1);

    int32_t index = -1;
    float value = 0.0f;
    ASSERT_TRUE (q.pop (index, value));
    EXPECT_EQ (index, 2);
    EXPECT_EQ (value, 0.7f);
    EXPECT_FALSE (q.pop (index, value));
    EXPECT_EQ (q.getValue (1), 0.9f);
}

TEST (PendingIndexQueue, PushAndPopAllocateNothing)
{
    PendingValueQueue q (64);
    // Created after the queue, so memory taken by its constructor is not counted.
    Zo::Testing::AllocationGuard guard;
    for (int i = 0; i < 1000; ++i)
        q.setValueAndQueue (i % 64, (float) i);
    int32_t index;
    float value;
    while (q.pop (index, value))
    {
    }
    EXPECT_EQ (guard.count(), 0);
}

TEST (PendingIndexQueue, ManyProducersOneConsumerLoseNothing)
{
    // A small queue wraps constantly, so producers race for the same slots.
    constexpr int32_t n = 6;
    constexpr int producers = 4;
    // The largest value is 4 * 200000 - 1 = 799999, below 2^24, so each pushed float is exact and
    // distinct.
    constexpr int pushesEach = 200000;

    PendingValueQueue q (n);
    std::atomic<int> running { producers };
    std::atomic<bool> invalidPop { false };
    std::vector<float> lastPopped (n, -1.0f);

    std::thread consumer ([&] {
        int32_t index;
        float value;
        for (;;)
        {
            // Must be read before draining. Read afterwards, it could turn false just after a last
            // push that the drain had missed, and that index would stay behind.
            const bool producing = running.load() > 0;
            while (q.pop (index, value))
            {
                if (index < 0 || index >= n)
                    invalidPop = true;
                else
                    lastPopped[(size_t) index] = value;
            }
            if (! producing)
                break;
        }
    });

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p] {
            std::mt19937 rng ((unsigned) p + 1);
            std::uniform_int_distribution<int32_t> pick (0, n - 1);
            for (int i = 0; i < pushesEach; ++i)
                q.setValueAndQueue (pick (rng), (float) (p * pushesEach + i));
            --running;
        });
    for (auto& t : threads)
        t.join();
    // lastPopped is a plain vector, so it may be read here only once the consumer has ended.
    consumer.join();

    EXPECT_FALSE (invalidPop.load());
    EXPECT_EQ (q.size(), 0);
    // Every slot's last delivery carries its final value: a lost index
    // would have kept its newest value back.
    for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ (lastPopped[(size_t) i], q.getValue (i)) << "index " << i;

    // And no index is stuck as "already waiting".
    for (int32_t i = 0; i < n; ++i)
        q.setValueAndQueue (i, -2.0f);
    int32_t index;
    float value;
    std::vector<int32_t> order;
    while (q.pop (index, value))
        order.push_back (index);
    EXPECT_EQ (order, (std::vector<int32_t> { 0, 1, 2, 3, 4, 5 }));
}
