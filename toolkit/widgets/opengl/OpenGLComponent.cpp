/*
 * Draws pictures with OpenGL for several components that share one context and one renderer. The
 * message thread registers and attaches components and hands over pictures, scale and offset; the
 * context's thread runs the hooks, which build the GL objects, upload a new picture, rebuild the
 * quad when it is stale and draw it. The renderer's lock is held for a whole pass over the list,
 * so unregistering a component waits for a running pass to end. A requested snapshot is read back
 * from the frame buffer at the end of a draw and then published through a ready flag. A component
 * must therefore leave the renderer before its members go away, and the renderer must outlive its
 * components.
 */
#include "toolkit/core/SafeImage.h"
#include "toolkit/widgets/opengl/OpenGLComponent.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace Zo::Pim
{

using namespace juce::gl;

//==============================================================================
OpenGLComponentRenderer::~OpenGLComponentRenderer()
{
    // Components keep a reference to this renderer and unregister through it in their destructors,
    // so the renderer has to be destroyed after them.
    jassert (components.empty());
}

// Runs from the base constructor, before the subclass exists. Sorting reads just the base's render
// order, and the component is not live yet, so a frame that starts now skips it instead of calling
// a pure virtual hook. The sort is stable: orders 0, 1, 1 draw in that sequence, and the two equal
// ones keep their order of registration.
void OpenGLComponentRenderer::add (OpenGLComponent* component)
{
    const juce::ScopedLock sl (lock);
    components.push_back ({ component, false });
    std::stable_sort (components.begin(), components.end(), [] (const Entry& a, const Entry& b) {
        return a.component->getRenderOrder() < b.component->getRenderOrder();
    });
}

// Blocks until a running pass has released the lock, so once this returns no hook of the component
// is executing. Removing a component that is not in the list does nothing, which lets a subclass
// destructor call it early and the base destructor call it again.
void OpenGLComponentRenderer::remove (OpenGLComponent* component)
{
    const juce::ScopedLock sl (lock);
    components.erase (std::remove_if (components.begin(), components.end(),
                                      [component] (const Entry& e) { return e.component == component; }),
                      components.end());
}

int OpenGLComponentRenderer::getNumComponents() const
{
    const juce::ScopedLock sl (lock);
    return static_cast<int> (components.size());
}

void OpenGLComponentRenderer::newOpenGLContextCreated()
{
    const juce::ScopedLock sl (lock);
    for (auto& e : components)
    {
        // Overwrites what was noted for an earlier context. A component that is not attached yet
        // stays unmarked and gets its call from renderOpenGL once it is live.
        e.created = e.component->isLive();
        if (e.created)
            e.component->newOpenGLContextCreated();
    }
}

// The lock stays held while the hooks run. A hook must not wait for the message thread, which may
// itself be waiting in add or remove.
void OpenGLComponentRenderer::renderOpenGL()
{
    const juce::ScopedLock sl (lock);
    for (auto& e : components)
    {
        if (! e.component->isLive())
            continue;
        // Catches a component attached after the context started; its GL objects must exist before
        // its first draw.
        if (! e.created)
        {
            e.created = true;
            e.component->newOpenGLContextCreated();
        }
        e.component->renderOpenGL();
    }
}

void OpenGLComponentRenderer::openGLContextClosing()
{
    const juce::ScopedLock sl (lock);
    for (auto& e : components)
    {
        // Tests the created mark, not isLive: attachTo (nullptr) clears live before it detaches
        // the context, and a component in that state still has GL objects to free.
        if (e.created)
            e.component->openGLContextClosing();
        e.created = false;
    }
}

//==============================================================================
OpenGLComponent::OpenGLComponent (juce::OpenGLContext& c, OpenGLComponentRenderer& r, int order)
    : OpenGLComponent (c, {}, r, order)
{
}

OpenGLComponent::OpenGLComponent (juce::OpenGLContext& c, const juce::String& name, OpenGLComponentRenderer& r,
                                  int order)
    : juce::Component (name), context (c), renderOrder (order), renderer (r)
{
    renderer.add (this);
}

OpenGLComponent::~OpenGLComponent()
{
    // Out of the list first, so the render thread no longer calls into this
    // half-destroyed object; the context stays with the others that use it.
    renderer.remove (this);
    // Returns at once if the component was never attached, so the count is not lowered for it. In
    // a destructor the call resolves to this class's version, not to an override.
    attachTo (nullptr);
    pixelBuffer.free();
    snapshot = {};
}

void OpenGLComponent::attachTo (juce::Component* newTarget)
{
    if (newTarget == target)
        return;

    if (newTarget != nullptr)
    {
        // Counts a component once, on its step from no host to a host. Moving from one host to
        // another leaves the count alone, so one later detach balances it.
        if (target == nullptr)
            ++renderer.attachedCount;
        target = newTarget;
        live = true;
        if (! context.isAttached())
        {
            // JUCE wants the renderer set while the context is detached, so this comes before the
            // attach below.
            context.setRenderer (&renderer);
            context.setContinuousRepainting (true);
            context.setComponentPaintingEnabled (true);
        }
        // A second component with the same host finds the context already there and does not
        // restart it.
        if (context.getTargetComponent() != newTarget)
            context.attachTo (*newTarget);
        return;
    }

    target = nullptr;
    live = false;
    // With two components attached, the first to leave takes the count from 2 to 1 and returns
    // here; the second reaches 0 and shuts the context down.
    if (--renderer.attachedCount > 0)
        return;

    renderer.attachedCount = 0;
    juce::OpenGLContext::deactivateCurrentContext();
    // Detaching triggers the closing callback, which frees the components' GL objects, so the
    // renderer is cleared after it and not before.
    context.detach();
    context.setRenderer (nullptr);
}

void OpenGLComponent::setOffset (juce::Point<int> newOffset)
{
    offset = newOffset;
}

void OpenGLComponent::setScale (float, float) {}

void OpenGLComponent::requestSnapshot()
{
    // Ready is cleared before the request is raised, so a host that polls isSnapshotReady does not
    // take the previous picture for the new one. Under a hold this also lets renderOpenGL draw
    // again until the new capture is done.
    snapshotReady = false;
    snapshotRequested = true;
}

bool OpenGLComponent::setHoldSnapshot (bool hold)
{
    const bool previous = holdSnapshot.exchange (hold);
    if (! hold)
    {
        snapshotReady = false;
        snapshot = {};
    }
    return previous;
}

juce::Image* OpenGLComponent::getSnapshot()
{
    return snapshotReady && snapshot.isValid() ? &snapshot : nullptr;
}

double OpenGLComponent::updateFrameRate()
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds> (
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    const double seconds = static_cast<double> (now - lastFrameTime) * 1.0e-9;
    lastFrameTime = now;
    // Two calls 0.02 s apart give 50. If the clock has not moved, the previous rate is kept
    // instead of dividing by zero.
    frameRate = seconds > 0.0 ? 1.0 / seconds : frameRate;
    totalTime += seconds;
    return frameRate;
}

void OpenGLComponent::captureSnapshot (juce::OpenGLContext& ctx, const std::array<juce::Point<float>, 4>& c,
                                       bool useRenderingScale)
{
    if (! snapshotRequested)
        return;

    snapshotReady = false;
    const double scale = useRenderingScale ? ctx.getRenderingScale() : 1.0;
    // GL reads from the bottom left, so the left-bottom corner is the start. With left 10, right
    // 110, bottom 20, top 70 and a scale of 2, the read starts at (20, 40) and covers 200 by 100
    // pixels. Fractions are cut off.
    const int left = static_cast<int> (c[2].x * scale);
    const int bottom = static_cast<int> (c[2].y * scale);
    const int width = static_cast<int> ((c[0].x - c[3].x) * scale);
    const int height = static_cast<int> ((c[0].y - c[1].y) * scale);
    // An empty rectangle leaves the request standing, so a later frame tries again.
    if (width <= 0 || height <= 0)
        return;

    pixelBuffer.free();
    pixelBuffer.malloc (static_cast<size_t> (width) * static_cast<size_t> (height) * 4);
    // Four-byte pixels make each row a multiple of 4, so GL adds no padding and width * height * 4
    // bytes are enough.
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (left, bottom, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixelBuffer.get());

    juce::Image captured (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The inner block ends the pixel access before the image is published. Rows are copied one
        // at a time because the image's line stride may differ from the packed buffer's.
        juce::Image::BitmapData data (captured, juce::Image::BitmapData::writeOnly);
        // The read-back starts at the bottom row; images start at the top.
        for (int row = 0; row < height; ++row)
            std::memcpy (data.getLinePointer (height - 1 - row), pixelBuffer.get() + static_cast<size_t> (row * width * 4),
                         static_cast<size_t> (width) * 4);
    }
    // The image is stored before ready is raised, since a reader may fetch it as soon as it sees
    // the flag.
    snapshot = captured;
    snapshotReady = true;
    snapshotRequested = false;
}

//==============================================================================
juce::Image OpenGLImageSource::loadImage (const juce::String& name)
{
    // The mode decides, not the cache pointer: a pack source with a null cache gives a null image
    // and does not fall back to files.
    if (fromPack)
        return imageCache != nullptr ? imageCache->getImage (name) : juce::Image();
    return Zo::Pim::loadImageFileSafely (juce::File ("/" + name));
}

//==============================================================================
namespace
{
    const char* const imageVertexShader = "attribute vec3 aPos;\n"
                                          "attribute vec2 aTexCord;\n"
                                          "varying vec2 varTexCord;\n"
                                          "void main()\n"
                                          "{\n"
                                          "    gl_Position = vec4 (aPos, 1.0);\n"
                                          "    varTexCord = aTexCord;\n"
                                          "}\n";

    // The first uploaded row is the image's top line and lies at v = 0, while the quad's top
    // corners carry v = 1. The subtraction turns 1 into 0, so the picture stands upright.
    const char* const imageFragmentShader = "varying vec2 varTexCord;\n"
                                            "uniform sampler2D uTexture0;\n"
                                            "void main()\n"
                                            "{\n"
                                            "    gl_FragColor = texture2D (uTexture0, vec2 (varTexCord.x, 1.0 - varTexCord.y));\n"
                                            "}\n";

    // A compile error is printed, not returned: the caller gets the shader name either way, and
    // linking with it then fails and prints its own log.
    GLuint compileShader (GLenum type, const char* source, const char* failureText)
    {
        const GLuint shader = glCreateShader (type);
        glShaderSource (shader, 1, &source, nullptr);
        glCompileShader (shader);
        GLint ok = 0;
        glGetShaderiv (shader, GL_COMPILE_STATUS, &ok);
        if (! ok)
        {
            char log[2048] = {};
            glGetShaderInfoLog (shader, sizeof (log), nullptr, log);
            std::printf ("%s%s\n", failureText, log);
            std::fflush (stdout);
        }
        return shader;
    }
} // namespace

OpenGLImageComponent::OpenGLImageComponent (juce::OpenGLContext& c, OpenGLImageSource& source,
                                            OpenGLComponentRenderer& r, int order)
    : OpenGLComponent (c, r, order), imageSource (source), sourceLock (source.getLock())
{
}

OpenGLImageComponent::~OpenGLImageComponent()
{
    // Leave the renderer before the members the render thread reads go away;
    // after that the render thread no longer touches the names read below.
    renderer.remove (this);

    // A context that others still use outlives this component: its objects
    // are deleted there, on the render thread, instead of lingering.
    if (context.isAttached() && (texture != 0 || vertexBuffer != 0 || elementBuffer != 0 || program != 0))
        context.executeOnGLThread (
            [t = texture, v = vertexBuffer, e = elementBuffer, p = program] (juce::OpenGLContext&) {
                // The names are captured by value because the call does not wait, and the
                // component may be gone when this runs. Zero names are ignored by the delete
                // calls.
                glDeleteTextures (1, &t);
                glDeleteBuffers (1, &v);
                glDeleteBuffers (1, &e);
                if (p != 0)
                    glDeleteProgram (p);
            },
            false);
}

void OpenGLImageComponent::setImage (const juce::String& name)
{
    // The source's lock is held through loading and the nested call, which takes this component's
    // own lock inside it. Keep that order wherever both are needed.
    const juce::ScopedLock sl (sourceLock);
    setImage (imageSource.loadImage (name));
}

void OpenGLImageComponent::setImage (const juce::Image& newImage)
{
    // Converted before the lock is taken, so the render thread does not wait for the conversion.
    auto argb = newImage.isValid() ? newImage.convertedToFormat (juce::Image::ARGB) : juce::Image();
    const juce::ScopedLock sl (lock);
    // The old picture goes only under the lock the upload holds.
    image = argb;
    imageWidth = image.getWidth();
    imageHeight = image.getHeight();
    const juce::uint8* pixels = nullptr;
    if (image.isValid())
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        // The upload assumes rows without padding, 400 bytes for a width of 100; a wider stride
        // would skew the picture.
        jassert (data.lineStride == data.width * 4);
        pixels = data.data;
    }
    // This address is used after the BitmapData is gone, so it relies on the image member keeping
    // the same pixels until the next setImage.
    pixelData = pixels;
    textureUploaded = false;
}

