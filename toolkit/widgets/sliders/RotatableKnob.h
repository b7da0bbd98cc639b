#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace Zo::Pim
{

class ImageLoader;

/** A film-strip control of two values: the value (0..1) picks a frame, the
    angle value turns it between a start and an end angle. Vertical drags
    change the value (150 px for the whole range), horizontal drags the
    angle value (Shift for the velocity factor), the wheel nudges the value,
    a Ctrl-click returns both to their defaults. Only pixels the knob draws
    take the mouse. Message thread only. */
class RotatableKnob : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void rotatableKnobChanged (RotatableKnob& knob) = 0;
    };

    RotatableKnob() = default;
    ~RotatableKnob() override = default;

    /** Stored unclamped; the frame choice clamps. */
    void setValue (float newValue, bool notify);
    void setAngleValue (float newValue, bool notify);
    float getValue() const noexcept { return value; }
    float getAngleValue() const noexcept { return angleValue; }

    void setVerticalRange (float start, float end) noexcept { verticalRange = { start, end }; }
    void setHorizontalRange (float start, float end) noexcept { horizontalRange = { start, end }; }
    std::pair<float, float> getVerticalRange() const noexcept { return verticalRange; }
    std::pair<float, float> getHorizontalRange() const noexcept { return horizontalRange; }

    void setDefaultValue (float v);
    void setDefaultAngleValue (float v);
    void setStartAngle (float radians);
    void setEndAngle (float radians);
    void setImageInset (int inset);
    float getDefaultValue() const noexcept { return defaultValue; }
    float getDefaultAngleValue() const noexcept { return defaultAngleValue; }
    float getStartAngle() const noexcept { return startAngle; }
    float getEndAngle() const noexcept { return endAngle; }

    void setDragSensitivity (float pixelsPerUnit) noexcept { dragSensitivity = pixelsPerUnit; }
    void setVelocity (float factor) noexcept { velocity = factor; }
    float getDragSensitivity() const noexcept { return dragSensitivity; }
    float getVelocity() const noexcept { return velocity; }
    void setRightClickEnabled (bool enabled) noexcept { rightClickEnabled = enabled; }

    /** Frame numbers of the strip; frames already loaded stay. */
    void setFrameRange (int first, int last) noexcept
    {
        firstFrame = first;
        lastFrame = last;
    }
    /** Loads frames first..last named folder + "/" + name + "_" + number
        (printf format) + "." + extension, through the loader when given. */
    void setFilmStrip (juce::String folder, const juce::String& name, const juce::String& numberFormat,
                       juce::String extension, ImageLoader* loader);
    const std::vector<juce::Image>& getFrames() const noexcept { return frames; }

    /** The angle the current frame is turned by, in radians. */
    float getCurrentAngle() const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

private:
    const juce::Image* currentFrame() const;
    void paintFrame (juce::Graphics& g, const juce::Image& frame) const;
    bool isOnKnob (juce::Point<int> p) const;
    void notifyListeners();

    float value = 0.5f;
    float angleValue = 0.5f;
    float valueAtDragStart = 0.0f, angleValueAtDragStart = 0.0f;
    std::pair<float, float> verticalRange { 0.0f, 1.0f };
    std::pair<float, float> horizontalRange { 0.0f, 1.0f };
    float defaultValue = 0.5f, defaultAngleValue = 0.5f;
    float startAngle = -0.1f, endAngle = 0.1f;
    float dragSensitivity = 100.0f;
    float velocity = 5.0f;
    int firstFrame = 1, lastFrame = 11;
    int imageInset = 0;
    bool mouseDownAccepted = false;
    bool rightClickEnabled = true;
    std::vector<juce::Image> frames;
    juce::Array<Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotatableKnob)
};

} // namespace Zo::Pim
