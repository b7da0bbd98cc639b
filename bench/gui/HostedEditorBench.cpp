// What the plug-in's open editor costs its host: the built VST3 loaded in
// a host window as a DAW does, with a measurement, and either idle or with
// noise playing and the analyser on. In one run, editor closed, open and
// open but hidden:
//   timer_ratio   callbacks per second of the host's own 10 ms timer with
//                 the editor open over closed (1 = the host's loop unharmed)
//   cpu_open      process CPU, open minus closed, in % of one core
//   cpu_hidden    the same with the editor's window hidden
//   stall_ms      the longest gap between two host timer callbacks while open
// and, on its own, the time from a click on EDIT to the edit strip's knobs
// on the screen (click_ms: first seen, faded_in_ms: at full strength after
// the quarter-second fade), and the memory an instance keeps once its
// editor has been opened and closed. Five repetitions: median, min and max. The
// hidden case unmaps the host's window at the X server, as hosts hide
// theirs.
//
// Needs a display: run under xvfb-run with LIBGL_ALWAYS_SOFTWARE=1. The
// plug-in binary may be named in QEL_BENCH_PLUGIN (another build of it).

#include "tests/support/HostedEditorWindow.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
double cpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (timeval t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

int ignoreXError (Display*, XErrorEvent*) { return 0; }

juce::File home()
{
    static const auto folder = juce::File::createTempFile ("qel_editor_bench");
    return folder;
}

// A home of its own with the built pack, a stored measurement of a room and
// the play view chosen; before JUCE reads any folder.
void prepareHome()
{
    setenv ("HOME", home().getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home().getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    setenv ("QEL3_MACHINE_SETTINGS_DIR", home().getChildFile ("etc").getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");
    const auto pack = home().getChildFile ("etc/Zovia Audio/Qel3.properties");
    pack.getParentDirectory().createDirectory();
    pack.replaceWithText ("ResPath=" QEL_BENCH_RESOURCE_PACK "\n");
    juce::ChildProcess writer;
    const auto results = home().getChildFile ("Documents/Zovia Audio/Qel System 3/AnalysisResults");
    results.createDirectory();
    const juce::StringArray args { QEL_WRITE_MEASUREMENT, results.getFullPathName(), "Room", "48000" };
    if (! writer.start (args) || ! writer.waitForProcessToFinish (20000))
        std::fprintf (stderr, "no measurement written\n");
}

juce::String pluginPath()
{
    const auto named = juce::SystemStats::getEnvironmentVariable ("QEL_BENCH_PLUGIN", {});
    return named.isNotEmpty() ? named : juce::String (QEL_BENCH_PLUGIN_VST3);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, pluginPath());
    if (found.isEmpty())
        return {};
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], 48000.0, 512, error);
    if (plugin != nullptr)
        plugin->prepareToPlay (48000.0, 512);
    return plugin;
}

// The session key written through the host's state blob (see the host
// tests): the JUCE XML around the processor's own value tree.
void setKey (juce::AudioPluginInstance& plugin, const juce::Identifier& key, const juce::var& value)
{
    juce::MemoryBlock blob;
    plugin.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return;
    juce::MemoryBlock component;
    component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto* bytes = static_cast<const char*> (component.getData());
    size_t offset = 0;
    if (component.getSize() > 16 && std::memcmp (bytes, "VstW", 4) == 0)
        offset += 16;
    if (component.getSize() > offset + 160 && std::memcmp (bytes + offset, "CcnK", 4) == 0)
        offset += 160;
    auto state = juce::ValueTree::readFromData (bytes + offset, component.getSize() - offset);
    state.setProperty (key, value, nullptr);
    juce::MemoryOutputStream raw;
    state.writeToStream (raw);
    juce::XmlElement out ("VST3PluginState");
    out.createNewChildElement ("IComponent")->addTextElement (raw.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock written;
    juce::AudioProcessor::copyXmlToBinary (out, written);
    plugin.setStateInformation (written.getData(), (int) written.getSize());
}

// Noise through the plug-in in real time on a thread of its own.
struct Player
{
    explicit Player (juce::AudioPluginInstance& p) : plugin (p)
    {
        thread = std::thread ([this] {
            juce::AudioBuffer<float> block (2, 512);
            juce::MidiBuffer midi;
            juce::Random random (3);
            auto next = std::chrono::steady_clock::now();
            while (playing)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i)
                        block.setSample (c, i, 0.3f * (random.nextFloat() - 0.5f));
                plugin.processBlock (block, midi);
                next += std::chrono::microseconds (512 * 1000000 / 48000);
                std::this_thread::sleep_until (next);
            }
        });
    }
    ~Player()
    {
        playing = false;
        thread.join();
    }
    juce::AudioPluginInstance& plugin;
    std::atomic<bool> playing { true };
    std::thread thread;
};

