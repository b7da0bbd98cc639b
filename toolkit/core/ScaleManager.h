#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <utility>

namespace Zo::Pim
{

/** Keeps a product's interface at its design size (the base size) and scales
    it with an affine transform to fill its window, letterboxed when the
    window is full screen. It constrains the window to the scale limits and
    its aspect ratio, keeps it on the display (a plug-in window 100 px shorter
    than the display), and tells listeners when resizes start and end and
    when the scale changes.

    Message thread only, apart from getScaleX/getScaleY, which any thread may
    read (the image loader's thread does). */
class ScaleManager : public juce::ComponentListener,
                     public juce::ComponentBoundsConstrainer
{
public:
    /** Called last registered first; a listener may remove itself. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void resizeStarted() {}
        virtual void resizeEnded() {}
        virtual void baseSizeChanged() {}
        virtual void scaleChanged (float /*scaleX*/, float /*scaleY*/) {}
    };

    ScaleManager();
    ~ScaleManager() override;

    void setBaseSize (int width, int height, float scale);
    void setMinimumScale (float scale);
    void setMaximumScale (float scale);

    /** The component drawn at base size and transformed. */
    void setContentComponent (juce::Component* component);

    /** The top-level component to follow: a plug-in editor, or the content
        component of a resizable window. Null detaches. */
    void attachTo (juce::Component* component);

    /** Sets the scale and tells the listeners; resizes nothing. */
    void setScale (float x, float y);
    void changeBaseSize (int width, int height);

    float getScaleX() const noexcept { return scaleX.load (std::memory_order_relaxed); }
    float getScaleY() const noexcept { return scaleY.load (std::memory_order_relaxed); }
    int getBaseWidth() const noexcept { return baseWidth; }
    int getBaseHeight() const noexcept { return baseHeight; }
    int getScaledWidth() const noexcept { return juce::roundToInt ((float) baseWidth * getScaleX()); }
    int getScaledHeight() const noexcept { return juce::roundToInt ((float) baseHeight * getScaleY()); }
    float getMinimumScale() const noexcept { return minScale; }
    float getMaximumScale() const noexcept { return maxScale; }

    /** Pixel density of the display the attached component is on (of the
        primary display when nothing visible is attached). */
    virtual float getDisplayScale() const;

    /** Width and height of the native window frame around the attached
        component; (0, 0) without a window or peer. */
    virtual std::pair<int, int> getFrameSize() const;

    /** 100 inside a plug-in, 0 in a standalone program. */
    virtual int getPluginMargin() const;

    bool isFullScreen (const juce::Component& component) const;
    void updateLimits();

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // juce::ComponentListener
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    // juce::ComponentBoundsConstrainer
    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;
    void resizeStart() override;
    void resizeEnd() override;

protected:
    /** The display of the attached component (its screen centre), user
        area and whole area. */
    virtual juce::Rectangle<int> getDisplayUserArea() const;
    virtual juce::Rectangle<int> getDisplayTotalArea() const;

private:
    juce::ResizableWindow* getWindow() const;
    const juce::Displays::Display* getDisplay() const;
    void layout (int width, int height, bool fullScreen);
    void installOnWindow();
    template <typename Call>
    void callListeners (Call&& call);

    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> attached;
    juce::Array<Listener*> listeners;
    int baseWidth = 1, baseHeight = 1;
    float minScale = 1.0f, maxScale = 1.0f;
    std::atomic<float> scaleX { 1.0f }, scaleY { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaleManager)
};

} // namespace Zo::Pim
