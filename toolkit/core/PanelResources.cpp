#include "toolkit/core/PanelResources.h"

namespace Zo::Pim
{

PanelResources::PanelResources()
    : ownScaleManager (std::make_unique<ScaleManager>()), scaleManager (*ownScaleManager),
      imageLoader (std::make_unique<ImageLoader> (scaleManager))
{
    imageLoader->setImageCache (imageCache.get());
}

PanelResources::PanelResources (ScaleManager& sharedScaleManager)
    : scaleManager (sharedScaleManager), imageLoader (std::make_unique<ImageLoader> (scaleManager))
{
    imageLoader->setImageCache (imageCache.get());
}

PanelResources::~PanelResources()
{
    // The loader's thread fills the image cache: it stops before the cache goes.
    imageLoader.reset();
}

void PanelResources::addLocation (const juce::File& location)
{
    imageResources->addLocation (location);
    fontResources->addLocation (location);
}

} // namespace Zo::Pim
