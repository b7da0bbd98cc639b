#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"
#include "common/gui/TopBar.h"
#include "common/state/UpdateQueue.h"
#include "correction/editor/BottomSection.h"
#include "correction/editor/EditSection.h"
#include "correction/editor/GraphSection.h"
#include "correction/editor/PlaySection.h"
#include "correction/editor/ValueAnimator.h"
#include "correction/engine/AudioProcessor.h"
#include "toolkit/core/Timer.h"
#include "toolkit/widgets/layout/LambdaComponent.h"
#include "toolkit/widgets/windows/ModalWindow.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Zo::Products::Qel3::Correction
{
/** The two views of `ViewedMainPanelId`, which are also the ids of their tabs. */
inline const juce::Identifier PanelPlay { "PanelPlay" };
inline const juce::Identifier PanelEdit { "PanelEdit" };

/** The OpenGL context of the editor, with the exponent its compositing
    raises every channel of the window's image to (1.0: unchanged). Written
    on the message thread, read on the render thread each frame. */
class OverlayOpenGLContext : public juce::OpenGLContext
{
public:
    void setOverlayExponent (float exponent) noexcept { overlayExponent.store (exponent, std::memory_order_relaxed); }
    float getOverlayExponent() const noexcept { return overlayExponent.load (std::memory_order_relaxed); }

private:
    std::atomic<float> overlayExponent { 1.0f };
};

/** The plug-in's window content: the top bar and the four sections in a
    fixed 1140 x 700 layout that the interface scale manager scales as a
    whole, one 60 Hz clock for the update queue, the analyser and every
    animation, the play/edit cross-fade, the busy spinner, the brightness
    applied when OpenGL composites the window, and the alert shown while no
    measurement exists.

    The window's image is kept between frames: only the areas that
    components invalidated are painted into it again, and a frame is asked
    for only when there is something to paint. Where the window's back
    buffer is seen to keep the last frame (a software renderer), a frame
    copies only those areas into it. The render thread, which all
    OpenGL contexts of the binary share, never waits for the message thread:
    the message thread offers the invalid areas and waits, a bounded time,
    while the render thread paints them. Any teardown order of a host (and
    any number of open editors) therefore ends without the two threads
    waiting for each other.

    Message thread, except renderOpenGL and openGLContextClosing, which run
    on the OpenGL render thread. */
class AudioProcessorEditor : public juce::AudioProcessorEditor,
                             public juce::OpenGLRenderer,
                             private juce::AsyncUpdater
{
public:
    explicit AudioProcessorEditor (AudioProcessor& processor);
    ~AudioProcessorEditor() override;

    Common::State::UpdateQueue& getUpdateQueue() noexcept { return updateQueue; }
    Pim::Timer& getTimer() noexcept { return timer; }
    Common::State::ValueTreeWidgetController& getController() noexcept { return *controller; }
    Pim::ModalHolder& getModalHolder() noexcept { return *modalHolder; }
    Common::Components::TopBar& getTopBar() noexcept { return *topBar; }
    juce::Component& getGraphSection() noexcept { return *graphSection; }
    Components::BottomSection& getBottomSection() noexcept { return *bottomSection; }
    Components::PlaySection& getPlaySection() noexcept { return *playSection; }
    Components::EditSection& getEditSection() noexcept { return *editSection; }
    Pim::LambdaComponent& getSpinner() noexcept { return *spinner; }
    Pim::Timer& getSpinnerTimer() noexcept { return *spinnerTimer; }
    Components::ValueAnimator& getPanelAnimator() noexcept { return panelAnimator; }
    float getOverlayExponent() const noexcept { return openGLContext.getOverlayExponent(); }

    /** What the compositing has done since the editor opened: frames drawn
        (render thread), offers of invalid areas painted while the message
        thread waited, offers held back by the frame pacing, the editor area
        the last paint covered, and the bounds of what the last frame copied
        from the kept image into the window (pixels; empty when it copied
        nothing). */
    struct CompositingCounts
    {
        int frames = 0, paints = 0, heldBack = 0;
        juce::Rectangle<int> lastPainted, lastCopied;
    };
    CompositingCounts getCompositingCounts() const noexcept;

    /** Whether the window is where the user can see it: shown, with a
        peer, and mapped on the screen with every window above it. */
    bool isViewable() const noexcept { return viewable; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override;

    static constexpr int baseWidth = 1140, baseHeight = 700;

private:
    void tick();
    void switchView();
    void paintSpinner (juce::Graphics& g);
    void handleAsyncUpdate() override;
    void invalidateArea (juce::Rectangle<int> area);
    void paintOfferedArea();
    void updateViewable();

    AudioProcessor& processor;
    Engine::CorrectionContext& context;
    OverlayOpenGLContext openGLContext;
    Pim::Timer timer;
    Components::ValueAnimator panelAnimator;
    Common::State::UpdateQueue updateQueue;
    std::unique_ptr<Common::State::ValueTreeWidgetController> controller;
    std::unique_ptr<Pim::ModalHolder> modalHolder;
    std::unique_ptr<Common::Components::TopBar> topBar;
    std::unique_ptr<Components::GraphSection> graphSection;
    std::unique_ptr<Components::BottomSection> bottomSection;
    std::unique_ptr<Components::PlaySection> playSection;
    std::unique_ptr<Components::EditSection> editSection;
    std::unique_ptr<Pim::Timer> spinnerTimer;
    std::unique_ptr<Pim::LambdaComponent> spinner;
    juce::Image spinnerImage;

    // The compositing. Invalid areas gather on the message thread (editor
    // coordinates) until it offers them; the render thread takes an offer
    // only while the message thread waits for it, paints, and says so. An
    // offer the render thread has not taken within the wait is withdrawn and
    // made again once the render thread has shown that it runs.
    //
    // Offers are paced so that neither thread queues behind the other: one
    // is made only once the render thread has finished the previous frame
    // (it asks for the next offer then), and no sooner after it than that
    // frame took, so a slow renderer (software OpenGL) is kept at most half
    // busy and the message thread waits only for the painting itself. The
    // steps of a view cross-fade, which answer a click, are exempt: each is
    // offered on the tick that makes it once the previous frame is done.
    struct Compositor;
    struct InvalidationCollector;
    struct ShowingWatcher;
    enum Offer
    {
        none,
        offered,
        painting,
        painted
    };
    std::unique_ptr<Compositor> compositor;
    std::unique_ptr<ShowingWatcher> showingWatcher;
    juce::RectangleList<int> invalid, offeredArea;
    std::atomic<int> offer { none };
    juce::WaitableEvent paintedEvent;
    std::atomic<bool> closing { false }, viewable { false }, wantsEverything { false }, stalled { false };
    std::atomic<int> framesDrawn { 0 };
    std::atomic<uint64_t> lastCopied { 0 }; // x, y, width, height: 16 bits each
    std::atomic<bool> renderReady { true }, offerWaiting { false };
    bool windowGone = false;      // detached from a window the host destroyed
    bool viewFadeShowing = false; // a view cross-fade runs or its last step waits to be offered
    std::atomic<double> lastFrameEnd { 0.0 }, lastFrameCost { 0.0 };
    int paintsDone = 0, framesAtStall = 0, offersHeldBack = 0;
    juce::Rectangle<int> lastPainted;
    double nextViewableCheck = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditor)
};
} // namespace Zo::Products::Qel3::Correction
