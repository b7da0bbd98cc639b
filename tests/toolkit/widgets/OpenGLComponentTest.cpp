/*
 * Tests components that draw through one shared OpenGL context: their order, placement, snapshots,
 * coming and going, and where their pictures come from. OpenGLTestHost holds the context, the
 * renderer and the host component; a typical test adds components to the host, attaches them,
 * calls start() and reads a frame back through the probe. Rendering runs on its own thread, so the
 * tests guard shared data with a mutex and wait by pumping messages until a condition holds. Many
 * frames are checked with expectQuadrants, whose four colours tell an upright picture from a
 * flipped, mirrored or misplaced one.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/toolkit/widgets/OpenGLTestHost.h"
#include "toolkit/widgets/effects/ImageUtilities.h"
#include "toolkit/widgets/opengl/OpenGLComponent.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// Green is spelled out because juce::Colours::green is the darker 0xff008000.
const juce::Colour red = juce::Colours::red, green (0xff00ff00), blue = juce::Colours::blue,
                   yellow = juce::Colours::yellow, black = juce::Colours::black;

// Logs its render order at each call. Log and mutex are held by reference and must outlive the
// component, as the render thread may call it until it is gone.
struct RecordingComponent : OpenGLComponent
{
    RecordingComponent (juce::OpenGLContext& c, OpenGLComponentRenderer& r, int order, std::vector<int>& log,
                        std::mutex& m)
        : OpenGLComponent (c, r, order), calls (log), mutex (m)
    {
    }
    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        std::lock_guard<std::mutex> l (mutex);
        calls.push_back (getRenderOrder());
    }
    std::vector<int>& calls;
    std::mutex& mutex;
};

// Samples the middle of each quadrant, away from the seams where scaling blends colours: in a 40
// px quad at 10 and 30. The inset comes from the width alone, so the quad must be square.
void expectQuadrants (const juce::Image& frame, juce::Rectangle<int> quad)
{
    const int q = quad.getWidth() / 4;
    EXPECT_PRED2 (sameColour, frame.getPixelAt (quad.getX() + q, quad.getY() + q), red);
    EXPECT_PRED2 (sameColour, frame.getPixelAt (quad.getRight() - q, quad.getY() + q), green);
    EXPECT_PRED2 (sameColour, frame.getPixelAt (quad.getX() + q, quad.getBottom() - q), blue);
    EXPECT_PRED2 (sameColour, frame.getPixelAt (quad.getRight() - q, quad.getBottom() - q), yellow);
}
} // namespace

TEST (OpenGLComponents, RendererCallsComponentsInRenderOrder)
{
    OpenGLTestHost gl;
    std::vector<int> calls;
    std::mutex mutex;
    RecordingComponent second (gl.context, gl.renderer, 2, calls, mutex);
    RecordingComponent first (gl.context, gl.renderer, 1, calls, mutex);
    // Attached before the one with the lower order, so a renderer that went by attachment would
    // log 2, 1.
    second.attachTo (&gl.host);
    first.attachTo (&gl.host);
    ASSERT_TRUE (pumpMessagesUntil ([&] { std::lock_guard<std::mutex> l (mutex); return calls.size() >= 4; }));
    // Rendering goes on during the checks, so the log stays locked. Declared last, the lock is
    // released before the components are destroyed; held any longer, it could block a render
    // thread that is waiting for it.
    std::lock_guard<std::mutex> l (mutex);
    EXPECT_EQ (calls[0], 1);
    EXPECT_EQ (calls[1], 2);
}

TEST (OpenGLComponents, ImageIsDrawnUprightScaledAndCapturedUpright)
{
    OpenGLTestHost gl;
    OpenGLImageSource source;
    OpenGLImageComponent image (gl.context, source, gl.renderer, 0);
    gl.host.addAndMakeVisible (image);
    image.setBounds (20, 10, 40, 40);
    image.setImage (fourColourImage (40)); // before the context exists
    image.attachTo (&gl.host);
    gl.start();

    auto frame = gl.probe->readFrame();
    ASSERT_TRUE (frame.isValid());
    expectQuadrants (frame, { 20, 10, 40, 40 });
    EXPECT_PRED2 (sameColour, frame.getPixelAt (10, 5), black);

    image.requestSnapshot();
    // The snapshot is taken while rendering, so it is not there yet when requestSnapshot returns.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return image.isSnapshotReady(); }));
    auto* snapshot = image.getSnapshot();
    ASSERT_NE (snapshot, nullptr);
    ASSERT_EQ (snapshot->getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    expectQuadrants (*snapshot, { 0, 0, 40, 40 });

    // Twice the size and twice the distance from the host's corner, then a
    // further 2 x 10 pixels down.
    image.setOffset ({ 0, 10 });
    image.setScale (2.0f, 2.0f);
    frame = gl.probe->readFrame();
    // x is 2 x 20 = 40 and y is 2 x 10 + 2 x 10 = 40, so the picture ends at 120. The two points
    // below lie 5 px outside its top and bottom edges.
    expectQuadrants (frame, { 40, 40, 80, 80 });
    EXPECT_PRED2 (sameColour, frame.getPixelAt (60, 35), black);
    EXPECT_PRED2 (sameColour, frame.getPixelAt (60, 125), black);
}

TEST (OpenGLComponents, HeldSnapshotSkipsLiveFramesUntilReleased)
{
    OpenGLTestHost gl;
    OpenGLImageSource source;
    OpenGLImageComponent image (gl.context, source, gl.renderer, 0);
    gl.host.addAndMakeVisible (image);
    image.setBounds (0, 0, 40, 40);
    image.setImage (fourColourImage (40));
    image.attachTo (&gl.host);
    gl.start();

    image.requestSnapshot();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return image.isSnapshotReady(); }));
    EXPECT_FALSE (image.setHoldSnapshot (true));

    juce::Image white (juce::Image::ARGB, 8, 8, true);
    white.clear (white.getBounds(), juce::Colours::white);
    // The new picture is accepted during the hold but not drawn. It appears after the release
    // without being set again.
    image.setImage (white);
    auto frame = gl.probe->readFrame();
    EXPECT_PRED2 (sameColour, frame.getPixelAt (10, 10), black) << "held: nothing drawn live";

    EXPECT_TRUE (image.setHoldSnapshot (false));
    EXPECT_EQ (image.getSnapshot(), nullptr);
    frame = gl.probe->readFrame();
    EXPECT_PRED2 (sameColour, frame.getPixelAt (10, 10), juce::Colours::white);
}

TEST (OpenGLComponents, ComponentsComeAndGoWhileTheSharedContextRenders)
{
    OpenGLTestHost gl;
    OpenGLImageSource source;
    // On the heap, so that the test can destroy it while the context is still running.
    auto keeper = std::make_unique<OpenGLImageComponent> (gl.context, source, gl.renderer, 0);
    gl.host.addAndMakeVisible (*keeper);
    keeper->setBounds (0, 0, 40, 40);
    keeper->setImage (fourColourImage (40));
    keeper->attachTo (&gl.host);
    gl.start();

    // Components registering and leaving while frames render, and new
    // pictures replacing ones that may be uploading.
    for (int i = 0; i < 30; ++i)
    {
        // Destroyed at the end of each pass while the context keeps rendering, so leaving has to
        // be coordinated with the render thread. The orders 0 to 2 place it level with the keeper
        // or after it.
        OpenGLImageComponent passing (gl.context, source, gl.renderer, i % 3);
        passing.setBounds (100, 100, 20, 20);
        gl.host.addAndMakeVisible (passing);
        passing.setImage (fourColourImage (20 + i));
        passing.attachTo (&gl.host);
        keeper->setImage (fourColourImage (40));
        // Gives the message thread and the renderer a moment; whether a frame falls within it
        // varies, hence the many passes.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    EXPECT_TRUE (gl.context.isAttached()) << "the one that left must not detach the others' context";
    // The keeper plus the host's own clearing and probe components. A higher count would mean that
    // a passing one stayed registered.
    EXPECT_EQ (gl.renderer.getNumComponents(), 3);

    // One that joins the running context is set up before its first frame.
    OpenGLImageComponent late (gl.context, source, gl.renderer, 5);
    gl.host.addAndMakeVisible (late);
    late.setBounds (100, 100, 40, 40);
    late.setImage (fourColourImage (40));
    late.attachTo (&gl.host);
    const auto frame = gl.probe->readFrame();
    expectQuadrants (frame, { 0, 0, 40, 40 });
    expectQuadrants (frame, { 100, 100, 40, 40 });

    keeper.reset();
    EXPECT_TRUE (gl.context.isAttached());
}

TEST (OpenGLUtilities, ViewportOfAChildInTheContextsTarget)
{
    for (const float displayScale : { 1.0f, 2.0f })
    {
        // Set before the host is created, so its context starts with this scale.
        juce::Desktop::getInstance().setGlobalScaleFactor (displayScale);
        {
            OpenGLTestHost gl (200, 200);
            juce::Component middle, child;
            gl.host.addAndMakeVisible (middle);
            middle.setBounds (5, 5, 150, 150);
            middle.addAndMakeVisible (child);
            child.setBounds (10, 20, 50, 40);
            gl.start();
            const float s = static_cast<float> (gl.context.getRenderingScale());
            EXPECT_EQ (s, displayScale);

            const auto area = child.getLocalBounds().toFloat();
            struct Case
            {
                float alpha;
                bool flipY;
                juce::Rectangle<float> expected;
            };
            // Opaque, the position is relative to the host: 5 + 10 = 15 and 5 + 20 = 25, or
            // flipped 200 - 25 - 40 = 135. A half-transparent parent is drawn into a layer of its
            // own, so the position is relative to middle: 10 and 20, or flipped 150 - 20 - 40 =
            // 90.
            for (const auto& c : { Case { 1.0f, false, { 15, 25, 50, 40 } }, Case { 1.0f, true, { 15, 135, 50, 40 } },
                                   Case { 0.5f, false, { 10, 20, 50, 40 } }, Case { 0.5f, true, { 10, 90, 50, 40 } } })
            {
                middle.setAlpha (c.alpha);
                EXPECT_EQ (getComponentViewportInOpenGLContext (gl.context, child, area, c.flipY), c.expected * s)
                    << "alpha " << c.alpha << " flip " << c.flipY << " scale " << s;
            }
        }
        // The scale is global to the process, so it is put back for later tests, after the block
        // above has destroyed the host and its components.
        juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    }
}

TEST (OpenGLUtilities, OpenGLImagesAreDrawnUpright)
{
    OpenGLTestHost gl;
    gl.start();
    juce::Image onOpenGL, onSoftware;
    gl.onRenderThread ([&] {
        // Rows of an OpenGL picture are stored bottom-up.
        juce::Image glImage (juce::OpenGLImageType().create (juce::Image::ARGB, 40, 40, true));
        {
            juce::Graphics g (glImage);
            g.drawImageAt (fourColourImage (40), 0, 0);
        }
        EXPECT_TRUE (isOpenGLImage (glImage));

        juce::gl::glEnable (0x7fff); // not a capability: GL_INVALID_ENUM
        // OpenGL keeps an error until glGetError reads it, so without the clearing these bad calls
        // would show up in a later, unrelated check.
        juce::gl::glBindTexture (0x7fff, 0);
        clearGLErrors (__FILE__, __LINE__, __func__);
        EXPECT_EQ (juce::gl::glGetError(), (GLenum) juce::gl::GL_NO_ERROR);

        juce::Image target (juce::OpenGLImageType().create (juce::Image::ARGB, 80, 80, true));
        {
            // The block ends the drawing before the target's pixels are read.
            juce::Graphics g (target);
            drawImageUpright (g, glImage, { 20, 20, 40, 40 }, { 0, 0, 80, 80 });
        }
        onOpenGL = juce::Image (juce::Image::ARGB, 80, 80, true, juce::SoftwareImageType());
        const juce::Image::BitmapData data (target, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                onOpenGL.setPixelAt (x, y, data.getPixelColour (x, y));

        // The same picture is drawn by the software renderer too. This stays on the render thread
        // because reading glImage needs the active context.
        onSoftware = juce::Image (juce::Image::ARGB, 80, 80, true, juce::SoftwareImageType());
        juce::Graphics g (onSoftware);
        drawImageUpright (g, glImage, { 20, 20, 40, 40 }, { 0, 0, 80, 80 });
    });
    // Had the lambda not run, this would still be a null image.
    ASSERT_TRUE (onOpenGL.isValid());
    expectQuadrants (onOpenGL, { 20, 20, 40, 40 });
    expectQuadrants (onSoftware, { 20, 20, 40, 40 });

    juce::Image plain (juce::Image::ARGB, 80, 80, true);
    {
        juce::Graphics g (plain);
        drawImageUpright (g, fourColourImage (40), { 20, 20, 40, 40 }, { 0, 0, 80, 80 });
        // A null image must draw nothing: it is given the whole area, and the quadrants drawn just
        // before must survive.
        drawImageUpright (g, {}, { 0, 0, 80, 80 }, { 0, 0, 80, 80 });
    }
    expectQuadrants (plain, { 20, 20, 40, 40 });
}

TEST (OpenGLComponents, PicturesComeFromFilesOrFromThePack)
{
    const auto file = juce::File::createTempFile (".png");
    {
        // The block closes the stream, so the file is complete before it is loaded.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (fourColourImage (40), out));
    }
    OpenGLTestHost gl;
    OpenGLImageSource files;
    // Given no cache, this source has nowhere to look a name up; asking it for one must leave the
    // component empty and not crash.
    OpenGLImageSource packWithoutCache (nullptr);
    OpenGLImageComponent fromFile (gl.context, files, gl.renderer, 0);
    OpenGLImageComponent fromPack (gl.context, packWithoutCache, gl.renderer, 0);
    for (auto* c : { &fromFile, &fromPack })
    {
        gl.host.addAndMakeVisible (c);
        c->attachTo (&gl.host);
    }
    fromFile.setBounds (0, 0, 40, 40);
    fromPack.setBounds (100, 0, 40, 40);
    // A path such as "/tmp/a.png" is passed as "tmp/a.png".
    fromFile.setImage (file.getFullPathName().substring (1)); // names are paths without the leading slash
    fromPack.setImage ("anything");
    gl.start();

    const auto frame = gl.probe->readFrame();
    expectQuadrants (frame, { 0, 0, 40, 40 });
    EXPECT_PRED2 (sameColour, frame.getPixelAt (120, 20), black) << "no cache: no picture";
    file.deleteFile();
}
