#pragma once

#include "common/state/Node.h"
#include "toolkit/core/PanelResources.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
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
        /** Where the pack is, when resourcePath is empty: asked once, when
            the pack is first used (a panel, drawing, font or image), so that
            creating a context reads no settings file to find it. */
        std::function<juce::File()> findResourcePath;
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
    /** The interface scale, made at the first call (an instance that never
        shows an editor never makes it) with the descriptor's base size and
        limits, then given to initialiseScale. */
    Pim::ScaleManager& getScaleManager();
    bool hasScaleManager() const noexcept { return scaleManager != nullptr; }
    /** The image loader, caches and resources over the pack, which the
        first of them locates and opens. */
    Pim::ImageLoader& getImageLoader() { return packResources().getImageLoader(); }

    /** Drops the resampled images and every cached image no one holds any
        more, once the last screen that showed them has gone (a closed
        plug-in editor): an instance without its editor keeps none. Message
        thread. */
    void releaseDisplayCaches();
    Pim::ImageCache& getImageCache() { return *packResources().getImageCache(); }
    Pim::FontCache& getFontCache() { return *packResources().getFontCache(); }
    const Pim::Resources::Ptr& getResources() const { return packResources().getImageResources(); }
    const Pim::Resources::Ptr& getAssetResources() const { return packResources().getFontResources(); }
    /** The settings file as JUCE keeps it, made and read at the first call;
        never null. The root node's settings were read when the context was
        made, from the safety check's own reading of the file. */
    juce::PropertiesFile* getUserSettings();
    const Descriptor& getDescriptor() const noexcept { return descriptor; }

    /** The product fonts from the pack, loaded when first asked for: an
        instance that never shows an editor never reads a font. */
    juce::Font getRegularFont() const { return productFonts().regular; }
    juce::Font getBoldFont() const { return productFonts().bold; }
    juce::Font getLightFont() const { return productFonts().light; }
    juce::Font getItalicFont() const { return productFonts().italic; }

    /** The bytes of a file of the pack, e.g. "SVG/Cross.svg"; empty when
        missing or unreadable. */
    juce::MemoryBlock loadAsset (const juce::String& path) const;

    /** A drawing (SVG or image) from the pack, e.g. "SVG/Cross.svg"; null
        when missing or not a drawing. Defined with createPanelBuilder in
        common/gui/ProductContextGui.cpp (qel_gui): a GUI-free engine that
        calls either does not link. */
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
        painters as the layout runtime's custom factory. Defined in
        common/gui/ProductContextGui.cpp (qel_gui), which keeps the layout
        runtime out of the GUI-free engines; callers include
        toolkit/layout/Builder.h. */
    std::unique_ptr<PimLayout::Interface::Builder> createPanelBuilder (juce::Component* parent, const juce::String& name);

protected:
    /** Sets a product's stored scale on the scale manager it has just made. */
    virtual void initialiseScale (Pim::ScaleManager&) {}

private:
    Descriptor descriptor;
    std::unique_ptr<Pim::ScaleManager> scaleManager;
    // The pack's images (resources), its fonts and other files (asset
    // resources), their caches and the image loader, as every panel builder
    // takes them: made, and the pack found and added, by packResources at
    // the first use of any of them. Finding the pack reads the machine
    // settings file, and a host opening a session creates every instance,
    // most of which never show an editor.
    mutable std::unique_ptr<Pim::PanelResources> panelResources;
    mutable bool packLocated = false;
    mutable juce::File packLocation;
    Pim::PanelResources& packResources() const;
    const juce::File& resourcePackLocation() const;
    // One file per user. Not juce::ApplicationProperties: its "common" file
    // is this same file here, read a second time at every creation, and a
    // key the user file dropped would fall back to that stale copy.
    // The node's settings come from the safety check's reading; the JUCE
    // object, which reads the file again, is made only when someone asks for
    // it or when the destructor has a changed setting to write.
    juce::PropertiesFile::Options settingsOptions;
    juce::StringPairArray settingsAsRead; // every key and value, as JUCE would have read them
    std::unique_ptr<juce::PropertiesFile> settings;
    State::Node rootNode;
    struct ProductFonts
    {
        juce::Font regular, bold, light, italic;
    };
    const ProductFonts& productFonts() const;
    mutable std::unique_ptr<ProductFonts> fonts;
    bool customFactoryRegistered = false;

    JUCE_DECLARE_NON_COPYABLE (ProductContext)
};

} // namespace Zo::Products::Qel3::Common
