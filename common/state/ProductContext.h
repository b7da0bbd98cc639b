#pragma once

#include "common/state/Node.h"
#include "toolkit/core/FontCache.h"
#include "toolkit/core/ImageCache.h"
#include "toolkit/core/ImageLoader.h"
#include "toolkit/core/Resources.h"
#include "toolkit/core/ScaleManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Zo::PimLayout::Interface
{
class Builder;
}

namespace Zo::Products::Qel3::Common
{

/** The per-product hub: interface scale, resource pack and its caches, the
    image loader, the settings file, the root state node, the product fonts,
    and panels and drawings from the pack.

    Created, used and destroyed on the message thread; the image loader's
    thread is stopped before any member goes away. */
class ProductContext
{
public:
    struct Descriptor
    {
        juce::String title; // names the settings folder and file
        int width = 1024, height = 1024;
        float minScale = 1.0f, maxScale = 3.0f;
        juce::File resourcePath; // a pack file or a folder
        juce::Identifier rootNodeType;
    };

    /** The root node's type must be registered before. */
    explicit ProductContext (const Descriptor& descriptor);
    /** Saves the root node's settings, then stops the image loader. */
    virtual ~ProductContext();

    /** The settings-file options of a context title: per user, in
        $XDG_CONFIG_HOME/Zovia Audio/<title>/<title>.properties. */
    static juce::PropertiesFile::Options makeSettingsOptions (const juce::String& title);

    State::Node& getRootNode() noexcept { return rootNode; }
    Pim::ScaleManager& getScaleManager() noexcept { return scaleManager; }
    Pim::ImageLoader& getImageLoader() noexcept { return imageLoader; }
    Pim::ImageCache& getImageCache() noexcept { return *imageCache; }
    Pim::FontCache& getFontCache() noexcept { return *fontCache; }
    const Pim::Resources::Ptr& getResources() const noexcept { return resources; }
    const Pim::Resources::Ptr& getAssetResources() const noexcept { return assetResources; }
    juce::ApplicationProperties& getApplicationProperties() noexcept { return applicationProperties; }
    const Descriptor& getDescriptor() const noexcept { return descriptor; }

    juce::Font getRegularFont() const { return regularFont; }
    juce::Font getBoldFont() const { return boldFont; }
    juce::Font getLightFont() const { return lightFont; }
    juce::Font getItalicFont() const { return italicFont; }

    /** The bytes of a file of the pack, e.g. "SVG/Cross.svg"; empty when
        missing or unreadable. */
    juce::MemoryBlock loadAsset (const juce::String& path) const;

    /** A drawing (SVG or image) from the pack, e.g. "SVG/Cross.svg"; null
        when missing or not a drawing. Part of qel_state_gui, like
        createPanelBuilder. */
    std::unique_ptr<juce::Drawable> loadDrawable (const juce::String& path) const;

    /** Empty while the resource pack answers; otherwise, for the window to
        show, that it was not found or could not be read, the places searched
        and how to fix it. */
    juce::String getResourcePackProblem() const;

    /** "Panels/<name>" parsed as XML; null when missing or not XML. */
    std::unique_ptr<juce::XmlElement> loadPanelXml (const juce::String& name) const;

    /** A builder for "Panels/<name>" into the parent, given this context's
        resources, caches and image loader but not yet built; null when the
        panel is missing or not XML. The first call installs the product's
        painters as the layout runtime's custom factory. Part of qel_state_gui, which keeps the
        layout runtime out of the GUI-free engines; callers include
        toolkit/layout/Builder.h. */
    std::unique_ptr<PimLayout::Interface::Builder> createPanelBuilder (juce::Component* parent, const juce::String& name);

private:
    Descriptor descriptor;
    Pim::ScaleManager scaleManager;
    Pim::ImageLoader imageLoader { scaleManager };
    Pim::Resources::Ptr resources { new Pim::Resources() };
    Pim::Resources::Ptr assetResources { new Pim::Resources() };
    Pim::ImageCache::Ptr imageCache { new Pim::ImageCache (resources) };
    Pim::FontCache::Ptr fontCache { new Pim::FontCache (assetResources) };
    juce::ApplicationProperties applicationProperties;
    State::Node rootNode;
    juce::Font regularFont, boldFont, lightFont, italicFont;
    bool customFactoryRegistered = false;

    JUCE_DECLARE_NON_COPYABLE (ProductContext)
};

/** Fills the box with the saved measurements (`listMeasurementFiles`, names
    without extension, ids from 1), selects the one the root node's key names
    (nothing when none does) and binds the box: choosing an entry writes its
    name to the key. The box keeps the list of this call; call again to see
    files saved since. An empty selection never writes: a measurement that
    vanished from the folder stays in force until the user picks another.
    Selection notifications are asynchronous. Message thread. */
void bindMeasurementComboBox (ProductContext& context, juce::ComboBox& box, const juce::Identifier& key);

} // namespace Zo::Products::Qel3::Common
