/*
 * Tests the 360-degree viewer's shader, its handling of textures and how mouse input turns the
 * view. The shader and picture tests need a live OpenGL context, which OpenGLTestHost supplies;
 * renderViewer paints on its render thread and brings the pixels back in a software image. The
 * motion tests need no context: they send hand-made mouse events and call the timer's callback
 * themselves, so each tick is one exact step and does not depend on elapsed time.
 */
#include "tests/support/GuiTestEnvironment.h"
#include "tests/toolkit/widgets/OpenGLTestHost.h"
#include "toolkit/widgets/opengl/OpenGL360ImageViewer.h"

#include <gtest/gtest.h>

using namespace Zo::Pim;
using namespace Zo::Testing;

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The mouse-down position is passed as the same point, so an event reports no drag distance of its
// own. The viewer has to remember where its mouseDown happened.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, at, now, 1, false };
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

// Renders the viewer through an OpenGL graphics context on the render
// thread (as the context's component painting does) and reads it back.
juce::Image renderViewer (OpenGLTestHost& gl, OpenGL360ImageViewer& viewer)
{
    // Filled by reference from the render thread, so this relies on onRenderThread returning only
    // after the lambda has run.
    juce::Image result;
    gl.onRenderThread ([&] {
        const int w = viewer.getWidth(), h = viewer.getHeight();
        juce::Image target (juce::OpenGLImageType().create (juce::Image::ARGB, w, h, true));
        {
            // The block ends the Graphics object, which finishes its drawing before the pixels are
            // read below.
            juce::Graphics g (target);
            viewer.paintEntireComponent (g, false);
        }
        // Copied into plain memory because the OpenGL image can only be used where its context is
        // active, while the caller reads the result on another thread.
        result = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        const juce::Image::BitmapData data (target, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                result.setPixelAt (x, y, data.getPixelColour (x, y));
    });
    return result;
}

// Left half red, right half blue.
juce::Image twoHalves (int w, int h)
{
    // With an odd width the spare column goes to blue: a width of 5 gives 2 red and 3 blue.
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear ({ 0, 0, w / 2, h }, juce::Colours::red);
    image.clear ({ w / 2, 0, w - w / 2, h }, juce::Colours::blue);
    return image;
}
} // namespace

TEST (OpenGL360ImageViewer, ShaderCompilesAsWrittenAndAsRewrittenForVersion150)
{
    OpenGLTestHost gl;
    gl.start();
    gl.onRenderThread ([&] {
        // What JUCE puts before a custom shader's code.
        const juce::String source = juce::String ("varying vec4 frontColour; varying vec2 pixelPos;\n"
                                                  "#define pixelAlpha frontColour.a\n")
                                    + OpenGL360ImageViewer::fragmentShaderSource;
        juce::OpenGLShaderProgram legacy (gl.context);
        EXPECT_TRUE (legacy.addFragmentShader (source)) << legacy.getLastError();

        const auto rewritten = juce::OpenGLHelpers::translateFragmentShaderToV3 (source);
        // The version string starts with the numbers: "3.2.0" gives major 3, and "2.0" after the
        // first point gives minor 2.
        const juce::String version (reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_VERSION)));
        const int major = version.upToFirstOccurrenceOf (".", false, false).getIntValue();
        const int minor = version.fromFirstOccurrenceOf (".", false, false).getIntValue();
        // GLSL 1.50 belongs to OpenGL 3.2, so an older context is not held to that version line.
        // The rewritten code must compile in either case.
        if (major > 3 || (major == 3 && minor >= 2))
        {
            EXPECT_TRUE (rewritten.contains ("#version 150")) << version;
        }
        juce::OpenGLShaderProgram modern (gl.context);
        EXPECT_TRUE (modern.addFragmentShader (rewritten)) << modern.getLastError();
    });
}

TEST (OpenGL360ImageViewer, LooksAtTheSeamAtYawAndPitchZero)
{
    OpenGLTestHost gl (120, 80);
    OpenGL360ImageViewer viewer;
    gl.host.addAndMakeVisible (viewer);
    viewer.setBounds (gl.host.getLocalBounds());

    // Painted without a context first: the texture is built at the first
    // painted frame.
    juce::Image software (juce::Image::ARGB, 120, 80, true);
    {
        juce::Graphics g (software);
        viewer.setImage (twoHalves (64, 32));
        viewer.paintEntireComponent (g, false);
    }
    gl.start();

    // The centre looks at u = 1: the picture's right edge left of the
    // centre, its left edge right of it. Again in a new context after the
    // first closed, which took the texture with it.
    for (int context = 0; context < 2; ++context)
    {
        const auto frame = renderViewer (gl, viewer);
        ASSERT_TRUE (frame.isValid());
        EXPECT_PRED2 (sameColour, frame.getPixelAt (50, 40), juce::Colours::blue);
        EXPECT_PRED2 (sameColour, frame.getPixelAt (70, 40), juce::Colours::red);
        EXPECT_EQ (frame.getPixelAt (50, 40).getAlpha(), 255);

        // With both components detached the context closes, as the ASSERT confirms, and attaching
        // them again opens a new one. A viewer that held on to its old texture would fail the
        // second pass.
        gl.clearing->attachTo (nullptr);
        gl.probe->attachTo (nullptr);
        ASSERT_FALSE (gl.context.isAttached());
        gl.clearing->attachTo (&gl.host);
        gl.probe->attachTo (&gl.host);
        gl.probe->readFrame();
    }
}

