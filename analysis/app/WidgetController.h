#pragma once

#include "common/state/ValueTreeController.h"

namespace Zo::Products::Qel3::Analysis
{
/** The controller through which the program's pages bind their widgets and
    update functions to the root node. For now the plain controller (update
    functions only): the product GUI's widget binding,
    Common::State::ValueTreeWidgetController in common/gui/ValueTreeWidgetController.h
    (library qel_gui), takes its place here once the program links qel_gui. */
using WidgetController = Common::State::ValueTreeController;
} // namespace Zo::Products::Qel3::Analysis
