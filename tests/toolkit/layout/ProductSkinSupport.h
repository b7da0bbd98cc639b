/*
 * Gives the skin tests a painter of the product factory attached to a widget, with resources to
 * load from and ways to put a button into a given state. Painted carries the path: attributes go
 * into an element, the factory makes a modifier from it, the modifier is applied to the widget,
 * and paint() renders the result into an image. The element stays open to edits between paints.
 */
#pragma once

#include "tests/toolkit/layout/LayoutTestSupport.h"
#include "toolkit/layout/product/ProductSkin.h"
#include "toolkit/widgets/meters/LambdaMeter.h"
#include "toolkit/widgets/sliders/LambdaSlider.h"

namespace Zo::Testing::Layout
{

/** Resources as a building panel hands them to its modifiers. */
struct SkinResources : PimLayout::ResourceManager
{
    Zo::Pim::ImageLoader* getImageLoader() override { return nullptr; }
    Zo::Pim::Resources::Ptr getResources() override { return res.resources; }
    Zo::Pim::ImageCache* getImageCache() override { return res.imageCache.get(); }
    Zo::Pim::FontCache* getFontCache() override { return res.fontCache.get(); }

    TestResources res;
};

/** A painter of the product factory on a widget of its own, its element
    kept for the test to edit. */
template <typename Widget>
struct Painted
{
    // The order matters: setUp fills the element before the modifier is created, so its values are
    // found there and only missing ones get defaults. For a name the factory doesn't know the
    // modifier stays null and the widget is left as it was.
    Painted (const juce::String& painter, int width, int height, SkinResources* rm = nullptr,
             std::function<void (juce::ValueTree&)> setUp = {})
        : element (juce::Identifier (painter))
    {
        if (setUp)
            setUp (element);
        widget.setSize (width, height);
        modifier = factory.createModifier (element, rm);
        if (modifier != nullptr)
            modifier->apply (&widget);
    }

    /** The widget painted into an image at the given scale. */
    juce::Image paint (float scale = 1.0f)
    {
        // At least one pixel each way, so a widget of size 0 still gives an image that can be
        // examined.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (widget.getWidth() * scale)),
                           juce::jmax (1, juce::roundToInt (widget.getHeight() * scale)), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Called through the base class, where paint() is public. It runs the widget's own
        // painting only, without child components.
        static_cast<juce::Component&> (widget).paint (g);
        return image;
    }

    Tools::Facewright::MyCustomFactory factory;
    juce::ValueTree element;
    Widget widget;
    // Declared last and so destroyed first, while the widget and element it works with still
    // exist.
    std::unique_ptr<PimLayout::Modifiers::Base> modifier;
};

// Adds the default constructor that Painted needs to create its widget.
struct TestButton : Zo::Pim::LambdaButton
{
    TestButton() : Zo::Pim::LambdaButton ({}) {}
};

enum class State
{
    off,
    on,
    down,
    disabled,
    hovered,
    disabledHovered,
    downDisabled
};

inline const char* stateName (State s)
{
    switch (s)
    {
        case State::off:
            return "off";
        case State::on:
            return "on";
        case State::down:
            return "down";
        case State::disabled:
            return "disabled";
        case State::hovered:
            return "hovered";
        case State::disabledHovered:
            return "disabled, hovered";
        case State::downDisabled:
            return "down, disabled";
    }
    return "";
}

// Sets toggle, enablement and mouse state together, so one button can go through the states in any
// order. The mouse state comes last because JUCE recomputes it when enablement changes.
// State::down leaves the toggle off.
inline void setState (juce::Button& b, State s)
{
    b.setToggleState (s == State::on, juce::dontSendNotification);
    b.setEnabled (s != State::disabled && s != State::disabledHovered && s != State::downDisabled);
    b.setState (s == State::down || s == State::downDisabled         ? juce::Button::buttonDown
                : s == State::hovered || s == State::disabledHovered ? juce::Button::buttonOver
                                                                     : juce::Button::buttonNormal);
}

} // namespace Zo::Testing::Layout
