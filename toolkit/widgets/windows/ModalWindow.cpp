/*
 * Shows windows inside a holder or plug-in editor and leaves their ownership to a collector found
 * from the anchor. Showing hands the window to the collector, which parents it and makes it
 * visible; closing finds the collector again through the window's parents and deletes the window.
 * A dimmed window also places a translucent sheet over its surroundings while visible.
 */
#include "toolkit/widgets/windows/ModalWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Zo::Pim
{

namespace
{
    template <typename Target>
    Target* selfOrParent (juce::Component* c)
    {
        if (c == nullptr)
            return nullptr;
        if (auto* t = dynamic_cast<Target*> (c))
            return t;
        return c->findParentComponentOfClass<Target>();
    }

    // A holder anywhere above the anchor wins over an editor nearer to it.
    juce::Component* findHolder (juce::Component* anchor)
    {
        // The anchor itself is tested first, because findParentComponentOfClass() starts at its
        // parent.
        if (dynamic_cast<ModalHolder*> (anchor) != nullptr || dynamic_cast<juce::AudioProcessorEditor*> (anchor) != nullptr)
            return anchor;
        if (auto* holder = anchor->findParentComponentOfClass<ModalHolder>())
            return holder;
        return anchor->findParentComponentOfClass<juce::AudioProcessorEditor>();
    }

    juce::Component* findComponentToDim (juce::Component& window)
    {
        if (auto* holder = window.findParentComponentOfClass<ModalHolder>())
            return holder;
        return window.findParentComponentOfClass<juce::AudioProcessorEditor>();
    }
} // namespace

ModalWindowCollector::~ModalWindowCollector()
{
    while (! windows.isEmpty())
        windows.removeLast();
}

void ModalWindowCollector::addModalWindow (juce::Component* window, juce::Component* anchor, bool centre)
{
    // A window listed twice would be deleted twice.
    if (window == nullptr || windows.contains (window))
        return;

    if (auto* holder = anchor != nullptr ? findHolder (anchor) : nullptr)
    {
        holder->addAndMakeVisible (window);
        // Centring is relative to the parent, so it has to follow the adding.
        if (centre)
            window->centreWithSize (window->getWidth(), window->getHeight());
        // Now that it has a parent, a dimmed window finds what to dim.
        window->setVisible (true);
    }
    // Without a holder the window gets no parent here but is still owned by the collector.
    windows.add (window);
}

void ModalWindowCollector::removeModalWindow (juce::Component* window)
{
    // Deletes the window too; a pointer that is not in the list does nothing.
    windows.removeObject (window, true);
}

void ModalWindowCollector::closeAllModalWindows()
{
    while (! windows.isEmpty())
        windows.remove (0);
}

void ModalWindow::showModalWindow (juce::Component* anchor, bool centre)
{
    if (auto* self = dynamic_cast<juce::Component*> (this))
        if (auto* collector = selfOrParent<ModalWindowCollector> (anchor))
            collector->addModalWindow (self, anchor, centre);

    // Runs even when no collector was found and the window was not added.
    modalWindowShown();
}

void ModalWindow::closeModalWindow()
{
    auto* self = dynamic_cast<juce::Component*> (this);
    if (self == nullptr)
        return;
    // If the collector owns this window, the call deletes this object, so no member may be used
    // after it.
    if (auto* collector = self->findParentComponentOfClass<ModalWindowCollector>())
        collector->removeModalWindow (self);
}

DimmedWindow::DimmedWindow (const juce::String& title, juce::Colour backgroundColour, int requiredButtons, bool addToDesktop,
                            juce::Component* toDim)
    : juce::DocumentWindow (title, backgroundColour, requiredButtons, addToDesktop),
      dimmer (std::make_unique<LambdaComponent>()),
      componentToDim (toDim)
{
    dimmer->setPaintFunction ([] (LambdaComponent* c, juce::Graphics& g) {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRect (c->getLocalBounds());
    });
    dimmer->setAlwaysOnTop (true);
    setAlwaysOnTop (true);
}

DimmedWindow::~DimmedWindow()
{
    // Destroying the sheet also takes it out of the component it covers.
    dimmer.reset();
}

void DimmedWindow::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);

    if (! shouldBeVisible)
    {
        // The sheet is detached but kept, so the window can be shown again.
        if (auto* parent = dimmer->getParentComponent())
            parent->removeChildComponent (dimmer.get());
        return;
    }

    // A given component wins while it exists; otherwise the nearest holder above the window is
    // dimmed, or failing that the editor.
    auto* target = componentToDim != nullptr ? componentToDim.getComponent() : findComponentToDim (*this);
    if (target == nullptr)
        return;
    // The sheet becomes a child of the target, so local bounds cover it completely.
    dimmer->setBounds (target->getLocalBounds());
    target->addAndMakeVisible (dimmer.get());
    // The sheet was added last and is also always on top, so the window must be raised above it
    // when they share a parent.
    toFront (true);
}

} // namespace Zo::Pim
