#pragma once

// A user who clicks everything: every visible, enabled control of a window
// once, through the window's peer as the windowing system would deliver it
// (buttons clicked, sliders and knobs pressed and dragged, combo boxes
// opened and closed, text fields focused and typed into). After each click
// the message loop runs, menus and modal dialogs that opened are closed,
// and the window must still answer a message. Controls that a click hid or
// removed are skipped; windows a click opened inside the window (alerts,
// settings) are clicked through in turn, one level deep.

#include "tests/support/MessageThread.h"
#include "tests/toolkit/widgets/WindowMouse.h"
#include "toolkit/widgets/drag/DragButton.h"
#include "toolkit/widgets/drag/DraggableDrawable.h"
#include "toolkit/widgets/sliders/RotatableKnob.h"
#include "toolkit/widgets/buttons/SlicerButton.h"
#include "toolkit/widgets/sliders/SlicerSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cxxabi.h>
#include <functional>
#include <typeinfo>
#include <memory>
#include <vector>

namespace Zo::Testing
{
struct ClickEverything
{
    enum class Gesture
    {
        click,    // buttons and anything else that takes a click
        drag,     // sliders, knobs, drag buttons, draggables
        openMenu, // combo boxes: opened, then closed
        type,     // text editors and editable labels: focused, typed into
    };

    struct Clicked
    {
        juce::String what;
        Gesture gesture;
    };

    /** The window to click through: a component on the desktop. */
    explicit ClickEverything (juce::Component& windowToClick) : window (windowToClick), mouse (windowToClick) {}

    /** Called after every gesture, before the next one: puts the window back
        where the clicking goes on (closes what opened, shows the page). The
        windows a gesture opened inside the window are handed to it first by
        `openedWindows`. */
    std::function<void()> restore;

    /** Lists the windows a gesture opened inside the window (their controls
        are clicked in turn before restore closes them). */
    std::function<juce::Array<juce::Component*>()> openedWindows;

    /** Controls of these classes are left alone (a control whose click would
        end the test, such as a quit button). */
    std::function<bool (juce::Component&)> skip;

    std::vector<Clicked> clicked;
    juce::StringArray failures;

    static juce::String describe (juce::Component& c)
    {
        int status = 0;
        auto* readable = abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status);
        auto text = juce::String (status == 0 && readable != nullptr ? readable : typeid (c).name());
        std::free (readable);
        if (c.getComponentID().isNotEmpty())
            text << " \"" << c.getComponentID() << "\"";
        else if (c.getName().isNotEmpty())
            text << " '" << c.getName() << "'";
        if (auto* button = dynamic_cast<juce::Button*> (&c); button != nullptr && button->getButtonText().isNotEmpty())
            text << " [" << button->getButtonText() << "]";
        return text;
    }

    static bool gestureFor (juce::Component& c, Gesture& gesture)
    {
        if (dynamic_cast<juce::ComboBox*> (&c) != nullptr)
            gesture = Gesture::openMenu;
        else if (dynamic_cast<juce::TextEditor*> (&c) != nullptr)
            gesture = Gesture::type;
        else if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            if (! label->isEditableOnSingleClick() && ! label->isEditableOnDoubleClick())
                return false;
            gesture = Gesture::type;
        }
        else if (dynamic_cast<juce::Slider*> (&c) != nullptr || dynamic_cast<Pim::DragButton*> (&c) != nullptr
                 || dynamic_cast<Pim::RotatableKnob*> (&c) != nullptr || dynamic_cast<Pim::DraggableDrawable*> (&c) != nullptr
                 || dynamic_cast<Pim::SlicerSlider*> (&c) != nullptr)
            gesture = Gesture::drag;
        else if (dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<Pim::SlicerButton*> (&c) != nullptr)
            gesture = Gesture::click;
        else
            return false;
        return true;
    }

    static void collect (juce::Component& c, juce::Array<juce::Component::SafePointer<juce::Component>>& controls)
    {
        Gesture gesture;
        if (gestureFor (c, gesture))
        {
            controls.add (&c);
            // A combo's label and a slider's text box are part of it.
            if (gesture != Gesture::click)
                return;
        }
        for (auto* child : c.getChildren())
            collect (*child, controls);
    }

    /** True when a message posted now is handled within the limit. */
    static bool answers (int limitMs = 5000)
    {
        auto handled = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        return pumpMessagesUntil ([handled] { return *handled; }, limitMs);
    }

    static void closeMenusAndDialogs()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 10; ++i)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal == nullptr)
                break;
            modal->exitModalState (0);
            pumpMessagesUntil ([] { return false; }, 20);
        }
        pumpMessagesUntil ([] { return false; }, 30);
    }

    /** Clicks through `root` (the window itself unless given) and, one level
        deep, through what the clicks open. */
    void run (juce::Component* root = nullptr, int depth = 0)
    {
        juce::Array<juce::Component::SafePointer<juce::Component>> controls;
        collect (root != nullptr ? *root : window, controls);
        for (auto& control : controls)
        {
            if (control == nullptr || ! control->isShowing() || ! control->isEnabled() || (skip && skip (*control)))
                continue;
            // Only what the pointer can reach: something in front takes the click.
            const auto centre = window.getLocalPoint (control, control->getLocalBounds().getCentre());
            auto* hit = window.getComponentAt (centre);
            if (hit == nullptr || (hit != control && ! control->isParentOf (hit)))
                continue;

            Gesture gesture;
            gestureFor (*control, gesture);
            const auto what = describe (*control);
            act (*control, gesture);
            clicked.push_back ({ what, gesture });

            if (! answers())
            {
                failures.add ("the window stopped answering after " + what);
                return;
            }
            if (depth == 0 && openedWindows)
                for (auto* opened : openedWindows())
                    run (opened, depth + 1);
            closeMenusAndDialogs();
            if (restore)
                restore();
            pumpMessagesUntil ([] { return false; }, 20);
        }
    }

    void act (juce::Component& control, Gesture gesture)
    {
        const auto centre = control.getLocalBounds().getCentre().toFloat();
        juce::Component::SafePointer<juce::Component> safe (&control);
        switch (gesture)
        {
            case Gesture::drag:
                mouse.click (centre, {}, { 12.0f, -12.0f }, &control);
                break;
            case Gesture::openMenu:
                mouse.click (centre, {}, {}, &control);
                // The menu opens a message later, as a modal window.
                pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 500);
                juce::PopupMenu::dismissAllActiveMenus();
                break;
            case Gesture::type:
                mouse.click (centre, {}, {}, &control);
                if (auto* label = dynamic_cast<juce::Label*> (safe.getComponent()); label != nullptr && ! label->isBeingEdited())
                    mouse.doubleClick (centre, {}, label);
                pumpMessagesUntil ([] { return false; }, 20);
                if (auto* editor = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
                {
                    editor->insertTextAtCaret ("12");
                    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                }
                break;
            case Gesture::click:
            default:
                mouse.click (centre, {}, {}, &control);
                break;
        }
        pumpMessagesUntil ([] { return false; }, 30);
    }

    /** "n controls: a, b, ..." for a test's log. */
    juce::String summary() const
    {
        juce::StringArray names;
        for (const auto& c : clicked)
            names.add (c.what);
        return juce::String ((int) clicked.size()) + " controls: " + names.joinIntoString (", ");
    }

    juce::Component& window;
    WindowMouse mouse;
};
} // namespace Zo::Testing
