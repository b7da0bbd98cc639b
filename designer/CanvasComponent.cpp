/*
 * Holds one panel component and supplies it with images and fonts from the locations in the
 * preferences. The constructor subscribes to the preferences file and loads the locations, and
 * each change message loads them again. The undo manager is remembered, so setUndoManager and
 * setPanel may come in either order.
 */
#include "designer/CanvasComponent.h"

#include "designer/CommonData.h"

namespace Zo::Facewright
{

void addPackLocations (juce::PropertiesFile& preferences, Zo::Pim::PanelResources& resources)
{
    for (int n = 1; n <= CommonData::numPackSettings; ++n)
    {
        const auto path = preferences.getValue (CommonData::packSettingKey (n), {});
        // An empty setting is skipped without ending the loop, so "Pak 3" counts even if "Pak 2"
        // is unset. Relative paths are skipped too, as juce::File expects absolute ones.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        resources.addLocation (juce::File (path));
    }
}

CanvasComponent::CanvasComponent()
{
    if (auto* settings = CommonData::getInstance()->getUserSettings())
    {
        preferences = settings;
        settings->addChangeListener (this);
    }
    reloadResourceLocations();
}

CanvasComponent::~CanvasComponent()
{
    if (preferences != nullptr)
        preferences->removeChangeListener (this);
    // The panel component was given this canvas as its resource manager, so it is deleted while
    // the canvas is still whole.
    panelComponent.reset();
}

void CanvasComponent::reloadResourceLocations()
{
    if (auto* settings = CommonData::getInstance()->getUserSettings())
        addPackLocations (*settings, panelResources);
}

void CanvasComponent::setUndoManager (juce::UndoManager* manager)
{
    undoManager = manager;
    if (panelComponent != nullptr)
        panelComponent->setUndoManager (manager);
}

void CanvasComponent::setPanel (juce::ValueTree panel)
{
    if (! panel.isValid() || ! panel.hasType ("Panel"))
        return;
    panelComponent.reset();
    panelComponent = std::make_unique<PanelComponent> (panel, this);
    addAndMakeVisible (*panelComponent);
    // Adding a child does not trigger resized, so the position is set by hand.
    resized();
    panelComponent->setUndoManager (undoManager);
}

void CanvasComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId).brighter (0.4f));
}

void CanvasComponent::resized()
{
    if (panelComponent != nullptr)
        panelComponent->setTopLeftPosition (0, 0);
}

void CanvasComponent::mouseUp (const juce::MouseEvent& e)
{
    // Only a click on the bare canvas clears the selection, not the end of a drag.
    if (panelComponent != nullptr && e.originalComponent == this && ! e.mouseWasDraggedSinceMouseDown())
        panelComponent->getSelection().deselectAll();
}

void CanvasComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == preferences)
        reloadResourceLocations();
}

} // namespace Zo::Facewright
