// Opens the built VST3's editor in a window on the X server, as a host
// does, and reads the screen back from the server: what a user sees,
// OpenGL compositing and brightness included (a component snapshot has
// neither). With QEL_SCREENSHOT_DIR set, the captures are kept there.

#include "tests/plugin/PluginHostRig.h"
#include "tests/support/GuiTestEnvironment.h"
#include "tests/support/HostedEditorWindow.h"
#include "tests/support/TestHome.h"
#include "tests/support/XWindowTools.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
[[maybe_unused]] const bool gui = Zo::Testing::useGuiTestEnvironment();

// The plug-in finds its pack where the machine's settings say.
void installPack()
{
    const auto file = Zo::Testing::getTestMachineSettingsFolder().getChildFile ("Zovia Audio/Qel3.properties");
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("ResPath=" QEL_TEST_RESOURCE_PACK "\n");
}

// The user's brightness, as the settings window would have stored it.
void storeBrightness (double gamma)
{
    const auto folder = Zo::Testing::getTestHome().getChildFile (".config/Zovia Audio/Qel3 Correction");
    folder.createDirectory();
    juce::PropertiesFile::Options options;
    options.applicationName = "Qel3 Correction";
    options.folderName = folder.getFullPathName();
    options.filenameSuffix = ".properties";
    juce::PropertiesFile settings (options);
    settings.setValue ("GammaCorrection", gamma);
    settings.saveIfNeeded();
}

struct EditorWindow : Zo::Testing::HostedEditorWindow
{
    using HostedEditorWindow::HostedEditorWindow;

    /** The window's area of the screen as the X server shows it. */
    juce::Image capture (const juce::String& name)
    {
        auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("QEL_SCREENSHOT_DIR", {}));
        if (folder == juce::File())
            folder = Zo::Testing::getTestHome();
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        const auto area = editor->getScreenBounds();
        juce::ChildProcess import;
        const juce::StringArray command { "import", "-window", "root", "-crop",
                                          juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                                              + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                          "+repage", file.getFullPathName() };
        if (! import.start (command, 0) || ! import.waitForProcessToFinish (20000))
            return {};
        return juce::ImageFileFormat::loadFrom (file);
    }

    /** Pumps the loop until the capture satisfies the check (the GL frames
        arrive on their own thread). */
    juce::Image captureWhen (const juce::String& name, const std::function<bool (const juce::Image&)>& check)
    {
        juce::Image image;
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
            image = capture (name);
            if (image.isValid() && check (image))
                break;
        }
        return image;
    }

    /** A real click of the X server's pointer at a point of the editor. */
    void click (int x, int y) { pointer ({ "mousemove", at (x, y).x, at (x, y).y, "click", "1" }); }

    /** A real drag with the left button from one point to another. */
    void drag (int fromX, int fromY, int toX, int toY)
    {
        pointer ({ "mousemove", at (fromX, fromY).x, at (fromX, fromY).y, "mousedown", "1", "mousemove",
                   at ((fromX + toX) / 2, toY).x, at ((fromX + toX) / 2, toY).y, "mousemove", at (toX, toY).x,
                   at (toX, toY).y, "mouseup", "1" });
    }

    struct ScreenPoint
    {
        juce::String x, y;
    };

    ScreenPoint at (int x, int y) const
    {
        const auto p = editor->localPointToGlobal (juce::Point<int> (x, y));
        return { juce::String (p.x), juce::String (p.y) };
    }

    void pointer (const juce::StringArray& arguments)
    {
        auto command = arguments;
        command.insert (0, "xdotool");
        juce::ChildProcess xdotool;
        if (xdotool.start (command, 0))
            xdotool.waitForProcessToFinish (10000);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }
};

std::unique_ptr<juce::AudioPluginInstance> createPlugin() { return Zo::Testing::PluginHost::createPlugin (QEL_PLUGIN_VST3); }

int grey (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getRed(); }

bool writeMeasurement()
{
    const auto folder = Zo::Testing::getTestHome().getChildFile ("Documents/Zovia Audio/Qel System 3/AnalysisResults");
    juce::ChildProcess writer;
    const juce::StringArray args { QEL_WRITE_MEASUREMENT, folder.getFullPathName(), "Room", "48000" };
    return writer.start (args) && writer.waitForProcessToFinish (20000) && writer.getExitCode() == 0;
}

