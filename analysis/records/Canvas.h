#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Products::Qel3::Common::Components
{
/** A zoomable, pannable view: one content component filling the canvas,
    shown magnified by the zoom about a centre moved by the offsets (fractions
    of the canvas's width and height). Items are added to the content and
    placed by their centre; the canvas does not own them. Message thread only. */
class Canvas : public juce::Component
{
public:
    Canvas();
    ~Canvas() override;

    void setZoom (float newZoom);
    void setOffset (float x, float y);
    /** Gives the content the transform of the current zoom, offsets and size.
        Zoom 0 has no inverse: callers keep it above zero. */
    void updateTransform();

    /** Centres the component on the point of the content without changing
        its bounds (a component whose bounds start at 0, 0). */
    static void placeAt (juce::Component& item, float x, float y);

    /** Adds a non-null component to the content, visible, in front. */
    void addItem (juce::Component* item);
    /** The same, keeping the component's own visibility. */
    void addChildItem (juce::Component* item);

    juce::Component& getContent() noexcept { return content; }
    float getZoom() const noexcept { return zoom; }
    float getOffsetX() const noexcept { return offsetX; }
    float getOffsetY() const noexcept { return offsetY; }

    void resized() override;

    float zoom = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;

private:
    juce::Component content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Canvas)
};
} // namespace Zo::Products::Qel3::Common::Components
