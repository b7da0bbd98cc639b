#include "correction/editor/AudioProcessorEditor.h"
#include "common/gui/windows/ResourcePackNotice.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/editor/NativeWindowState.h"
#include "correction/engine/analyser/RtaEngine.h"
#include "correction/engine/CorrectionContext.h"

#include <vector>

namespace Zo::Products::Qel3::Correction
{
using namespace juce::gl;
namespace Keys = Common::State::CorrectionIds;

// Thirty pictures a second are as smooth as meters and the analyser need to
// look, and half of what sixty would cost.
constexpr double minimumFrameGapMs = 1000.0 / 30.0 - 1000.0 / 60.0;

//==============================================================================
/** Draws the image of the component tree over the frame, each channel
    raised to the overlay exponent. JUCE's own compositing draws with a fixed
    shader, so the editor keeps component painting off and does it here.
    Render thread only. */
struct AudioProcessorEditor::Compositor
{
    explicit Compositor (juce::OpenGLContext& c) : context (c) {}

    bool prepare()
    {
        if (program != nullptr)
            return programReady;

        program = std::make_unique<juce::OpenGLShaderProgram> (context);
        programReady = program->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (R"GLSL(
attribute vec2 aPosition;
varying vec2 vTexCoord;
void main()
{
    vTexCoord = aPosition * 0.5 + 0.5;
    gl_Position = vec4 (aPosition, 0.0, 1.0);
}
)GLSL"))
                       && program->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (R"GLSL(
varying vec2 vTexCoord;
uniform sampler2D uImage;
uniform float uPow;
void main()
{
    vec4 colour = texture2D (uImage, vTexCoord);
    gl_FragColor = uPow == 1.0 ? colour : pow (colour, vec4 (uPow));
}
)GLSL"))
                       && program->link();
        if (! programReady)
            return false;

        const auto renderer = juce::String ((const char*) glGetString (GL_RENDERER)).toLowerCase();
        softwareRenderer = renderer.contains ("llvmpipe") || renderer.contains ("softpipe") || renderer.contains ("software");

        const GLfloat corners[] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f };
        glGenBuffers (1, &vertexBuffer);
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData (GL_ARRAY_BUFFER, sizeof (corners), corners, GL_STATIC_DRAW);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        return true;
    }

