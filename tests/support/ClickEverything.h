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
        double ms = 0; // the gesture, the answer and the restore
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

    /** Controls of the window's own kinds that are none of JUCE's (a list's
        rows): true, with the gesture they take, for those. */
    std::function<bool (juce::Component&, Gesture&)> ownControl;

    /** A surface that takes the clicks meant for the widgets on it (an
        editing canvas, whose widgets are edited, not used): those widgets
        are clicked and dragged through it. */
    std::function<bool (juce::Component&)> editingSurface;

    /** Clicks the controls that something in front covers as well, where
        they show: a user clicks at a control behind an alert, and the alert
        must take the click. Counted in `covered`, not in `clicked`. */
    bool clickCovered = false;
    int covered = 0;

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

    bool gestureFor (juce::Component& c, Gesture& gesture) const
    {
        if (ownControl && ownControl (c, gesture))
            return true;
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

    void collect (juce::Component& c, juce::Array<juce::Component::SafePointer<juce::Component>>& controls) const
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

    /** Lets what a gesture set off happen: every message posted so far is
        handled, then the loop runs for about one tick of the widgets' 60 Hz
        timers. Waiting on the messages rather than a fixed time keeps the
        click-through fast and as thorough on a slow machine. */
    static void settle()
    {
        answers();
        pumpMessagesUntil ([] { return false; }, 10);
    }

    static void closeMenusAndDialogs()
    {
        bool closed = juce::PopupMenu::dismissAllActiveMenus();
        for (int i = 0; i < 10; ++i)
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();
            if (modal == nullptr)
                break;
            modal->exitModalState (0);
            closed = true;
            answers();
        }
        if (closed)
            settle();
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
            // Only what the pointer can reach: something in front takes the
            // click, but for the surface the widget is edited on.
            const auto centre = window.getLocalPoint (control, control->getLocalBounds().getCentre());
            auto* hit = window.getComponentAt (centre);
            const bool onSurface = hit != nullptr && hit->isParentOf (control) && editingSurface && editingSurface (*hit);
            const bool reachable = hit != nullptr && (hit == control || control->isParentOf (hit) || onSurface);
            if (! reachable && ! (clickCovered && hit != nullptr))
                continue;

            Gesture gesture;
            gestureFor (*control, gesture);
            const auto what = describe (*control);
            const auto taker = reachable ? juce::String() : describe (*hit);
            const auto started = juce::Time::getMillisecondCounterHiRes();
            act (*control, gesture);
            // What the gesture set off happens, and the window answers.
            const bool answered = answers();
            pumpMessagesUntil ([] { return false; }, 10);
            if (! reachable)
            {
                ++covered;
                if (! answered)
                {
                    failures.add ("the window stopped answering after a click on " + taker + " over " + what);
                    return;
                }
                closeMenusAndDialogs();
                if (restore && depth == 0)
                    restore();
                continue;
            }
            const auto index = clicked.size();
            clicked.push_back ({ what, gesture });

            if (! answered)
            {
                failures.add ("the window stopped answering after " + what);
                return;
            }
            if (depth == 0 && openedWindows)
                for (auto* opened : openedWindows())
                    if (firstOfItsKind (*opened))
                        run (opened, depth + 1);
            closeMenusAndDialogs();
            // Inside an opened window the clicking goes on in that window:
            // the restore that closes it waits until it is through.
            if (restore && depth == 0)
                restore();
            clicked[index].ms = juce::Time::getMillisecondCounterHiRes() - started;
        }
    }

    /** An opened window is clicked through the first time one with the
        same controls opens (every page's info button opens the same panel). */
    bool firstOfItsKind (juce::Component& opened)
    {
        juce::Array<juce::Component::SafePointer<juce::Component>> controls;
        collect (opened, controls);
        auto kind = describe (opened);
        for (auto& c : controls)
            kind << "|" << describe (*c);
        if (openedKinds.contains (kind))
            return false;
        openedKinds.add (kind);
        return true;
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
                // The menu opens a message later, as a modal window: once
                // the messages posted by the click are through, it is open
                // (or the combo opens none).
                settle();
                juce::PopupMenu::dismissAllActiveMenus();
                break;
            case Gesture::type:
                mouse.click (centre, {}, {}, &control);
                if (auto* label = dynamic_cast<juce::Label*> (safe.getComponent()); label != nullptr && ! label->isBeingEdited())
                    mouse.doubleClick (centre, {}, label);
                answers();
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
    }

    /** "n controls: a, b, ..." for a test's log. */
    juce::String summary() const
    {
        juce::StringArray names;
        double total = 0;
        const Clicked* slowest = nullptr;
        for (const auto& c : clicked)
        {
            names.add (c.what);
            total += c.ms;
            if (slowest == nullptr || c.ms > slowest->ms)
                slowest = &c;
        }
        auto text = juce::String ((int) clicked.size()) + " controls in " + juce::String (total / 1000.0, 1) + " s";
        if (slowest != nullptr)
            text << " (slowest " << slowest->what << ", " << juce::roundToInt (slowest->ms) << " ms)";
        return text + ": " + names.joinIntoString (", ");
    }

    juce::Component& window;
    WindowMouse mouse;
    juce::StringArray openedKinds;
};
} // namespace Zo::Testing
