/*
 * Turns the size of the followed component into a scale, a transform for the content and the size
 * limits of the window around it. The shared scale is written from two sides: a resize reaches
 * layout, which derives it from the new size, while updateLimits works from the base size and
 * replaces it when the display is too short. attachTo starts the callbacks that drive this, and a
 * parent window is picked up when the hierarchy changes. Set the base size before attaching, since
 * attachTo sizes an editor from it.
 */
#include "toolkit/core/ScaleManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Zo::Pim
{

ScaleManager::ScaleManager() = default;

ScaleManager::~ScaleManager()
{
    // A component that outlives the manager would otherwise keep calling a dead listener.
    if (attached != nullptr)
        attached->removeComponentListener (this);
    listeners.clear();
}

// Stores one scale for both axes without calling scaleChanged itself; updateLimits may replace it
// at once if the display is too short.
void ScaleManager::setBaseSize (int width, int height, float scale)
{
    scaleX = scale;
    scaleY = scale;
    baseWidth = width;
    baseHeight = height;
    updateLimits();
}

void ScaleManager::setMinimumScale (float scale)
{
    minScale = scale;
    updateLimits();
}

void ScaleManager::setMaximumScale (float scale)
{
    maxScale = scale;
    updateLimits();
}

void ScaleManager::setContentComponent (juce::Component* component)
{
    content = component;
    if (content == nullptr)
        return;
    content->setSize (baseWidth, baseHeight);
    // JUCE reports a resize only when the size changes, so content set after the attached
    // component got its size is laid out by hand.
    if (attached != nullptr)
        componentMovedOrResized (*attached, false, true);
}

void ScaleManager::attachTo (juce::Component* component)
{
    if (attached != nullptr)
        attached->removeComponentListener (this);
    attached = component;

    if (attached != nullptr)
    {
        // Registered before the sizing below, so that setSize comes back through
        // componentMovedOrResized and lays out content already set.
        attached->addComponentListener (this);
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (attached.getComponent()))
        {
            editor->setConstrainer (this);
            editor->setResizable (true, true);
            editor->setSize (getScaledWidth(), getScaledHeight());
        }
    }
    updateLimits();
}

void ScaleManager::setScale (float x, float y)
{
    scaleX = x;
    scaleY = y;
    updateLimits();
    callListeners ([x, y] (Listener& l) { l.scaleChanged (x, y); });
}

void ScaleManager::changeBaseSize (int width, int height)
{
    // JUCE ignores a constrainer it already holds. Clearing both makes the setConstrainer calls in
    // attachTo and installOnWindow take effect again.
    if (auto* window = getWindow())
        window->setConstrainer (nullptr);
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (attached.getComponent()))
        editor->setConstrainer (nullptr);

    baseWidth = width;
    baseHeight = height;
    attachTo (attached.getComponent());
    installOnWindow();

    if (content != nullptr)
        content->setSize (baseWidth, baseHeight);
    // If the attached component kept its size no callback came, yet the transform depends on the
    // new base size. baseSizeChanged follows last, once the scale is settled.
    if (attached != nullptr)
        componentMovedOrResized (*attached, false, true);
    callListeners ([] (Listener& l) { l.baseSizeChanged(); });
}

juce::ResizableWindow* ScaleManager::getWindow() const
{
    // Looks at the direct parent alone, so a window further up is not found.
    return attached != nullptr ? dynamic_cast<juce::ResizableWindow*> (attached->getParentComponent()) : nullptr;
}

const juce::Displays::Display* ScaleManager::getDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (attached != nullptr)
        if (const auto* display = displays.getDisplayForPoint (attached->getScreenBounds().getCentre()))
            return display;
    return displays.getPrimaryDisplay();
}

juce::Rectangle<int> ScaleManager::getDisplayUserArea() const
{
    const auto* display = getDisplay();
    return display != nullptr ? display->userArea : juce::Rectangle<int>();
}

juce::Rectangle<int> ScaleManager::getDisplayTotalArea() const
{
    const auto* display = getDisplay();
    return display != nullptr ? display->totalArea : juce::Rectangle<int>();
}

float ScaleManager::getDisplayScale() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    // A hidden component has no useful screen position, hence the primary display, and 1.0 if
    // there is no display.
    if (attached != nullptr && attached->isShowing())
        display = displays.getDisplayForPoint (attached->getScreenBounds().getCentre());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    return display != nullptr ? (float) display->scale : 1.0f;
}

