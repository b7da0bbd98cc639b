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

    Message thread, except renderOpenGL and openGLContextClosing, which run
    on the OpenGL render thread. */
class AudioProcessorEditor : public juce::AudioProcessorEditor,
                             public juce::OpenGLRenderer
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
    void compositeFrame();
    void updateRenderSuspension();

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

    // Render-thread state of the compositing. The render thread waits for
    // the message thread to paint the tree; whenever JUCE is about to stop
    // the render thread from the message thread (editor closing, hidden,
    // taken off its window) that wait is given up first, or the two threads
    // would wait for each other.
    // JUCE stops the render thread before it tells the editor that it left
    // its parent, so a wait that lasts gives up by itself: the watchdog,
    // on a thread of its own, aborts a wait older than a second (the frame
    // is tried again; a busy message thread on a loaded machine answers
    // well within that, so frames are not starved).
    struct Compositor;
    struct ShowingWatcher;
    struct LockWatchdog;
    std::unique_ptr<Compositor> compositor;
    std::unique_ptr<ShowingWatcher> showingWatcher;
    std::unique_ptr<LockWatchdog> lockWatchdog;
    juce::MessageManager::Lock renderLock;
    std::atomic<double> lockWaitStartMs { 0.0 };
    std::atomic<bool> closing { false }, suspended { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioProcessorEditor)
};
} // namespace Zo::Products::Qel3::Correction