// The host's own timer, as a DAW's meters and transport tick.
struct HostTimer : juce::Timer
{
    HostTimer() { startTimer (10); }
    ~HostTimer() override { stopTimer(); }
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0.0)
            longestGap = std::max (longestGap, now - last);
        last = now;
        ++count;
    }
    int count = 0;
    double last = 0.0, longestGap = 0.0;
};

struct Measured
{
    double callbacksPerSecond, cpu, longestGapMs;
};

Measured run (int ms)
{
    HostTimer timer;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    timer.count = 0;
    timer.longestGap = 0.0;
    const auto cpu0 = cpuSeconds();
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - t0) * 0.001;
    return { timer.count / seconds, (cpuSeconds() - cpu0) / seconds, timer.longestGap };
}

using Window = Zo::Testing::HostedEditorWindow;

// Released by main while JUCE still runs: a plug-in deleted after its
// shutdown, as a static would be, crashes the process on exit.
std::unique_ptr<juce::AudioPluginInstance> instance;

juce::AudioPluginInstance& plugin()
{
    if (instance == nullptr)
        instance = loadPlugin();
    if (instance == nullptr)
    {
        std::fprintf (stderr, "no plug-in at %s\n", pluginPath().toRawUTF8());
        std::exit (1);
    }
    return *instance;
}

Display* xDisplay()
{
    static Display* display = XOpenDisplay (nullptr);
    return display;
}

