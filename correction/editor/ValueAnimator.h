#pragma once

#include "toolkit/core/Timer.h"

#include <functional>

namespace Zo::Products::Qel3::Correction::Components
{

/** A tween driven by a toolkit timer: each tick advances `progress` by the
    time that passed over `duration`, hands start + eased progress x
    (end - start) to `valueFunction`, and at the end stops the timer and runs
    `finishedFunction`. The fields are written directly by the owner; the
    timer is stopped until the owner starts it.

    Message thread only. */
struct ValueAnimator
{
    ValueAnimator();

    /** One step over the timer's last interval; the timer's callback. */
    void tick();
    /** One step over the given seconds. */
    void advance (double seconds);

    /** The cubic ease-in-out of the view cross-fades. */
    static double easeInOutCubic (double x) noexcept;

    double duration = 1.0;
    Pim::Timer timer;
    std::function<void (double)> valueFunction;
    std::function<void()> finishedFunction;
    std::function<double (double)> easingFunction;
    double start = 0.0, end = 0.0, progress = 0.0, value = 0.0;
};

} // namespace Zo::Products::Qel3::Correction::Components
