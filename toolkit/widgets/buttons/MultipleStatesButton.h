#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace Zo::Pim
{

/** A button with any number of states, each an integer value shown by its
    own eight drawables (in juce::DrawableButton::setImages order). A click
    advances to the next state or, when asked, opens a menu of every state's
    picture. The current value lives in a juce::Value that other code may
    follow and set. The menu is asynchronous: no modal loop runs inside a
    host. Message thread only. */
class MultipleStatesButton : public juce::Component,
                             public juce::Button::Listener,
                             public juce::Value::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void multipleStatesButtonClicked (MultipleStatesButton*) = 0;
    };

    /** One state's picture in the menu; a click on it chooses the state. */
    class MenuItem : public juce::PopupMenu::CustomComponent,
                     public juce::Button::Listener
    {
    public:
        MenuItem (juce::DrawableButton::ButtonStyle style, const std::array<juce::Drawable*, 8>& images, juce::Point<int> buttonSize);

        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;
        juce::DrawableButton& getButton() noexcept { return button; }

    private:
        juce::DrawableButton button;
        juce::Point<int> buttonSize;
        int margin = 1;
    };

    /** The states menu's look: a dark rounded box whose items are their
        pictures alone, without a drop shadow. One instance serves every
        button. */
    class PopupLookAndFeel : public juce::LookAndFeel_V2
    {
    public:
        PopupLookAndFeel();

        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        int getMenuWindowFlags() override;
    };

    explicit MultipleStatesButton (juce::DrawableButton::ButtonStyle style = juce::DrawableButton::ImageFitted);
    ~MultipleStatesButton() override;

    /** Copies the drawables (any may be null). A value that exists already
        gets the new pictures and stays current if it was; the first state
        becomes current. */
    void addState (int stateValue, const juce::Drawable* normal, const juce::Drawable* over = nullptr,
                   const juce::Drawable* down = nullptr, const juce::Drawable* disabled = nullptr,
                   const juce::Drawable* normalOn = nullptr, const juce::Drawable* overOn = nullptr,
                   const juce::Drawable* downOn = nullptr, const juce::Drawable* disabledOn = nullptr);
    void clearStates();
    /** False, changing nothing, when no state has the value. */
    bool setState (int stateValue);
    void nextState();

    int getNumStates() const noexcept { return (int) states.size(); }
    int getCurrentIndex() const noexcept { return currentIndex; }
    juce::Value& getValueObject() noexcept { return value; }
    juce::DrawableButton& getDrawableButton() noexcept { return button; }

    void setUsePopupMenu (bool shouldUseMenu) noexcept { usePopupMenu = shouldUseMenu; }
    /** 0 JUCE's placement, 1 below the button, 2 above it, when it fits. */
    void setPopupPlacement (int placement) noexcept { popupPlacement = placement; }

    void addListener (Listener* l);
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    void updateButtonImages();
    juce::Rectangle<int> getMenuAreaBelow (int gap) const;
    juce::Rectangle<int> getMenuAreaAbove (int gap) const;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void valueChanged (juce::Value&) override;

private:
    struct State
    {
        int value = 0;
        std::array<std::unique_ptr<juce::Drawable>, 8> images;
        std::array<juce::Drawable*, 8> pointers() const;
    };

    void showStatesMenu();
    juce::Rectangle<int> getMenuTargetArea() const;

    std::vector<State> states;
    int currentIndex = -1;
    juce::Value value;
    juce::DrawableButton button;
    bool usePopupMenu = false;
    int popupPlacement = 0;
    juce::Array<Listener*> listeners;
    juce::SharedResourcePointer<PopupLookAndFeel> popupLookAndFeel;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultipleStatesButton)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipleStatesButton)
};

/** A button that shows one image of a list, goes to the next on a left click,
    and can cross-fade when its state is set. Its timer runs only during a
    fade. Message thread only. */
class MultipleStatesImageButton : public juce::Button,
                                  private juce::Timer
{
public:
    explicit MultipleStatesImageButton (const juce::String& name = {});

    void setImages (const juce::Array<juce::Image>& newImages);
    /** The index is kept within the images; fades of the timer period or
        less switch at once. */
    void setState (int index, int fadeMilliseconds = 0);
    int getState() const noexcept { return currentState; }
    bool isFading() const noexcept { return isTimerRunning(); }

protected:
    void clicked (const juce::ModifierKeys& modifiers) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    void timerCallback() override;
    void stopFade();

    int currentState = 0;
    juce::Array<juce::Image> images;
    int previousState = 0;
    int fadeDuration = 0;
    juce::int64 fadeStart = 0;
    float fadeAlpha = 1.0f;
    int fadeTimerInterval = 40;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipleStatesImageButton)
};

/** An image-on-background drawable button whose icon keeps a fixed margin
    to the button's edges at any size. */
class ResizableIconDrawableButton : public juce::DrawableButton
{
public:
    explicit ResizableIconDrawableButton (const juce::String& name);

    void setIconMargin (float margin) noexcept { iconMargin = margin; }
    juce::Rectangle<float> getImageBounds() const override;

private:
    float iconMargin = 3.0f;
};

} // namespace Zo::Pim
