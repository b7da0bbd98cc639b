#pragma once

#include <juce_core/juce_core.h>

namespace Zo::Testing
{

/** Every test process of this library runs with a private home folder, so
    that documents, settings and machine-wide values are those of the test
    alone: HOME, XDG_CONFIG_HOME and QEL3_MACHINE_SETTINGS_DIR point into a
    fresh temporary folder that is removed when the process ends. Set up
    before main, so that no folder function has cached a real path. */
juce::File getTestHome();

/** The folder that stands in for /etc. */
juce::File getTestMachineSettingsFolder();

} // namespace Zo::Testing