// A grey as the window shows it: dimmed by the alert's layer when asked,
// then raised to the brightness exponent by the compositing.
int shown (int grey, double gamma, bool dimmed)
{
    const auto v = (double) grey / 255.0 * (dimmed ? 0.5 : 1.0);
    return juce::roundToInt (255.0 * std::pow (v, 1.0 - 0.2 * gamma));
}

TEST (EditorWindow, ShowsBarTabsAndAlertAtTheStoredBrightness)
{
    installPack();
    struct Case
    {
        const char* name;
        bool measured;
        double gamma;
    };
    for (const auto& c : { Case { "editor-no-measurement", false, 0.0 }, Case { "editor", true, 0.0 },
                           Case { "editor-lighter", true, 1.0 }, Case { "editor-darker", true, -1.0 } })
    {
        if (c.measured)
        {
            ASSERT_TRUE (writeMeasurement());
        }
        storeBrightness (c.gamma);
        auto plugin = createPlugin();
        ASSERT_NE (plugin, nullptr);
        EditorWindow window (*plugin);
        ASSERT_NE (window.editor, nullptr);
        EXPECT_EQ (window.editor->getWidth(), 1140);
        EXPECT_EQ (window.editor->getHeight(), 700);

        const auto bar = shown (50, c.gamma, ! c.measured), litTab = shown (42, c.gamma, ! c.measured);
        const auto image = window.captureWhen (c.name, [&] (const juce::Image& i) { return std::abs (grey (i, 300, 10) - bar) <= 2; });
        ASSERT_TRUE (image.isValid());
        EXPECT_NEAR (grey (image, 300, 10), bar, 2) << c.name << ": bar";
        EXPECT_NEAR (grey (image, 50, 5), litTab, 2) << c.name << ": lit tab";
        bool orange = false; // the lit tab's "PLAY"
        for (int y = 12; y < 34 && ! orange; ++y)
            for (int x = 20; x < 80 && ! orange; ++x)
                orange = image.getPixelAt (x, y).getRed() > image.getPixelAt (x, y).getBlue() + 40;
        EXPECT_TRUE (orange) << c.name << ": orange text";
        if (! c.measured)
        {
            EXPECT_EQ (grey (image, 570, 350 - 217 / 2 + 6), 27) << "the alert box, undimmed";
        }
    }
}

TEST (EditorWindow, TabsAndWindowsAnswerTheMouse)
{
    installPack();
    ASSERT_TRUE (writeMeasurement());
    storeBrightness (0.0);
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    // The tab at x lit, the other one not: a window not yet painted is
    // all the editor's background grey, which is also the lit tab's.
    const auto litAt = [] (int x) {
        return [x] (const juce::Image& i) {
            const auto other = x == 50 ? 150 : 50;
            const auto lit = grey (i, x, 5);
            return (lit == shown (42, 1.0, false) || lit == 42) && grey (i, other, 5) != lit;
        };
    };
    {
        EditorWindow window (*plugin);
        window.captureWhen ("use-1-play", litAt (50));

        window.click (150, 22); // EDIT
        auto image = window.captureWhen ("use-2-edit", litAt (150));
        EXPECT_EQ (grey (image, 150, 5), 42) << "EDIT lit";
        EXPECT_EQ (grey (image, 50, 5), 50) << "PLAY unlit";

        window.click (1028, 22); // info
        image = window.captureWhen ("use-3-info", [] (const juce::Image& i) { return grey (i, 300, 10) < 40; });
        EXPECT_EQ (grey (image, 300, 10), 25) << "dimmed behind the info box";
        window.click (570 + 224 - 32 + 8, 350 - 108 + 15 + 8); // its cross
        image = window.captureWhen ("use-4-closed", [] (const juce::Image& i) { return grey (i, 300, 10) == 50; });
        EXPECT_EQ (grey (image, 300, 10), 50) << "the info box closed";

        // The settings window near (309, 217): its thumb dragged fully right
        // lightens the whole window, the box itself included.
        window.click (1070, 22);
        window.captureWhen ("use-5-settings", [] (const juce::Image& i) { return grey (i, 300, 10) < 40; });
        window.drag (309 + 84 + 176, 217 + 146 + 9, 309 + 84 + 353 + 30, 217 + 146 + 9);
        image = window.captureWhen ("use-6-lighter", [] (const juce::Image& i) { return grey (i, 300, 10) == shown (50, 1.0, true); });
        EXPECT_EQ (grey (image, 300, 10), shown (50, 1.0, true)) << "brightness +1 behind the dimming";
        window.click (309 + 522 - 32 + 8, 217 + 15 + 8); // its cross
        image = window.captureWhen ("use-7-closed", [] (const juce::Image& i) { return grey (i, 300, 10) == shown (50, 1.0, false); });
        EXPECT_EQ (grey (image, 300, 10), shown (50, 1.0, false)) << "the settings window closed";
    }
    // Reopened: the view and the brightness last chosen, no window left over.
    EditorWindow again (*plugin);
    const auto image = again.captureWhen ("use-8-reopened", litAt (150));
    EXPECT_EQ (grey (image, 150, 5), shown (42, 1.0, false));
    EXPECT_EQ (grey (image, 300, 10), shown (50, 1.0, false));
}

