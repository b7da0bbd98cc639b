/*
 * Checks a bounded queue that carries calls from other threads to the message thread, and an
 * injector that sends mouse moves for a given pointer position. Queued calls run when the message
 * loop is dispatched, so the tests pump messages until the expected count is reached. The counters
 * need no lock, because the queued calls run on the same thread that later reads them.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/MessageThread.h"
#include "toolkit/widgets/support/MessageThreadCallQueue.h"
#include "toolkit/widgets/support/MouseInputInjector.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Zo::Pim;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();
} // namespace

TEST (MessageThreadCallQueue, RunsAtOnceOnTheMessageThreadUnlessForced)
{
    MessageThreadCallQueue queue (8);
    int ran = 0;
    queue.call ([&] { ++ran; });
    EXPECT_EQ (ran, 1);
    // The second argument forces queueing even on the message thread, so the count stays at 1
    // until messages are pumped.
    queue.call ([&] { ++ran; }, true);
    EXPECT_EQ (ran, 1);
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ran == 2; }));
}

TEST (MessageThreadCallQueue, CallsFromManyThreadsRunOnceEachOnTheMessageThread)
{
    constexpr int producers = 8, callsEach = 500;
    // Room for all 4000 calls. Nothing is drained while the main thread waits in join, so a
    // smaller queue would refuse some of them.
    MessageThreadCallQueue queue (producers * callsEach);
    std::vector<int> runs (producers * callsEach, 0);
    std::vector<std::vector<int>> orderSeen (producers);
    bool allOnMessageThread = true;
    int total = 0;

    std::vector<std::thread> threads;
    for (int t = 0; t < producers; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < callsEach; ++i)
                EXPECT_TRUE (queue.call ([&, t, i] {
                    allOnMessageThread &= juce::MessageManager::getInstance()->isThisTheMessageThread();
                    // One slot for each call: producer 2 with i 7 uses 2 * 500 + 7 = 1007.
                    ++runs[(size_t) (t * callsEach + i)];
                    orderSeen[(size_t) t].push_back (i);
                    ++total;
                }));
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return total == producers * callsEach; }));
    EXPECT_TRUE (allOnMessageThread);
    // The total alone is not enough, since one lost call and one run twice would also add up to
    // 4000.
    for (int r : runs)
        ASSERT_EQ (r, 1);
    // Order is checked within each producer; calls of different producers may interleave freely.
    for (const auto& seen : orderSeen)
        EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end())) << "one producer's calls keep their order";
}

TEST (MessageThreadCallQueue, AFullQueueDropsWithoutBlocking)
{
    MessageThreadCallQueue queue (4);
    ASSERT_EQ (queue.getCapacity(), 4);
    int ran = 0;
    std::vector<bool> accepted;
    // Has to be another thread, because calls made on the message thread run at once and would not
    // fill the queue. That thread waits in join meanwhile, so nothing drains: four calls fit and
    // two are refused.
    std::thread producer ([&] {
        for (int i = 0; i < 6; ++i)
            accepted.push_back (queue.call ([&] { ++ran; }));
    });
    producer.join();
    EXPECT_EQ (accepted, (std::vector<bool> { true, true, true, true, false, false }));
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ran == 4; }));
    // Gives a refused call time to show up if it had been queued after all.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (ran, 4);

    // Drained, the cells take calls again, a lap later.
    std::thread again ([&] { EXPECT_TRUE (queue.call ([&] { ++ran; })); });
    again.join();
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return ran == 5; }));
}

namespace
{
struct Hover : juce::Component
{
    // Without this, grabKeyboardFocus in the test would have no effect.
    Hover() { setWantsKeyboardFocus (true); }
    void mouseMove (const juce::MouseEvent&) override { ++moves; }
    void mouseExit (const juce::MouseEvent&) override { ++exits; }
    int moves = 0, exits = 0;
};
} // namespace

TEST (MouseInputInjector, TicksRepeatsWhenIdleAndLetsTheLastReceiverSeeThePointerLeave)
{
    MouseInputInjector injector;
    injector.start (0);
    EXPECT_EQ (injector.getTickInterval(), 33);
    injector.start (60);
    // 1000 / 60 is 16 in whole milliseconds. The rate of 0 above falls back to 33, which is also
    // what 30 gives.
    EXPECT_EQ (injector.getTickInterval(), 16);
    injector.stop (500);
    injector.start (30);
    // With the timer stopped, the test calls tick by hand and so controls the count exactly. The
    // 500 is the idle time in milliseconds after which an unmoved pointer is sent again.
    injector.stop (500);

    Hover window;
    window.setBounds (100, 100, 200, 100);
    window.addToDesktop (0);
    window.setVisible (true);
    window.grabKeyboardFocus(); // no window manager gives it focus
    ASSERT_TRUE (Zo::Testing::pumpMessagesUntil ([&] { return window.hasKeyboardFocus (true); }));

    juce::Point<float> pointer (150.0f, 150.0f);
    injector.pointerPosition = [&] { return pointer; };
    EXPECT_TRUE (injector.tick()) << "moved: sent at once";
    EXPECT_EQ (injector.getLastReceiver(), &window);
    EXPECT_GE (window.moves, 1);

    std::vector<int> sentOn;
    // The pointer rests here. Tick 16 brings the idle time to 528 ms and sends; sending does not
    // restart the wait, so tick 17 sends too.
    for (int tick = 1; tick <= 17; ++tick)
        if (injector.tick())
            sentOn.push_back (tick);
    EXPECT_EQ (sentOn, (std::vector<int> { 16, 17 })) << "15 x 33 = 495 ms is still below 500";

    pointer = { 1900.0f, 1070.0f }; // over no component
    // There is no new receiver, but the old one is still told that the pointer left. After that
    // nobody is left to send to, so the next tick returns false.
    EXPECT_TRUE (injector.tick());
    EXPECT_EQ (injector.getLastReceiver(), nullptr);
    EXPECT_EQ (window.exits, 1);
    EXPECT_FALSE (injector.tick());

    injector.stop (-1);
    pointer = { 160.0f, 150.0f };
    EXPECT_TRUE (injector.tick());
    EXPECT_FALSE (injector.tick()) << "never repeats with a negative delay";
    window.removeFromDesktop();
}