TEST (OpenGL360ImageViewer, PicturesBeyondTheTextureLimitAreScaledDownOnce)
{
    // The longer side is brought to the limit and the other follows in proportion: 3000 x 4096 /
    // 9000 = 1365.3, cut to 1365. A picture that already fits is not enlarged.
    EXPECT_EQ (OpenGL360ImageViewer::fitTextureSize (16384, 8192, 8192), juce::Point<int> (8192, 4096));
    EXPECT_EQ (OpenGL360ImageViewer::fitTextureSize (3000, 9000, 4096), juce::Point<int> (1365, 4096));
    EXPECT_EQ (OpenGL360ImageViewer::fitTextureSize (100, 50, 8192), juce::Point<int> (100, 50));

    OpenGLTestHost gl (60, 40);
    OpenGL360ImageViewer viewer;
    gl.host.addAndMakeVisible (viewer);
    viewer.setBounds (gl.host.getLocalBounds());
    // A low limit makes even a 64 x 32 picture too large. It is halved to 32 x 16, and getImage
    // then returns the reduced picture.
    viewer.setTextureSizeLimit (32);
    viewer.setImage (twoHalves (64, 32));
    gl.start();
    renderViewer (gl, viewer);
    EXPECT_EQ (viewer.getImage().getBounds(), juce::Rectangle<int> (0, 0, 32, 16));
}

TEST (OpenGL360ImageViewer, DraggingTheHeightTurnsByTheFieldOfViewWithinThePitchRange)
{
    OpenGL360ImageViewer viewer;
    viewer.setBounds (0, 0, 200, 100);
    viewer.mouseDown (mouseAt (viewer, { 50, 0 }, leftButton));
    viewer.mouseDrag (mouseAt (viewer, { 50, 100 }, leftButton));
    // The drag shows in the angles once the timer ticks. 100 px x 60 / 100 would be 60 degrees,
    // more than the range allows.
    viewer.getTimer().timerCallback();
    EXPECT_FLOAT_EQ (viewer.getPitch(), -45.0f); // -60 stopped at the range

    // Measured from the mouse-down at (50, 0), not from the last event: 10 px down gives -6,
    // whereas a step added to the stopped -45 would give 9.
    viewer.mouseDrag (mouseAt (viewer, { 60, 10 }, leftButton));
    viewer.getTimer().timerCallback();
    EXPECT_FLOAT_EQ (viewer.getYaw(), -6.0f); // 10 px x 60 / 100
    EXPECT_FLOAT_EQ (viewer.getPitch(), -6.0f);
    viewer.mouseUp (mouseAt (viewer, { 60, 10 }, leftButton));

    // The right button starts no drag.
    OpenGL360ImageViewer other;
    other.setBounds (0, 0, 200, 100);
    other.mouseDown (mouseAt (other, { 0, 0 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    other.mouseDrag (mouseAt (other, { 0, 100 }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_FALSE (other.getTimer().isRunning());
    EXPECT_FLOAT_EQ (other.getPitch(), 0.0f);
}

TEST (OpenGL360ImageViewer, WheelCoastsWithDampingAndStopsWithNormalisedAngles)
{
    OpenGL360ImageViewer viewer;
    viewer.setBounds (0, 0, 200, 100);
    // Pitch comes first, then yaw. Starting at 179 makes the coast cross 180.
    viewer.setViewAngles (0.0f, 179.0f);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.1f;
    viewer.mouseWheelMove (mouseAt (viewer, { 10, 10 }, {}), wheel);
    EXPECT_TRUE (viewer.getTimer().isRunning());
    EXPECT_NEAR (viewer.getYawVelocity(), 3.0f, 1e-6f);

    viewer.getTimer().timerCallback();
    // While coasting, yaw may pass 180; it is brought back into range when the motion stops. Each
    // tick also multiplies the velocity by 0.8, so 3 becomes 2.4.
    EXPECT_NEAR (viewer.getYaw(), 182.0f, 1e-4f);
    EXPECT_NEAR (viewer.getYawVelocity(), 2.4f, 1e-5f);

    int ticks = 1;
    // The cap turns a coast that never ends into a failure instead of a hang. Counting starts at 1
    // for the tick made above.
    while (viewer.getTimer().isRunning() && ticks < 1000)
    {
        viewer.getTimer().timerCallback();
        ++ticks;
    }
    EXPECT_FALSE (viewer.getTimer().isRunning());
    EXPECT_EQ (viewer.getYawVelocity(), 0.0f);
    // 3 x 0.8^n falls below 0.003 after 31 ticks; the coast adds 3 / 0.2.
    EXPECT_EQ (ticks, 32);
    // 194 - 360 = -166. Stopping early leaves out at most 0.003 / 0.2 = 0.015 degrees, which the
    // tolerance covers.
    EXPECT_NEAR (viewer.getYaw(), 179.0f + 15.0f - 360.0f, 0.02f);
    EXPECT_GE (viewer.getYaw(), -180.0f);
    EXPECT_LE (viewer.getYaw(), 180.0f);
}

TEST (OpenGL360ImageViewer, PitchRangeAppliesFromTheNextChange)
{
    OpenGL360ImageViewer viewer;
    viewer.setPitchRange (10.0f, 20.0f);
    // A new range does not move the view by itself: pitch 0 stays, although it lies outside 10 to
    // 20, until the angles are next set.
    EXPECT_EQ (viewer.getPitch(), 0.0f);
    viewer.setViewAngles (0.0f, 0.0f);
    EXPECT_EQ (viewer.getPitch(), 10.0f);
    viewer.setPitchRange (-100.0f, 100.0f);
    // A range wider than the poles is still held just short of 90.
    EXPECT_FLOAT_EQ (viewer.clampPitch (95.0f), 89.999f);
}