// The host's audio thread, in real time: blocks of 512 samples from a
// signal, scaled by a gain the test may change while it plays, until the
// player goes.
struct HostPlayer
{
    using Signal = std::function<void (juce::AudioBuffer<float>&)>;

    HostPlayer (juce::AudioPluginInstance& p, Signal s) : plugin (p), signal (std::move (s))
    {
        plugin.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            auto next = std::chrono::steady_clock::now();
            while (playing)
            {
                signal (block);
                block.applyGain (gain.load());
                plugin.processBlock (block, midi);
                next += std::chrono::microseconds (512 * 1000000 / 48000);
                std::this_thread::sleep_until (next);
            }
        });
    }

    ~HostPlayer()
    {
        playing = false;
        thread.join();
        plugin.releaseResources();
    }

    juce::AudioPluginInstance& plugin;
    Signal signal;
    std::atomic<float> gain { 1.0f };
    std::atomic<bool> playing { true };
    std::thread thread;
};

// Noise at about -10 dBFS.
struct NoisePlayer : HostPlayer
{
    explicit NoisePlayer (juce::AudioPluginInstance& p)
        : HostPlayer (p, [random = juce::Random (7)] (juce::AudioBuffer<float>& block) mutable {
              for (int c = 0; c < 2; ++c)
                  for (int i = 0; i < block.getNumSamples(); ++i)
                      block.setSample (c, i, 0.5f * (random.nextFloat() - 0.5f));
          })
    {
    }
};

// A 1 kHz sine at full scale in both channels.
struct SinePlayer : HostPlayer
{
    explicit SinePlayer (juce::AudioPluginInstance& p)
        : HostPlayer (p, [phase = 0.0] (juce::AudioBuffer<float>& block) mutable {
              for (int i = 0; i < block.getNumSamples(); ++i)
              {
                  const auto v = (float) std::sin (phase);
                  phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
                  block.setSample (0, i, v);
                  block.setSample (1, i, v);
              }
          })
    {
    }
};

