#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace Zo::Testing
{

/** A mouse event at `at` on `c` with exactly the given modifiers (buttons
    included), pressed at `downAt`. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods,
                                 juce::Point<float> downAt, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downAt, now, clicks, dragged };
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods)
{
    return mouseAt (c, at, mods, at);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

/** The component as it paints itself, on a transparent ARGB image. */
inline juce::Image render (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** A solid image of one colour. */
inline juce::Image solidImage (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    return image;
}

/** Text in tests is drawn with one fixed font, whatever the machine has set. */
inline bool pinTestFont()
{
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");
    return true;
}

/** Every component of type T in the desktop's windows (pop-up menus included). */
template <typename T>
std::vector<T*> findOnDesktop()
{
    std::vector<T*> found;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* t = dynamic_cast<T*> (&c))
            found.push_back (t);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        visit (*desktop.getComponent (i));
    return found;
}

/** Whether every channel of two colours lies within `tolerance`. */
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace Zo::Testing
