/*
 * Follows a property change from a Node through a ValueTreeController to the UpdateFunctions that
 * watch the key. With a queue, a function is entered once and runs when processAll drains the
 * queue; without one, or when marked immediate, it runs inside setProperty. The tests record runs
 * in a shared log and check order, merging of repeated changes, and that destroyed or detached
 * functions leave no entry behind. The later tests cover several watched nodes, child events and a
 * timer as the source of the drain.
 */
#include "common/state/Node.h"
#include "common/state/UpdateFunction.h"
#include "common/state/UpdateQueue.h"
#include "common/state/ValueTreeController.h"
#include "toolkit/core/Timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zo::Products::Qel3::Common::State;

namespace
{
const juce::Identifier nodeType ("UpdateTestNode"), childType ("UpdateTestChild");
const juce::Identifier keyA ("A"), keyB ("B"), keyC ("C");

// Tests create their controllers as locals, so these are destroyed before the node, queue and log
// of the fixture that they and their callbacks refer to.
class UpdateRoad : public ::testing::Test
{
protected:
    // GoogleTest calls this once before it builds the first fixture. The types must be registered
    // by then, because the `node` member is created from nodeType for each test.
    static void SetUpTestSuite()
    {
        NodeTypeRegistry::registerNodeType (childType, [] (NodeTypeDefinition&) {});
        NodeTypeRegistry::registerNodeType (nodeType, [] (NodeTypeDefinition& d) {
            for (const auto& key : { keyA, keyB, keyC })
                d.properties[key] = PropertyDefinition::makeInt32 (0, 0, 100);
        });
    }

    // The name is copied into the callback, but the log is reached through `this`, so the callback
    // must not run after the fixture is gone.
    std::function<void()> logger (const std::string& name)
    {
        return [this, name] { log.push_back (name); };
    }

    // JUCE's ValueTree reports a property write to its listeners just when the value changes. The
    // tests therefore write a new value each time they expect a reaction.
    Node node { nodeType };
    UpdateQueue queue;
    std::vector<std::string> log;
};

// A queue element that re-queues itself a given number of times.
struct Requeuing : UpdateQueue::Element
{
    // `again` counts the extra runs, not the total: with 2 the element performs three times.
    Requeuing (UpdateQueue& q, std::vector<std::string>& l, std::string n, int again)
        : queue (q), log (l), name (std::move (n)), repeats (again) {}

    void perform() override
    {
        log.push_back (name);
        if (repeats-- > 0)
        {
            // `pending` is still set at this point and markPending answers false while it is, so
            // the element is taken out before it is offered again.
            queue.remove (this);
            queue.add (this);
        }
        else
        {
            pending = false;
        }
    }
    // Answers true for the first call since the flag was cleared and false for repeats, which is
    // how a second add of a waiting element is refused.
    bool markPending() override { return ! std::exchange (pending, true); }
    void cancel() override { pending = false; }

    UpdateQueue& queue;
    std::vector<std::string>& log;
    std::string name;
    int repeats;
    bool pending = false;
};
} // namespace

TEST_F (UpdateRoad, BurstOfChangesRunsOnceAtTheDrain)
{
    ValueTreeController controller (&queue, node);
    controller.addUpdateFunction ({ keyA, keyB }, logger ("ab"), false, false);

    node.setProperty (keyA, 1);
    node.setProperty (keyB, 2);
    node.setProperty (keyA, 3);
    node.setProperty (keyC, 4); // not watched
    EXPECT_TRUE (log.empty());
    // Three writes to the two watched keys share one entry, because the function is already
    // pending after the first.
    EXPECT_EQ (queue.size(), 1);

    queue.processAll();
    EXPECT_EQ (log, std::vector<std::string> { "ab" });
    EXPECT_TRUE (queue.isEmpty());

    // The first drain used up the entry, so a second one without new changes runs nothing.
    queue.processAll();
    EXPECT_EQ (log.size(), 1u);
}

