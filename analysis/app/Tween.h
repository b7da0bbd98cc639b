#pragma once

#include "toolkit/core/Timer.h"

#include <functional>

namespace Zo::Products::Qel3::Analysis
{
/** A value moving from one number to another over a duration, eased, driven
    by a toolkit timer (attach it to the context's timer to tick in step with
    the update queue). The value function gets from + easing (progress) x
    (to - from); the finished function runs once when the progress reaches 1.
    Message thread only. */
class Tween
{
public:
    using Easing = std::function<double (double)>;
    using ValueFunction = std::function<void (double)>;
    using FinishedFunction = std::function<void()>;

    Tween();

    void setDuration (double seconds) noexcept { duration = seconds; }
    void setEasing (Easing f) { easing = std::move (f); }
    void setValueFunction (ValueFunction f) { valueFunction = std::move (f); }
    void setFinishedFunction (FinishedFunction f) { finishedFunction = std::move (f); }

    /** Progress back to 0 and the timer running; the first value comes with
        the first tick. */
    void start (double from, double to);

    /** Stops, sets the progress and calls the value function once with the
        uneased value; no finished function. */
    void jumpTo (double progress);

    /** One tick with the given elapsed seconds (the timer calls it). */
    void advance (double seconds);

    bool isRunning() const noexcept { return active; }
    double getProgress() const noexcept { return progress; }
    Pim::Timer& getTimer() noexcept { return timer; }

private:
    void emit (double shapedProgress);

    Pim::Timer timer;
    double duration = 1.0;
    double from = 0.0, to = 0.0, progress = 1.0;
    bool active = false;
    Easing easing;
    ValueFunction valueFunction;
    FinishedFunction finishedFunction;
};
} // namespace Zo::Products::Qel3::Analysis
