/*
 * Implements a button that steps through integer states, a simpler one that steps through images,
 * and an icon button with a fixed margin. In the first, the juce::Value is the meeting point:
 * clicks, menu choices and outside code write it, and valueChanged then finds the matching state
 * and hands its pictures to the inner button. That notification arrives later, so addState and
 * setState also refresh the pictures directly. The image button keeps a plain index instead and
 * blends two images on a timer while a fade runs.
 */
#include "toolkit/widgets/buttons/MultipleStatesButton.h"

namespace Zo::Pim
{

namespace
{
    const juce::Colour popupBackground (0xFE252422);

    std::unique_ptr<juce::Drawable> copyOf (const juce::Drawable* d)
    {
        return d != nullptr ? d->createCopy() : nullptr;
    }

    void setButtonImages (juce::DrawableButton& b, const std::array<juce::Drawable*, 8>& d)
    {
        b.setImages (d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
    }
} // namespace

// The pointers do not own the drawables and hold only until this state's images are replaced or
// destroyed. Unset pictures stay null.
std::array<juce::Drawable*, 8> MultipleStatesButton::State::pointers() const
{
    std::array<juce::Drawable*, 8> p {};
    for (size_t i = 0; i < images.size(); ++i)
        p[i] = images[i].get();
    return p;
}

// Passing false tells the menu not to trigger this item by itself on a click. The inner button
// takes the mouse, and buttonClicked triggers the item instead.
MultipleStatesButton::MenuItem::MenuItem (juce::DrawableButton::ButtonStyle style, const std::array<juce::Drawable*, 8>& images,
                                          juce::Point<int> size)
    : juce::PopupMenu::CustomComponent (false),
      button ({}, style),
      buttonSize (size)
{
    button.setWantsKeyboardFocus (false);
    button.addListener (this);
    setButtonImages (button, images);
    addAndMakeVisible (button);
}

void MultipleStatesButton::MenuItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    // The margin is added on both sides here and taken off again in resized(), so the picture
    // keeps the size of the original button: 80x24 asks for 82x26.
    idealWidth = buttonSize.x + 2 * margin;
    idealHeight = buttonSize.y + 2 * margin;
}

void MultipleStatesButton::MenuItem::resized()
{
    button.setBounds (getLocalBounds().reduced (margin));
}

void MultipleStatesButton::MenuItem::buttonClicked (juce::Button*)
{
    triggerMenuItem();
}

MultipleStatesButton::PopupLookAndFeel::PopupLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, popupBackground);
}

void MultipleStatesButton::PopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // The half pixel inset puts the one pixel outline on pixel centres and keeps it inside the
    // window.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (popupBackground.withAlpha (0.5f));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
}

