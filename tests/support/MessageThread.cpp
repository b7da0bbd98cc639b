/*
 * Registers a global test environment that holds JUCE's initialiser while the tests run, and pumps
 * the message loop in short slices for tests that wait on a condition.
 */
#include "tests/support/MessageThread.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace Zo::Testing
{

namespace
{
    class MessageThreadEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };
} // namespace

bool useMessageThread()
{
    // The static initialiser runs once, so calls from several test files add one environment,
    // which GoogleTest then owns.
    static const bool added = (::testing::AddGlobalTestEnvironment (new MessageThreadEnvironment), true);
    return added;
}

bool pumpMessagesUntil (const std::function<bool()>& done, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    // The condition is checked before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

} // namespace Zo::Testing
