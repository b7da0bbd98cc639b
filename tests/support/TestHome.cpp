#include "tests/support/TestHome.h"

#include <cstdlib>
#include <string>

namespace Zo::Testing
{

namespace
{

struct TestHome
{
    TestHome()
    {
        std::string pattern = (juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName()
                               + "/qel_state_test_XXXXXX").toStdString();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        home = juce::File(pattern);
        machine = home.getChildFile("etc");
        machine.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        ::setenv("QEL3_MACHINE_SETTINGS_DIR", machine.getFullPathName().toRawUTF8(), 1);
    }

    ~TestHome() { home.deleteRecursively(); }

    juce::File home, machine;
};

TestHome& testHome()
{
    static TestHome instance;
    return instance;
}

// Before main: the folder functions cache their first answer.
[[maybe_unused]] const bool setUpBeforeMain = (testHome(), true);

} // namespace

juce::File getTestHome() { return testHome().home; }
juce::File getTestMachineSettingsFolder() { return testHome().machine; }

} // namespace Zo::Testing
