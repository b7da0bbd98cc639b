#pragma once

#include <string>

#if __has_include(<juce_core/juce_core.h>)
    #include <juce_core/juce_core.h>
#endif

namespace Zo::Testing
{

/** Every test process runs with a private home folder, so that documents,
    settings and machine-wide values are those of the test alone and the
    user's own are never touched: HOME, XDG_CONFIG_HOME and
    QEL3_MACHINE_SETTINGS_DIR point into a fresh temporary folder that is
    removed when the process ends. The variables are set before main, so that
    no folder function has cached a real path; the folder is created when the
    tests start (or when asked for), never by a mere listing of the tests.
    XDG_CACHE_HOME points to a cache folder that all test processes share
    and keep, so that what one measures (FFT plans) the next one reuses. */
std::string getTestHomePath();

/** The folder that stands in for /etc. */
std::string getTestMachineSettingsPath();

// The same as files, for the tests that use JUCE.
#if __has_include(<juce_core/juce_core.h>)
inline juce::File getTestHome()
{
    return juce::File (getTestHomePath());
}
inline juce::File getTestMachineSettingsFolder() { return juce::File (getTestMachineSettingsPath()); }

/** Puts a built resource pack where the products look for it (the machine
    settings' "ResPath"). Construct it before the first product context of
    the process reads that place. */
struct ResourcePackInstalled
{
    explicit ResourcePackInstalled (const char* pack)
    {
        const auto file = getTestMachineSettingsFolder().getChildFile ("Zovia Audio/Qel3.properties");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("ResPath=" + juce::String (pack) + "\n");
    }
};
#endif

} // namespace Zo::Testing
