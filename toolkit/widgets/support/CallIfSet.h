#pragma once

#include <utility>

namespace Zo::Pim
{

/** Calls an installed hook when there is one; an empty hook does nothing. */
template <typename Hook, typename... Args>
void callIfSet (const Hook& hook, Args&&... args)
{
    if (hook)
        hook (std::forward<Args> (args)...);
}

} // namespace Zo::Pim