// The response graph as a user meets it: the analyser switched on while
// noise plays, then a handle dragged and its value typed in the bubble.
TEST (EditorWindow, GraphFollowsTheAnalyserAndTheHandles)
{
    installPack();
    ASSERT_TRUE (writeMeasurement());
    storeBrightness (0.0);
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);

    NoisePlayer noise (*plugin);

    {
        EditorWindow window (*plugin);
        // Pixels of the plot (92, 210) - (1056, 474) above its dark background.
        const auto litInPlot = [] (const juce::Image& i) {
            int lit = 0;
            for (int y = 300; y < 470; y += 2)
                for (int x = 100; x < 1050; x += 4)
                    lit += grey (i, x, y) > 40 ? 1 : 0;
            return lit;
        };
        // PLAY lit and EDIT not: a window not yet painted is all grey.
        const auto before = window.captureWhen ("graph-1-play", [] (const juce::Image& i) { return grey (i, 50, 5) == 42 && grey (i, 150, 5) == 50; });
        window.click (1064 + 35, 45 + 143 + 11); // RTA
        const auto analyser = window.captureWhen ("graph-2-analyser", [&] (const juce::Image& i) { return litInPlot (i) > litInPlot (before) + 500; });
        EXPECT_GT (litInPlot (analyser), litInPlot (before) + 500) << "the analyser's area";

        // The handles sit on 0 dB at y 342, the edit range +-14 dB over the
        // plot's 264 pixels. The third is found by its brackets' neutral grey
        // above the line; the curve is looked at 40 px to its right.
        window.click (150, 22); // EDIT
        const auto findHandles = [] (const juce::Image& image) {
            std::vector<int> found;
            for (int x = 95, runStart = -1; x < 1055; ++x)
            {
                const auto p = image.getPixelAt (x, 342 - 9);
                const bool bracket = p.getRed() > 120 && std::abs (p.getRed() - p.getGreen()) < 10;
                if (bracket && (runStart < 0 || x - runStart > 30))
                {
                    runStart = x;
                    found.push_back (x + 12);
                }
            }
            return found;
        };
        // Waited for until the view's fade has brought every handle in.
        const auto flat = window.captureWhen ("graph-3-edit", [&] (const juce::Image& i) { return findHandles (i).size() == 6; });
        const auto handles = findHandles (flat);
        ASSERT_EQ (handles.size(), 6u);
        const int handleX = handles[2];
        const auto curveRow = [&] (const juce::Image& i) {
            int best = 0, row = -1;
            for (int y = 230; y < 460; ++y)
                if (grey (i, handleX + 40, y) > best)
                {
                    best = grey (i, handleX + 40, y);
                    row = y;
                }
            return row;
        };
        const auto bubbleText = [&] (const juce::Image& i) {
            int bright = 0;
            for (int y = 240; y < 282; ++y)
                for (int x = handleX - 40; x < handleX + 40; ++x)
                    bright += grey (i, x, y) > 150 ? 1 : 0;
            return bright;
        };
        EXPECT_NEAR (curveRow (flat), 342, 4) << "the flat target";
        EXPECT_EQ (bubbleText (flat), 0) << "no bubble before a point is chosen";

        window.drag (handleX, 342, handleX, 342 - 47); // about +5 dB
        const auto dragged = window.captureWhen ("graph-4-dragged", [&] (const juce::Image& i) { return curveRow (i) < 335; });
        EXPECT_LT (curveRow (dragged), 335) << "the curve follows the handle";
        EXPECT_GT (bubbleText (dragged), 20) << "the bubble's frequency and gain";

        // The gain typed into the bubble's lower line: -6 dB puts the point
        // 57 px below 0 dB.
        window.click (handleX, 342 - 47 - 11 - 48 + 20 + 9);
        window.pointer ({ "key", "ctrl+a", "minus", "6", "Return" });
        const auto typed = window.captureWhen ("graph-5-typed", [&] (const juce::Image& i) { return curveRow (i) > 350; });
        EXPECT_GT (curveRow (typed), 350) << "the typed gain";

        window.click (50, 22); // PLAY
        const auto play = window.captureWhen ("graph-6-play", [] (const juce::Image& i) { return grey (i, 50, 5) == 42; });
        EXPECT_EQ (grey (play, 50, 5), 42);
    }
}

// Whether a part of the picture has pixels of that colour (within a margin).
bool holds (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> match)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match (image.getPixelAt (x, y)))
                return true;
    return false;
}

