/*
 * Shows a 360 degree panorama as seen from the centre of a sphere, with yaw and pitch steered by
 * the mouse. Mouse handlers record positions and velocities and start a timer, whose ticks turn
 * them into new angles, let the view glide on after release and stop the timer once it rests.
 * Painting fills the bounds with a custom shader; as that is activated, a callback sets the view
 * uniforms and, when the image has changed, uploads it as a texture. Angles, image and settings
 * are copied under a lock there, because an OpenGL context can paint on its own render thread.
 */
#include "toolkit/widgets/opengl/OpenGL360ImageViewer.h"

#include "toolkit/widgets/effects/ImageUtilities.h"

#include <cmath>

namespace Zo::Pim
{

using namespace juce::gl;

namespace
{
    // Just short of 90 degrees: looking straight up or down, the view direction would be parallel
    // to the up vector and their cross product in prepareShader would vanish.
    constexpr float pitchLimit = 89.999f;
    constexpr float degreesToRadians = 0.017453292f;

    // The texture lives as long as the context it was made in: the context
    // deletes its associated objects on its render thread when it closes.
    struct ViewerTexture : juce::ReferenceCountedObject
    {
        ~ViewerTexture() override
        {
            if (id != 0)
                glDeleteTextures (1, &id);
        }

        GLuint id = 0;
    };

