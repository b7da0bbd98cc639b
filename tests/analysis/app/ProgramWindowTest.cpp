// The built program "Qel 3 Analysis" as a user starts it: under the test's
// X server, with a private home and a private JACK server, found and clicked
// with xdotool. Set QEL_SCREENSHOT_DIR to keep a screenshot of every page.

#include "common/state/ProductContext.h"
#include "common/state/ProductFolders.h"
#include "common/state/RegistrySettings.h"
#include "tests/support/JackServer.h"
#include "tests/support/RoomSimulator.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
using namespace std::chrono_literals;

void setResourcePath (const juce::String& path)
{
    Zo::Testing::getTestMachineSettingsFolder().createDirectory();
    Zo::Products::Qel3::Common::RegistrySettings (0, "Qel3", "Zovia Audio").writeValue ("ResPath", path.toStdString());
}

juce::File settingsFile()
{
    return Zo::Products::Qel3::Common::ProductContext::makeSettingsOptions ("Qel3 Analysis").getDefaultFile();
}

juce::String run (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return output;
}

juce::StringArray findWindows()
{
    juce::StringArray ids;
    ids.addLines (run ({ "xdotool", "search", "--onlyvisible", "--name", "^Qel 3 Analysis$" }).trim());
    ids.removeEmptyStrings();
    return ids;
}

template <typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds limit = 15000ms)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (50ms);
    }
    return condition();
}

struct Program
{
    pid_t pid = -1;
    int status = -1;