std::pair<int, int> ScaleManager::getFrameSize() const
{
    if (auto* window = getWindow())
        if (auto* peer = window->getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                return { frame->getLeftAndRight(), frame->getTopAndBottom() };
    return { 0, 0 };
}

int ScaleManager::getPluginMargin() const
{
    // layout and checkBounds also read a value above 0 as "inside a plug-in", so an override
    // changes their behaviour too.
    return juce::JUCEApplicationBase::isStandaloneApp() ? 0 : 100;
}

bool ScaleManager::isFullScreen (const juce::Component& component) const
{
    if (auto* window = getWindow())
        if (window->getPeer() != nullptr && window->isFullScreen())
            return true;
    // An exact size match also counts: 1920 by 1040 is full screen on a display with that user
    // area. Empty areas are skipped, or a zero-sized component would match when no display is
    // known.
    const auto size = component.getLocalBounds();
    const auto user = getDisplayUserArea();
    const auto total = getDisplayTotalArea();
    return (! user.isEmpty() && size.getWidth() == user.getWidth() && size.getHeight() == user.getHeight())
           || (! total.isEmpty() && size.getWidth() == total.getWidth() && size.getHeight() == total.getHeight());
}

void ScaleManager::updateLimits()
{
    const auto [frameWidth, frameHeight] = getFrameSize();
    int minW = frameWidth + juce::roundToInt ((float) baseWidth * minScale);
    int maxW = frameWidth + juce::roundToInt ((float) baseWidth * maxScale);
    int minH = frameHeight + juce::roundToInt ((float) baseHeight * minScale);
    int maxH = frameHeight + juce::roundToInt ((float) baseHeight * maxScale);
    // Without a usable width the previous limits stay in force.
    if (minW < 1)
        return;

    // The limits include the frame, so the ratio must too: a 1000 by 500 base in a 0 by 30 frame
    // gives 1000 / 530, about 1.89, not 2.
    const double aspect = (double) (frameWidth + baseWidth) / (double) (frameHeight + baseHeight);
    bool scaleChangedHere = false;

    if (attached != nullptr && ! isFullScreen (*attached))
    {
        auto area = getDisplayUserArea();
        if (area.isEmpty())
            area = getDisplayTotalArea();
        const int displayHeight = area.getHeight() - getPluginMargin();
        const int displayWidth = juce::roundToInt (displayHeight * aspect);
        const float fittedScale = (float) displayHeight / (float) baseHeight;

        if (displayHeight < minH)
        {
            // Even the minimum is too tall, so minimum and maximum collapse to the one size that
            // fits.
            scaleX = (float) displayWidth / (float) baseWidth;
            scaleY = fittedScale;
            minW = maxW = displayWidth;
            minH = maxH = displayHeight;
            scaleChangedHere = true;
        }
        else if (displayHeight < juce::roundToInt (getScaleY() * (float) baseHeight))
        {
            // The current scale is too tall, so it drops to fit and caps the maximum. A frameless
            // 1000 by 500 base at scale 2 with 940 px available becomes 1.88, at most 1880 by 940.
            scaleX = (float) displayWidth / (float) baseWidth;
            scaleY = fittedScale;
            maxW = displayWidth;
            maxH = displayHeight;
            scaleChangedHere = true;
        }
    }

    setSizeLimits (minW, minH, maxW, maxH);
    setFixedAspectRatio (aspect);
    setMinimumOnscreenAmounts (100, 100, 100, 100);

    // Runs after the new limits are set, so the window is resized to them. JUCE passes no
    // stretched edges here, which keeps checkBounds from entering updateLimits again.
    if (scaleChangedHere)
    {
        if (auto* window = getWindow())
            checkComponentBounds (window);
        else if (attached != nullptr)
            checkComponentBounds (attached.getComponent());
    }
}

void ScaleManager::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ScaleManager::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call>
void ScaleManager::callListeners (Call&& call)
{
    // Counting down lets a listener remove itself: only entries already called shift.
    for (int i = listeners.size(); --i >= 0;)
    {
        if (i >= listeners.size())
            continue; // a listener removed others during its call
        call (*listeners.getUnchecked (i));
    }
}

// Callers must make sure that content is set and height is not zero.
void ScaleManager::layout (int width, int height, bool fullScreen)
{
    const double aspect = (double) baseWidth / (double) baseHeight;
    const int heightForWidth = juce::roundToInt (width / aspect);
    const int widthForHeight = juce::roundToInt (height * aspect);
    const bool inPlugin = getPluginMargin() > 0;
    int moveX = 0, moveY = 0;
    float x, y;

    if (fullScreen)
    {
        // Takes the largest size that fits and centres it. A 1000 by 500 base in 1600 by 1000
        // gives 1600 by 800, scale 1.6, moved down 100.
        const int contentWidth = height < heightForWidth ? widthForHeight : width;
        const int contentHeight = height < heightForWidth ? height : heightForWidth;
        x = (float) contentWidth / (float) baseWidth;
        y = (float) contentHeight / (float) baseHeight;
        moveX = (width - contentWidth) / 2;
        moveY = (height - contentHeight) / 2;
    }
    else if (width < height || (inPlugin && aspect > (double) width / height))
    {
        // Width decides, and the height left over is split above and below.
        x = (float) width / (float) baseWidth;
        y = (float) heightForWidth / (float) baseHeight;
        moveY = (height - heightForWidth) / 2;
    }
    else if (aspect < (double) width / height)
    {
        // Height decides: a 1000 by 500 base in 1200 by 500 keeps scale 1 and moves right 100.
        y = (float) height / (float) baseHeight;
        x = (float) widthForHeight / (float) baseWidth;
        moveX = (width - widthForHeight) / 2;
    }
    else
    {
        // Reached on an exact match, or outside a plug-in when a landscape window is narrower than
        // the base ratio; each axis then fills separately, so x and y can differ.
        x = (float) width / (float) baseWidth;
        y = (float) height / (float) baseHeight;
    }

    scaleX = x;
    scaleY = y;
    // Scaling comes first, so the offsets are in pixels of the attached component, not base units.
    content->setTransform (juce::AffineTransform::scale (x, y).translated ((float) moveX, (float) moveY));
    callListeners ([x, y] (Listener& l) { l.scaleChanged (x, y); });
}

void ScaleManager::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // Plain moves and widths up to 128 leave the last transform and scale untouched.
    if (! wasResized || component.getWidth() <= 128 || component.getHeight() == 0 || content == nullptr)
        return;
    layout (component.getWidth(), component.getHeight(), isFullScreen (component));
}

