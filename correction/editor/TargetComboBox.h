#pragma once

#include "common/state/Node.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Products::Qel3::Correction::Components
{

/** Fills the combo box with "Flat" (id 1) and the four user target curves
    (ids 2 to 5), selects the one the node's `Target` names ("Flat" when it
    names none) and binds the box so that choosing an item sets `Target`.
    The selection notifications are asynchronous: a `Target` that names no
    item becomes "Flat" once the box's notification arrives. Message thread. */
void fillTargetComboBox (const Common::State::Node& correctionNode, juce::ComboBox& comboBox);

} // namespace Zo::Products::Qel3::Correction::Components