TEST_F (UpdateRoad, QueueOrderAndRequeueWithinADrain)
{
    ValueTreeController controller (&queue, node);
    controller.addUpdateFunction ({ keyA }, logger ("A"), false, false);
    // Lets B change A just once. The later part of this test writes keyB again and expects no
    // extra run of A.
    bool bumped = false;
    controller.addUpdateFunction (
        { keyB }, [this, &bumped] {
            log.push_back ("B");
            if (! std::exchange (bumped, true))
                node.setProperty (keyA, static_cast<int> (node.getProperty (keyA)) + 1); // A already ran this drain
        },
        false, false);
    // The function is still pending while its callback runs, so writing its own key does not queue
    // it again and cannot loop. The write itself stands: keyC goes from 1 to 2.
    controller.addUpdateFunction (
        { keyC }, [this] {
            log.push_back ("C");
            node.setProperty (keyC, static_cast<int> (node.getProperty (keyC)) + 1); // its own key: not again
        },
        false, false);

    node.setProperty (keyC, 1);
    node.setProperty (keyA, 1);
    node.setProperty (keyB, 1);
    queue.processAll();
    // Functions run in the order their keys were written, not the order they were added. The last
    // "A" comes from B's write, which re-enters A behind B in the same drain.
    EXPECT_EQ (log, (std::vector<std::string> { "C", "A", "B", "A" }));
    EXPECT_EQ (static_cast<int> (node.getProperty (keyC)), 2);
    EXPECT_TRUE (queue.isEmpty());

    // A callback that detaches its own function takes that function's entry
    // out of the queue; the drain goes on with the entries that remain.
    log.clear();
    // Declared ahead of the callback, which captures it by reference: the address is known once
    // addUpdateFunction returns. That works because the function is not run while being added.
    UpdateFunction* oneShot = nullptr;
    oneShot = controller.addUpdateFunction (
        { keyA }, [this, &oneShot] { log.push_back ("once"); oneShot->detach(); }, false, false);
    node.setProperty (keyA, 10);
    node.setProperty (keyB, 10);
    queue.processAll();
    EXPECT_EQ (log, (std::vector<std::string> { "A", "once", "B" }));
    // The detached function no longer reacts, while A, watching the same key, still does.
    node.setProperty (keyA, 11);
    queue.processAll();
    EXPECT_EQ (log.back(), "A");
    EXPECT_EQ (std::count (log.begin(), log.end(), "once"), 1);

    // An element re-added while it performs runs again, after the others.
    log.clear();
    Requeuing twice (queue, log, "twice", 2), once (queue, log, "once", 0);
    queue.add (&twice);
    queue.add (&once);
    // A second add of a waiting element changes nothing, so the size stays 2.
    queue.add (&once);
    EXPECT_EQ (queue.size(), 2);
    queue.processAll();
    // "twice" runs and goes behind "once"; after that it is alone and runs for its two repeats.
    EXPECT_EQ (log, (std::vector<std::string> { "twice", "once", "twice", "twice" }));
}

TEST_F (UpdateRoad, DestroyedFunctionsNeverRun)
{
    ValueTreeController controller (&queue, node);
    // The controller owns both functions and hands back a plain pointer, which is valid until the
    // function is removed.
    auto* doomed = controller.addUpdateFunction ({ keyA }, logger ("doomed"), false, false);
    controller.addUpdateFunction ({ keyA }, logger ("kept"), false, false);

    UpdateFunction external;
    external.setCallback (logger ("external"));
    external.setKeys ({ keyB });
    external.attachTo (&controller, false);

    node.setProperty (keyA, 5);
    EXPECT_EQ (queue.size(), 2);
    // Removal passes ownership to the caller. Destroying the result also takes its waiting entry
    // out, so the queue falls from 2 to 1.
    controller.removeUpdateFunction (doomed).reset();
    EXPECT_EQ (queue.size(), 1);
    // A function attached from outside gives null and stays attached; it still runs for keyB at
    // the end.
    EXPECT_EQ (controller.removeUpdateFunction (&external), nullptr); // not owned

    {
        auto scoped = std::make_unique<UpdateFunction>();
        scoped->setCallback (logger ("scoped"));
        scoped->setKeys ({ keyA });
        scoped->attachTo (&controller, false);
        // Queues `scoped`, which is destroyed at the closing brace while waiting. "kept" is
        // already pending from the earlier write and gains no second entry.
        node.setProperty (keyA, 6);
    }

    queue.processAll();
    EXPECT_EQ (log, std::vector<std::string> { "kept" });

    node.setProperty (keyA, 7);
    node.setProperty (keyB, 7);
    queue.processAll();
    EXPECT_EQ (log, (std::vector<std::string> { "kept", "kept", "external" }));
}