void ScaleManager::installOnWindow()
{
    auto* window = getWindow();
    if (window == nullptr)
        return;
    // Read before updateLimits, which may resize the window and so change the answer.
    const bool fullScreen = isFullScreen (*attached);
    updateLimits();
    window->setConstrainer (this);
    if (fullScreen)
    {
        if (content != nullptr && attached->getWidth() > 128 && attached->getHeight() != 0)
            layout (attached->getWidth(), attached->getHeight(), true);
    }
    else
    {
        // The resize callback then does the layout, whereas full screen keeps its size and calls
        // layout directly.
        attached->setSize (getScaledWidth(), getScaledHeight());
    }
}

void ScaleManager::componentParentHierarchyChanged (juce::Component&)
{
    installOnWindow();
}

void ScaleManager::componentBeingDeleted (juce::Component& component)
{
    // The attached component may go first (an editor closed by the host).
    if (&component == attached.getComponent())
    {
        // Clearing the pointer keeps later calls, the destructor included, off a component that is
        // being destroyed.
        component.removeComponentListener (this);
        attached = nullptr;
    }
}

void ScaleManager::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                                const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                                bool isStretchingBottom, bool isStretchingRight)
{
    // A drag may have taken the window to another display, so the limits are refreshed before the
    // base class applies them.
    const bool dragging = isStretchingTop || isStretchingLeft || isStretchingBottom || isStretchingRight;
    if (dragging)
        updateLimits();

    juce::ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop, isStretchingLeft,
                                                   isStretchingBottom, isStretchingRight);
    if (! dragging)
        return;

    // Inside a plug-in the display sets the cap: a user area 1040 high allows 940, and at ratio 2
    // the width becomes 1880.
    int tallest = getMaximumHeight();
    if (getPluginMargin() > 0 && attached != nullptr)
        tallest = juce::jmax (0, getDisplayUserArea().getHeight() - 100);
    if (bounds.getHeight() > tallest)
    {
        bounds.setHeight (tallest);
        bounds.setWidth (juce::roundToInt (getFixedAspectRatio() * tallest));
    }
}

void ScaleManager::resizeStart()
{
    callListeners ([] (Listener& l) { l.resizeStarted(); });
}

void ScaleManager::resizeEnd()
{
    callListeners ([] (Listener& l) { l.resizeEnded(); });
}

} // namespace Zo::Pim
