#include "designer/CanvasComponent.h"

#include "designer/CommonData.h"

namespace Zo::Facewright
{

void addPackLocations (juce::PropertiesFile& preferences, Zo::Pim::Resources& first, Zo::Pim::Resources& second)
{
    for (int n = 1; n <= CommonData::numPackSettings; ++n)
    {
        const auto path = preferences.getValue (CommonData::packSettingKey (n), {});
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;
        first.addLocation (juce::File (path));
        second.addLocation (juce::File (path));
    }
}

CanvasComponent::CanvasComponent()
    : imageLoader (std::make_unique<Zo::Pim::ImageLoader> (scaleManager)),
      fontResources (new Zo::Pim::Resources()),
      imageResources (new Zo::Pim::Resources()),
      imageCache (new Zo::Pim::ImageCache (imageResources)),
      fontCache (new Zo::Pim::FontCache (fontResources))
{
    imageLoader->setImageCache (imageCache.get());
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
    panelComponent.reset();
    // The loader's thread fills the image cache: it stops before the cache goes.
    imageLoader.reset();
    imageCache = nullptr;
    fontCache = nullptr;
    imageResources = nullptr;
    fontResources = nullptr;
}

void CanvasComponent::reloadResourceLocations()
{
    if (auto* settings = CommonData::getInstance()->getUserSettings())
        addPackLocations (*settings, *fontResources, *imageResources);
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
    if (panelComponent != nullptr && e.originalComponent == this && ! e.mouseWasDraggedSinceMouseDown())
        panelComponent->getSelection().deselectAll();
}

void CanvasComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == preferences)
        reloadResourceLocations();
}

} // namespace Zo::Facewright
