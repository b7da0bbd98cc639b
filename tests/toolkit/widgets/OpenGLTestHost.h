#pragma once

#include "tests/support/MessageThread.h"
#include "toolkit/widgets/opengl/OpenGLComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace Zo::Testing
{

/** Clears the frame first, so what a component does not draw reads black. */
struct ClearingComponent : Zo::Pim::OpenGLComponent
{
    using OpenGLComponent::OpenGLComponent;
    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        juce::gl::glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        juce::gl::glClear (juce::gl::GL_COLOR_BUFFER_BIT);
        ++frames;
    }
    std::atomic<int> frames { 0 };
};

/** Rendered last: reads the whole frame back (upright) when asked. */
struct ProbeComponent : Zo::Pim::OpenGLComponent
{
    using OpenGLComponent::OpenGLComponent;
    void newOpenGLContextCreated() override {}
    void openGLContextClosing() override {}
    void renderOpenGL() override
    {
        if (wanted.load() == 0 || --wanted > 0)
            return;
        auto* t = getTarget();
        if (t == nullptr)
            return;
        const double scale = getContext().getRenderingScale();
        const int w = juce::roundToInt (t->getWidth() * scale), h = juce::roundToInt (t->getHeight() * scale);
        juce::HeapBlock<juce::uint8> pixels ((size_t) (w * h * 4));
        juce::gl::glPixelStorei (juce::gl::GL_PACK_ALIGNMENT, 4);
        juce::gl::glReadPixels (0, 0, w, h, juce::gl::GL_BGRA, juce::gl::GL_UNSIGNED_BYTE, pixels.get());
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        {
            juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
            for (int row = 0; row < h; ++row)
                memcpy (data.getLinePointer (h - 1 - row), pixels.get() + row * w * 4, (size_t) w * 4);
        }
        {
            std::lock_guard<std::mutex> l (mutex);
            frame = image;
        }
        done = true;
    }

    /** Pumps messages until a frame begun after this call has been read:
        the one in flight when it is called is skipped. */
    juce::Image readFrame()
    {
        done = false;
        wanted = 2;
        pumpMessagesUntil ([this] { return done.load(); });
        std::lock_guard<std::mutex> l (mutex);
        return frame;
    }

    std::atomic<int> wanted { 0 };
    std::atomic<bool> done { false };
    std::mutex mutex;
    juce::Image frame;
};

/** A desktop window whose shared context renders the components attached
    to it; the host paints nothing, so OpenGL drawing shows through. */
struct OpenGLTestHost
{
    explicit OpenGLTestHost (int width = 200, int height = 200)
    {
        host.setOpaque (false);
        host.setBounds (40, 40, width, height);
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host.setVisible (true);
    }

    ~OpenGLTestHost()
    {
        probe.reset();
        clearing.reset();
        context.detach();
        host.removeFromDesktop();
    }

    /** Attaches the clearing and probing components and waits for frames. */
    void start()
    {
        clearing = std::make_unique<ClearingComponent> (context, renderer, -1000);
        probe = std::make_unique<ProbeComponent> (context, renderer, 1000);
        clearing->attachTo (&host);
        probe->attachTo (&host);
        pumpMessagesUntil ([this] { return clearing->frames.load() >= 2; });
    }

    /** Runs f on the render thread with the context current, and waits. */
    void onRenderThread (std::function<void()> f)
    {
        std::atomic<bool> done { false };
        context.executeOnGLThread ([&] (juce::OpenGLContext&) { f(); done = true; }, false);
        pumpMessagesUntil ([&] { return done.load(); });
    }

    juce::Component host;
    juce::OpenGLContext context;
    Zo::Pim::OpenGLComponentRenderer renderer;
    std::unique_ptr<ClearingComponent> clearing;
    std::unique_ptr<ProbeComponent> probe;
};

inline bool sameColour (juce::Colour a, juce::Colour b)
{
    const int tolerance = 8;
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** 2x2 quadrants: red top left, green top right, blue bottom left, yellow
    bottom right: any flip or mirror shows. */
inline juce::Image fourColourImage (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const int h = size / 2;
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, h, h);
    g.setColour (juce::Colour (0xff00ff00));
    g.fillRect (h, 0, size - h, h);
    g.setColour (juce::Colours::blue);
    g.fillRect (0, h, h, size - h);
    g.setColour (juce::Colours::yellow);
    g.fillRect (h, h, size - h, size - h);
    return image;
}

} // namespace Zo::Testing
