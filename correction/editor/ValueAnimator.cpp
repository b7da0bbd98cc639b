/*
 * Steps a value from start to end on a 60 Hz timer, with optional easing and callbacks.
 */
#include "correction/editor/ValueAnimator.h"

#include <cmath>

namespace Zo::Products::Qel3::Correction::Components
{

ValueAnimator::ValueAnimator()
{
    timer.setFrequency (60);
    timer.setCallback ([this] { tick(); });
}

void ValueAnimator::tick()
{
    advance (timer.getLastInterval());
}

void ValueAnimator::advance (double seconds)
{
    progress += seconds / duration;
    // A late tick can overshoot the duration, so progress is capped before easing.
    if (progress >= 1.0)
        progress = 1.0;
    const auto eased = easingFunction ? easingFunction (progress) : progress;
    if (valueFunction)
        valueFunction (start + eased * (end - start));
    if (progress >= 1.0)
    {
        // Stopped first, so finishedFunction can start the timer again without this step
        // cancelling it.
        timer.stop();
        if (finishedFunction)
            finishedFunction();
    }
}

double ValueAnimator::easeInOutCubic (double x) noexcept
{
    if (x < 0.5)
        return 4.0 * x * x * x;
    // Both halves meet at 0.5; x = 0.75 gives 1 - 0.5 * 0.125 = 0.9375.
    return 1.0 - 0.5 * std::pow (2.0 * (1.0 - x), 3.0);
}

} // namespace Zo::Products::Qel3::Correction::Components
