#pragma once
// Periphery: no product, designer or tool of ours uses this today; only its tests do.

#include "toolkit/core/Timer.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <memory>

namespace Zo::Pim
{

/** Shows an equirectangular 360-degree panorama as a perspective view that
    the user turns by dragging (left button) or with the wheel, coasting after
    release. Draws through JUCE's custom-shader fill, so it shows something
    only inside a component tree an attached juce::OpenGLContext renders.

    Mouse, timer and setters run on the message thread; paint runs on the
    context's render thread. Angles, picture and the rebuild flag are handed
    over under a lock. The texture belongs to the context (an associated
    object), so it is freed on the render thread when the context closes. */
class OpenGL360ImageViewer : public juce::Component
{
public:
    OpenGL360ImageViewer();
    ~OpenGL360ImageViewer() override;

    void setImage (const juce::Image& image);
    juce::Image getImage() const;
    void setFieldOfView (float degrees);
    void setViewAngles (float pitchDegrees, float yawDegrees);
    void setPitchRange (float minimum, float maximum);
    void setDamping (float damping);
    float getYaw() const;
    float getPitch() const;
    float clampPitch (float pitch) const;
    void normaliseAngles();
    Timer& getTimer() noexcept { return timer; }
    void releaseTexture();

    /** Caps the texture size below the driver's limit (0: the driver's). */
    void setTextureSizeLimit (int limit);

    /** The size a picture is scaled to so that its longer side fits the
        limit, aspect kept, the shorter side truncated. */
    static juce::Point<int> fitTextureSize (int width, int height, int limit);

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    float getYawVelocity() const noexcept { return yawVelocity; }
    float getPitchVelocity() const noexcept { return pitchVelocity; }

    static const char* const fragmentShaderSource;

private:
    void updateMotion();
    void prepareShader (juce::OpenGLShaderProgram& program);
    float clampPitchLocked (float pitch) const;

    std::unique_ptr<juce::OpenGLGraphicsContextCustomShader> shader;
    Timer timer;
    juce::Image image;
    bool imageChanged = false;
    float fieldOfView = 60.0f;
    float yaw = 0.0f, pitch = 0.0f;
    float minimumPitch = -45.0f, maximumPitch = 45.0f;
    float damping = 0.8f;
    float previousPitch = 0.0f, previousYaw = 0.0f;
    float yawVelocity = 0.0f, pitchVelocity = 0.0f;
    bool firstDragTick = true;
    bool dragging = false;
    juce::Point<float> dragStart, currentMouse;
    float yawAtDragStart = 0.0f, pitchAtDragStart = 0.0f;
    std::array<float, 9> previousViewMatrix {};
    int textureSizeLimit = 0;
    juce::String textureKey;
    juce::OpenGLContext* paintingContext = nullptr; // render thread, during a fill
    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpenGL360ImageViewer)
};

} // namespace Zo::Pim