bool orange (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 70 && c.getGreen() < 130 && c.getBlue() < 70; }
bool red (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 40 && c.getBlue() < 40; }
bool lit (juce::Colour c) { return c.getGreen() > 120 && c.getRed() < 150; } // a green LED
TEST (EditorWindow, SectionsPlayEditAndMeterAsTheHostPlays)
{
    installPack();
    ASSERT_TRUE (writeMeasurement());
    storeBrightness (0.0);
    auto plugin = createPlugin();
    ASSERT_NE (plugin, nullptr);
    SinePlayer playback (*plugin);
    playback.gain = 0.5f; // -6 dBFS
    EditorWindow window (*plugin);

    // The play band under the bar, the bottom strip with moving meters.
    auto image = window.captureWhen ("sections-1-play", [] (const juce::Image& i) {
        return holds (i, { 460, 519 + 72, 440, 9 }, lit) && holds (i, { 1004, 519 + 24, 128, 130 }, orange)
               && holds (i, { 880, 45 + 50, 228, 30 }, orange);
    });
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (grey (image, 600, 519 + 170), 27) << "the bottom strip";
    EXPECT_TRUE (holds (image, { 460, 519 + 72, 440, 9 }, lit)) << "the left meter moves";
    EXPECT_TRUE (holds (image, { 1004, 519 + 24, 128, 130 }, orange)) << "the monitor pictures";
    EXPECT_TRUE (holds (image, { 880, 45 + 50, 228, 30 }, orange)) << "the curve toggles, on";

    // The edit strip fades in within the quarter second.
    window.click (150, 22);
    image = window.captureWhen ("sections-2-edit", [] (const juce::Image& i) { return grey (i, 150, 5) == 42; });
    EXPECT_TRUE (holds (image, { 68, 45 + 28, 144, 56 }, orange)) << "the range knobs";

    // A burst above full scale lights the clip lights until clicked.
    playback.gain = 1.4f; // +3 dBFS
    image = window.captureWhen ("sections-3-clip", [] (const juce::Image& i) { return holds (i, { 920, 519 + 71, 20, 31 }, red); });
    EXPECT_TRUE (holds (image, { 920, 519 + 71, 20, 31 }, red));
    playback.gain = 0.5f;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    window.click (930, 519 + 76);
    image = window.captureWhen ("sections-4-cleared", [] (const juce::Image& i) { return ! holds (i, { 920, 519 + 71, 20, 11 }, red); });
    EXPECT_FALSE (holds (image, { 920, 519 + 71, 20, 11 }, red));

    // Loudness and dynamic range, from the meter menu.
    window.click (266 + 65, 519 + 65);
    window.captureWhen ("sections-5-meter-menu", [&image] (const juce::Image& i) { return grey (i, 320, 676) != grey (image, 320, 676); });
    window.click (320, 676);
    image = window.captureWhen ("sections-6-loudness", [] (const juce::Image& i) { return ! holds (i, { 460, 519 + 72, 440, 9 }, lit); });
    EXPECT_FALSE (holds (image, { 460, 519 + 72, 440, 9 }, lit)) << "the left meter gives way to the dynamic range";
    EXPECT_TRUE (holds (image, { 460, 519 + 92, 440, 9 }, lit)) << "loudness on the right meter";

    // The measurement list opens from the play view.
    window.click (50, 22);
    window.click (460, 110);
    window.captureWhen ("sections-7-measurements", [&image] (const juce::Image& i) { return grey (i, 460, 150) != grey (image, 460, 150); });
    window.pointer ({ "key", "Escape" });

    // Correction off and the linear phase, then back; the trim dragged down.
    window.click (85, 519 + 65);
    image = window.captureWhen ("sections-8-correction-off", [] (const juce::Image& i) { return ! holds (i, { 20, 519 + 50, 130, 30 }, orange); });
    EXPECT_FALSE (holds (image, { 20, 519 + 50, 130, 30 }, orange)) << "\"OFF\" in grey";
    window.click (117, 519 + 127);
    image = window.captureWhen ("sections-9-linear", [] (const juce::Image& i) { return holds (i, { 85, 519 + 112, 65, 30 }, orange); });
    EXPECT_TRUE (holds (image, { 85, 519 + 112, 65, 30 }, orange)) << "LINEAR lit";
    window.click (85, 519 + 65);
    window.click (52, 519 + 127);
    window.drag (206, 519 + 84, 206, 519 + 124);
    window.captureWhen ("sections-10-trimmed", [] (const juce::Image&) { return true; });
}
} // namespace

namespace
{
// A step that hangs ends the whole program with a message: a hang is the
// fault looked for, and the test must not hang with it.
struct Watchdog
{
    Watchdog (std::string what, int seconds)
        : thread ([this, what, seconds] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! done.wait_for (lock, std::chrono::seconds (seconds), [this] { return finished; }))
              {
                  std::fprintf (stderr, "HUNG for %d s: %s\n", seconds, what.c_str());
                  std::fflush (stderr);
                  // Where every thread waits, for the log, where a debugger is at hand.
                  const auto command = "gdb -p " + std::to_string (getpid()) + " -batch -ex 'thread apply all bt 40' 1>&2 2>/dev/null";
                  [[maybe_unused]] const auto shown = std::system (command.c_str());
                  std::_Exit (3);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            finished = true;
        }
        done.notify_one();
        thread.join();
    }

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

enum class Format
{
    vst3,
    vst2
};

std::unique_ptr<juce::AudioPluginInstance> createPluginOf (Format format)
{
    if (format == Format::vst3)
        return createPlugin();
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VSTPluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, QEL_PLUGIN_VST2);
    if (found.isEmpty())
        return {};
    juce::String error;
    return formats.createPluginInstance (*found[0], Zo::Testing::PluginHost::rate, Zo::Testing::PluginHost::blockSize, error);
}

