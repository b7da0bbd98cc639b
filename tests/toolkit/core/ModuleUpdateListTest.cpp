/*
 * Tests a list that carries closures from a producer to a consumer, which runs them on a module. A
 * closure queued on a slot replaces the one still waiting there, while one-shots are all kept and
 * run in the order queued. The tests follow closures through queueing, running, node reuse and
 * destruction, first on one thread and then on two. The module only records what ran, so its
 * vectors show both the order and the losses.
 */
#include "toolkit/core/ModuleUpdateList.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using Zo::Pim::ModuleUpdateList;

namespace
{
struct FakeModule
{
    std::vector<float> trims;
    std::vector<int> filters;
};

// Counts live instances, so that tests see where captured values die.
struct Tracked
{
    // The declared copy constructor suppresses the implicit move, so moving a closure that holds
    // one also copies and is counted.
    explicit Tracked (int& liveCount) : live (&liveCount) { ++*live; }
    Tracked (const Tracked& other) : live (other.live) { ++*live; }
    ~Tracked() { --*live; }
    int* live;
};
} // namespace

TEST (ModuleUpdateList, NewestClosureWinsPerSlotAndEveryOneShotRunsInOrder)
{
    ModuleUpdateList<FakeModule> list;
    auto& trim = list.makeSlot();
    FakeModule module;

    for (int i = 1; i <= 10; ++i)
        list.queue (trim, [i] (FakeModule& m) { m.trims.push_back (static_cast<float> (-i)); });
    for (int f = 1; f <= 3; ++f)
        list.queueOneShot ([f] (FakeModule& m) { m.filters.push_back (f); });

    // Ten updates waited on one slot and only the last, -10, is left to run; the three one-shots
    // all run.
    list.run (module);
    EXPECT_EQ (module.trims, std::vector<float> { -10.0f });
    EXPECT_EQ (module.filters, (std::vector<int> { 1, 2, 3 }));

    list.run (module); // nothing left
    EXPECT_EQ (module.trims.size(), 1u);

    // Queued again after it ran: the slot is queued again and runs again.
    list.queue (trim, [] (FakeModule& m) { m.trims.push_back (-3.0f); });
    list.run (module);
    EXPECT_EQ (module.trims, (std::vector<float> { -10.0f, -3.0f }));
}

TEST (ModuleUpdateList, ConsumerNeverAllocatesOrFreesAndNodesAreReused)
{
    ModuleUpdateList<FakeModule> list;
    auto& slot = list.makeSlot();
    FakeModule module;
    // Reserved up front so that push_back inside the closures can't allocate while the guard is
    // counting.
    module.trims.reserve (1000);
    module.filters.reserve (1000);

    int live = 0;
    for (int round = 0; round < 200; ++round)
    {
        Tracked keep (live);
        list.queue (slot, [keep] (FakeModule& m) { m.trims.push_back (1.0f); });
        list.queueOneShot ([keep] (FakeModule& m) { m.filters.push_back (1); });
        // Created after both closures are queued, because the producer may allocate and only run()
        // is being measured.
        Zo::Testing::AllocationGuard guard;
        list.run (module);
        ASSERT_EQ (guard.count(), 0) << round;
    }
    EXPECT_EQ (module.trims.size(), 200u);
    EXPECT_EQ (module.filters.size(), 200u);

    // After warm-up the producer reuses recycled nodes: steady state allocates
    // only what the closures themselves need, and ran closures die on the
    // producer's side when their nodes are reused, not on the consumer's.
    EXPECT_LE (live, 4);
}

TEST (ModuleUpdateList, DestructionDropsPendingClosuresUnrun)
{
    int live = 0;
    {
        ModuleUpdateList<FakeModule> list;
        auto& slot = list.makeSlot();
        Tracked keep (live);
        list.queue (slot, [keep] (FakeModule&) { FAIL(); });
        list.queueOneShot ([keep] (FakeModule&) { FAIL(); });
        FakeModule module;
        list.queueOneShot ([keep] (FakeModule& m) { m.filters.push_back (7); });
        // One count for keep and one for each of the three waiting closures; the temporaries used
        // for queueing are already gone.
        EXPECT_EQ (live, 4);
        // Run nothing: the list goes away with three closures waiting.
    }
    EXPECT_EQ (live, 0);
}

TEST (ModuleUpdateList, ProducerAndConsumerOnTwoThreadsLoseNoOneShotAndEndOnTheNewestValue)
{
    ModuleUpdateList<FakeModule> list;
    auto& slot = list.makeSlot();
    FakeModule module;
    module.trims.reserve (100000);
    module.filters.reserve (100000);
    std::atomic<bool> done { false };

    std::thread consumer ([&] {
        while (! done.load())
            list.run (module);
        // Closures queued between the last pass and the moment done was seen would stay behind
        // without this final run.
        list.run (module);
    });
    constexpr int count = 20000;
    for (int i = 0; i < count; ++i)
    {
        list.queue (slot, [i] (FakeModule& m) { m.trims.push_back (static_cast<float> (i)); });
        list.queueOneShot ([i] (FakeModule& m) { m.filters.push_back (i); });
    }
    // Set only after the last queue call, so the consumer's final run finds everything. The module
    // is read after the join, when no other thread touches it.
    done = true;
    consumer.join();

    ASSERT_EQ (module.filters.size(), static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ (module.filters[static_cast<std::size_t> (i)], i);
    ASSERT_FALSE (module.trims.empty());
    EXPECT_EQ (module.trims.back(), static_cast<float> (count - 1));
    // How many slot updates ran depends on timing, as newer ones replace waiting ones. Gaps are
    // fine, but a repeated or older value would break the strict rise.
    for (std::size_t i = 1; i < module.trims.size(); ++i)
        ASSERT_LT (module.trims[i - 1], module.trims[i]);
}
