#pragma once

#include "toolkit/core/PanelResources.h"
#include "toolkit/layout/OpenGLImageConverter.h"
#include "toolkit/layout/ResourceManager.h"
#include "toolkit/layout/WrapperBase.h"

namespace Zo::PimLayout::Interface
{

/** Builds one panel (a root element sizing the parent, one child element
    per widget) into a parent component, owns the wrappers and with them the
    widgets, and finds widgets and elements by their "Id" afterwards. The
    element nodes stay live: a property set on one later reaches its widget
    at once. The root is not watched: its size and its list of elements are
    read by build only.

    Message thread only. The parent must outlive the builder (or go with all
    its children before it); loader, caches and converter must outlive it. */
class Builder : public ResourceManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void panelBuilt (Builder& builder) = 0;
    };

    Builder (juce::Component* parent, juce::ValueTree panel);
    ~Builder() override;

    void setImageLoader (Zo::Pim::ImageLoader* loader) noexcept { imageLoader = loader; }
    void setResources (Zo::Pim::Resources::Ptr r) noexcept { resources = std::move (r); }
    void setImageCache (Zo::Pim::ImageCache* cache) noexcept { imageCache = cache; }
    void setFontCache (Zo::Pim::FontCache* cache) noexcept { fontCache = cache; }
    /** All four of the above from one bundle, which must outlive the builder:
        its image resources serve the builder's files. */
    void setPanelResources (Zo::Pim::PanelResources& bundle) noexcept
    {
        imageLoader = &bundle.getImageLoader();
        resources = bundle.getImageResources();
        imageCache = bundle.getImageCache();
        fontCache = bundle.getFontCache();
    }
    void setOpenGLImageConverter (OpenGLImageConverter* converter) noexcept { openGLImageConverter = converter; }

    /** Adds one wrapper and widget per known element (every call adds a
        further set, beneath the earlier ones), sizes the parent and tells the
        listeners. Never call it from the parent's resized. */
    void build();

    bool contains (const juce::String& id) const;
    juce::Component* getComponent (const juce::String& id) const;
    juce::Array<juce::Component*> getComponents (const juce::String& id) const;
    juce::Array<juce::Component*> getAllComponents() const;
    juce::ValueTree getNode (const juce::String& id) const;
    juce::Array<juce::ValueTree> getNodes (const juce::String& id) const;
    /** The first child of that type of the first matching element. */
    juce::ValueTree getChildNode (const juce::String& id, const juce::Identifier& type) const;
    Wrappers::Base* getWrapper (const juce::String& id) const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    Zo::Pim::ImageLoader* getImageLoader() override { return imageLoader; }
    Zo::Pim::Resources::Ptr getResources() override { return resources; }
    Zo::Pim::ImageCache* getImageCache() override { return imageCache; }
    Zo::Pim::FontCache* getFontCache() override { return fontCache; }
    OpenGLImageConverter* getOpenGLImageConverter() override { return openGLImageConverter; }

    juce::ValueTree& getPanel() noexcept { return panel; }

private:
    Wrappers::Base* findFirst (const juce::String& id) const;

    juce::Component* parent;
    juce::ValueTree panel;
    juce::OwnedArray<Wrappers::Base> wrappers;
    juce::Array<Listener*> listeners;
    Zo::Pim::ImageLoader* imageLoader = nullptr;
    Zo::Pim::Resources::Ptr resources;
    Zo::Pim::ImageCache* imageCache = nullptr;
    Zo::Pim::FontCache* fontCache = nullptr;
    OpenGLImageConverter* openGLImageConverter = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Builder)
};

} // namespace Zo::PimLayout::Interface
