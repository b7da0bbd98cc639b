#include "common/state/ProductContext.h"
#include "toolkit/layout/Builder.h"

namespace Zo::Products::Qel3::Common
{

std::unique_ptr<juce::Drawable> ProductContext::loadDrawable(const juce::String& path) const
{
    const auto data = loadAsset(path);
    if (data.getSize() == 0)
        return nullptr;
    return juce::Drawable::createFromImageData(data.getData(), data.getSize());
}

std::unique_ptr<PimLayout::Interface::Builder> ProductContext::createPanelBuilder(juce::Component* parent,
                                                                                  const juce::String& name)
{
    const auto xml = loadPanelXml(name);
    if (xml == nullptr)
        return nullptr;
    auto builder = std::make_unique<PimLayout::Interface::Builder>(parent, juce::ValueTree::fromXml(*xml));
    builder->setResources(resources);
    builder->setImageCache(imageCache.get());
    builder->setFontCache(fontCache.get());
    builder->setImageLoader(&imageLoader);
    return builder;
}

} // namespace Zo::Products::Qel3::Common