    juce::Point<float> toPoint (const juce::MouseEvent& e) { return e.position; }
} // namespace

// Written for GLSL 1.10 and left so: on contexts of GL 3.2 or later JUCE
// rewrites it for #version 150 (texture2D -> texture, gl_FragColor ->
// fragColor), so it must not use names that rewrite would break.
const char* const OpenGL360ImageViewer::fragmentShaderSource =
    "uniform sampler2D sImage;\n"
    "uniform vec2 uBoundsPos;\n"
    "uniform vec2 uBoundsInvSize;\n"
    "uniform float uAspectRatio;\n"
    "uniform float uTanHalfFOV;\n"
    "uniform mat3 uViewMat;\n"
    "uniform mat3 uPrevViewMat;\n"
    "void main()\n"
    "{\n"
    "    vec2 p = pixelPos - uBoundsPos;\n"
    "    float sx = 2.0 * p.x * uBoundsInvSize.x - 1.0;\n"
    "    float sy = 1.0 - 2.0 * p.y * uBoundsInvSize.y;\n"
    "    vec3 d = uViewMat * normalize (vec3 (sx * uTanHalfFOV * uAspectRatio, sy * uTanHalfFOV, -1.0));\n"
    "    float u = 0.5 + atan (d.z, d.x) / (2.0 * 3.14159);\n"
    "    float v = 0.5 - asin (clamp (d.y, -1.0, 1.0)) / 3.14159;\n"
    "    vec4 colour = texture2D (sImage, vec2 (u, v));\n"
    "    gl_FragColor = vec4 (colour.rgb, colour.a * frontColour.a);\n"
    "}\n";

// The address in the texture key keeps several viewers in one context from sharing a texture. The
// timer is only set up here; the mouse handlers start it.
OpenGL360ImageViewer::OpenGL360ImageViewer()
    : shader (std::make_unique<juce::OpenGLGraphicsContextCustomShader> (fragmentShaderSource)),
      textureKey ("Zo::Pim::OpenGL360ImageViewer texture " + juce::String::toHexString ((juce::pointer_sized_int) this))
{
    timer.setCallback ([this] { updateMotion(); });
    timer.setInterval (16);
}

OpenGL360ImageViewer::~OpenGL360ImageViewer()
{
    timer.stop();
    const juce::ScopedLock sl (lock);
    image = {};
}

void OpenGL360ImageViewer::setImage (const juce::Image& newImage)
{
    // Converted before the lock is taken, so a painting thread need not wait for it. The upload
    // relies on four bytes per pixel. An invalid image is passed on as a null one, which makes the
    // next paint delete the texture.
    auto argb = newImage.isValid() ? newImage.convertedToFormat (juce::Image::ARGB) : juce::Image();
    {
        const juce::ScopedLock sl (lock);
        image = argb;
        imageChanged = true;
    }
    repaint();
}

// May return a smaller image than was set: a paint that has to scale it down keeps the scaled one.
juce::Image OpenGL360ImageViewer::getImage() const
{
    const juce::ScopedLock sl (lock);
    return image;
}

void OpenGL360ImageViewer::setFieldOfView (float degrees)
{
    {
        const juce::ScopedLock sl (lock);
        fieldOfView = degrees;
    }
    repaint();
}

// Leaves the velocities alone, so a glide in progress carries on from the new angles, and during a
// drag the next tick replaces them. Yaw is not limited.
void OpenGL360ImageViewer::setViewAngles (float newPitch, float newYaw)
{
    {
        const juce::ScopedLock sl (lock);
        previousPitch = pitch;
        previousYaw = yaw;
        pitch = clampPitchLocked (newPitch);
        yaw = newYaw;
    }
    repaint();
}

// The present pitch is not touched; it is brought into the new range by the next setViewAngles or
// timer tick.
void OpenGL360ImageViewer::setPitchRange (float minimum, float maximum)
{
    {
        const juce::ScopedLock sl (lock);
        minimumPitch = minimum;
        maximumPitch = maximum;
    }
    repaint();
}

// The factor applied to the velocities on each gliding tick: at 0.5 a speed of 8 falls to 4, then
// 2. At 1 a glide would not slow down.
void OpenGL360ImageViewer::setDamping (float newDamping)
{
    damping = newDamping;
}

float OpenGL360ImageViewer::getYaw() const
{
    const juce::ScopedLock sl (lock);
    return yaw;
}

float OpenGL360ImageViewer::getPitch() const
{
    const juce::ScopedLock sl (lock);
    return pitch;
}

float OpenGL360ImageViewer::clampPitch (float value) const
{
    const juce::ScopedLock sl (lock);
    return clampPitchLocked (value);
}

// The caller must hold the lock. The hard limit comes after the configured range and so wins over
// it: with a range of -120 to 120, a value of 100 ends at 89.999.
float OpenGL360ImageViewer::clampPitchLocked (float value) const
{
    const float inRange = value < minimumPitch ? minimumPitch : std::min (value, maximumPitch);
    return juce::jlimit (-pitchLimit, pitchLimit, inRange);
}

// Folds the angles into -180 to 180, so 270 becomes -90. The view is the same, but yaw cannot grow
// without end over many turns and lose float precision.
void OpenGL360ImageViewer::normaliseAngles()
{
    const juce::ScopedLock sl (lock);
    pitch = std::remainder (pitch, 360.0f);
    yaw = std::remainder (yaw, 360.0f);
}

// Only marks the texture: deleting it needs a current context, so the next paint deletes and
// rebuilds it.
void OpenGL360ImageViewer::releaseTexture()
{
    const juce::ScopedLock sl (lock);
    imageChanged = true;
}

// Takes effect when the texture is next rebuilt. A limit of 0 or less leaves only the driver's
// own.
void OpenGL360ImageViewer::setTextureSizeLimit (int limit)
{
    const juce::ScopedLock sl (lock);
    textureSizeLimit = limit;
}

// Brings the longer side down to the limit and keeps the proportions: 8000 x 4000 with limit 4096
// becomes 4096 x 2048. The product is formed in double because it could overflow an int.
juce::Point<int> OpenGL360ImageViewer::fitTextureSize (int width, int height, int limit)
{
    if (limit <= 0 || std::max (width, height) <= limit)
        return { width, height };
    if (width >= height)
        return { limit, static_cast<int> (static_cast<double> (height) * limit / width) };
    return { static_cast<int> (static_cast<double> (width) * limit / height), limit };
}

//==============================================================================
void OpenGL360ImageViewer::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    // Must come before the start angles are copied below, as each drag tick computes from those.
    normaliseAngles();
    {
        const juce::ScopedLock sl (lock);
        dragging = true;
        firstDragTick = true;
        // Taking hold of the view stops a glide that is still running.
        yawVelocity = pitchVelocity = 0.0f;
        dragStart = currentMouse = toPoint (e);
        yawAtDragStart = yaw;
        pitchAtDragStart = pitch;
    }
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    timer.start();
}