    /** Whether the window's back buffer still holds the last frame drawn
        into it, so that copying only what changed since brings it up to date.
        A software renderer copies its back buffer to the window and keeps
        it; nothing in OpenGL says so, so it is looked at: a few pixels of the
        last frame's changed area and across the window, against the kept
        image, which still holds that frame. Call before painting into the
        kept image. */
    bool backBufferHoldsLastFrame()
    {
        if (! softwareRenderer || ! image.isValid() || probes.empty() || glBlitFramebuffer == nullptr)
            return false;
        const auto height = image.getHeight();
        const auto pixelOf = [height] (GLuint frameBuffer, juce::Point<int> p) {
            glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
            GLubyte rgba[4] {};
            glReadPixels (p.x, height - 1 - p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return (uint32_t) rgba[0] | ((uint32_t) rgba[1] << 8) | ((uint32_t) rgba[2] << 16);
        };
        bool same = true;
        for (const auto p : probes)
            same = same && pixelOf (context.getFrameBufferID(), p) == pixelOf (image.getFrameBufferID(), p);
        glBindFramebuffer (GL_FRAMEBUFFER, context.getFrameBufferID());
        return same;
    }

    /** Brings the window up to date from the kept image: with the back
        buffer holding the last frame, only what was painted into the image
        since (`changed`), else all of it. */
    juce::Rectangle<int> draw (int width, int height, float exponent, bool backBufferHolds)
    {
        const bool partial = backBufferHolds && exponent == lastExponent;
        lastExponent = exponent;
        const auto copied = partial ? changed : juce::RectangleList<int> (juce::Rectangle<int> (width, height));
        changed.clear();
        rememberProbes (copied, width, height);

        // The neutral brightness needs no shader: the kept image, which the
        // editor paints opaque, is copied as it is.
        if (exponent == 1.0f && glBlitFramebuffer != nullptr)
        {
            glBindFramebuffer (GL_READ_FRAMEBUFFER, image.getFrameBufferID());
            glBindFramebuffer (GL_DRAW_FRAMEBUFFER, context.getFrameBufferID());
            for (const auto& r : copied) // rows count from the bottom in both
                glBlitFramebuffer (r.getX(), height - r.getBottom(), r.getRight(), height - r.getY(), r.getX(), height - r.getBottom(),
                                   r.getRight(), height - r.getY(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer (GL_FRAMEBUFFER, context.getFrameBufferID());
            return copied.getBounds();
        }

        glBindFramebuffer (GL_FRAMEBUFFER, context.getFrameBufferID());
        glViewport (0, 0, width, height);
        glDisable (GL_SCISSOR_TEST);
        glDisable (GL_DEPTH_TEST);
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied source-over

        program->use();
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, image.getTextureID());
        glUniform1i (glGetUniformLocation (program->getProgramID(), "uImage"), 0);
        glUniform1f (glGetUniformLocation (program->getProgramID(), "uPow"), exponent);

        const auto position = (GLuint) glGetAttribLocation (program->getProgramID(), "aPosition");
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        glVertexAttribPointer (position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray (position);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray (position);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glBindTexture (GL_TEXTURE_2D, 0);
        glUseProgram (0);
        return { width, height };
    }

    // Where the next frame looks: a pixel inside each of the first few
    // areas just copied, and a coarse grid over the window.
    void rememberProbes (const juce::RectangleList<int>& copied, int width, int height)
    {
        probes.clear();
        for (const auto& r : copied)
        {
            if (probes.size() >= 8)
                break;
            if (! r.isEmpty())
                probes.push_back (r.getCentre());
        }
        for (int i = 1; i < 4; ++i)
            for (int j = 1; j < 4; ++j)
                probes.push_back ({ width * i / 4, height * j / 4 });
    }

    void release()
    {
        probes.clear();
        changed.clear();
        lastExponent = -1.0f;
        image.release();
        if (vertexBuffer != 0)
            glDeleteBuffers (1, &vertexBuffer);
        vertexBuffer = 0;
        program.reset();
        programReady = false;
    }

    juce::OpenGLContext& context;
    juce::OpenGLFrameBuffer image;
    juce::RectangleList<int> changed; // pixels, rows from the top
    std::vector<juce::Point<int>> probes;
    float lastExponent = -1.0f;
    bool softwareRenderer = false;
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    bool programReady = false;
    GLuint vertexBuffer = 0;
};

//==============================================================================
/** Hears every repaint inside the editor's content, which the scale
    manager places over the whole editor, and hands the area to the editor
    instead of JUCE's OpenGL image, which would ask for a frame and know
    nothing of the area. Paints the content as it would be painted without
    it. Message thread. */
struct AudioProcessorEditor::InvalidationCollector : juce::CachedComponentImage
{
    InvalidationCollector (AudioProcessorEditor& e, juce::Component& c) : editor (e), content (c) {}

    void paint (juce::Graphics& g) override { content.paintEntireComponent (g, false); }

    bool invalidateAll() override
    {
        editor.invalidateArea (editor.getLocalBounds());
        return false;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        // One pixel more all round for edges drawn anti-aliased across the
        // scaled area's border.
        editor.invalidateArea (editor.getLocalArea (&content, area.toFloat()).getSmallestIntegerContainer().expanded (1));
        return false;
    }

    void releaseResources() override {}

    AudioProcessorEditor& editor;
    juce::Component& content;
};

/** Tells the editor when it or one of its parents is shown, hidden or
    moved to another window. */
struct AudioProcessorEditor::ShowingWatcher : juce::ComponentMovementWatcher
{
    explicit ShowingWatcher (AudioProcessorEditor& e) : juce::ComponentMovementWatcher (&e), editor (e) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override
    {
        // A new window for the editor: drawing may start again in it.
        if (editor.windowGone && editor.getPeer() != nullptr && ! editor.closing)
        {
            editor.windowGone = false;
            editor.openGLContext.attachTo (editor);
        }
        editor.updateViewable();
    }
    void componentVisibilityChanged() override { editor.updateViewable(); }

    AudioProcessorEditor& editor;
};

//==============================================================================
AudioProcessorEditor::AudioProcessorEditor (AudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner),
      context (*owner.getCorrectionContext())
{
    controller = std::make_unique<Common::State::ValueTreeWidgetController> (&updateQueue, context.getRootNode());
    modalHolder = std::make_unique<Pim::ModalHolder>();
    spinnerTimer = std::make_unique<Pim::Timer>();
    spinner = std::make_unique<Pim::LambdaComponent>();
    compositor = std::make_unique<Compositor> (openGLContext);

    // Screens find the editor through the context while they are built.
    context.setEditor (this);
    juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);
    setOpaque (true);

    openGLContext.setComponentPaintingEnabled (false);
    openGLContext.setContinuousRepainting (false);
    openGLContext.setRenderer (this);
    openGLContext.attachTo (*this);
    showingWatcher = std::make_unique<ShowingWatcher> (*this);

    topBar = std::make_unique<Common::Components::TopBar> (context, controller.get());
    topBar->addTabButton (PanelPlay, "PLAY");
    topBar->addTabButton (PanelEdit, "EDIT");

    graphSection = std::make_unique<Components::GraphSection> (context, updateQueue, timer);
    graphSection->setName ("GraphSection");
    bottomSection = std::make_unique<Components::BottomSection> (context);
    bottomSection->setName ("BottomSection");
    playSection = std::make_unique<Components::PlaySection> (context);
    playSection->setName ("PlaySection");
    editSection = std::make_unique<Components::EditSection> (context);
    editSection->setName ("EditSection");

    modalHolder->addAndMakeVisible (*graphSection);
    modalHolder->addAndMakeVisible (*bottomSection);
    modalHolder->addChildComponent (*playSection);
    modalHolder->addChildComponent (*editSection);
    modalHolder->addAndMakeVisible (*topBar);
    addAndMakeVisible (*modalHolder);
    Common::Components::ResourcePackNotice::showIfNeeded (context, *modalHolder);
    modalHolder->setCachedComponentImage (new InvalidationCollector (*this, *modalHolder));

    // The graph lies over the band of the play and edit sections: clicks
    // that hit none of its widgets fall through to the section beneath.
    graphSection->setInterceptsMouseClicks (false, true);
    graphSection->setAlwaysOnTop (true);

    timer.setFrequency (60);
    timer.setCallback ([this] { tick(); });
    timer.start();

    panelAnimator.easingFunction = Components::ValueAnimator::easeInOutCubic;
    panelAnimator.timer.attachTo (timer);
    panelAnimator.duration = 0.25;

    controller->addUpdateFunction ({ Keys::GammaCorrection }, [this] {
        const auto v = static_cast<float> (context.getRootNode().getProperty (Keys::GammaCorrection));
        openGLContext.setOverlayExponent (1.0f - 0.2f * v);
        // The kept image stays; only the compositing draws it anew.
        openGLContext.triggerRepaint();
    });

    controller->bindRadioButton (topBar->getTabButton (PanelPlay), Keys::ViewedMainPanelId, PanelPlay.toString());
    controller->bindRadioButton (topBar->getTabButton (PanelEdit), Keys::ViewedMainPanelId, PanelEdit.toString());

    controller->addUpdateFunction ({ Keys::ViewedMainPanelId }, [this] { switchView(); });

    spinnerImage = context.getImageLoader().loadImageNow ("Images/SpinningWheel.png");
    spinner->setPaintFunction ([this] (Pim::LambdaComponent*, juce::Graphics& g) { paintSpinner (g); });
    spinner->setInterceptsMouseClicks (false, false);
    modalHolder->addChildComponent (*spinner);
    // Under the filter settings, clear of the range knobs' captions below them.
    spinner->setBounds (290, 157, 77, 20);
    spinnerTimer->setCallback ([this] { spinner->repaint(); });
    spinnerTimer->attachTo (timer);

    controller->addUpdateFunction ({ Keys::IsCalculatingFilter }, [this] {
        if (static_cast<bool> (context.getRootNode().getProperty (Keys::IsCalculatingFilter)))
        {
            spinnerTimer->start();
            spinner->setVisible (true);
        }
        else
        {
            spinner->setVisible (false);
            spinnerTimer->stop();
        }
    });

    auto& scale = context.getScaleManager();
    scale.setContentComponent (modalHolder.get());
    scale.attachTo (this);

    timer.start();

    if (Common::listMeasurementFiles().empty())
    {
        auto* alert = new Common::Components::GenericAlertWindow (context, "OpenAlert.xml");
        alert->setCloseButtonVisible (false);
        alert->showModalWindow (modalHolder.get(), true);
    }
}

AudioProcessorEditor::~AudioProcessorEditor()
{
    context.setEditor (nullptr);

    // The render thread never waits for this thread, so detaching (which
    // waits for it) cannot hang; nothing is offered from here on.
    closing = true;
    cancelPendingUpdate();
    showingWatcher.reset();
    openGLContext.detach();
    modalHolder->setCachedComponentImage (nullptr);

    // Windows still open (the alert, the info panel, the settings window)
    // go while the controller they are bound through and the screens still
    // exist.
    modalHolder->closeAllModalWindows();

    auto& scale = context.getScaleManager();
    scale.setContentComponent (nullptr);
    scale.attachTo (nullptr);

    timer.stop();
    spinner.reset();
    spinnerTimer.reset();

    editSection.reset();
    playSection.reset();
    bottomSection.reset();
    graphSection.reset();
    topBar.reset();

    modalHolder.reset();
    controller.reset();
    context.releaseDisplayCaches();
}

//==============================================================================
void AudioProcessorEditor::tick()
{
    // A host may hide its window around the editor without telling it:
    // looked at a few times a second.
    if (const auto now = juce::Time::getMillisecondCounterHiRes(); now >= nextViewableCheck)
    {
        nextViewableCheck = now + 250.0;
        updateViewable();
    }
    updateQueue.processAll();
    // Frames of the analyser that nobody sees wait for the processor's own
    // slower timer.
    if (auto* rta = processor.getRtaEngine(); rta != nullptr && viewable)
        rta->getFFTSource().processFrames();
    // An offer held back by the pacing is made on a later tick.
    if (! invalid.isEmpty() && viewable)
        triggerAsyncUpdate();
    // The attached timers (view animator, spinner, screens) tick after this.
}

void AudioProcessorEditor::switchView()
{
    const bool isPlay = context.getRootNode().getProperty (Keys::ViewedMainPanelId).toString() == PanelPlay.toString();
    juce::Component* play = playSection.get();
    juce::Component* edit = editSection.get();
    auto* newView = isPlay ? play : edit;
    auto* oldView = isPlay ? edit : play;

    panelAnimator.timer.stop();
    // The old view stays as it was: at opening neither view is shown yet,
    // and the one not chosen must not flash up under the fade.
    oldView->setAlpha (1.0f);
    newView->setAlpha (0.0f);
    newView->setVisible (true);
    oldView->toBehind (newView);

    panelAnimator.valueFunction = [newView] (double value) { newView->setAlpha ((float) value); };
    panelAnimator.finishedFunction = [this, isPlay] {
        playSection->setVisible (isPlay);
        editSection->setVisible (! isPlay);
    };
    viewFadeShowing = true;
    panelAnimator.start = 0.0;
    panelAnimator.end = 1.0;
    panelAnimator.progress = 0.0;
    panelAnimator.value = 0.0;
    panelAnimator.timer.start();
}

void AudioProcessorEditor::paintSpinner (juce::Graphics& g)
{
    const auto bounds = spinner->getLocalBounds();
    g.setColour (juce::Colour (179, 179, 179));
    g.setFont (context.getItalicFont().withHeight (15.0f));
    g.drawText ("Loading", bounds, juce::Justification::centredRight, true);

    if (! spinnerImage.isValid())
        return;
    const auto angle = juce::Time::getMillisecondCounterHiRes() * 0.001 * 1.5 * juce::MathConstants<double>::twoPi;
    const auto square = bounds.withWidth (bounds.getHeight()).toFloat();
    const auto imageBounds = spinnerImage.getBounds().toFloat();
    const auto transform = juce::AffineTransform::rotation ((float) angle, imageBounds.getCentreX(), imageBounds.getCentreY())
                               .followedBy (juce::RectanglePlacement (juce::RectanglePlacement::centred).getTransformToFit (imageBounds, square));
    g.drawImageTransformed (spinnerImage, transform, false);
}

//==============================================================================
void AudioProcessorEditor::paint (juce::Graphics& g)
{
    // Under the graph the section copies its kept layer, which starts from
    // this same colour: a fill there would only be painted over.
    if (graphSection != nullptr && ! modalHolder->isTransformed())
        if (const auto covered = graphSection->getAreaCoveredByKeptLayer(); ! covered.isEmpty())
            g.excludeClipRegion (getLocalArea (graphSection.get(), covered));
    g.fillAll (juce::Colour (42, 42, 42));
}

void AudioProcessorEditor::visibilityChanged()
{
    updateViewable();
}

void AudioProcessorEditor::parentHierarchyChanged()
{
    updateViewable();
}

void AudioProcessorEditor::updateViewable()
{
    auto* peer = getPeer();
    const auto state = peer != nullptr ? getPeerWindowState (*peer) : PeerWindowState::hidden;
    if (state == PeerWindowState::gone && ! windowGone && ! closing)
    {
        // The host destroyed the window around the editor (its own first,
        // ours with it): every frame would only be drawn into nothing while
        // holding the X connection the rest of the editor needs.
        windowGone = true;
        openGLContext.detach();
    }
    const bool now = ! closing && isShowing() && state == PeerWindowState::viewable;
    if (viewable.exchange (now) == now || ! now)
        return;
    // Shown again: what was invalidated meanwhile is painted now.
    if (! invalid.isEmpty())
        triggerAsyncUpdate();
    openGLContext.triggerRepaint();
}

void AudioProcessorEditor::resized()
{
    invalidateArea (getLocalBounds());
    if (topBar == nullptr)
        return;
    // Coordinates inside the holder, which the scale manager keeps at the
    // base size and scales: the editor's own size changes only the scale.
    playSection->setBounds (0, 45, baseWidth, 141);
    editSection->setBounds (0, 45, baseWidth, 141);
    graphSection->setBounds (0, 45, baseWidth, 474);
    bottomSection->setBounds (0, 519, baseWidth, 181);
    topBar->setBounds (0, 0, baseWidth, 45);
}

//==============================================================================
AudioProcessorEditor::CompositingCounts AudioProcessorEditor::getCompositingCounts() const noexcept
{
    const auto copied = lastCopied.load();
    const auto field = [copied] (int i) { return (int) ((copied >> (16 * i)) & 0xffff); };
    return { framesDrawn.load(), paintsDone, offersHeldBack, lastPainted, { field (0), field (1), field (2), field (3) } };
}

void AudioProcessorEditor::invalidateArea (juce::Rectangle<int> area)
{
    area = area.getIntersection (getLocalBounds());
    if (area.isEmpty() || closing)
        return;
    invalid.add (area);
    // Many small areas cost more to clip to than one that holds them all.
    if (invalid.getNumRectangles() > 16)
        invalid = invalid.getBounds();
    triggerAsyncUpdate();
}

void AudioProcessorEditor::handleAsyncUpdate()
{
    if (wantsEverything.exchange (false))
        invalid = getLocalBounds();
    if (invalid.isEmpty() || closing || ! viewable || ! openGLContext.isAttached())
        return;

    // The last offer was not taken: the render thread asks again once it
    // runs (see renderOpenGL); until then the message thread is not held.
    if (stalled && framesDrawn.load() == framesAtStall)
    {
        openGLContext.triggerRepaint();
        return;
    }
    stalled = false;

    // The render thread is still on the previous frame: it asks again when
    // done. Said before looking, so that one of the two always sees the other.
    // A cross-fade's next step comes with the next tick instead, so that the
    // host's own work runs between two of its frames.
    offerWaiting = ! viewFadeShowing;
    if (! renderReady)
        return;
    offerWaiting = false;
    // A frame held up by the system (a window being remapped) says nothing
    // of what the next one costs: the wait is bounded. A view cross-fade is
    // short and answers a click: each of its steps is offered on the tick
    // that makes it, once the previous frame is done.
    if (! viewFadeShowing && juce::Time::getMillisecondCounterHiRes() < lastFrameEnd.load() + std::clamp (lastFrameCost.load(), minimumFrameGapMs, 100.0))
    {
        ++offersHeldBack;
        return; // the next tick offers
    }

    // The window may have gone from the screen since the last look; an
    // offer then would only draw into a window nobody sees, or none.
    if (auto* peer = getPeer(); peer == nullptr || getPeerWindowState (*peer) != PeerWindowState::viewable)
    {
        updateViewable();
        return;
    }

    // The fade's last step, made on the tick that ended it, is offered too.
    if (! panelAnimator.timer.isRunning())
        viewFadeShowing = false;
    renderReady = false;
    offeredArea.swapWith (invalid);
    invalid.clear();
    const auto bounds = offeredArea.getBounds();
    paintedEvent.reset();
    offer.store (Offer::offered, std::memory_order_release);
    openGLContext.triggerRepaint();

    if (! paintedEvent.wait (50))
    {
        auto expected = (int) Offer::offered;
        if (offer.compare_exchange_strong (expected, Offer::none, std::memory_order_acq_rel))
        {
            renderReady = true;
            invalid.add (offeredArea);
            offeredArea.clear();
            framesAtStall = framesDrawn.load();
            stalled = true;
            return;
        }
        // Taken meanwhile: the render thread paints, which never waits for
        // this thread, and says when it is done.
        paintedEvent.wait (-1);
    }
    offer.store (Offer::none, std::memory_order_release);
    offeredArea.clear();
    ++paintsDone;
    lastPainted = bounds;
}

//==============================================================================
void AudioProcessorEditor::renderOpenGL()
{
    ++framesDrawn;
    if (stalled)
        triggerAsyncUpdate();
    if (closing)
        return;

    // Whatever this frame does, the next offer is asked for once the frame
    // is on the screen: the whole frame, drawing included, is what a next
    // one costs.
    struct FrameEnd
    {
        AudioProcessorEditor& editor;
        const double start = juce::Time::getMillisecondCounterHiRes();
        ~FrameEnd()
        {
            glFinish();
            const auto end = juce::Time::getMillisecondCounterHiRes();
            editor.lastFrameCost = end - start;
            editor.lastFrameEnd = end;
            editor.renderReady = true;
            if (editor.offerWaiting.exchange (false))
                editor.triggerAsyncUpdate();
        }
    } frameEnd { *this };

    // Looked at before this frame paints into the kept image.
    const bool backBufferHolds = compositor->backBufferHoldsLastFrame();

    auto expected = (int) Offer::offered;
    if (offer.compare_exchange_strong (expected, Offer::painting, std::memory_order_acq_rel))
    {
        paintOfferedArea();
        offer.store (Offer::painted, std::memory_order_release);
        paintedEvent.signal();
    }

    if (! compositor->prepare())
        return;
    if (! compositor->image.isValid())
    {
        // Nothing kept yet (a new context): the whole window is painted next.
        juce::OpenGLHelpers::clear (juce::Colour (42, 42, 42));
        if (! wantsEverything.exchange (true))
            triggerAsyncUpdate();
        return;
    }
    const auto copied = compositor->draw (compositor->image.getWidth(), compositor->image.getHeight(), openGLContext.getOverlayExponent(),
                                          backBufferHolds);
    const auto field = [] (int v, int i) { return (uint64_t) (std::clamp (v, 0, 0xffff)) << (16 * i); };
    lastCopied = field (copied.getX(), 0) | field (copied.getY(), 1) | field (copied.getWidth(), 2) | field (copied.getHeight(), 3);
}

void AudioProcessorEditor::paintOfferedArea()
{
    // The message thread waits meanwhile: the component tree is ours.
    const auto scale = (float) openGLContext.getRenderingScale();
    const auto width = juce::roundToInt (scale * (float) getWidth());
    const auto height = juce::roundToInt (scale * (float) getHeight());
    if (width <= 0 || height <= 0 || ! compositor->prepare())
        return;

    auto& image = compositor->image;
    juce::RectangleList<int> area;
    if (image.getWidth() != width || image.getHeight() != height || ! image.isValid())
    {
        if (! image.initialise (openGLContext, width, height))
            return;
        area.add ({ width, height });
    }
    else
    {
        for (const auto& r : offeredArea)
            area.add ((r.toFloat() * scale).getSmallestIntegerContainer().getIntersection ({ width, height }));
    }

    compositor->changed.add (area);
    // The graph's kept layer is painted through a context of its own, before
    // this one starts.
    Components::GraphSection::KeptLayerFrame frame;
    frame.frameBuffer = image.getFrameBufferID();
    frame.height = height;
    frame.area = area;
    frame.scale = scale * juce::Component::getApproximateScaleFactorForComponent (graphSection.get());
    frame.sectionOrigin = getLocalPoint (graphSection.get(), juce::Point<float>()) * scale;
    graphSection->prepareKeptLayer (frame);

    std::unique_ptr<juce::LowLevelGraphicsContext> glContext (juce::createOpenGLGraphicsContext (openGLContext, image));
    glContext->clipToRectangleList (area);
    glContext->addTransform (juce::AffineTransform::scale (scale));
    juce::Graphics g (*glContext);
    paintEntireComponent (g, false);
}

void AudioProcessorEditor::openGLContextClosing()
{
    graphSection->releaseCurveTextures();
    compositor->release();
}
} // namespace Zo::Products::Qel3::Correction