void OpenGLImageComponent::newOpenGLContextCreated()
{
    glGenTextures (1, &texture);
    glGenBuffers (1, &vertexBuffer);
    glGenBuffers (1, &elementBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    glBufferData (GL_ELEMENT_ARRAY_BUFFER, sizeof (elementIndices), elementIndices.data(), GL_DYNAMIC_DRAW);

    const GLuint vertex = compileShader (GL_VERTEX_SHADER, imageVertexShader, "ERROR::SHADER::VERTEX::COMPILATION_FAILED\n");
    const GLuint fragment = compileShader (GL_FRAGMENT_SHADER, imageFragmentShader,
                                           "ERROR::SHADER::FRAGMENT::COMPILATION_FAILED\n");
    program = glCreateProgram();
    glAttachShader (program, vertex);
    glAttachShader (program, fragment);
    glLinkProgram (program);
    GLint linked = 0;
    glGetProgramiv (program, GL_LINK_STATUS, &linked);
    if (! linked)
    {
        char log[2048] = {};
        glGetProgramInfoLog (program, sizeof (log), nullptr, log);
        std::printf (" Link_FAILED\n%s\n", log);
        std::fflush (stdout);
    }
    // GL just marks attached shaders for deletion; they go when the program is deleted.
    glDeleteShader (vertex);
    glDeleteShader (fragment);
    glUseProgram (program);
    programReady = true;
    // The new vertex buffer is empty, so the quad must be rebuilt even if the host's bounds have
    // not changed. The new texture likewise needs its pixels again.
    geometryDirty = true;
    textureUploaded = false;
    updateGeometry();
}

void OpenGLImageComponent::renderOpenGL()
{
    if (target != nullptr && ! target->isVisible())
        return;
    // Skips drawing while the host shows the held snapshot; until one is ready, frames continue so
    // that it can be captured.
    if (holdSnapshot && snapshotReady)
        return;
    if (! programReady || pixelData.load() == nullptr)
        return;

    // Uniform calls act on the program in use, so it is selected before the sampler is set. The
    // value 0 is the texture unit activated below.
    glUseProgram (program);
    updateGeometry();
    glUniform1i (glGetUniformLocation (program, "uTexture0"), 0);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, texture);

    if (! textureUploaded)
    {
        // The pointer is read again under the lock because setImage may have cleared or replaced
        // it since the test above. Raising the uploaded flag inside the lock keeps it from hiding
        // a newer picture.
        const juce::ScopedLock sl (lock);
        if (const auto* pixels = pixelData.load())
        {
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, imageWidth, imageHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
            glGenerateMipmap (GL_TEXTURE_2D);
            textureUploaded = true;
        }
    }

    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    const auto position = glGetAttribLocation (program, "aPos");
    const auto texCoord = glGetAttribLocation (program, "aTexCord");
    if (position >= 0)
    {
        // A vertex is five floats, x, y, z, u, v, hence a stride of 20 bytes; u starts after three
        // floats, at byte 12. The location is -1 when the program has no such active attribute.
        glVertexAttribPointer (static_cast<GLuint> (position), 3, GL_FLOAT, GL_FALSE, 20, nullptr);
        glEnableVertexAttribArray (static_cast<GLuint> (position));
    }
    if (texCoord >= 0)
    {
        glVertexAttribPointer (static_cast<GLuint> (texCoord), 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<void*> (12));
        glEnableVertexAttribArray (static_cast<GLuint> (texCoord));
    }
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    glDrawElements (GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    if (position >= 0)
        glDisableVertexAttribArray (static_cast<GLuint> (position));
    if (texCoord >= 0)
        glDisableVertexAttribArray (static_cast<GLuint> (texCoord));
    // Unbinds what was used, so that the next component and JUCE's own painting do not inherit it.
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindTexture (GL_TEXTURE_2D, 0);
    glUseProgram (0);

    // Reads the frame buffer, not the texture, so the snapshot also holds what components of lower
    // order drew in that rectangle this frame.
    captureSnapshot (context, corners, true);
}

void OpenGLImageComponent::openGLContextClosing()
{
    textureUploaded = false;
    glDeleteTextures (1, &texture);
    glDeleteBuffers (1, &elementBuffer);
    glDeleteBuffers (1, &vertexBuffer);
    if (program != 0)
        glDeleteProgram (program);
    // Zeroed names tell the destructor that there is nothing left to delete.
    texture = elementBuffer = vertexBuffer = program = 0;
    programReady = false;
}

void OpenGLImageComponent::setScale (float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
    // The offset is scaled here and truncated to whole units: an offset of 15 at scale 0.5 gives
    // 7.
    verticalTranslation = static_cast<int> (static_cast<float> (offset.y) * sy);
    geometryDirty = true;
}

void OpenGLImageComponent::setOffset (juce::Point<int> newOffset)
{
    // The offset is stored first, because setScale derives the translation from it.
    OpenGLComponent::setOffset (newOffset);
    setScale (scaleX, scaleY);
    geometryDirty = true;
}

std::array<juce::Point<float>, 4> OpenGLImageComponent::getCorners() const
{
    return corners;
}

void OpenGLImageComponent::updateGeometry()
{
    if (target == nullptr)
        return;

    const auto targetBounds = target->getBounds().toFloat();
    // Rebuilds when the host's bounds differ from the last build or when the dirty flag asks for
    // it.
    if (targetBounds == lastTargetBounds && ! geometryDirty)
        return;

    const float W = targetBounds.getWidth(), H = targetBounds.getHeight();
    const auto bounds = getBounds().toFloat();
    // Scaling is about the host's origin, so it moves the component as well as resizing it. The
    // translation comes after it because it already contains the scale. The flip then turns y into
    // H - y, measured from the bottom as GL does.
    const auto t1 = juce::AffineTransform::scale (scaleX, scaleY)
                        .translated (0.0f, static_cast<float> (verticalTranslation.load()));
    const auto t2 = juce::AffineTransform::verticalFlip (H);
    const auto transformed = [&] (float x, float y) { return juce::Point<float> (x, y).transformedBy (t1).transformedBy (t2); };

    corners = { transformed (bounds.getRight(), bounds.getY()), transformed (bounds.getRight(), bounds.getBottom()),
                transformed (bounds.getX(), bounds.getBottom()), transformed (bounds.getX(), bounds.getY()) };

    // Listed in the order of the corners, right-top first. The element indices 0, 1, 3 and 1, 2, 3
    // rely on that order to form two triangles that share the diagonal from right-bottom to
    // left-top.
    static constexpr float uv[4][2] = { { 1, 1 }, { 1, 0 }, { 0, 0 }, { 0, 1 } };
    float vertices[20];
    for (int i = 0; i < 4; ++i)
    {
        // Maps the host's area to GL's -1 to 1. In a 400 by 200 host at scale 1 with no offset, a
        // component at (100, 50) sized 200 by 100 has its right-top corner at (300, 150) after the
        // flip, which becomes (0.5, 0.5); its left-bottom corner (100, 50) becomes (-0.5, -0.5).
        vertices[i * 5 + 0] = (corners[static_cast<size_t> (i)].x - W / 2) / (W / 2);
        vertices[i * 5 + 1] = (corners[static_cast<size_t> (i)].y - H / 2) / (H / 2);
        vertices[i * 5 + 2] = 0.0f;
        vertices[i * 5 + 3] = uv[i][0];
        vertices[i * 5 + 4] = uv[i][1];
    }
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (vertices), vertices, GL_DYNAMIC_DRAW);

    lastTargetBounds = targetBounds;
    geometryDirty = false;
}

} // namespace Zo::Pim
