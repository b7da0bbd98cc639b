#pragma once

#include "toolkit/widgets/layout/LambdaComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Zo::Pim
{

/** Owner of the dialogs shown in a modal holder: removing a window deletes
    it; destroying the collector deletes the remaining windows, the last shown
    first. A second base of a component. Message thread only. */
class ModalWindowCollector
{
public:
    ModalWindowCollector() = default;
    ~ModalWindowCollector();

    /** Shows the window in the holder that serves `anchor` (see
        ModalWindow::showModalWindow) and takes ownership of it. */
    void addModalWindow (juce::Component* window, juce::Component* anchor, bool centre);
    /** Deletes the window; one that is not held here is left alone. */
    void removeModalWindow (juce::Component* window);
    /** Deletes every window, in the order they were shown. */
    void closeAllModalWindows();
    bool hasModalWindows() const noexcept { return ! windows.isEmpty(); }
    int getNumModalWindows() const noexcept { return windows.size(); }

private:
    juce::OwnedArray<juce::Component> windows;

    JUCE_DECLARE_NON_COPYABLE (ModalWindowCollector)
};

/** The layer of an editor or a main component into which dialogs are added;
    it draws nothing and owns the dialogs shown in it. */
class ModalHolder : public juce::Component,
                    public ModalWindowCollector
{
public:
    ModalHolder() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalHolder)
};

/** Mix-in of dialogs shown as child components inside a modal holder rather
    than as desktop windows. The class that inherits it must also be a
    juce::Component. */
class ModalWindow
{
public:
    virtual ~ModalWindow() = default;

    /** Adds this window to the modal holder that serves `anchor` (the anchor
        itself or its nearest parent holder, else a plug-in editor), centres
        it when asked, and hands it to the nearest collector, which owns it
        from then on. Without a collector nothing is shown and nobody owns it:
        the caller must then delete it. Calls modalWindowShown in every case. */
    void showModalWindow (juce::Component* anchor, bool centre);

    /** Removes and deletes this window through the collector among its
        parents; nothing when there is none. Call it last: after it the
        object no longer exists. */
    void closeModalWindow();

    virtual void modalWindowShown() {}
};

/** A document window that, whenever it becomes visible, spreads a half-dark
    layer over the component to dim (given, else its nearest parent modal
    holder, else plug-in editor) and brings itself in front of it with the
    keyboard focus. The layer catches the clicks meant for what lies behind.
    Hiding the window takes the layer away; deleting it too. */
class DimmedWindow : public juce::DocumentWindow
{
public:
    DimmedWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons, bool addToDesktop,
                  juce::Component* componentToDim = nullptr);
    ~DimmedWindow() override;

    void setVisible (bool shouldBeVisible) override;

    /** The dimming layer, for tests and for hit checks. */
    juce::Component& getDimmingLayer() noexcept { return *dimmer; }

private:
    std::unique_ptr<LambdaComponent> dimmer;
    juce::Component::SafePointer<juce::Component> componentToDim;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimmedWindow)
};

} // namespace Zo::Pim