    Program()
    {
        const std::string path = QEL_TEST_PROGRAM;
        char* argv[] = { const_cast<char*> (path.c_str()), nullptr };
        if (posix_spawn (&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid = -1;
    }

    ~Program()
    {
        if (pid > 0 && ! hasExited())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
        }
    }

    bool hasExited()
    {
        if (pid <= 0)
            return true;
        if (status != -1)
            return true;
        int s = 0;
        if (::waitpid (pid, &s, WNOHANG) == pid)
        {
            status = s;
            return true;
        }
        return false;
    }

    bool exitedCleanly() const { return status != -1 && WIFEXITED (status) && WEXITSTATUS (status) == 0; }
};

struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

WindowGeometry geometryOf (const juce::String& window)
{
    WindowGeometry g;
    juce::StringArray lines;
    lines.addLines (run ({ "xdotool", "getwindowgeometry", "--shell", window }));
    for (const auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf ("=", false, false);
        const auto value = line.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        if (key == "X")
            g.x = value;
        if (key == "Y")
            g.y = value;
        if (key == "WIDTH")
            g.width = value;
        if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

// One xdotool call moves and clicks, so nothing can move the pointer between.
void click (const juce::String& window, int x, int y)
{
    run ({ "xdotool", "mousemove", "--window", window, juce::String (x), juce::String (y), "click", "1" });
}

// What the window shows, as a checksum: a page change is seen, not guessed
// from how long a busy machine takes to draw it.
juce::String pictureOf (const juce::String& window)
{
    return run ({ "sh", "-c", "import -window " + window + " rgb:- | md5sum" }).trim();
}

// True once the window shows the same for a second (an animation or a test
// signal's meter has stopped).
bool waitUntilStill (const juce::String& window)
{
    return waitFor (
        [&] {
            const auto before = pictureOf (window);
            std::this_thread::sleep_for (1s);
            return pictureOf (window) == before;
        },
        30000ms);
}

bool clickChangesPicture (const juce::String& window, int x, int y)
{
    const auto before = pictureOf (window);
    click (window, x, y);
    return waitFor ([&] { return pictureOf (window) != before; });
}

int differingPixels (const juce::File& a, const juce::File& b)
{
    juce::ChildProcess compare;
    if (! compare.start (juce::StringArray { "compare", "-metric", "AE", a.getFullPathName(), b.getFullPathName(), "null:" },
                         juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    const auto output = compare.readAllProcessOutput().trim();
    return output.containsOnly ("0123456789.e+") && output.isNotEmpty() ? output.getIntValue() : 1 << 30;
}

void screenshot (const juce::String& name)
{
    const auto* folder = std::getenv ("QEL_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        return;
    run ({ "import", "-window", "root", juce::File (folder).getChildFile (name + ".png").getFullPathName() });
}

struct ProgramWindow : ::testing::Test
{
    Zo::Testing::JackServer jack { {} };

    void SetUp() override
    {
        ASSERT_TRUE (jack.isRunning());
        ASSERT_TRUE (std::getenv ("DISPLAY") != nullptr) << "needs an X server";
        setResourcePath (QEL_TEST_RESOURCE_PACK);
        settingsFile().deleteFile();
    }
};
} // namespace

TEST_F (ProgramWindow, OneWindowPerUserAndTerminationSavesTheSettings)
{
    Program first;
    ASSERT_GT (first.pid, 0);
    ASSERT_TRUE (waitFor ([] { return findWindows().size() == 1; })) << "no window";
    EXPECT_FALSE (first.hasExited());

    // A second start quits quietly and leaves the first window alone.
    Program second;
    ASSERT_TRUE (waitFor ([&] { return second.hasExited(); }));
    EXPECT_TRUE (second.exitedCleanly());
    EXPECT_EQ (findWindows().size(), 1);
    EXPECT_FALSE (first.hasExited());

    // SIGTERM quits as the close button does: the settings are written.
    EXPECT_FALSE (settingsFile().existsAsFile());
    ::kill (first.pid, SIGTERM);
    ASSERT_TRUE (waitFor ([&] { return first.hasExited(); }));
    EXPECT_TRUE (first.exitedCleanly());
    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("SampleRate"));
    EXPECT_TRUE (waitFor ([] { return findWindows().isEmpty(); }));
}

TEST_F (ProgramWindow, StartsWhenItsLockFileCannotBeTaken)
{
    // A folder where the lock file belongs says nothing about another
    // instance: the program starts (and says on stderr that it runs unchecked).
    const auto lock = Zo::Products::Qel3::Common::getUserConfigFolder().getChildFile ("Zovia Audio/Qel3 Analysis/Qel 3 Analysis.lock");
    lock.deleteRecursively();
    ASSERT_TRUE (lock.createDirectory());

    Program program;
    ASSERT_GT (program.pid, 0);
    EXPECT_TRUE (waitFor ([] { return findWindows().size() == 1; })) << "no window";
    EXPECT_FALSE (program.hasExited());
    ::kill (program.pid, SIGTERM);
    ASSERT_TRUE (waitFor ([&] { return program.hasExited(); }));
    EXPECT_TRUE (program.exitedCleanly());
    lock.deleteRecursively();
}

TEST_F (ProgramWindow, NextLeadsToTheRoomAnalysisAndBackAndQuitSavesTheSettings)
{
    // JACK devices are scanned once, when the program starts: the room first.
    Zo::Testing::RoomSimulator room ("RoomSimulator", Zo::Testing::RoomSimulator::smallRoom());
    ASSERT_TRUE (room.isActive());
    Program program;
    // The first scale is 1 on this screen: the window is the panels' size.
    // The window is looked up again on every try: on a busy server a window
    // seen at once can be one the program replaces while it sets its scale.
    juce::String window;
    ASSERT_TRUE (waitFor ([&] {
        const auto windows = findWindows();
        window = windows.size() == 1 ? windows[0] : juce::String();
        return window.isNotEmpty() && geometryOf (window).width == 1140;
    }));
    EXPECT_EQ (geometryOf (window).height, 700);
    std::this_thread::sleep_for (1s);

    const char* pages[] = { "Intro", "MicSelection", "AudioSetup", "ListeningAreaSelection", "MicPositioning", "LevelTesting",
                            "RoomAnalysisLayer1" };
    for (int i = 0; i < 7; ++i)
    {
        const juce::String page = pages[i];
        if (page == "AudioSetup")
        {
            // The room as output device (the input follows): its second item.
            ASSERT_TRUE (clickChangesPicture (window, 374, 320)) << "the device list";
            std::this_thread::sleep_for (300ms);
            click (window, 282, 386);
            ASSERT_TRUE (waitUntilStill (window));
        }
        if (page == "LevelTesting")
        {
            // Next waits for a level test that reaches DONE.
            ASSERT_TRUE (clickChangesPicture (window, 135, 331)) << "Play";
            ASSERT_TRUE (waitUntilStill (window)) << "the level test never ended";
        }
        screenshot (juce::String (i + 1).paddedLeft ('0', 2) + "-" + page);
        if (i < 6)
        {
            ASSERT_TRUE (clickChangesPicture (window, 950 + 75, 632 + 27)) << "\"Next\" left " << pages[i];
            std::this_thread::sleep_for (600ms); // the quarter-second fade
        }
    }

    // A layer page is never left through Next: its measure button opens the
    // capture page, whose Back returns to it, and the layer page's Back to
    // the level test.
    // The pointer rests on Next first, so that its hover look is in both pictures.
    run ({ "xdotool", "mousemove", "--window", window, juce::String (950 + 70), juce::String (632 + 20) });
    ASSERT_TRUE (waitUntilStill (window));
    const auto before = Zo::Testing::getTestHome().getChildFile ("layer-before.png");
    const auto after = Zo::Testing::getTestHome().getChildFile ("layer-after.png");
    run ({ "import", "-window", window, before.getFullPathName() });
    click (window, 950 + 75, 632 + 27);
    std::this_thread::sleep_for (1s);
    run ({ "import", "-window", window, after.getFullPathName() });
    // A repaint may leave a seam of a pixel or two; another page changes
    // tens of thousands.
    EXPECT_LT (differingPixels (before, after), 500) << "Next left the layer page";
    ASSERT_TRUE (clickChangesPicture (window, 84 + 215, 380 + 25)) << "MEASURE LAYER 1";
    ASSERT_TRUE (waitUntilStill (window));
    screenshot ("08-RoomAnalysis");
    ASSERT_TRUE (clickChangesPicture (window, 40 + 75, 632 + 27)) << "Back to the layer page";
    ASSERT_TRUE (waitUntilStill (window));
    ASSERT_TRUE (clickChangesPicture (window, 40 + 75, 632 + 27)) << "Back to the level test";

    // SIGTERM quits as the close button does: the settings are written.
    ::kill (program.pid, SIGTERM);
    ASSERT_TRUE (waitFor ([&] { return program.hasExited(); }));
    EXPECT_TRUE (program.exitedCleanly());
    EXPECT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("RoomSimulator"));
}

TEST_F (ProgramWindow, StartsWithAnEmptyPack)
{
    const auto empty = Zo::Testing::getTestHome().getChildFile ("EmptyPack");
    empty.createDirectory();
    setResourcePath (empty.getFullPathName());

    Program program;
    ASSERT_TRUE (waitFor ([] { return findWindows().size() == 1; }));
    std::this_thread::sleep_for (2s);
    screenshot ("empty-pack");
    EXPECT_FALSE (program.hasExited());
    ::kill (program.pid, SIGTERM);
    ASSERT_TRUE (waitFor ([&] { return program.hasExited(); }));
    EXPECT_TRUE (program.exitedCleanly());
}