void EditorCost (benchmark::State& state)
{
    const bool playing = state.range (0) != 0;
    setKey (plugin(), "RTAEnabled", playing);
    std::unique_ptr<Player> player;
    if (playing)
        player = std::make_unique<Player> (plugin());
    Measured closed {}, open {}, hidden {};
    for (auto _ : state)
    {
        closed = run (2000);
        Window window (plugin());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
        open = run (2000);
        // As a host hides its window: unmapped at the X server, on a
        // connection of its own, without the components hearing of it.
        if (auto* peer = window.window.getPeer(); peer != nullptr && xDisplay() != nullptr)
        {
            XUnmapWindow (xDisplay(), (::Window) peer->getNativeHandle());
            XSync (xDisplay(), False);
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        hidden = run (2000);
    }
    state.counters["timer_ratio"] = open.callbacksPerSecond / closed.callbacksPerSecond;
    state.counters["cpu_open"] = 100.0 * (open.cpu - closed.cpu);
    state.counters["cpu_hidden"] = 100.0 * (hidden.cpu - closed.cpu);
    state.counters["stall_ms"] = open.longestGapMs;
}

// Whether the screen shows the edit strip's orange range knobs, 68..212 x
// 73..129 of the editor: beginning to fade in (a dim orange) or in full.
bool editStripShown (Display* display, juce::Point<int> editorOnScreen, bool full)
{
    auto* image = XGetImage (display, DefaultRootWindow (display), editorOnScreen.x + 68, editorOnScreen.y + 73, 144, 56, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    bool found = false;
    for (int y = 0; y < 56 && ! found; y += 2)
        for (int x = 0; x < 144 && ! found; ++x)
        {
            const auto p = XGetPixel (image, x, y);
            const auto r = (int) ((p >> 16) & 0xff), g = (int) ((p >> 8) & 0xff), b = (int) (p & 0xff);
            found = full ? (r > 200 && g > 70 && g < 130 && b < 70) : (r > b + 40 && r > g + 20);
        }
    XDestroyImage (image);
    return found;
}

// The grey of one pixel of the screen.
int greyAt (Display* display, juce::Point<int> at)
{
    auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    const auto grey = (int) ((XGetPixel (image, 0, 0) >> 8) & 0xff);
    XDestroyImage (image);
    return grey;
}

void click (Display* display, juce::Point<int> at)
{
    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

void EditClickToStrip (benchmark::State& state)
{
    setKey (plugin(), "RTAEnabled", true);
    setKey (plugin(), "ViewedMainPanelId", "PanelPlay");
    Player player (plugin());
    auto* display = XOpenDisplay (nullptr);
    double tabMs = 0.0, firstMs = 0.0, fullMs = 0.0;
    for (auto _ : state)
    {
        Window window (plugin());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
        const auto origin = window.editor->getScreenPosition();
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        click (display, origin + juce::Point<int> (150, 22));
        tabMs = firstMs = fullMs = 5000.0;
        while (juce::Time::getMillisecondCounterHiRes() - t0 < 5000.0)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            const auto elapsed = juce::Time::getMillisecondCounterHiRes() - t0;
            if (tabMs >= 5000.0 && greyAt (display, origin + juce::Point<int> (150, 5)) == 42)
                tabMs = elapsed; // the EDIT tab lit: the first picture after the click
            if (firstMs >= 5000.0 && editStripShown (display, origin, false))
                firstMs = elapsed;
            if (editStripShown (display, origin, true))
            {
                fullMs = elapsed;
                break;
            }
        }
        click (display, origin + juce::Point<int> (50, 22)); // back to PLAY
        juce::MessageManager::getInstance()->runDispatchLoopUntil (800);
    }
    XCloseDisplay (display);
    // The strip fades in over a quarter second: its first picture answers
    // the click, the full one ends the fade.
    state.counters["tab_ms"] = tabMs;
    state.counters["click_ms"] = firstMs;
    state.counters["faded_in_ms"] = fullMs;
}

// Heap bytes in use and resident memory, in MB.
struct Memory
{
    double heapMb, residentMb;
};

Memory memoryNow()
{
    const auto info = mallinfo2();
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return { (double) info.uordblks / 1.0e6, (double) resident * (double) sysconf (_SC_PAGESIZE) / 1.0e6 };
}

// What an instance keeps after its editor was opened and closed again,
// against what it held before: a session of many instances pays it each.
void EditorMemoryKept (benchmark::State& state)
{
    Memory before {}, open {}, after {};
    for (auto _ : state)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        before = memoryNow();
        {
            Window window (plugin());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
            open = memoryNow();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        after = memoryNow();
    }
    state.counters["heap_open_mb"] = open.heapMb - before.heapMb;
    state.counters["heap_kept_mb"] = after.heapMb - before.heapMb;
    state.counters["resident_kept_mb"] = after.residentMb - before.residentMb;
}

double minimum (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
double maximum (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }

BENCHMARK (EditorCost)->Arg (0)->Arg (1)->ArgName ("audio_rta")->Iterations (1)->Repetitions (5)->ComputeStatistics ("min", minimum)->ComputeStatistics ("max", maximum)->DisplayAggregatesOnly (true)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (EditorMemoryKept)->Iterations (1)->Repetitions (5)->ComputeStatistics ("min", minimum)->ComputeStatistics ("max", maximum)->DisplayAggregatesOnly (true)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (EditClickToStrip)->Iterations (1)->Repetitions (5)->ComputeStatistics ("min", minimum)->ComputeStatistics ("max", maximum)->DisplayAggregatesOnly (true)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    prepareHome();
    XSetErrorHandler (ignoreXError);
    XInitThreads();
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        instance.reset();
    }
    // The plug-in's settings are written as JUCE shuts down.
    home().deleteRecursively();
    return 0;
}
