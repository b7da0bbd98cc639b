#pragma once

#include "toolkit/core/FontCache.h"
#include "toolkit/core/ImageCache.h"
#include "toolkit/core/ImageLoader.h"
#include "toolkit/core/Resources.h"
#include "toolkit/core/ScaleManager.h"

#include <memory>

namespace Zo::Pim
{

/** What panels are drawn with: the pack locations for images and for fonts
    and other files, the caches over them, and the image loader that picks
    each image for the scale of the scale manager. One bundle, wired the same
    way by everything that builds panels (the product context, the
    designer's canvas and test window); a panel builder takes all of it at
    once (`Builder::setPanelResources`).

    Message thread, but for the image loader's thread, which fills the image
    cache: the destructor stops it before anything it uses goes. */
class PanelResources
{
public:
    /** With a scale manager of its own. */
    PanelResources();
    /** Over a scale manager that outlives it: an owner that needs the scale
        long before any panel can make the rest only when a panel needs it. */
    explicit PanelResources (ScaleManager& sharedScaleManager);
    ~PanelResources();

    /** Adds a pack file or folder to both location lists. */
    void addLocation (const juce::File& location);

    ScaleManager& getScaleManager() noexcept { return scaleManager; }
    ImageLoader& getImageLoader() noexcept { return *imageLoader; }
    const Resources::Ptr& getImageResources() const noexcept { return imageResources; }
    const Resources::Ptr& getFontResources() const noexcept { return fontResources; }
    ImageCache* getImageCache() const noexcept { return imageCache.get(); }
    FontCache* getFontCache() const noexcept { return fontCache.get(); }

private:
    std::unique_ptr<ScaleManager> ownScaleManager;
    ScaleManager& scaleManager;
    Resources::Ptr imageResources { new Resources() };
    Resources::Ptr fontResources { new Resources() };
    ImageCache::Ptr imageCache { new ImageCache (imageResources) };
    FontCache::Ptr fontCache { new FontCache (fontResources) };
    std::unique_ptr<ImageLoader> imageLoader;

    JUCE_DECLARE_NON_COPYABLE (PanelResources)
};

} // namespace Zo::Pim
