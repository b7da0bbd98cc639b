#include "common/gui/binding/MeasurementComboBox.h"

#include "common/state/ProductFolders.h"

namespace Zo::Products::Qel3::Common
{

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
