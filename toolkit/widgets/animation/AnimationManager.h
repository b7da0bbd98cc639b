#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Pim
{

class AnimationManager;

/** Something an AnimationManager animates; held weakly, so a deleted target
    simply drops out. */
class AnimationTarget
{
public:
    virtual ~AnimationTarget() = default;
    /** Progress in [0, 1). */
    virtual void animationProgress (AnimationManager& manager, double progress) = 0;
    /** Once, with the progress as computed (1 or more). */
    virtual void animationFinished (AnimationManager& manager, double progress) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (AnimationTarget)
};

/** Drives time-based animations on a 20 ms message-thread timer, reporting
    each one's progress from 0 to 1 to its target. Message thread only. */
class AnimationManager : private juce::Timer
{
public:
    struct Animation
    {
        AnimationManager* manager = nullptr;
        juce::WeakReference<AnimationTarget> target;
        int elapsed = 0;
        int duration = 1;

        /** Adds the time and reports; false once finished or the target is gone. */
        bool advance (int milliseconds);
    };

    AnimationManager() = default;
    ~AnimationManager() override;

    void animate (AnimationTarget* target, int durationMs);
    void cancel (AnimationTarget* target);
    void cancelAll();
    bool isAnimating (AnimationTarget* target) const;
    bool isAnimating() const;
    Animation* findAnimation (AnimationTarget* target) const;
    int getNumAnimations() const noexcept { return animations.size(); }
    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }

    /** One pass of the timer. */
    void timerCallback() override;

private:
    int findIndex (AnimationTarget* target) const;

    juce::OwnedArray<Animation> animations;
    juce::uint32 lastPassTime = 0;
};

/** Slides or fades itself in while the mouse is over its shown area in the
    parent, and out again after a delay without mouse activity there, using
    the desktop's component animator. Message thread only. */
class AutoHideComponent : public juce::Component,
                          public juce::Timer,
                          public juce::ChangeListener
{
public:
    AutoHideComponent();
    ~AutoHideComponent() override;

    /** Below 0 the component is never hidden by the timer. */
    void setHideDelay (int ms);
    void setShowAnimation (int durationMs, double startSpeed, double endSpeed);
    void setHideAnimation (int durationMs, double startSpeed, double endSpeed);
    void setShownState (juce::Rectangle<int> bounds, float alpha);
    void setHiddenState (juce::Rectangle<int> bounds, float alpha);
    void show();
    void hide();
    void showImmediately();
    void hideImmediately();
    bool differsFromHiddenBounds() const { return getBounds() != hiddenBounds; }
    bool isAnimating() const;
    void restartHideTimer();
    void startHideTimerIfIdle();
    int getState() const noexcept { return state; }

    void mouseMove (const juce::MouseEvent& e) override { onMouseActivity (e); }
    void mouseEnter (const juce::MouseEvent& e) override { onMouseActivity (e); }
    void mouseExit (const juce::MouseEvent& e) override { onMouseActivity (e); }
    void mouseDown (const juce::MouseEvent& e) override { onMouseActivity (e); }
    void mouseDrag (const juce::MouseEvent& e) override { onMouseActivity (e); }
    void mouseUp (const juce::MouseEvent& e) override { onMouseActivity (e); }
    void mouseDoubleClick (const juce::MouseEvent& e) override { onMouseActivity (e); }
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override { onMouseActivity (e); }
    void paint (juce::Graphics&) override {}
    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void onMouseActivity (const juce::MouseEvent& e);
    void applyStoredState();
    void animateTo (juce::Rectangle<int> bounds, float alpha, int duration, double startSpeed, double endSpeed);

    int hideDelay = 1000;
    int showDuration = 125;
    int hideDuration = 250;
    double showStartSpeed = 0, showEndSpeed = 0;
    double hideStartSpeed = 0, hideEndSpeed = 0;
    juce::Rectangle<int> shownBounds, hiddenBounds;
    float shownAlpha = 1.0f;
    float hiddenAlpha = 0.0f;
    int state = 0;
};

/** When the toolkit was compiled (local time, milliseconds 0). */
juce::Time getBuildTime();

} // namespace Zo::Pim
