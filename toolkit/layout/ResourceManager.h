#pragma once

#include "toolkit/core/FontCache.h"
#include "toolkit/core/ImageCache.h"
#include "toolkit/core/ImageLoader.h"
#include "toolkit/core/Resources.h"

namespace Zo::PimLayout
{

class OpenGLImageConverter;

/** What wrappers and modifiers take their images, fonts and pack entries
    from while a panel is built and afterwards. Message thread only. */
class ResourceManager
{
public:
    virtual ~ResourceManager() = default;

    /** May be null. */
    virtual Zo::Pim::ImageLoader* getImageLoader() = 0;
    virtual Zo::Pim::Resources::Ptr getResources() = 0;
    virtual Zo::Pim::ImageCache* getImageCache() = 0;
    virtual Zo::Pim::FontCache* getFontCache() = 0;
    virtual OpenGLImageConverter* getOpenGLImageConverter() { return nullptr; }
};

} // namespace Zo::PimLayout
