#pragma once

#include "common/state/Node.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Zo::Products::Qel3::Correction::Engine
{

/** One of the user's target curves: the name the user sees and its file. */
struct CustomTargetEntry
{
    juce::String displayName;
    juce::File file;
};

/** The name of the built-in flat target. */
inline constexpr const char* flatTargetName = "Flat";

/** The four user target curves, "Custom 1" to "Custom 4", with their files
    "Custom1.qel3t" to "Custom4.qel3t" in the presets folder (created when
    missing). Built anew on every call. Message thread. */
std::vector<CustomTargetEntry> listCustomTargets();

/** Puts the target named by display name into force on the correction node:
    the preset-scope properties (and those of the target points) from the
    matching file, or their defaults for "Flat", a name not in the list, or a
    missing or unreadable file. Only the four list names are ever turned into
    files. Returns true when a file was loaded. Message thread. */
bool applyTarget (Common::State::Node& correctionNode, const juce::String& target);

/** Saves the node's preset-scope properties into the file of the target the
    node's `Target` names, overwriting it; nothing for "Flat" or a name not in
    the list. Returns true when a file was written. Message thread. */
bool saveCurrentTarget (const Common::State::Node& correctionNode);

} // namespace Zo::Products::Qel3::Correction::Engine
