/*
 * Runs timed animations for targets, shows and hides a component as the mouse moves, and reports
 * the build time. AnimationManager keeps one record for each target; animate() starts or restarts
 * it, timer passes advance the records by the time really elapsed, and the timer stops once none
 * is left. AutoHideComponent does not use that manager but the desktop's animator. Its state field
 * is 1 after show() and 3 after hide(), and the animator's change messages move it on from there.
 */
#include "toolkit/widgets/animation/AnimationManager.h"

namespace Zo::Pim
{

// Returns true while the record should stay, false when it has finished or its target is gone.
// With a duration of 200, an elapsed time of 100 reports 0.5. The final progress is not clamped: a
// late pass that reaches 230 passes 1.15 to animationFinished.
bool AnimationManager::Animation::advance (int milliseconds)
{
    auto* t = target.get();
    if (t == nullptr)
        return false;
    elapsed += milliseconds;
    const double progress = static_cast<double> (elapsed) / static_cast<double> (duration);
    if (progress >= 0.0 && progress < 1.0)
    {
        // The callback may cancel this animation and thereby delete this record, so no member may
        // be touched after it.
        t->animationProgress (*manager, progress);
        return true;
    }
    t->animationFinished (*manager, progress);
    return false;
}

AnimationManager::~AnimationManager()
{
    animations.clear();
    stopTimer();
}

// A null target has a meaning here: it finds a record whose target no longer exists. cancel
// (nullptr) therefore removes one such record, while isAnimating and findAnimation reject null
// beforehand.
int AnimationManager::findIndex (AnimationTarget* target) const
{
    for (int i = animations.size(); --i >= 0;)
    {
        auto* t = animations.getUnchecked (i)->target.get();
        if (target == nullptr ? t == nullptr : t == target)
            return i;
    }
    return -1;
}

void AnimationManager::animate (AnimationTarget* target, int durationMs)
{
    if (target == nullptr)
        return;
    auto* animation = findAnimation (target);
    if (animation == nullptr)
    {
        animation = animations.add (new Animation());
        animation->manager = this;
        animation->target = target;
    }
    // A target already animating starts over in its existing record, without a finished callback
    // for the interrupted run. The minimum duration of 1 keeps advance() from dividing by zero.
    animation->elapsed = 0;
    animation->duration = std::max (durationMs, 1);
    // The reference time is set only when the timer starts; otherwise the first step would include
    // the idle time since the last run. While it is running, the other animations still need the
    // old value.
    if (! juce::Timer::isTimerRunning())
    {
        lastPassTime = juce::Time::getMillisecondCounter();
        startTimer (20);
    }
}

void AnimationManager::cancel (AnimationTarget* target)
{
    const int index = findIndex (target);
    if (index >= 0)
        animations.remove (index);
}

void AnimationManager::cancelAll()
{
    // Targets get no callback. The timer keeps running until its next pass finds the list empty
    // and stops it.
    animations.clear();
}

bool AnimationManager::isAnimating (AnimationTarget* target) const
{
    return target != nullptr && findIndex (target) >= 0;
}

bool AnimationManager::isAnimating() const
{
    return ! animations.isEmpty();
}

AnimationManager::Animation* AnimationManager::findAnimation (AnimationTarget* target) const
{
    if (target == nullptr)
        return nullptr;
    const int index = findIndex (target);
    return index >= 0 ? animations.getUnchecked (index) : nullptr;
}

void AnimationManager::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (lastPassTime == 0)
        lastPassTime = now;
    // Measured time rather than the nominal 20 ms, so a delayed pass makes a larger step instead
    // of slowing the animation.
    const int step = static_cast<int> (now - lastPassTime);

    // By index from the end: a target's callback may start or cancel
    // animations, so the record is looked up again after each call.
    for (int i = animations.size(); --i >= 0;)
    {
        // Callbacks may have removed several records, leaving this index beyond the end.
        if (i >= animations.size())
            continue;
        auto* animation = animations.getUnchecked (i);
        if (! animation->advance (step))
        {
            // indexOf compares pointers only, so a record deleted during its own callback is
            // simply not found. The index i may also have shifted and cannot be used for the
            // removal.
            const int index = animations.indexOf (animation);
            if (index >= 0)
                animations.remove (index);
        }
    }

    lastPassTime = now;
    if (animations.isEmpty())
        stopTimer();
}

//==============================================================================
AutoHideComponent::AutoHideComponent()
{
    // A global listener also reports mouse movement outside this component, which onMouseActivity
    // needs in order to bring it back when it is hidden.
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

AutoHideComponent::~AutoHideComponent()
{
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    juce::Desktop::getInstance().getAnimator().removeChangeListener (this);
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
}

void AutoHideComponent::setHideDelay (int ms)
{
    // A negative delay turns automatic hiding off. Any other value leaves a running countdown
    // alone and applies from the next start.
    hideDelay = ms;
    // A hide timer started under the previous delay would still hide it.
    if (hideDelay < 0)
        stopTimer();
}

void AutoHideComponent::setShowAnimation (int durationMs, double startSpeed, double endSpeed)
{
    showDuration = durationMs;
    showStartSpeed = startSpeed;
    showEndSpeed = endSpeed;
}

void AutoHideComponent::setHideAnimation (int durationMs, double startSpeed, double endSpeed)
{
    hideDuration = durationMs;
    hideStartSpeed = startSpeed;
    hideEndSpeed = endSpeed;
}

// Jumps without animation: states 1 and 2 take the shown bounds and alpha, the others, 0 included,
// the hidden ones.
void AutoHideComponent::applyStoredState()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    const bool shown = state == 1 || state == 2;
    setBounds (shown ? shownBounds : hiddenBounds);
    setAlpha (shown ? shownAlpha : hiddenAlpha);
}

