// The measurement program's window to its first paint, against a minimal
// JUCE window (one component that fills itself), each in a fresh process
// from the start of main: JUCE starting, the window built, shown and first
// painted. Also the memory the process holds at that moment (resident set).
// Goal: at most 2x the minimal window's time. Beside it, the program's
// window with every wizard page built before the first paint, as it was
// before pages were built when first shown.
//
// Median of 5 rounds with the spread (min..max), both kinds alternating.
// Needs a display: run under xvfb-run. The resource pack of the build is
// installed for the run through a private machine-settings folder.

#include "analysis/app/MainComponent.h"
#include "toolkit/widgets/windows/WindowManagerAtoms.h"

#include "bench/support/PrivateHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Told when everything below it has been painted once.
struct Probe : juce::Component
{
    bool painted = false;
    void paintOverChildren (juce::Graphics&) override { painted = true; }
};

struct Plain : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (27, 27, 27)); }
};

double residentMegabytes()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1.0e6;
}

int child (const std::string& kind, Clock::time_point start)
{
    // A bare X server (xvfb-run) has no window manager to have made the
    // atoms JUCE only looks up: without them its first window fails with
    // BadAtom. The program makes them at its start, so both kinds do here.
    const Zo::Pim::WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juce;
    double ms = -1.0, megabytes = 0.0;
    {
        Probe probe;
        std::unique_ptr<juce::Component> content;
        if (kind == "qel")
            content = std::make_unique<Zo::Products::Qel3::Analysis::MainComponent>();
        else if (kind == "allpages")
        {
            auto main = std::make_unique<Zo::Products::Qel3::Analysis::MainComponent>();
            for (const auto& step : Zo::Products::Qel3::Analysis::getWizardSteps())
                main->getWizard().getStep (step.id);
            content = std::move (main);
        }
        else
        {
            content = std::make_unique<Plain>();
            content->setSize (1140, 700);
        }
        probe.setSize (content->getWidth(), content->getHeight());
        probe.addAndMakeVisible (*content);
        probe.setOpaque (true);
        probe.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        probe.setVisible (true);

        const auto deadline = Clock::now() + std::chrono::seconds (20);
        while (! probe.painted && Clock::now() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (probe.painted)
        {
            ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
            megabytes = residentMegabytes();
        }
        probe.removeFromDesktop();
        probe.removeAllChildren();
    }
    std::printf ("%.6f %.3f\n", ms, megabytes);
    return 0;
}

struct Sample
{
    double ms = -1.0, megabytes = 0.0;
};

Sample runChild (const char* self, const char* kind)
{
    const auto command = std::string ("'") + self + "' --child " + kind;
    Sample s;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        if (std::fscanf (pipe, "%lf %lf", &s.ms, &s.megabytes) != 2)
            s.ms = -1.0;
        pclose (pipe);
    }
    return s;
}

struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;
};

Spread spreadOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}

} // namespace

int main (int argc, char** argv)
{
    const auto start = Clock::now();
    if (argc == 3 && std::string (argv[1]) == "--child")
        return child (argv[2], start);

    const Zo::Bench::PrivateHome home ("qel-first-paint-bench", QEL_BENCH_RESOURCE_PACK);
    constexpr int rounds = 5;
    std::vector<double> qel, plain, ratio, qelMb, plainMb, all, allRatio, allMb;
    for (int r = 0; r < rounds; ++r)
    {
        const auto q = runChild (argv[0], "qel");
        const auto p = runChild (argv[0], "minimal");
        const auto a = runChild (argv[0], "allpages");
        if (q.ms <= 0.0 || p.ms <= 0.0 || a.ms <= 0.0)
        {
            std::fprintf (stderr, "a window was never painted (no display?)\n");
            return 1;
        }
        qel.push_back (q.ms);
        plain.push_back (p.ms);
        ratio.push_back (q.ms / p.ms);
        qelMb.push_back (q.megabytes);
        plainMb.push_back (p.megabytes);
        all.push_back (a.ms);
        allRatio.push_back (a.ms / p.ms);
        allMb.push_back (a.megabytes);
    }
    const auto q = spreadOf (qel), p = spreadOf (plain), rr = spreadOf (ratio), qm = spreadOf (qelMb), pm = spreadOf (plainMb);
    std::printf ("Window to first paint from the start of the process, median of %d (min..max)\n", rounds);
    std::printf ("  Qel 3 Analysis %8.1f ms (%.1f..%.1f), %.1f MB resident\n", q.median, q.low, q.high, qm.median);
    std::printf ("  minimal JUCE   %8.1f ms (%.1f..%.1f), %.1f MB resident\n", p.median, p.low, p.high, pm.median);
    std::printf ("  ratio          %8.2f x  (%.2f..%.2f)   goal <= 2\n", rr.median, rr.low, rr.high);
    const auto a = spreadOf (all), ar = spreadOf (allRatio), am = spreadOf (allMb);
    std::printf ("  every page built first, as before: %.1f ms (%.1f..%.1f), %.1f MB, ratio %.2f x (%.2f..%.2f)\n", a.median,
                 a.low, a.high, am.median, ar.median, ar.low, ar.high);
    return 0;
}
