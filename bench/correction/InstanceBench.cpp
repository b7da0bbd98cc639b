// What a host pays for each plug-in instance before any audio plays:
//
// - creation: the correction processor constructed in a fresh process (as a
//   host loading a session does; from the start of the process, JUCE's own
//   start included), against a pass-through juce::AudioProcessor
//   created the same way; each sample is its own child process, the kinds
//   alternating, so that nothing one caches helps the other. Goal: at most 5x.
//   Beside it, the same processor with its product fonts read at creation,
//   as instances did before they were read on first use; and a second
//   instance in a process that made one already (a session with many
//   instances), against a second pass-through.
// - idle: the message-thread tick of an instance with no editor and nothing
//   changing, as CPU per second of a core at the tick rate. Goal: <= 0.1 %.
//   Beside it, the tick plus serialising the session state, as every tick
//   did before only a change asked for it.
//
// Each figure is the median of 5 rounds with its spread (min..max). The
// resource pack of the build is installed for the run through a private
// machine-settings folder, so the products find their fonts and panels.

#include "common/state/StateIds.h"
#include "correction/engine/AudioProcessor.h"
#include "tests/support/StubAudioProcessor.h"

#include "bench/support/PrivateHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Zo::Products::Qel3::Correction::AudioProcessor;

namespace
{
using Clock = std::chrono::steady_clock;

struct PassThrough : Zo::Testing::StubAudioProcessor
{
    PassThrough()
        : StubAudioProcessor (BusesProperties()
                                  .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }
    const juce::String getName() const override { return "PassThrough"; }
};

struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;
};

Spread spreadOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// In the child: milliseconds from the start of the process to one instance
// of the kind, JUCE started as a host's first instance starts it.
int childCreate (const std::string& kind, Clock::time_point start)
{
    juce::ScopedJuceInitialiser_GUI juce;
    double ms = 0.0;
    if (kind == "qel")
    {
        AudioProcessor processor;
        ms = millisecondsSince (start);
    }
    else if (kind == "qel2")
    {
        AudioProcessor first;
        const auto second = Clock::now();
        AudioProcessor processor;
        ms = millisecondsSince (second);
    }
    else if (kind == "plain2")
    {
        PassThrough first;
        const auto second = Clock::now();
        PassThrough processor;
        ms = millisecondsSince (second);
    }
    else if (kind == "eager")
    {
        AudioProcessor processor;
        juce::ignoreUnused (processor.getCorrectionContext()->getRegularFont());
        ms = millisecondsSince (start);
    }
    else
    {
        PassThrough processor;
        ms = millisecondsSince (start);
    }
    std::printf ("%.6f\n", ms);
    return 0;
}

double createInChild (const char* self, const char* kind)
{
    const auto command = std::string ("'") + self + "' --create " + kind;
    auto* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        return -1.0;
    double ms = -1.0;
    if (std::fscanf (pipe, "%lf", &ms) != 1)
        ms = -1.0;
    pclose (pipe);
    return ms;
}

// CPU of the idle tick as a percentage of one core: the mean tick over a
// few seconds' worth of ticks, times the tick rate.
double idlePercent (AudioProcessor& processor, bool serialiseEveryTick)
{
    constexpr int ticks = 600;
    const auto start = Clock::now();
    for (int i = 0; i < ticks; ++i)
    {
        processor.onTimer();
        if (serialiseEveryTick)
        {
            juce::MemoryBlock block;
            juce::MemoryOutputStream stream (block, false);
            processor.getCorrectionNode()
                .createSavedTree (Zo::Products::Qel3::Common::State::Ids::SavedToSession)
                .writeToStream (stream);
        }
    }
    return 100.0 * millisecondsSince (start) / 1000.0 / ticks * AudioProcessor::timerHz;
}
} // namespace

int main (int argc, char** argv)
{
    const auto start = Clock::now();
    if (argc == 3 && std::string (argv[1]) == "--create")
        return childCreate (argv[2], start);

    const Zo::Bench::PrivateHome home ("qel-instance-bench", QEL_BENCH_RESOURCE_PACK);
    constexpr int rounds = 5;

    std::vector<double> qel, eager, plain, ratio, eagerRatio, qel2, plain2, ratio2;
    for (int r = 0; r < rounds; ++r)
    {
        const double q = createInChild (argv[0], "qel");
        const double e = createInChild (argv[0], "eager");
        const double p = createInChild (argv[0], "plain");
        const double q2 = createInChild (argv[0], "qel2");
        const double p2 = createInChild (argv[0], "plain2");
        if (q < 0.0 || e < 0.0 || p <= 0.0 || q2 < 0.0 || p2 <= 0.0)
        {
            std::fprintf (stderr, "a child process failed\n");
            return 1;
        }
        qel.push_back (q);
        eager.push_back (e);
        plain.push_back (p);
        ratio.push_back (q / p);
        eagerRatio.push_back (e / p);
        qel2.push_back (q2);
        plain2.push_back (p2);
        ratio2.push_back (q2 / p2);
    }
    const auto q = spreadOf (qel), e = spreadOf (eager), p = spreadOf (plain);
    const auto qr = spreadOf (ratio), er = spreadOf (eagerRatio);
    std::printf ("Instance creation in a fresh process, median of %d (min..max)\n", rounds);
    std::printf ("  Qel 3                %9.3f ms (%.3f..%.3f)  ratio %6.2f x (%.2f..%.2f)   goal <= 5\n", q.median, q.low,
                 q.high, qr.median, qr.low, qr.high);
    std::printf ("  Qel 3, fonts at once %9.3f ms (%.3f..%.3f)  ratio %6.2f x (%.2f..%.2f)\n", e.median, e.low, e.high,
                 er.median, er.low, er.high);
    std::printf ("  pass-through         %9.3f ms (%.3f..%.3f)\n", p.median, p.low, p.high);
    const auto q2 = spreadOf (qel2), p2 = spreadOf (plain2), r2 = spreadOf (ratio2);
    std::printf ("A second instance in the same process\n");
    std::printf ("  Qel 3                %9.3f ms (%.3f..%.3f)  ratio %6.2f x (%.2f..%.2f)\n", q2.median, q2.low, q2.high,
                 r2.median, r2.low, r2.high);
    std::printf ("  pass-through         %9.3f ms (%.3f..%.3f)\n", p2.median, p2.low, p2.high);

    juce::ScopedJuceInitialiser_GUI juce;
    std::vector<double> idle, serialising;
    {
        AudioProcessor processor;
        processor.onTimer(); // the first tick takes what construction left queued
        for (int r = 0; r < rounds; ++r)
        {
            idle.push_back (idlePercent (processor, false));
            serialising.push_back (idlePercent (processor, true));
        }
    }
    const auto i = spreadOf (idle), z = spreadOf (serialising);
    std::printf ("Idle instance, editor closed, %d Hz tick, %% of a core, median of %d (min..max)\n",
                 AudioProcessor::timerHz, rounds);
    std::printf ("  Qel 3                  %.4f %% (%.4f..%.4f)   goal <= 0.1 %%\n", i.median, i.low, i.high);
    std::printf ("  serialising every tick %.4f %% (%.4f..%.4f)\n", z.median, z.low, z.high);
    return 0;
}
