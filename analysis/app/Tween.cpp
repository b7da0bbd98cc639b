/*
 * Moves a number from one value to another on timer ticks, handing each eased value to one
 * callback, then calls a second one when the progress reaches 1.
 */
#include "analysis/app/Tween.h"

namespace Zo::Products::Qel3::Analysis
{
Tween::Tween()
{
    timer.setInterval (16);
    timer.setCallback ([this] { advance (timer.getLastInterval()); });
}

void Tween::start (double newFrom, double newTo)
{
    from = newFrom;
    to = newTo;
    progress = 0.0;
    active = true;
    timer.start();
}

void Tween::jumpTo (double newProgress)
{
    timer.stop();
    active = false;
    progress = newProgress;
    emit (progress);
}

void Tween::advance (double seconds)
{
    if (! active)
        return;
    // With a duration of 0.25, a tick of 0.1 takes 0.8 to 1.0, not 1.2.
    progress = duration > 0.0 ? juce::jmin (1.0, progress + seconds / duration) : 1.0;
    emit (easing ? easing (progress) : progress);
    if (progress >= 1.0)
    {
        // Stopped first, so the finished function may start the tween again.
        timer.stop();
        active = false;
        if (finishedFunction)
            finishedFunction();
    }
}

void Tween::emit (double shapedProgress)
{
    if (valueFunction)
        valueFunction (from + shapedProgress * (to - from));
}
} // namespace Zo::Products::Qel3::Analysis
