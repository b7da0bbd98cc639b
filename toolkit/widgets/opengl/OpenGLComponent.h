#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "toolkit/core/ImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace Zo::Pim
{

class OpenGLComponent;

/** The one juce::OpenGLRenderer of a shared context: forwards the context's
    three callbacks to every registered component in ascending render order.
    A component takes part once it is attached (so the render thread never
    calls into one still being built), and one that joins a running context
    gets its context-created call before its first frame.

    Components register and unregister on the message thread while the
    render thread walks the list, so both sides take the list's lock. The
    renderer also counts the components attached to the context, so that
    only the last one to leave detaches the context the others still use. */
class OpenGLComponentRenderer : public juce::OpenGLRenderer
{
public:
    OpenGLComponentRenderer() = default;
    ~OpenGLComponentRenderer() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    int getNumComponents() const;

    /** Called by the components themselves; message thread. */
    void add (OpenGLComponent* component);
    void remove (OpenGLComponent* component);

private:
    friend class OpenGLComponent;

    struct Entry
    {
        OpenGLComponent* component;
        bool created; // has had newOpenGLContextCreated in the current context
    };

    juce::CriticalSection lock;
    std::vector<Entry> components;
    int attachedCount = 0; // message thread only

    JUCE_DECLARE_NON_COPYABLE (OpenGLComponentRenderer)
};

/** Base of the components that draw with OpenGL into a host component owning
    a shared context. Subclasses implement the three hooks, which run on the
    context's OpenGL thread; everything else runs on the message thread.

    A host that wants a still picture (while it blurs or animates) calls
    requestSnapshot, waits for isSnapshotReady, sets the hold flag and paints
    getSnapshot; the snapshot is upright, top row first. */
class OpenGLComponent : public juce::Component
{
public:
    OpenGLComponent (juce::OpenGLContext& context, OpenGLComponentRenderer& renderer, int renderOrder);
    OpenGLComponent (juce::OpenGLContext& context, const juce::String& name, OpenGLComponentRenderer& renderer,
                     int renderOrder);
    ~OpenGLComponent() override;

    /** Attaches the shared context to the host (once, for every component
        that shares it); null leaves the host, and the last component to leave
        detaches the context. */
    virtual void attachTo (juce::Component* target);
    virtual void setOffset (juce::Point<int> offset);
    juce::Point<int> getOffset() const noexcept { return offset; }

    virtual void newOpenGLContextCreated() = 0;
    virtual void renderOpenGL() = 0;
    virtual void openGLContextClosing() = 0;

    virtual void setScale (float sx, float sy);

    void requestSnapshot();
    bool isSnapshotReady() const noexcept { return snapshotReady.load(); }
    /** Returns the previous value; clearing the flag also frees the snapshot. */
    bool setHoldSnapshot (bool hold);
    bool isHoldingSnapshot() const noexcept { return holdSnapshot.load(); }
    /** Read after isSnapshotReady; null while there is none. */
    juce::Image* getSnapshot();

    int getRenderOrder() const noexcept { return renderOrder; }
    /** Attached to a host: the renderer calls its hooks. */
    bool isLive() const noexcept { return live.load(); }
    juce::Component* getTarget() const noexcept { return target; }
    juce::OpenGLContext& getContext() noexcept { return context; }

    /** Seconds between the last two calls, as frames per second. */
    double updateFrameRate();
    double getFrameRate() const noexcept { return frameRate; }

protected:
    /** OpenGL thread, at the end of renderOpenGL: when a snapshot is asked
        for, reads back the rectangle the corners span (frame-buffer pixels,
        corners in the order right-top, right-bottom, left-bottom, left-top). */
    void captureSnapshot (juce::OpenGLContext& context, const std::array<juce::Point<float>, 4>& corners,
                          bool useRenderingScale);

    juce::Image snapshot;
    std::atomic<bool> snapshotRequested { false };
    std::atomic<bool> snapshotReady { false };
    std::atomic<bool> holdSnapshot { false };
    double totalTime = 0.0;
    double frameRate = 1.0;
    int64_t lastFrameTime = 0;
    juce::OpenGLContext& context;
    juce::Component* target = nullptr;
    juce::Point<int> offset;
    int renderOrder = 0;
    juce::HeapBlock<juce::uint8> pixelBuffer;
    OpenGLComponentRenderer& renderer;

private:
    std::atomic<bool> live { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGLComponent)
};

/** Where an OpenGLImageComponent gets its pictures: a resource pack's image
    cache, or files named by absolute path without the leading slash. Loading
    runs under the source's lock. */
class OpenGLImageSource
{
public:
    /** Images from files. */
    OpenGLImageSource() = default;
    /** Images from the pack behind the cache; a null cache gives no images. */
    explicit OpenGLImageSource (ImageCache::Ptr cache) : fromPack (true), imageCache (std::move (cache)) {}

    bool takesImagesFromPack() const noexcept { return fromPack; }
    ImageCache* getImageCache() const noexcept { return imageCache.get(); }
    juce::CriticalSection& getLock() noexcept { return lock; }

    /** Call under getLock(). */
    juce::Image loadImage (const juce::String& name);

private:
    bool fromPack = false;
    ImageCache::Ptr imageCache;
    juce::CriticalSection lock;
};

/** Draws one picture as a textured quad at the component's place in the
    host, scaled and moved down by the offset's y times the scale. The
    picture is uploaded once per setImage, on the next frame. */
class OpenGLImageComponent : public OpenGLComponent
{
public:
    OpenGLImageComponent (juce::OpenGLContext& context, OpenGLImageSource& source, OpenGLComponentRenderer& renderer,
                          int renderOrder);
    ~OpenGLImageComponent() override;

    /** Message thread. Loads the picture by name from the source. */
    void setImage (const juce::String& name);
    /** Message thread. Shows a picture the caller already has. */
    void setImage (const juce::Image& image);

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    void setScale (float sx, float sy) override;
    void setOffset (juce::Point<int> offset) override;

    /** The quad's corners in frame-buffer pixels (origin bottom left) as last
        built; OpenGL thread. */
    std::array<juce::Point<float>, 4> getCorners() const;

private:
    void updateGeometry();

    const std::array<GLuint, 6> elementIndices { 0, 1, 3, 1, 2, 3 };
    GLuint texture = 0;
    std::atomic<bool> textureUploaded { false };
    int imageWidth = 0, imageHeight = 0;
    bool programReady = false;
    juce::Image image;
    OpenGLImageSource& imageSource;
    GLuint vertexBuffer = 0, elementBuffer = 0, program = 0;
    std::atomic<const juce::uint8*> pixelData { nullptr };
    std::atomic<float> scaleX { 1.0f }, scaleY { 1.0f };
    std::atomic<bool> geometryDirty { false };
    std::atomic<int> verticalTranslation { 0 };
    juce::Rectangle<float> lastTargetBounds;
    std::array<juce::Point<float>, 4> corners {};
    juce::CriticalSection& sourceLock;
    // Held by setImage while it swaps the picture and by the render thread
    // while it uploads, so the pixels being uploaded stay alive.
    juce::CriticalSection lock;
};

} // namespace Zo::Pim
