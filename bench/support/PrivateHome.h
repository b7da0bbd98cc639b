#pragma once

// A home of the benchmark's own, with the built pack named in its machine
// settings, so that a benchmark reads nothing of the user's; removed when the
// benchmark ends, however main returns. Made before JUCE reads any folder.

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace Zo::Bench
{
class PrivateHome
{
public:
    PrivateHome (const char* name, const char* resourcePack) : home (juce::File::createTempFile (name))
    {
        home.createDirectory();
        const auto machine = home.getChildFile ("machine");
        machine.getChildFile ("Zovia Audio").createDirectory();
        machine.getChildFile ("Zovia Audio/Qel3.properties").replaceWithText (juce::String ("ResPath=") + resourcePack + "\n");
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        setenv ("QEL3_MACHINE_SETTINGS_DIR", machine.getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateHome() { home.deleteRecursively(); }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

private:
    const juce::File home;
};
} // namespace Zo::Bench