void OpenGL360ImageViewer::mouseDrag (const juce::MouseEvent& e)
{
    // Only the position is kept; the next timer tick turns it into angles, however many drag
    // events arrive in between.
    if (dragging)
        currentMouse = toPoint (e);
}

// The timer keeps running, so the view glides on with the velocity measured during the drag.
void OpenGL360ImageViewer::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    normaliseAngles();
}

void OpenGL360ImageViewer::mouseExit (const juce::MouseEvent&)
{
    dragging = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void OpenGL360ImageViewer::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    timer.start();
    // Replaces the horizontal velocity instead of adding to it: a deltaY of 0.1 starts a turn of 3
    // degrees per tick.
    yawVelocity = 30.0f * wheel.deltaY;
}

void OpenGL360ImageViewer::updateMotion()
{
    bool stopped = false;
    {
        const juce::ScopedLock sl (lock);
        if (dragging)
        {
            const float h = static_cast<float> (std::max (1, getHeight()));
            // A drag over the full height turns the view by one field of view: at 90 degrees and
            // 600 pixels, 100 pixels to the right change yaw by -15. Height serves both axes
            // because the field of view is vertical. Computing from the drag's start keeps
            // rounding errors from adding up.
            const float newYaw = yawAtDragStart - (currentMouse.x - dragStart.x) * fieldOfView / h;
            const float newPitch = clampPitchLocked (pitchAtDragStart - (currentMouse.y - dragStart.y) * fieldOfView / h);
            previousPitch = pitch;
            previousYaw = yaw;
            yaw = newYaw;
            pitch = newPitch;
            if (firstDragTick)
            {
                // There is no earlier drag speed to blend with yet, so the first movement counts
                // in full.
                yawVelocity = yaw - previousYaw;
                pitchVelocity = pitch - previousPitch;
                firstDragTick = false;
            }
            else
            {
                // Smooths the release speed: a step of 4 after a velocity of 2 gives 0.7 * 4 + 0.3
                // * 2 = 3.4. While the mouse rests the value falls to 30 percent per tick, so
                // letting go after a pause gives hardly any glide.
                yawVelocity = 0.7f * (yaw - previousYaw) + 0.3f * yawVelocity;
                pitchVelocity = 0.7f * (pitch - previousPitch) + 0.3f * pitchVelocity;
            }
        }
        else
        {
            // Both axes must be slow before the glide ends; damping alone would only approach zero
            // and keep the timer repainting.
            if (std::abs (yawVelocity) < 0.003f && std::abs (pitchVelocity) < 0.003f)
            {
                yawVelocity = pitchVelocity = 0.0f;
                stopped = true;
            }
            previousPitch = pitch;
            previousYaw = yaw;
            pitch = clampPitchLocked (pitch + pitchVelocity);
            yaw += yawVelocity;
            yawVelocity *= damping;
            pitchVelocity *= damping;
        }
    }
    // Done after the locked block, so the timer is not stopped with the lock held.
    if (stopped)
    {
        timer.stop();
        normaliseAngles();
    }
    repaint();
}

// Nothing is kept per size: the bounds are read afresh at each paint.
void OpenGL360ImageViewer::resized() {}