TEST_F (UpdateRoad, ControllerTeardown)
{
    // Declared before the controller's block, so it outlives the controller it is attached to.
    UpdateFunction survivor;
    survivor.setCallback (logger ("survivor"));
    survivor.setKeys ({ keyC });

    {
        ValueTreeController controller (&queue, node);
        controller.addUpdateFunction ({ keyA }, logger ("a"), false, false);
        controller.addUpdateFunction ({ keyB }, logger ("b"), false, false);
        survivor.attachTo (&controller, false);
        node.setProperty (keyA, 1);
        node.setProperty (keyB, 1);
        node.setProperty (keyC, 1);
        EXPECT_EQ (queue.size(), 3);
    }

    // Destroying the controller clears the entries of its own functions and of the attached one,
    // which is left without an owner and not pending.
    EXPECT_TRUE (queue.isEmpty());
    EXPECT_EQ (survivor.getOwner(), nullptr);
    EXPECT_FALSE (survivor.isPending());
    node.setProperty (keyA, 2); // nobody listens any more
    queue.processAll();
    EXPECT_TRUE (log.empty());

    ValueTreeController other (&queue, node);
    // The function kept its callback and keys, so it can join another controller. Passing true
    // runs it at once, before a key changes.
    survivor.attachTo (&other, true);
    EXPECT_EQ (log, std::vector<std::string> { "survivor" });
    node.setProperty (keyC, 2);
    queue.processAll();
    EXPECT_EQ (log, (std::vector<std::string> { "survivor", "survivor" }));
}

TEST_F (UpdateRoad, RunNowImmediateAndWithoutQueue)
{
    ValueTreeController queued (&queue, node);
    // The last argument runs the function while it is added, directly and without a queue entry.
    // The argument before it, used for "immediate" below, makes it run inside setProperty.
    queued.addUpdateFunction ({ keyA }, logger ("runNow"), false, true);
    EXPECT_EQ (log, std::vector<std::string> { "runNow" });
    EXPECT_TRUE (queue.isEmpty());

    queued.addUpdateFunction ({ keyA }, logger ("immediate"), true, false);
    node.setProperty (keyA, 1);
    EXPECT_EQ (log, (std::vector<std::string> { "runNow", "immediate" }));
    // Just "runNow" waits; "immediate" has already run for the same write.
    EXPECT_EQ (queue.size(), 1);
    queue.processAll();
    EXPECT_EQ (log.back(), "runNow");

    log.clear();
    ValueTreeController direct (nullptr, node);
    direct.addUpdateFunction (
        { keyB }, [this] { log.push_back ("direct " + node.getProperty (keyB).toString().toStdString()); },
        false, false);
    node.setProperty (keyB, 7);
    // The callback reads the node itself, which shows that the new value is stored before the
    // function is called.
    EXPECT_EQ (log, std::vector<std::string> { "direct 7" }); // inside setProperty
    node.setProperty (keyB, 8);
    EXPECT_EQ (log.back(), "direct 8");
    EXPECT_TRUE (queue.isEmpty());

    // trigger follows the same rule; invokeAll runs everything in attach order.
    log.clear();
    auto* later = queued.addUpdateFunction ({ keyC }, logger ("later"), false, false);
    // Triggering a function of a controller with a queue enters it without running it, and a null
    // pointer is ignored.
    queued.trigger (later);
    queued.trigger (nullptr);
    EXPECT_TRUE (log.empty());
    queued.invokeAll();
    EXPECT_EQ (log, (std::vector<std::string> { "runNow", "immediate", "later" }));
    EXPECT_TRUE (queue.isEmpty()); // invoking dropped the queued run
}

TEST_F (UpdateRoad, SetKeysReroutesAndRuns)
{
    ValueTreeController controller (&queue, node);
    auto* function = controller.addUpdateFunction ({ keyA }, logger ("f"), false, false);
    node.setProperty (keyA, 1);
    EXPECT_EQ (queue.size(), 1);

    // Changing the keys of an attached function runs it straight away and drops the run that was
    // waiting for the old key.
    function->setKeys ({ keyB });
    EXPECT_EQ (log, std::vector<std::string> { "f" });
    EXPECT_TRUE (queue.isEmpty());

    node.setProperty (keyA, 2);
    EXPECT_TRUE (queue.isEmpty());
    node.setProperty (keyB, 2);
    EXPECT_EQ (queue.size(), 1);

    // A key listed twice is routed twice but still queued once, and detaching
    // leaves no entry behind.
    function->setKeys ({ keyC, keyC });
    node.setProperty (keyC, 3);
    EXPECT_EQ (queue.size(), 1);
    function->detach();
    EXPECT_TRUE (queue.isEmpty());
    node.setProperty (keyC, 4);
    EXPECT_TRUE (queue.isEmpty());
    EXPECT_EQ (function->getOwner(), nullptr);
}

// Running a function without a callback does not clear its pending flag. Later changes are then
// not queued, until cancel clears the flag.
TEST_F (UpdateRoad, FunctionWithoutCallbackStaysPending)
{
    ValueTreeController controller (&queue, node);
    auto* silent = controller.addUpdateFunction ({ keyA }, nullptr, false, true);
    node.setProperty (keyA, 1);
    EXPECT_EQ (queue.size(), 1);
    queue.processAll();
    EXPECT_TRUE (silent->isPending());

    node.setProperty (keyA, 2);
    EXPECT_TRUE (queue.isEmpty());

    silent->cancel();
    node.setProperty (keyA, 3);
    EXPECT_EQ (queue.size(), 1);
}

