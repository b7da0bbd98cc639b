#pragma once

#include "tests/support/MessageThread.h"

#include <gtest/gtest.h>
#include <juce_opengl/juce_opengl.h>

#include <atomic>

namespace Zo::Testing
{

/** A plug-in editor's window in miniature: a top-level component with an
    OpenGL context in which tests paint components themselves, into an
    OpenGL frame buffer, and read the pixels back. The context paints
    nothing on its own. Components added with addHidden lie inside the
    window (so their pixel positions in the context are known) but out of
    the window's own software painting, which would find no context. */
class OpenGLTestWindow
{
public:
    OpenGLTestWindow (int width, int height)
    {
        host.setOpaque (true);
        host.setSize (width, height);
        host.addToDesktop (0);
        host.setVisible (true);
        context.setComponentPaintingEnabled (false);
        context.setContinuousRepainting (false);
        context.attachTo (host);
    }

    ~OpenGLTestWindow()
    {
        context.detach();
        host.removeFromDesktop();
    }

    void addHidden (juce::Component& component) { host.addChildComponent (component); }
    juce::Component& getHost() noexcept { return host; }

    /** Runs the job on the OpenGL thread with the context current, pumping
        the message loop meanwhile. */
    template <typename Job>
    void onGL (Job&& job)
    {
        std::atomic<bool> done { false };
        context.executeOnGLThread ([&] (juce::OpenGLContext& c) { job (c); done = true; }, false);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 30000));
    }

    /** The components painted in turn, each at its place in the window, as
        the context draws them; a software copy. */
    juce::Image render (std::initializer_list<juce::Component*> components, juce::Colour background = {},
                        int width = 0, int height = 0)
    {
        juce::Image result;
        onGL ([&] (juce::OpenGLContext&) {
            juce::Image target (juce::OpenGLImageType().create (juce::Image::ARGB, width > 0 ? width : host.getWidth(),
                                                                height > 0 ? height : host.getHeight(), true));
            {
                juce::Graphics g (target);
                g.fillAll (background);
                for (auto* c : components)
                {
                    juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (c->getPosition());
                    c->paintEntireComponent (g, false);
                }
            }
            result = juce::SoftwareImageType().convert (target);
        });
        return result;
    }

private:
    juce::Component host;
    juce::OpenGLContext context;
};

} // namespace Zo::Testing
