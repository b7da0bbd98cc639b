/*
 * Shows a live build of a panel tree in a component and puts that component in a window of its
 * own. The tree drives it: a change of structure leads to a rebuild with a fresh builder, at once
 * for the panel's direct children and through the message loop for deeper nodes. The building flag
 * keeps changes made during a rebuild from starting another one. Width and Height changes on the
 * panel node just resize the component.
 */
#include "designer/TestWindow.h"

#include "designer/CanvasComponent.h"
#include "designer/CommonData.h"
#include "toolkit/layout/LayoutIds.h"

namespace Zo::Facewright
{
namespace Ids = Zo::PimLayout::Ids;

TestComponent::TestComponent (juce::ValueTree p)
    : panel (std::move (p))
{
    if (auto* settings = CommonData::getInstance()->getUserSettings())
    {
        preferences = settings;
        settings->addChangeListener (this);
    }
    addPackLocations();
    rebuild();
    // Listening starts after the first build, so what that build writes into the tree raises no
    // callback here.
    panel.addListener (this);
}

TestComponent::~TestComponent()
{
    cancelPendingUpdate();
    panel.removeListener (this);
    if (preferences != nullptr)
        preferences->removeChangeListener (this);
    // The builder goes while the component and the resources it was given still exist.
    builder.reset();
}

void TestComponent::addPackLocations()
{
    if (auto* settings = CommonData::getInstance()->getUserSettings())
        Zo::Facewright::addPackLocations (*settings, panelResources);
}

void TestComponent::rebuild()
{
    // This build covers whatever a queued update was waiting for.
    cancelPendingUpdate();
    const juce::ScopedValueSetter<bool> guard (building, true);
    auto next = std::make_unique<Zo::PimLayout::Interface::Builder> (this, panel);
    next->setPanelResources (panelResources);
    // The old builder is deleted here, before the new one builds. The guard is already set, so
    // tree changes made by either are ignored.
    builder = std::move (next);
    builder->build();
    ++numBuilds;
}

void TestComponent::setPanel (juce::ValueTree newPanel)
{
    panel.removeListener (this);
    panel = std::move (newPanel);
    panel.addListener (this);
    rebuild();
}

void TestComponent::structureChanged (const juce::ValueTree& parent)
{
    // Building writes defaults and modifier children into the tree; those
    // are the build's own doing.
    if (building)
        return;
    // An element added, removed or moved by the designer: at once. Deeper
    // changes (modifier children) are made by wrappers from inside their own
    // callbacks, often by one of ours, which a rebuild would delete under
    // its feet: those rebuild once the callback has returned.
    if (parent == panel)
        rebuild();
    else
        triggerAsyncUpdate();
}

void TestComponent::handleAsyncUpdate()
{
    // Several deeper changes made before the message loop gets here end in one rebuild.
    rebuild();
}

void TestComponent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    structureChanged (parent);
}

void TestComponent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    structureChanged (parent);
}

void TestComponent::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    structureChanged (parent);
}

void TestComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Callbacks also arrive for nodes below the panel, and an element's own Width must not resize
    // the whole panel.
    if (tree == panel && (property == Ids::Width || property == Ids::Height))
        setSize ((int) panel[Ids::Width], (int) panel[Ids::Height]);
}

void TestComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == preferences)
        addPackLocations();
}

//==============================================================================
TestWindow::TestWindow (juce::ValueTree panel, ApplicationInterface* app)
    : juce::DocumentWindow ("Test", juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons, true),
      application (app),
      component (std::make_unique<TestComponent> (std::move (panel)))
{
    setUsingNativeTitleBar (true);
    // The window follows the component's size without owning it, so a new panel Width or Height
    // resizes the window too.
    setContentNonOwned (component.get(), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (false, false);
    setVisible (true);
}

TestWindow::~TestWindow()
{
    // The member component is deleted before the base class, which must not be left pointing at
    // it.
    clearContentComponent();
}

void TestWindow::setPanel (juce::ValueTree panel)
{
    component->setPanel (std::move (panel));
}

void TestWindow::closeButtonPressed()
{
    // Keep this the last statement: the window may be gone when the call returns.
    if (application != nullptr)
        application->closeTestWindow();
}

} // namespace Zo::Facewright