TEST_F (UpdateRoad, SeveralNodes)
{
    Node second (nodeType);
    ValueTreeController controller (&queue, node);
    controller.addNode (second);
    controller.addUpdateFunction ({ keyA }, logger ("a"), false, false);

    second.setProperty (keyA, 1);
    // Drained between the two writes, as they would otherwise merge into one entry and the count
    // would be 1.
    queue.processAll();
    node.setProperty (keyA, 1);
    queue.processAll();
    EXPECT_EQ (log.size(), 2u);

    // Watched twice: once per drain with a queue, twice per change without.
    controller.addNode (node);
    node.setProperty (keyA, 2);
    queue.processAll();
    EXPECT_EQ (log.size(), 3u);

    ValueTreeController direct (nullptr, node);
    direct.addNode (node);
    direct.addUpdateFunction ({ keyB }, logger ("b"), false, false);
    node.setProperty (keyB, 1);
    // Without a queue nothing merges the two registrations of the same node, so one write runs the
    // function twice.
    EXPECT_EQ (std::count (log.begin(), log.end(), "b"), 2);

    // Takes away one of the two registrations, so the next write adds a single run. The removal by
    // ValueTree below takes away the other.
    direct.removeNode (node);
    node.setProperty (keyB, 2);
    EXPECT_EQ (std::count (log.begin(), log.end(), "b"), 3);
    direct.removeNode (node.getValueTree());
    node.setProperty (keyB, 3);
    EXPECT_EQ (std::count (log.begin(), log.end(), "b"), 3);
    direct.removeNode (node); // not watched any more: nothing
}

TEST_F (UpdateRoad, ChildCallbacksAndReplay)
{
    ValueTreeController controller (&queue, node);
    std::vector<std::string> events;
    controller.setChildAddedCallback ([&] (Node& parent, int index) {
        events.push_back ("added " + std::to_string (index) + (parent == node ? " of node" : " elsewhere"));
    });
    controller.setChildRemovedCallback ([&] (Node& parent, Node& child, int index) {
        events.push_back ("removed " + std::to_string (index) + " " + child.getType().toString().toStdString()
                          + (parent == node ? " of node" : " elsewhere"));
    });

    for (int i = 0; i < 6; ++i)
        node.addChild (Node (childType));
    node.removeChild (2);
    // Six additions and one removal. The check also guards the indexed reads that follow.
    ASSERT_EQ (events.size(), 7u);
    EXPECT_EQ (events[5], "added 5 of node");
    EXPECT_EQ (events[6], "removed 2 UpdateTestChild of node");

    node.addChild (Node (childType));
    // Drops what the real additions reported, so that the list then holds just the replay: one
    // event for each present child, in index order.
    events.clear();
    controller.replayChildrenAdded();
    EXPECT_EQ (events, (std::vector<std::string> { "added 0 of node", "added 1 of node", "added 2 of node",
                                                   "added 3 of node", "added 4 of node", "added 5 of node" }));

    // Grandchildren are not reported through the watched node.
    events.clear();
    node.getChild (0).addChild (Node (childType));
    EXPECT_TRUE (events.empty());
}

TEST_F (UpdateRoad, ToolkitTimerTickDrainsTheQueue)
{
    // The owners drain their queue from a toolkit timer; here its ticks are
    // driven by hand through a parent that never runs a system timer.
    Zo::Pim::Timer parent, drain;
    // Attached to a timer that is not started, so the ticks come from the direct timerCallback
    // calls. `parent` is declared first and is therefore destroyed last.
    drain.attachTo (parent);
    drain.setCallback ([this] { queue.processAll(); });
    drain.start();

    ValueTreeController controller (&queue, node);
    controller.addUpdateFunction ({ keyA, keyB }, logger ("ab"), false, false);
    node.setProperty (keyA, 1);
    node.setProperty (keyB, 1);

    drain.timerCallback();
    EXPECT_EQ (log, std::vector<std::string> { "ab" });
    drain.timerCallback();
    EXPECT_EQ (log.size(), 1u);

    node.setProperty (keyB, 2);
    // A stopped timer ignores the tick, and the change stays in the queue instead of being lost.
    drain.stop();
    drain.timerCallback();
    EXPECT_EQ (log.size(), 1u);
    EXPECT_EQ (queue.size(), 1);
}
