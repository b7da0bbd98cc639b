#pragma once

#include "common/state/ProductContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zo::Products::Qel3::Common
{

/** Fills the box with the saved measurements (`listMeasurementFiles`, names
    without extension, ids from 1), selects the one the root node's key names
    (nothing when none does) and binds the box: choosing an entry writes its
    name to the key. The box keeps the list of this call; call again to see
    files saved since. An empty selection never writes: a measurement that
    vanished from the folder stays in force until the user picks another.
    Selection notifications are asynchronous. Message thread. */
void bindMeasurementComboBox (ProductContext& context, juce::ComboBox& box, const juce::Identifier& key);

} // namespace Zo::Products::Qel3::Common