//==============================================================================
void OpenGL360ImageViewer::paint (juce::Graphics& g)
{
    auto* context = juce::OpenGLContext::getCurrentContext();
    if (context == nullptr)
    {
        // Drawn outside OpenGL: the texture is rebuilt once a context paints.
        const juce::ScopedLock sl (lock);
        imageChanged = true;
        return;
    }

    // Saves the state that prepareShader changes, since the renderer goes on drawing other
    // components with it. The active unit is read before switching to unit 0, whose binding is the
    // one replaced.
    GLint activeTexture = 0, boundTexture = 0, blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0,
          equationRgb = 0, equationAlpha = 0;
    glGetIntegerv (GL_ACTIVE_TEXTURE, &activeTexture);
    glActiveTexture (GL_TEXTURE0);
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &boundTexture);
    const bool blendWasOn = glIsEnabled (GL_BLEND) == GL_TRUE;
    glGetIntegerv (GL_BLEND_SRC_RGB, &blendSrcRgb);
    glGetIntegerv (GL_BLEND_DST_RGB, &blendDstRgb);
    glGetIntegerv (GL_BLEND_SRC_ALPHA, &blendSrcAlpha);
    glGetIntegerv (GL_BLEND_DST_ALPHA, &blendDstAlpha);
    glGetIntegerv (GL_BLEND_EQUATION_RGB, &equationRgb);
    glGetIntegerv (GL_BLEND_EQUATION_ALPHA, &equationAlpha);

    // Tells prepareShader, called through onShaderActivated during the fill, which context it is
    // working in.
    paintingContext = context;
    shader->onShaderActivated = [this] (juce::OpenGLShaderProgram& program) { prepareShader (program); };
    shader->fillRect (g.getInternalContext(), getLocalBounds());
    paintingContext = nullptr;

    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, static_cast<GLuint> (boundTexture));
    glBlendFuncSeparate (static_cast<GLenum> (blendSrcRgb), static_cast<GLenum> (blendDstRgb),
                         static_cast<GLenum> (blendSrcAlpha), static_cast<GLenum> (blendDstAlpha));
    glBlendEquationSeparate (static_cast<GLenum> (equationRgb), static_cast<GLenum> (equationAlpha));
    // prepareShader switches blending on, so only the off state needs restoring.
    if (! blendWasOn)
        glDisable (GL_BLEND);
    // Comes last, because the binding above has to be restored on unit 0.
    glActiveTexture (static_cast<GLenum> (activeTexture));
}