void AutoHideComponent::setShownState (juce::Rectangle<int> bounds, float alpha)
{
    shownBounds = bounds;
    shownAlpha = alpha;
    applyStoredState();
}

void AutoHideComponent::setHiddenState (juce::Rectangle<int> bounds, float alpha)
{
    hiddenBounds = bounds;
    hiddenAlpha = alpha;
    applyStoredState();
}

void AutoHideComponent::animateTo (juce::Rectangle<int> bounds, float alpha, int duration, double startSpeed,
                                   double endSpeed)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // Passing false leaves the component where it is, so the new animation starts from its present
    // position. In the call below, false makes the animator move the component itself rather than
    // a proxy image.
    animator.cancelAnimation (this, false);
    animator.animateComponent (this, bounds, alpha, duration, false, startSpeed, endSpeed);
}

void AutoHideComponent::show()
{
    if (state != 1 && state != 2)
    {
        state = 1;
        animateTo (shownBounds, shownAlpha, showDuration, showStartSpeed, showEndSpeed);
    }
    // Also runs when the component is already being shown, so repeated calls keep pushing the hide
    // back.
    restartHideTimer();
}

void AutoHideComponent::hide()
{
    if (state == 3 || state == 4)
        return;
    state = 3;
    animateTo (hiddenBounds, hiddenAlpha, hideDuration, hideStartSpeed, hideEndSpeed);
}

void AutoHideComponent::showImmediately()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    setBounds (shownBounds);
    state = 0;
    restartHideTimer();
}

void AutoHideComponent::hideImmediately()
{
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    setBounds (hiddenBounds);
    state = 0;
}

bool AutoHideComponent::isAnimating() const
{
    return juce::Desktop::getInstance().getAnimator().isAnimating (const_cast<AutoHideComponent*> (this));
}

void AutoHideComponent::restartHideTimer()
{
    if (hideDelay < 0)
        return;
    stopTimer();
    startTimer (hideDelay);
}

// Unlike restartHideTimer, this leaves a running countdown untouched. Mouse movement outside the
// shown area thus cannot postpone the hide forever.
void AutoHideComponent::startHideTimerIfIdle()
{
    if (hideDelay >= 0 && ! isTimerRunning())
        startTimer (hideDelay);
}

void AutoHideComponent::onMouseActivity (const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // shownBounds is in the parent's coordinates, so the screen position is converted to those.
    // Testing the shown area rather than the current bounds lets the mouse summon the component
    // while it is hidden elsewhere.
    const auto position = parent->getLocalPoint (nullptr, e.getScreenPosition());
    if (shownBounds.contains (position))
    {
        show();
        restartHideTimer();
    }
    else
    {
        startHideTimerIfIdle();
    }
}

void AutoHideComponent::timerCallback()
{
    // Makes the timer fire once. If the mouse is over the component or a child, the hide is
    // dropped, and later mouse activity has to start a new countdown.
    stopTimer();
    if (hideDelay < 0 || isMouseOver (true) || state == 3 || state == 4)
        return;
    state = 3;
    animateTo (hiddenBounds, hiddenAlpha, hideDuration, hideStartSpeed, hideEndSpeed);
}

void AutoHideComponent::resized()
{
    // This sets the bounds again and may re-enter resized(); the nested call finds the size
    // unchanged, which ends the recursion.
    applyStoredState();
    startHideTimerIfIdle();
}

void AutoHideComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &juce::Desktop::getInstance().getAnimator())
        return;
    // Each message advances one step: 1 to 2 to 0 for showing, 3 to 4 to 0 for hiding. State 0
    // stays as it is.
    if (state == 1)
        state = 2;
    else if (state == 2 || state == 4)
        state = 0;
    else if (state == 3)
        state = 4;
}

//==============================================================================
juce::Time getBuildTime()
{
    // Computed once, on the first call. The macros hold the moment this source file was compiled,
    // so rebuilding other files does not change the result.
    static const juce::Time buildTime = [] {
        const juce::String date (__DATE__), time (__TIME__); // "Mmm dd yyyy", "hh:mm:ss"
        const juce::StringArray months { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
        // The list index is the month number juce::Time expects, counted from 0, so "Mar" gives 2.
        // An unmatched name gives -1, which the max below turns into 0.
        const int month = months.indexOf (date.substring (0, 3));
        // Days below ten are padded with a space, so " 7" is trimmed before it is read as 7.
        const int day = date.substring (4, 6).trim().getIntValue();
        const int year = date.substring (7).getIntValue();
        return juce::Time (year, std::max (month, 0), day, time.substring (0, 2).getIntValue(),
                           time.substring (3, 5).getIntValue(), time.substring (6, 8).getIntValue(), 0, true);
    }();
    return buildTime;
}

} // namespace Zo::Pim
