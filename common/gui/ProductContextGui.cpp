#include "common/state/ProductContext.h"
#include "common/state/ProductFolders.h"
#include "toolkit/layout/BoundedDrawable.h"
#include "toolkit/layout/Builder.h"
#include "toolkit/layout/PanelRules.h"
#include "toolkit/layout/product/ProductSkin.h"

namespace Zo::Products::Qel3::Common
{

std::unique_ptr<juce::Drawable> ProductContext::loadDrawable (const juce::String& path) const
{
    const auto data = loadAsset (path);
    if (data.getSize() == 0)
        return nullptr;
    return Zo::PimLayout::createBoundedDrawable (data.getData(), data.getSize());
}

std::unique_ptr<PimLayout::Interface::Builder> ProductContext::createPanelBuilder (juce::Component* parent,
                                                                                   const juce::String& name)
{
    // The product's painters must be in place before its first panel is
    // built; the engines share this context's constructor but carry no GUI,
    // so the factory is installed here, once per context.
    if (! customFactoryRegistered)
    {
        Tools::Facewright::registerCustomFactory();
        customFactoryRegistered = true;
    }

    const auto xml = loadPanelXml (name);
    if (xml == nullptr)
        return nullptr;
    auto panel = juce::ValueTree::fromXml (*xml);
    // A pack may be anyone's: what its panels ask for is bounded before a
    // widget is made from it.
    PimLayout::boundPanelTree (panel);
    auto builder = std::make_unique<PimLayout::Interface::Builder> (parent, panel);
    builder->setPanelResources (packResources());
    return builder;
}

} // namespace Zo::Products::Qel3::Common
