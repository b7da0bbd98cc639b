#pragma once

#include "designer/PanelComponent.h"
#include "toolkit/core/PanelResources.h"
#include "toolkit/layout/ResourceManager.h"

namespace Zo::Facewright
{

/** The area of a document that shows its panel component at the panel's
    own size in the top-left corner (cut off, not scaled, when larger), and
    the resource manager its widgets take images and fonts from: the folders
    or packs named by the preferences "Pak 1" .. "Pak 4". Locations are only
    ever added, also when a setting changes while the canvas is open, so a
    changed or cleared setting keeps serving until the document closes.
    Message thread, but for the image loader's thread. */
class CanvasComponent : public juce::Component,
                        public Zo::PimLayout::ResourceManager,
                        public juce::ChangeListener
{
public:
    CanvasComponent();
    ~CanvasComponent() override;

    /** Adds the locations of the four pack settings (when not yet listed). */
    void reloadResourceLocations();

    /** Not owned; handed to the panel component. */
    void setUndoManager (juce::UndoManager* undoManager);
    /** A tree of type "Panel" replaces the panel component; anything else is
        ignored. */
    void setPanel (juce::ValueTree panel);
    PanelComponent* getPanelComponent() const noexcept { return panelComponent.get(); }

    Zo::Pim::ImageLoader* getImageLoader() override { return &panelResources.getImageLoader(); }
    Zo::Pim::Resources::Ptr getResources() override { return panelResources.getFontResources(); }
    Zo::Pim::ImageCache* getImageCache() override { return panelResources.getImageCache(); }
    Zo::Pim::FontCache* getFontCache() override { return panelResources.getFontCache(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    // Declared before the panel component, which draws with it: the designer
    // shows panels at scale 1.
    Zo::Pim::PanelResources panelResources;
    std::unique_ptr<PanelComponent> panelComponent;
    juce::UndoManager* undoManager = nullptr;
    juce::ChangeBroadcaster* preferences = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasComponent)
};

/** Adds the locations the pack settings name to the bundle, "Pak 1" first;
    shared by the canvas and the test window. */
void addPackLocations (juce::PropertiesFile& preferences, Zo::Pim::PanelResources& resources);

} // namespace Zo::Facewright
