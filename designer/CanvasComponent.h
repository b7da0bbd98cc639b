#pragma once

#include "designer/PanelComponent.h"
#include "toolkit/core/ScaleManager.h"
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

    Zo::Pim::ImageLoader* getImageLoader() override { return imageLoader.get(); }
    Zo::Pim::Resources::Ptr getResources() override { return fontResources; }
    Zo::Pim::ImageCache* getImageCache() override { return imageCache.get(); }
    Zo::Pim::FontCache* getFontCache() override { return fontCache.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    std::unique_ptr<PanelComponent> panelComponent;
    juce::UndoManager* undoManager = nullptr;
    // The loader's scale manager: the designer shows panels at scale 1.
    Zo::Pim::ScaleManager scaleManager;
    std::unique_ptr<Zo::Pim::ImageLoader> imageLoader;
    Zo::Pim::Resources::Ptr fontResources;
    Zo::Pim::Resources::Ptr imageResources;
    Zo::Pim::ImageCache::Ptr imageCache;
    Zo::Pim::FontCache::Ptr fontCache;
    juce::ChangeBroadcaster* preferences = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CanvasComponent)
};

/** Adds the locations the pack settings name to both holders, the first
    before the second; shared by the canvas and the test window. */
void addPackLocations (juce::PropertiesFile& preferences, Zo::Pim::Resources& first, Zo::Pim::Resources& second);

} // namespace Zo::Facewright
