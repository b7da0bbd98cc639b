/*
 * Drives a tree of timers from the system timer of its root. A tick enters at timerCallback, runs
 * the installed function and is then handed to the children, which count it against their
 * dividers. Attached timers start no system timer, so their running state and period are worked
 * out through the parent chain.
 */
#include "toolkit/core/Timer.h"

#include <algorithm>

namespace Zo::Pim
{

Timer::~Timer()
{
    detach();
    // Orphaned children keep their running flag but get no more ticks until they are started again
    // or attached elsewhere.
    for (auto* child : children)
        child->parent = nullptr;
    children.clear();
    stopTimer();
}

void Timer::setCallback (Callback newCallback)
{
    callback = std::move (newCallback);
}

void Timer::setInterval (int milliseconds)
{
    intervalMs = milliseconds;
    if (isTimerRunning())
        startTimer (intervalMs);
}

void Timer::setFrequency (int hz)
{
    if (hz <= 0)
        return;
    setInterval (1000 / hz);
}

void Timer::start()
{
    running = true;
    if (parent == nullptr)
        startTimer (intervalMs);
    tickCount = 0;
}

void Timer::stop()
{
    lastTickSeconds = -1.0;
    running = false;
    if (parent == nullptr)
        stopTimer();
}

void Timer::attachTo (Timer& newParent)
{
    detach();
    parent = &newParent;
    newParent.children.push_back (this);
    tickCount = 0;
}

void Timer::detach()
{
    if (parent == nullptr)
        return;

    auto& siblings = parent->children;
    if (auto it = std::find (siblings.begin(), siblings.end(), this); it != siblings.end())
        siblings.erase (it);
    parent = nullptr;
}

void Timer::setDivider (uint64_t count)
{
    divider = std::max<uint64_t> (count, 1);
}

int32_t Timer::systemPeriod() const
{
    return isTimerRunning() ? getTimerInterval() : 0;
}

bool Timer::isRunning() const
{
    if (parent != nullptr)
        return running && parent->isRunning();
    return running && systemPeriod() > 0;
}

int32_t Timer::getEffectivePeriod() const
{
    if (parent != nullptr)
        return static_cast<int32_t> (parent->getEffectivePeriod() * static_cast<int64_t> (divider));
    return systemPeriod();
}

void Timer::timerCallback()
{
    bool fires = running;
    if (parent != nullptr)
    {
        // The count starts at 0, so the first parent tick after start fires; divider 3 fires on
        // ticks 0, 3 and 6.
        fires = running && tickCount % divider == 0;
        ++tickCount;
    }
    if (! fires)
        return;

    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    if (lastTickSeconds >= 0.0)
        lastInterval = now - lastTickSeconds;
    else
        lastInterval = getEffectivePeriod() / 1000.0;

    if (callback)
        callback();

    // By index: a callback may attach or detach children while they are visited.
    for (std::size_t i = 0; i < children.size(); ++i)
        children[i]->timerCallback();

    // The flag is read again because the callback may have stopped the timer; the next start then
    // reports the nominal period, not the pause.
    lastTickSeconds = running ? now : -1.0;
}

} // namespace Zo::Pim