void MultipleStatesButton::PopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                                                bool, bool, bool, const juce::String&, const juce::String&,
                                                                const juce::Drawable* icon, const juce::Colour*)
{
    if (icon != nullptr)
        icon->drawWithin (g, area.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

int MultipleStatesButton::PopupLookAndFeel::getMenuWindowFlags()
{
    // The corners outside the rounded box must show what is behind the menu, which needs a
    // semi-transparent window. Leaving out the shadow flag keeps the menu flat.
    return juce::ComponentPeer::windowIsSemiTransparent;
}

MultipleStatesButton::MultipleStatesButton (juce::DrawableButton::ButtonStyle style)
    : button ({}, style)
{
    button.setWantsKeyboardFocus (false);
    button.addListener (this);
    addAndMakeVisible (button);
}

MultipleStatesButton::~MultipleStatesButton()
{
    value.removeListener (this);
    button.removeListener (this);
}

void MultipleStatesButton::addState (int stateValue, const juce::Drawable* normal, const juce::Drawable* over,
                                     const juce::Drawable* down, const juce::Drawable* disabled, const juce::Drawable* normalOn,
                                     const juce::Drawable* overOn, const juce::Drawable* downOn, const juce::Drawable* disabledOn)
{
    const std::array<const juce::Drawable*, 8> given { normal, over, down, disabled, normalOn, overOn, downOn, disabledOn };
    auto fill = [&given] (State& s) {
        for (size_t i = 0; i < given.size(); ++i)
            s.images[i] = copyOf (given[i]);
    };

    // State values stay unique because a known value has its pictures replaced in place. The
    // searches in setState and valueChanged rely on this.
    for (auto& s : states)
    {
        if (s.value == stateValue)
        {
            fill (s);
            // The inner button shows copies: give it the new ones when they are current.
            if (currentIndex >= 0 && &states[(size_t) currentIndex] == &s)
                updateButtonImages();
            return;
        }
    }

    states.emplace_back();
    states.back().value = stateValue;
    fill (states.back());

    if (currentIndex < 0)
    {
        currentIndex = 0;
        // Listening starts with the first state and ends in clearStates, so a button without
        // states does not react to its value.
        value.addListener (this);
        value = stateValue;
        // The notification comes later, and may not come at all if the value already held this
        // number, as it can after clearStates. The pictures are therefore set here.
        updateButtonImages();
    }
}

void MultipleStatesButton::clearStates()
{
    // The value keeps its last number, but changes to it go unheard until addState creates a first
    // state again.
    value.removeListener (this);
    button.setImages (nullptr);
    states.clear();
    currentIndex = -1;
}

bool MultipleStatesButton::setState (int stateValue)
{
    for (size_t i = 0; i < states.size(); ++i)
    {
        if (states[i].value != stateValue)
            continue;
        currentIndex = (int) i;
        value = stateValue;
        // On the message thread the picture changes at once; on another thread it is left to
        // valueChanged.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            updateButtonImages();
        return true;
    }
    return false;
}

void MultipleStatesButton::nextState()
{
    if (states.empty())
        return;
    // Wraps at the end: with three states, index 2 goes to 0. The pictures follow when the write
    // to the value reaches valueChanged.
    currentIndex = (currentIndex + 1) % (int) states.size();
    value = states[(size_t) currentIndex].value;
}

void MultipleStatesButton::addListener (Listener* l)
{
    // Each listener is held at most once, so a single removeListener call is enough to drop it.
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void MultipleStatesButton::updateButtonImages()
{
    if (currentIndex >= 0 && currentIndex < (int) states.size())
        setButtonImages (button, states[(size_t) currentIndex].pointers());
}

juce::Rectangle<int> MultipleStatesButton::getMenuAreaBelow (int gap) const
{
    const auto p = getScreenPosition();
    const int n = getNumStates();
    // Each state counts as one row of the button's height plus the item margins. A 24 pixel high
    // button at y = 100 with three states and a gap of 1 gives y = 125 and height 78.
    return { p.x - gap, p.y + getHeight() + gap, getWidth(), (getHeight() + 2) * n };
}

juce::Rectangle<int> MultipleStatesButton::getMenuAreaAbove (int gap) const
{
    const auto p = getScreenPosition();
    const int n = getNumStates();
    // Reaches up from the button: the same button at y = 100 with three states and a gap of 1
    // gives y = 21 and height 78, ending at 99.
    return { p.x - gap, p.y - (getHeight() + 2 * gap) * n - gap, getWidth(), (getHeight() + 2 * gap) * n };
}

void MultipleStatesButton::resized()
{
    button.setBounds (getLocalBounds());
}

void MultipleStatesButton::buttonClicked (juce::Button* b)
{
    if (b != &button)
        return;

    // The menu only opens here and the choice comes later, so in menu mode the listeners below are
    // called while the value is still the old one. Code that needs the choice must follow the
    // value object.
    if (usePopupMenu)
        showStatesMenu();
    else if (! states.empty())
    {
        currentIndex = (currentIndex + 1) % (int) states.size();
        value = states[(size_t) currentIndex].value;
    }

    // A listener may remove itself or others during the call, so the index is checked again on
    // each pass. If the call at index 2 leaves one listener, index 1 is skipped and index 0 still
    // runs.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners[i]->multipleStatesButtonClicked (this);
}

void MultipleStatesButton::valueChanged (juce::Value& changed)
{
    if (! changed.refersToSameSourceAs (value))
        return;
    const int v = (int) value.getValue();
    // A number that no state has leaves the current index and pictures as they were, although the
    // value keeps that number.
    for (int i = (int) states.size(); --i >= 0;)
    {
        if (states[(size_t) i].value == v)
        {
            currentIndex = i;
            updateButtonImages();
            return;
        }
    }
}

juce::Rectangle<int> MultipleStatesButton::getMenuTargetArea() const
{
    const auto p = getScreenPosition();
    const juce::Rectangle<int> target (p.x - 3, p.y - 1, juce::jmax (0, getWidth() + 2), juce::jmax (0, getHeight() + 2));
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (p);
    if (display == nullptr)
        return target;
    const auto user = display->userArea;

    // Stretching the target up to the top of the user area leaves no room above it, so the menu
    // goes below the button. When the whole menu would not fit there, the plain target leaves the
    // placement to JUCE.
    if (popupPlacement == 1 && user.contains (getMenuAreaBelow (1)))
        return juce::Rectangle<int>::leftTopRightBottom (target.getX(), user.getY(), target.getRight(), target.getBottom());
    // The mirrored case: the target reaches down to the bottom of the user area, so the menu goes
    // above. jmin keeps the top edge from lying below the bottom edge.
    if (popupPlacement == 2 && user.contains (getMenuAreaAbove (1)))
        return juce::Rectangle<int>::leftTopRightBottom (target.getX(), juce::jmin (target.getY(), user.getBottom()),
                                                         target.getRight(), user.getBottom());
    return target;
}

void MultipleStatesButton::showStatesMenu()
{
    if (states.empty())
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&popupLookAndFeel.get());
    const auto style = button.getStyle();
    // A menu result of 0 means nothing was chosen, so ids are shifted by one: state 0 gets id 1,
    // and the callback subtracts it again. Each item's button copies the pictures, so the states
    // may change while the menu is open.
    for (const auto& s : states)
        menu.addCustomItem (s.value + 1, std::make_unique<MenuItem> (style, s.pointers(), juce::Point<int> (button.getWidth(), button.getHeight())));

    // withTargetComponent also sets the target area to the component's bounds, so
    // withTargetScreenArea has to come after it.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&button)
                             .withMinimumWidth (button.getWidth())
                             .withMaximumNumColumns (1)
                             .withStandardItemHeight (button.getHeight())
                             .withTargetScreenArea (getMenuTargetArea());

    // The callback keeps the shared look alive while the menu shows, also
    // when the button goes first.
    juce::WeakReference<MultipleStatesButton> self (this);
    // The button may be gone by the time the menu closes, hence the weak reference. Writing the
    // value is enough, since valueChanged then selects the state and its pictures.
    menu.showMenuAsync (options, [self, look = popupLookAndFeel] (int result) {
        if (result != 0 && self != nullptr)
            self->value = result - 1;
    });
}

MultipleStatesImageButton::MultipleStatesImageButton (const juce::String& name)
    : juce::Button (name)
{
}

void MultipleStatesImageButton::setImages (const juce::Array<juce::Image>& newImages)
{
    // The current index is kept. If the new list is too short for it, paintButton draws nothing
    // until a click or setState brings it back in range.
    images = newImages;
    repaint();
}

void MultipleStatesImageButton::stopFade()
{
    stopTimer();
    fadeDuration = 0;
    fadeAlpha = 1.0f;
}

void MultipleStatesImageButton::setState (int index, int fadeMilliseconds)
{
    previousState = currentState;
    // With three images, index 7 becomes 2. The inner jmax keeps the upper limit at 0 when there
    // are no images.
    currentState = juce::jlimit (0, juce::jmax (0, images.size() - 1), index);

    if (fadeMilliseconds > fadeTimerInterval && currentState != previousState)
    {
        fadeDuration = fadeMilliseconds;
        fadeStart = juce::Time::currentTimeMillis();
        fadeAlpha = 0.0f;
        startTimer (fadeTimerInterval);
    }
    else if (isTimerRunning() || fadeDuration != 0)
    {
        // A direct switch, or a call for the state already current, must also end a running fade,
        // or the timer would go on blending.
        stopFade();
    }
    repaint();
}

void MultipleStatesImageButton::timerCallback()
{
    const auto elapsed = juce::Time::currentTimeMillis() - fadeStart;
    // Progress comes from the clock and not from counting ticks, so late ticks do not lengthen the
    // fade. At 80 ms of a 200 ms fade the new image has opacity 0.4 and the old one 0.6.
    if (elapsed < fadeDuration)
        fadeAlpha = (float) elapsed / (float) fadeDuration;
    else
        stopFade();
    repaint();
}

void MultipleStatesImageButton::paintButton (juce::Graphics& g, bool, bool)
{
    if (! juce::isPositiveAndBelow (currentState, images.size()))
        return;

    const auto area = getLocalBounds().toFloat();
    auto draw = [&] (const juce::Image& image, float opacity) {
        g.setOpacity (opacity);
        g.drawImage (image, area, juce::RectanglePlacement::stretchToFit);
    };

    // The previous index is checked on its own because the image list may have become shorter
    // during the fade.
    if (isTimerRunning() && juce::isPositiveAndBelow (previousState, images.size()))
    {
        draw (images[previousState], 1.0f - fadeAlpha);
        draw (images[currentState], fadeAlpha);
    }
    else
    {
        draw (images[currentState], 1.0f);
    }
}

void MultipleStatesImageButton::clicked (const juce::ModifierKeys& modifiers)
{
    if (! modifiers.isLeftButtonDown())
        return;
    // Goes back to 0 after the last image, and also when the list is empty or has become shorter
    // than the index.
    currentState = currentState + 1 >= images.size() ? 0 : currentState + 1;
    repaint();
}

ResizableIconDrawableButton::ResizableIconDrawableButton (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageOnButtonBackground)
{
}

juce::Rectangle<float> ResizableIconDrawableButton::getImageBounds() const
{
    const auto r = getLocalBounds().toFloat();
    const float m = iconMargin;
    // With the default margin of 3, a 24x24 button gives an 18x18 icon at (3, 3). A button
    // narrower than both margins gives a width of 0 instead of a negative one.
    return { r.getX() + m, r.getY() + m, juce::jmax (0.0f, r.getWidth() - 2.0f * m), juce::jmax (0.0f, r.getHeight() - 2.0f * m) };
}

} // namespace Zo::Pim
