#include "correction/editor/AudioProcessorEditor.h"
#include "common/gui/windows/ResourcePackNotice.h"
#include "common/gui/windows/GenericAlertWindow.h"
#include "common/state/CorrectionIds.h"
#include "common/state/ProductFolders.h"
#include "correction/engine/analyser/RtaEngine.h"
#include "correction/engine/CorrectionContext.h"

namespace Zo::Products::Qel3::Correction
{
using namespace juce::gl;
namespace Keys = Common::State::CorrectionIds;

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
    gl_FragColor = pow (texture2D (uImage, vTexCoord), vec4 (uPow));
}
)GLSL"))
                       && program->link();
        if (! programReady)
            return false;

        const GLfloat corners[] = { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f };
        glGenBuffers (1, &vertexBuffer);
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData (GL_ARRAY_BUFFER, sizeof (corners), corners, GL_STATIC_DRAW);
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        return true;
    }

    void draw (int width, int height, float exponent)
    {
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
    }

    void release()
    {
        image.release();
        if (vertexBuffer != 0)
            glDeleteBuffers (1, &vertexBuffer);
        vertexBuffer = 0;
        program.reset();
        programReady = false;
    }

    juce::OpenGLContext& context;
    juce::OpenGLFrameBuffer image;
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    bool programReady = false;
    GLuint vertexBuffer = 0;
};

//==============================================================================
/** Tells the editor when it or one of its parents is shown, hidden or
    moved to another window. Registered after JUCE's own watcher of the
    OpenGL context, so it hears of a change first. */
struct AudioProcessorEditor::ShowingWatcher : juce::ComponentMovementWatcher
{
    explicit ShowingWatcher (AudioProcessorEditor& e) : juce::ComponentMovementWatcher (&e), editor (e) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { editor.updateRenderSuspension(); }
    void componentVisibilityChanged() override { editor.updateRenderSuspension(); }

    AudioProcessorEditor& editor;
};

struct AudioProcessorEditor::LockWatchdog : juce::HighResolutionTimer
{
    static constexpr double giveUpAfterMs = 1000.0;

    explicit LockWatchdog (AudioProcessorEditor& e) : editor (e) { startTimer (50); }
    ~LockWatchdog() override { stopTimer(); }

    void hiResTimerCallback() override
    {
        const auto started = editor.lockWaitStartMs.load();
        if (started > 0.0 && juce::Time::getMillisecondCounterHiRes() - started > giveUpAfterMs)
            editor.renderLock.abort();
    }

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
    openGLContext.setRenderer (this);
    lockWatchdog = std::make_unique<LockWatchdog> (*this);
    openGLContext.attachTo (*this);
    showingWatcher = std::make_unique<ShowingWatcher> (*this);
    updateRenderSuspension();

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
        repaint();
    });

    controller->bindRadioButton (topBar->getTabButton (PanelPlay), Keys::ViewedMainPanelId, PanelPlay.toString());
    controller->bindRadioButton (topBar->getTabButton (PanelEdit), Keys::ViewedMainPanelId, PanelEdit.toString());

    controller->addUpdateFunction ({ Keys::ViewedMainPanelId }, [this] { switchView(); });

    spinnerImage = context.getImageLoader().loadImageNow ("Images/SpinningWheel.png");
    spinner->setPaintFunction ([this] (Pim::LambdaComponent*, juce::Graphics& g) { paintSpinner (g); });
    spinner->setInterceptsMouseClicks (false, false);
    modalHolder->addChildComponent (*spinner);
    spinner->setBounds (31, 157, 77, 20);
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

    // The render thread may be waiting for the message thread; it must give
    // up before the context is detached, or the two wait for each other.
    closing = true;
    renderLock.abort();
    showingWatcher.reset();
    openGLContext.detach();
    lockWatchdog.reset();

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
    updateQueue.processAll();
    if (auto* rta = processor.getRtaEngine())
        rta->getFFTSource().processFrames();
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
    g.fillAll (juce::Colour (42, 42, 42));
}

void AudioProcessorEditor::visibilityChanged()
{
    updateRenderSuspension();
}

void AudioProcessorEditor::parentHierarchyChanged()
{
    updateRenderSuspension();
}

void AudioProcessorEditor::updateRenderSuspension()
{
    const bool suspend = ! isShowing() || getPeer() == nullptr;
    if (suspend)
    {
        if (! suspended.exchange (true))
            renderLock.abort();
    }
    else if (suspended.exchange (false))
    {
        openGLContext.triggerRepaint();
    }
}

void AudioProcessorEditor::resized()
{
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
void AudioProcessorEditor::renderOpenGL()
{
    if (closing || suspended)
        return;
    compositeFrame();
}

void AudioProcessorEditor::compositeFrame()
{
    // The component tree belongs to the message thread: it is painted while
    // that thread is held.
    lockWaitStartMs = juce::Time::getMillisecondCounterHiRes();
    const juce::MessageManager::Lock::ScopedTryLockType lock (renderLock);
    lockWaitStartMs = 0.0;
    if (! lock.isLocked() || closing || suspended)
    {
        // A wait given up for a change that has passed already: try again.
        if (! closing && ! suspended)
            openGLContext.triggerRepaint();
        return;
    }

    const auto scale = (float) openGLContext.getRenderingScale();
    const auto width = juce::roundToInt (scale * (float) getWidth());
    const auto height = juce::roundToInt (scale * (float) getHeight());
    if (width <= 0 || height <= 0 || ! compositor->prepare())
        return;

    auto& image = compositor->image;
    if (image.getWidth() != width || image.getHeight() != height)
        if (! image.initialise (openGLContext, width, height))
            return;

    {
        std::unique_ptr<juce::LowLevelGraphicsContext> glContext (juce::createOpenGLGraphicsContext (openGLContext, image));
        juce::Graphics g (*glContext);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintEntireComponent (g, false);
    }

    compositor->draw (width, height, openGLContext.getOverlayExponent());
}

void AudioProcessorEditor::openGLContextClosing()
{
    graphSection->releaseCurveTextures();
    compositor->release();
}
} // namespace Zo::Products::Qel3::Correction