void OpenGL360ImageViewer::prepareShader (juce::OpenGLShaderProgram& program)
{
    auto* context = paintingContext != nullptr ? paintingContext : juce::OpenGLContext::getCurrentContext();
    if (context == nullptr)
        return;

    // Only compatibility contexts (JUCE's default) know this switch; a core
    // profile would flag an error, which is dropped.
    glEnable (GL_TEXTURE_2D);
    clearGLErrors (__FILE__, __LINE__, __func__);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Colour is blended by alpha as usual, but the target keeps the larger alpha. Drawing alpha
    // 0.5 onto an opaque target leaves 1; adding with the same factors would give 0.25 + 0.5 =
    // 0.75 and make it partly transparent.
    glBlendEquationSeparate (GL_FUNC_ADD, GL_MAX);

    const auto bounds = getComponentViewportInOpenGLContext (*context, *this, getLocalBounds().toFloat(), false);
    // At least 1, as both are divided by below.
    const float w = std::max (bounds.getWidth(), 1.0f), h = std::max (bounds.getHeight(), 1.0f);

    juce::Image pending;
    bool rebuild = false;
    float fov, currentYaw, currentPitch;
    int sizeLimit;
    {
        // Takes one consistent copy, so the slow upload runs without the lock. The flag is cleared
        // together with copying the image; a setImage after this raises it again for the next
        // paint.
        const juce::ScopedLock sl (lock);
        fov = fieldOfView;
        currentYaw = yaw;
        currentPitch = pitch;
        sizeLimit = textureSizeLimit;
        rebuild = imageChanged;
        imageChanged = false;
        pending = image;
    }

    program.setUniform ("sImage", 0);
    program.setUniform ("uBoundsPos", bounds.getX(), bounds.getY());
    program.setUniform ("uBoundsInvSize", 1.0f / w, 1.0f / h);
    program.setUniform ("uAspectRatio", w / h);
    // Half the picture's height at distance 1: a field of view of 90 degrees gives 1.
    program.setUniform ("uTanHalfFOV", std::tan (fov * degreesToRadians / 2.0f));

    const float Y = currentYaw * degreesToRadians, P = currentPitch * degreesToRadians;
    // F is the view axis, U the up vector and R completes the frame. The shader's ray has z = -1,
    // so the centre of the picture looks along -F: yaw 0 shows the left edge of the image, 90 a
    // quarter of the way in and 180 its middle, and a positive pitch looks down.
    const juce::Vector3D<float> F = juce::Vector3D<float> (std::cos (Y) * std::cos (P), std::sin (P), std::sin (Y) * std::cos (P)).normalised();
    const juce::Vector3D<float> S = F ^ juce::Vector3D<float> (0.0f, 1.0f, 0.0f);
    const juce::Vector3D<float> U = (S ^ F).normalised();
    const juce::Vector3D<float> R = (U ^ F).normalised();
    // Written row by row with R, U and F as columns; GL_TRUE below asks for the transposition that
    // OpenGL's column order needs.
    const std::array<float, 9> viewMatrix { R.x, U.x, F.x, R.y, U.y, F.y, R.z, U.z, F.z };
    program.setUniformMat3 ("uViewMat", viewMatrix.data(), 1, GL_TRUE);
    program.setUniformMat3 ("uPrevViewMat", previousViewMatrix.data(), 1, GL_TRUE);
    previousViewMatrix = viewMatrix;

    glActiveTexture (GL_TEXTURE0);
    auto* texture = dynamic_cast<ViewerTexture*> (context->getAssociatedObject (textureKey.toRawUTF8()));
    if (texture == nullptr)
    {
        // A context that has not seen this viewer yet: build the texture in it.
        texture = new ViewerTexture();
        context->setAssociatedObject (textureKey.toRawUTF8(), texture);
        // Needed even if the image has not changed, as painting in another context may already
        // have cleared the flag.
        rebuild = true;
    }

    if (rebuild)
    {
        if (texture->id != 0)
            glDeleteTextures (1, &texture->id);
        // Stays 0 when there is no image, so the deleted name is neither bound nor deleted again.
        texture->id = 0;
        if (pending.isValid())
        {
            glGenTextures (1, &texture->id);
            glBindTexture (GL_TEXTURE_2D, texture->id);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            // The default minifying filter expects mipmaps, and without them the texture would
            // count as incomplete.
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
            GLint driverLimit = 0;
            glGetIntegerv (GL_MAX_TEXTURE_SIZE, &driverLimit);
            // The smaller of the two limits, ignoring one that is not positive: 2048 against a
            // driver's 16384 gives 2048, and 0 leaves 16384.
            const int limit = sizeLimit > 0 && (driverLimit <= 0 || sizeLimit < driverLimit) ? sizeLimit : driverLimit;
            const auto fitted = fitTextureSize (pending.getWidth(), pending.getHeight(), limit);
            if (fitted.x != pending.getWidth() || fitted.y != pending.getHeight())
            {
                juce::Image scaled (juce::Image::ARGB, fitted.x, fitted.y, true, juce::SoftwareImageType());
                {
                    juce::Graphics sg (scaled);
                    sg.drawImage (pending, scaled.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
                }
                pending = scaled;
                const juce::ScopedLock sl (lock);
                // If the flag was raised during the scaling, a newer image may be waiting, and
                // storing this one would overwrite it.
                if (! imageChanged)
                    image = scaled; // scaled once, in place
            }
            const juce::Image::BitmapData data (pending, juce::Image::BitmapData::readOnly);
            // Rows may be padded, so OpenGL is told their true length in pixels: a stride of 416
            // bytes is 104 pixels even if the image is 100 wide.
            glPixelStorei (GL_UNPACK_ROW_LENGTH, data.lineStride / 4);
            glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, data.width, data.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, data.data);
            // Back to OpenGL's defaults, or later uploads by other code in this context would read
            // their rows wrongly.
            glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
            glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
        }
    }

    // Bound at every paint, not just after an upload, because paint puts the earlier binding back
    // each time.
    if (texture->id != 0)
        glBindTexture (GL_TEXTURE_2D, texture->id);
}

} // namespace Zo::Pim
