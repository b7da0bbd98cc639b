#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace Zo::Testing
{

namespace
{

    namespace fs = std::filesystem;

    fs::path temporaryFolder()
    {
        const char* tmp = std::getenv ("TMPDIR");
        return fs::path (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    }

    // The variables are set before main, so that no folder function can cache
    // a real path, but the folder itself is made only when a test runs or asks
    // for it: listing a program's tests (as CTest's discovery does) leaves
    // nothing behind. Plain C++, so that test programs without JUCE have it too.
    struct TestHome
    {
        TestHome()
        {
            std::random_device random;
            char name[64];
            std::snprintf (name, sizeof (name), "qel_test_home_%08x%08x", random(), random());
            home = temporaryFolder() / name;
            machine = home / "etc";
            ::setenv ("HOME", home.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            ::setenv ("QEL3_MACHINE_SETTINGS_DIR", machine.c_str(), 1);
            // The cache (measured FFT plans) is shared by the test processes
            // and outlives them: each would otherwise measure every size anew.
            ::setenv ("XDG_CACHE_HOME", (temporaryFolder() / "qel_test_cache").c_str(), 1);
            // A documents folder named in the environment would lead out of the home.
            ::unsetenv ("XDG_DOCUMENTS_DIR");
        }

        ~TestHome()
        {
            std::error_code ignored;
            fs::remove_all (home, ignored);
        }

        void create()
        {
            std::error_code error;
            fs::create_directories (machine, error);
            if (error || ! fs::is_directory (machine))
                std::abort();
        }

        fs::path home, machine;
    };

    TestHome& testHome()
    {
        static TestHome instance;
        return instance;
    }

    struct TestHomeEnvironment : ::testing::Environment
    {
        void SetUp() override { testHome().create(); }
    };

    // Before main: the folder functions cache their first answer.
    [[maybe_unused]] const bool setUpBeforeMain = (testHome(), true);
    [[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment (new TestHomeEnvironment());

} // namespace

std::string getTestHomePath()
{
    testHome().create();
    return testHome().home.string();
}

std::string getTestMachineSettingsPath()
{
    testHome().create();
    return testHome().machine.string();
}

} // namespace Zo::Testing
