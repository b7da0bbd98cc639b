#pragma once

#include "common/state/ValueTreeController.h"

namespace Zo::Products::Qel3::Analysis
{
/** The controller through which the program's pages bind their widgets and
    update functions to the root node. Until the product GUI's widget binding
    is part of the build this is the plain controller: update functions only,
    no widget bindings. */
using WidgetController = Common::State::ValueTreeController;
} // namespace Zo::Products::Qel3::Analysis
