#pragma once

#include <juce_core/juce_core.h>

namespace Zo::Products::Qel3::Common
{

/** $XDG_CONFIG_HOME when it is an absolute path, else ~/.config: the root of
    the per-user settings files and of the user's registry values. */
juce::File getUserConfigFolder();

/** Settings files hold a few kilobytes of keys; one beyond this size is
    damage and is neither read nor written. */
inline constexpr juce::int64 maxSettingsFileBytes = 1024 * 1024;

} // namespace Zo::Products::Qel3::Common