void runLoop (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// One instance playing noise (its meters and analyser moving) with its
// editor shown in a host window of its own, torn down in the order a host
// chooses.
struct OpenInstance
{
    OpenInstance (Format format, int index)
    {
        plugin = createPluginOf (format);
        if (plugin == nullptr)
            return;
        player = std::make_unique<NoisePlayer> (*plugin);
        window = std::make_unique<juce::DocumentWindow> ("Qel 3", juce::Colours::black, 0, true);
        editor = plugin->createEditorIfNeeded();
        window->setUsingNativeTitleBar (false);
        window->setTitleBarHeight (0);
        window->setContentNonOwned (editor, true);
        window->setTopLeftPosition (20 + 40 * index, 20 + 30 * index);
        window->setVisible (true);
    }

    ~OpenInstance()
    {
        close();
        player.reset();
    }

    // The host's usual order: the editor goes, then its window.
    void close()
    {
        delete editor;
        editor = nullptr;
        window.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<NoisePlayer> player;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::AudioProcessorEditor* editor = nullptr;
};

struct Teardown
{
    const char* name;
    std::function<void (OpenInstance&)> run;
    // With the host's window destroyed first, JUCE's format wrappers still
    // ask the X server about the editor's window (whether it is minimised,
    // its hints) and destroy it again when the editor goes: errors about a
    // window that no longer exists, made by the wrapper, not the editor.
    bool windowGoneFirst = false;
};

const Teardown teardowns[] = {
    { "editor taken out of its window, then deleted",
      [] (OpenInstance& i) {
          i.window->clearContentComponent();
          runLoop (200);
          i.close();
      },
      false },
    { "window destroyed first",
      [] (OpenInstance& i) {
          i.window->removeFromDesktop();
          runLoop (200);
          i.window.reset();
          runLoop (100);
          i.close();
      },
      true },
    { "editor deleted while shown", [] (OpenInstance& i) { i.close(); }, false },
};

class EditorTeardown : public ::testing::TestWithParam<Format>
{
};

// However the host takes the showing editor down (the VST2 wrapper takes
// it out of its window before deleting it), it ends at once and without
// an X error about its windows.
TEST_P (EditorTeardown, EveryOrderEndsPromptlyWithoutXErrors)
{
    installPack();
    ASSERT_TRUE (writeMeasurement());
    storeBrightness (0.5);
    for (const auto& t : teardowns)
    {
        OpenInstance instance (GetParam(), 0);
        ASSERT_NE (instance.editor, nullptr) << t.name;
        runLoop (1500);
        auto* peer = instance.window->getPeer();
        ASSERT_NE (peer, nullptr);
        Zo::Testing::XErrorWatch errors (peer->getNativeHandle());
        {
            const Watchdog watchdog (t.name, 20);
            t.run (instance);
            runLoop (300);
        }
        if (! t.windowGoneFirst)
        {
            EXPECT_EQ (errors.count(), 0) << t.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorTeardown, ::testing::Values (Format::vst3, Format::vst2),
                          [] (const auto& info) { return std::string (info.param == Format::vst3 ? "VST3" : "VST2"); });

// Every GL context of the plug-in shares one render thread: an editor that
// closes while others draw must not wait for that thread while it waits
// for the message thread. Several instances open, closed in these orders.
TEST (EditorWindow, OpenEditorsOfSeveralInstancesCloseInAnyOrder)
{
    installPack();
    ASSERT_TRUE (writeMeasurement());
    storeBrightness (0.0);
    struct Case
    {
        Format format;
        std::vector<int> order;
    };
    const Case cases[] = { { Format::vst3, { 0, 1 } }, { Format::vst3, { 1, 0 } }, { Format::vst2, { 0, 1 } }, { Format::vst2, { 1, 0 } }, { Format::vst3, { 0, 1, 2, 3, 4 } }, { Format::vst3, { 4, 3, 2, 1, 0 } }, { Format::vst3, { 2, 0, 4, 1, 3 } }, { Format::vst2, { 3, 1, 4, 0, 2 } } };
    for (const auto& c : cases)
    {
        std::string name = c.format == Format::vst3 ? "VST3" : "VST2";
        for (const auto i : c.order)
            name += " " + std::to_string (i);
        std::vector<std::unique_ptr<OpenInstance>> instances;
        for (int i = 0; i < (int) c.order.size(); ++i)
        {
            instances.push_back (std::make_unique<OpenInstance> (c.format, i));
            ASSERT_NE (instances.back()->editor, nullptr) << name;
        }
        runLoop (1500);
        const Watchdog watchdog (name, 30);
        for (const auto i : c.order)
        {
            instances[(size_t) i]->close();
            runLoop (40);
        }
        instances.clear();
    }
}
} // namespace
