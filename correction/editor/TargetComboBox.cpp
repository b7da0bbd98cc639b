/*
 * Rebuilds a combo box from the current list of custom targets and reconnects it to the node. The
 * old handler is detached before the list is cleared, and the new one maps the chosen id back to a
 * name through its own copy of the entries, so ids keep matching the items shown.
 */
#include "correction/editor/TargetComboBox.h"

#include "common/state/CorrectionIds.h"
#include "correction/engine/CustomTargets.h"

namespace Zo::Products::Qel3::Correction::Components
{

void fillTargetComboBox (const Common::State::Node& correctionNode, juce::ComboBox& comboBox)
{
    namespace CorrectionIds = Common::State::CorrectionIds;

    const auto target = correctionNode.getProperty (CorrectionIds::Target).toString();
    const auto entries = Engine::listCustomTargets();

    comboBox.onChange = nullptr;
    comboBox.clear (juce::sendNotificationAsync);
    comboBox.addItem (Engine::flatTargetName, 1);
    for (std::size_t i = 0; i < entries.size(); ++i)
        comboBox.addItem (entries[i].displayName, static_cast<int> (i) + 2);

    // Starts at the flat item's id; if several entries share the name, the last one wins.
    int selected = 1;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].displayName == target)
            selected = static_cast<int> (i) + 2;
    comboBox.setSelectedId (selected, juce::sendNotificationAsync);

    comboBox.onChange = [entries, node = correctionNode, &comboBox]() mutable {
        const int id = comboBox.getSelectedId();
        // Id 0, meaning no selection, writes nothing; id 4 writes the name in entries[2].
        if (id == 1)
            node.setProperty (CorrectionIds::Target, Engine::flatTargetName);
        else if (id >= 2 && id - 2 < static_cast<int> (entries.size()))
            node.setProperty (CorrectionIds::Target, entries[static_cast<std::size_t> (id - 2)].displayName);
    };
}

} // namespace Zo::Products::Qel3::Correction::Components
