#pragma once

#include "common/gui/binding/ValueTreeWidgetController.h"

namespace Zo::Products::Qel3::Analysis
{
/** The controller through which the program's pages bind their widgets and
    update functions to the root node. */
using WidgetController = Common::State::ValueTreeWidgetController;
} // namespace Zo::Products::Qel3::Analysis
