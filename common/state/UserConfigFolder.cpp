/*
 * Chooses the user's configuration folder; an unset, empty or relative XDG_CONFIG_HOME falls back
 * to .config in the home folder.
 */
#include "common/state/UserConfigFolder.h"

#include <cstdlib>

namespace Zo::Products::Qel3::Common
{

juce::File getUserConfigFolder()
{
    if (const char* env = std::getenv ("XDG_CONFIG_HOME"); env != nullptr && env[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (env));
    return juce::File ("~/.config");
}

} // namespace Zo::Products::Qel3::Common
