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
    builder->setResources (resources);
    builder->setImageCache (imageCache.get());
    builder->setFontCache (fontCache.get());
    builder->setImageLoader (&imageLoader);
    return builder;
}

void bindMeasurementComboBox (ProductContext& context, juce::ComboBox& box, const juce::Identifier& key)
{
    juce::StringArray names;
    for (const auto& file : listMeasurementFiles())
        names.add (file.getFileNameWithoutExtension());

    auto node = context.getRootNode();
    box.onChange = nullptr;
    box.clear (juce::sendNotificationAsync);
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    box.setSelectedItemIndex (names.indexOf (node.getProperty (key).toString()), juce::sendNotificationAsync);

    // The refill's own notification arrives with nothing selected when the
    // stored measurement is gone; writing "" then would unload the
    // correction the session is playing.
    box.onChange = [names, node, key, &box]() mutable {
        const auto index = box.getSelectedId() - 1;
        if (index >= 0 && index < names.size())
            node.setProperty (key, names[index]);
    };
}

} // namespace Zo::Products::Qel3::Common
