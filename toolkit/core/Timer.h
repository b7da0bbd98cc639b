#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Zo::Pim
{

/** The toolkit's message-thread timer: runs an installed function on every
    tick and tells it how much real time passed since the previous one.

    A timer either ticks from its own system timer (every 33 ms unless set
    otherwise) or hangs under a parent toolkit timer and ticks on every n-th
    tick of that parent, so one system timer can drive a whole tree of them.
    A child ticks only while it and its whole chain of parents run.

    Message thread only: creation, configuration, ticks and destruction. */
class Timer : private juce::Timer
{
public:
    using Callback = std::function<void()>;

    Timer() = default;
    ~Timer() override;

    Timer (const Timer&) = delete;
    Timer& operator= (const Timer&) = delete;

    /** Installs the tick function; an empty function means no call. */
    void setCallback (Callback newCallback);

    /** Sets the period of the own system timer; restarts it at once when running. */
    void setInterval (int milliseconds);

    /** The period as 1000 / hz milliseconds (integer division). A frequency
        of 0 or below has no period and leaves the timer unchanged. */
    void setFrequency (int hz);

    void start();
    void stop();

    /** Ticks from the parent's ticks from now on. Attach before starting:
        an own system timer that already runs is not stopped. */
    void attachTo (Timer& newParent);
    void detach();

    /** Fires on every count-th parent tick; 0 counts as 1. */
    void setDivider (uint64_t count);

    bool isRunning() const;
    int32_t getEffectivePeriod() const;

    /** Seconds between the last two fired ticks; on the first tick after a
        start, the nominal period. */
    double getLastInterval() const noexcept { return lastInterval; }

    int32_t getInterval() const noexcept { return intervalMs; }
    Timer* getParent() const noexcept { return parent; }

    /** One tick; a parent also ticks its children through it. */
    void timerCallback() override;

private:
    int32_t systemPeriod() const;

    int32_t intervalMs = 33;
    Callback callback;
    bool running = false;
    Timer* parent = nullptr;
    uint64_t tickCount = 0;
    uint64_t divider = 1;
    std::vector<Timer*> children;
    double lastTickSeconds = -1.0;
    double lastInterval = 0.0;
};

} // namespace Zo::Pim
