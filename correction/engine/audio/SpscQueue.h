#pragma once

#include "toolkit/core/SpscQueue.h"

namespace Zo::Products::Qel3::Correction::Engine
{
/** The toolkit's single-producer single-consumer queue with recycled nodes. */
template <typename T>
using SpscQueue = Pim::SpscQueue<T>;
} // namespace Zo::Products::Qel3::Correction::Engine
