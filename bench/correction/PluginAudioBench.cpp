// CPU per second of stereo audio through the correction processor (FIFO,
// inner blocks, analyser feed, trim, convolution, width) at 64- and
// 512-sample host blocks, for the filter paths the plug-in meets; and the
// worst single processBlock while filters switch or the correction is
// switched off and on. Goals: the 48 kHz,
// 16384-tap case under 1 % of one core; no block above 25 % of its period.
#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "correction/engine/AudioProcessor.h"
#include "dsp/convolution/PartitionedConvolver.h"
#include "tests/support/StubAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>
#include <random>
#include <thread>

using Zo::Products::Qel3::Common::State::RefCountedAudioBuffer;
using Zo::Products::Qel3::Correction::AudioProcessor;
namespace Keys = Zo::Products::Qel3::Common::State::CorrectionIds;

namespace
{
juce::var makeFilter (int taps, double rate, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise;
    juce::AudioBuffer<float> b (2, taps);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < taps; ++i)
            b.setSample (c, i, 0.05f * noise (rng) * std::exp (-4.0f * std::abs ((float) i - (float) taps / 2) / (float) taps));
    return juce::var (new RefCountedAudioBuffer (std::move (b), rate));
}

using Clock = std::chrono::steady_clock;

struct Rig
{
    AudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::mt19937 rng { 5 };
    std::normal_distribution<float> noise { 0.0f, 0.1f };
    int block;
    double rate;

    Rig (double sampleRate, int blockSize) : block (blockSize), rate (sampleRate)
    {
        processor.prepareToPlay (rate, block);
        buffer.setSize (2, block);
    }

    double processOne()
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, noise (rng));
        timespec cpuStart {}, cpuEnd {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        const double wall = std::chrono::duration<double> (Clock::now() - start).count();
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        lastCpu = static_cast<double> (cpuEnd.tv_sec - cpuStart.tv_sec) + 1e-9 * static_cast<double> (cpuEnd.tv_nsec - cpuStart.tv_nsec);
        return wall;
    }

    // This thread's CPU time in the last processOne: the block's own work,
    // without the time the scheduler gave other threads of a busy machine.
    double lastCpu = 0.0;
    double switchWorstCpu = 0.0; // the most of it while switching
    double arrivalCpu = 0.0;     // the first block of the last switch

    // Hands over a linear-phase filter and processes until it is switched
    // in and faded in; returns the worst block time seen meanwhile.
    double switchTo (const juce::var& filter, int taps)
    {
        using Module = Zo::Lor::FX::Qel3::Module;
        auto& node = processor.getCorrectionNode();
        node.setProperty (Keys::FilterIRLatency, taps / 2);
        node.setProperty (Keys::FilterIRPhase, 1);
        node.setProperty (Keys::FilterIR, filter);
        double worst = 0.0;
        bool switching = false;
        for (int i = 0; i < 100000; ++i)
        {
            worst = std::max (worst, processOne());
            if (i == 0)
                arrivalCpu = lastCpu;
            switchWorstCpu = std::max (switchWorstCpu, lastCpu);
            processor.onTimer();
            const int swapState = processor.getModule().getSwapState();
            switching = switching || swapState != Module::idle;
            if (switching && swapState == Module::idle)
                break;
            if (swapState == Module::loading)
                std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        return worst;
    }
};

struct Case
{
    const char* name;
    double hostRate;
    double filterRate;
    int taps;
    int convolvedTaps; // as the plug-in convolves them
    int factor;        // host rate over the rate it convolves at
};

const Case cases[] = {
    { "48k filter 16384 taps at 48k", 48000.0, 48000.0, 16384, 16384, 1 },
    { "44.1k filter 16384 taps resampled to 48k (32768)", 48000.0, 44100.0, 16384, 32768, 1 },
    { "48k filter 16384 taps at 96k (half rate)", 96000.0, 48000.0, 16384, 16384, 2 },
    { "48k filter 16384 taps at 192k (quarter rate)", 192000.0, 48000.0, 16384, 16384, 4 },
    { "44.1k filter 16384 taps at 44.1k", 44100.0, 44100.0, 16384, 16384, 1 },
};
} // namespace

static void BM_PluginAudio (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    const int block = (int) state.range (1);
    Rig rig (c.hostRate, block);
    rig.switchTo (makeFilter (c.taps, c.filterRate, 1), c.taps);

    const int blocksPerSecond = (int) std::ceil (c.hostRate / block);
    double worst = 0.0, total = 0.0;
    std::vector<double> times, cpuTimes;
    times.reserve (static_cast<std::size_t> (blocksPerSecond) * 5);
    cpuTimes.reserve (static_cast<std::size_t> (blocksPerSecond) * 5);
    for (auto _ : state)
    {
        double seconds = 0.0;
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            const double t = rig.processOne();
            worst = std::max (worst, t);
            seconds += t;
            times.push_back (t);
            cpuTimes.push_back (rig.lastCpu);
        }
        total += seconds;
        state.SetIterationTime (seconds);
    }
    const double period = block / c.hostRate;
    const auto p999Of = [] (std::vector<double>& t) {
        std::sort (t.begin(), t.end());
        return t[std::min (t.size() - 1, static_cast<std::size_t> (0.999 * static_cast<double> (t.size())))];
    };
    const double p999 = p999Of (times);
    state.counters["p99.9_block_cpu_percent_of_period"] = 100.0 * p999Of (cpuTimes) / period;
    state.counters["cpu_percent_of_core"] = 100.0 * total / (double) state.iterations();
    state.counters["worst_block_percent_of_period"] = 100.0 * worst / period;
    // Goal at 192 kHz in 64-sample blocks: at most 50 %.
    state.counters["p99.9_block_percent_of_period"] = 100.0 * p999 / period;
    state.SetLabel (c.name);
}

static void BM_FilterSwitch (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    const int block = (int) state.range (1);
    Rig rig (c.hostRate, block);
    const auto a = makeFilter (c.taps, c.filterRate, 1), b = makeFilter (c.taps / 2, c.filterRate, 2);
    double worst = 0.0;
    int n = 0;
    for (auto _ : state)
    {
        worst = std::max (worst, rig.switchTo (n % 2 == 0 ? a : b, n % 2 == 0 ? c.taps : c.taps / 2));
        ++n;
    }
    state.counters["worst_block_percent_of_period"] = 100.0 * worst / (block / c.hostRate);
    // Goal: no block over 100 %.
    state.counters["worst_block_cpu_percent_of_period"] = 100.0 * rig.switchWorstCpu / (block / c.hostRate);
    state.SetLabel (c.name);
}

// The audio thread's own share of a filter switch: the block in which the new
// filter arrives and is staged for the worker, against the heaviest of the
// four blocks before it (the convolver's larger partitions come round every
// few blocks at a lower rate), in this thread's CPU time, median over the
// switches. Whatever the switch prepares is prepared off the audio thread, so
// the two should be alike.
static void BM_FilterArrival (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    const int block = (int) state.range (1);
    Rig rig (c.hostRate, block);
    const auto a = makeFilter (c.taps, c.filterRate, 1), b = makeFilter (c.taps, c.filterRate, 2);
    rig.switchTo (a, c.taps);
    std::vector<double> arrival, before;
    int n = 0;
    for (auto _ : state)
    {
        double heaviest = 0.0;
        for (int b = 0; b < 4; ++b)
        {
            rig.processOne();
            heaviest = std::max (heaviest, rig.lastCpu);
        }
        before.push_back (heaviest);
        rig.switchTo (n % 2 == 0 ? b : a, c.taps);
        arrival.push_back (rig.arrivalCpu);
        ++n;
    }
    const auto median = [] (std::vector<double> v) {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double period = block / c.hostRate;
    state.counters["arrival_block_cpu_percent_of_period"] = 100.0 * median (arrival) / period;
    state.counters["heaviest_block_before_cpu_percent_of_period"] = 100.0 * median (before) / period;
    state.SetLabel (c.name);
}

// Correction switched off and on again every few blocks, as a user toggling
// it: the worst block meanwhile. Goal: no block over 100 %.
static void BM_CorrectionToggle (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    const int block = (int) state.range (1);
    Rig rig (c.hostRate, block);
    rig.switchTo (makeFilter (c.taps, c.filterRate, 1), c.taps);
    auto& node = rig.processor.getCorrectionNode();
    double worstCpu = 0.0, worst = 0.0;
    bool on = true;
    for (auto _ : state)
    {
        for (int toggle = 0; toggle < 20; ++toggle)
        {
            on = ! on;
            node.setProperty (Keys::CorrectionEnabled, on);
            for (int b = 0; b < 8; ++b)
            {
                worst = std::max (worst, rig.processOne());
                worstCpu = std::max (worstCpu, rig.lastCpu);
            }
        }
    }
    const double period = block / c.hostRate;
    state.counters["worst_block_percent_of_period"] = 100.0 * worst / period;
    state.counters["worst_block_cpu_percent_of_period"] = 100.0 * worstCpu / period;
    state.SetLabel (c.name);
}

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

/** The least a plug-in can do: hand the block back. */
struct PassThrough final : Zo::Testing::StubAudioProcessor
{
    PassThrough() : StubAudioProcessor (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo()).withOutput ("Out", juce::AudioChannelSet::stereo())) {}
    const juce::String getName() const override { return "pass-through"; }
};

/** One second of host audio through a processor, CPU seconds of this thread.
    The input is made beforehand and the second timed whole, as for the bare
    pair below: a clock read around every block costs a system call, whose
    time the pass-through subtracts but whose disturbance (caches, branch
    history) falls on the next block of whichever processor runs, and weighs
    on the one with more state. Each block is copied into the host buffer
    inside the timing, as a host hands it over; the pass-through pays the same. */
double secondThrough (juce::AudioProcessor& p, juce::AudioBuffer<float>& buffer, double rate, std::mt19937& rng)
{
    juce::MidiBuffer midi;
    std::normal_distribution<float> noise (0.0f, 0.1f);
    const int block = buffer.getNumSamples();
    const int blocks = static_cast<int> (std::ceil (rate / block));
    std::array<std::vector<float>, 2> x;
    for (auto& channel : x)
    {
        channel.resize (static_cast<std::size_t> (blocks * block));
        for (auto& s : channel)
            s = noise (rng);
    }
    const double start = threadCpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            std::copy_n (x[static_cast<std::size_t> (c)].data() + b * block, block, buffer.getWritePointer (c));
        p.processBlock (buffer, midi);
    }
    return threadCpuSeconds() - start;
}

/** The same second through a bare zero-latency convolver pair holding the
    filter as the plug-in convolves it, in the calls it makes. */
double secondThroughConvolvers (std::array<Zo::Lor::TK::PartitionedConvolver, 2>& pair, const Case& c, int block,
                                std::mt19937& rng)
{
    std::normal_distribution<float> noise (0.0f, 0.1f);
    const int call = std::max (std::min (block, 64) / c.factor, 1);
    const int calls = static_cast<int> (std::ceil (c.hostRate / c.factor / call));
    // The input is made beforehand and the second timed whole: a clock read
    // per call would weigh on calls this short.
    std::array<std::vector<float>, 2> x;
    for (auto& channel : x)
    {
        channel.resize (static_cast<std::size_t> (calls * call));
        for (auto& s : channel)
            s = noise (rng);
    }
    const double start = threadCpuSeconds();
    for (int b = 0; b < calls; ++b)
        for (std::size_t ch = 0; ch < 2; ++ch)
            pair[ch].process (x[ch].data() + b * call, x[ch].data() + b * call, call);
    return threadCpuSeconds() - start;
}

std::map<std::string, std::array<double, 3>>& ratioTable()
{
    static std::map<std::string, std::array<double, 3>> table;
    return table;
}
} // namespace

// (plug-in - pass-through) / bare convolver pair, measured in five turns
// within one run. The pair holds the filter as the plug-in convolves it (after
// resampling, at the rate it convolves at) and runs in the plug-in's inner
// calls (64 samples, divided by the oversampling factor). Goal: <= 1.3.
static void BM_PluginOverConvolution (benchmark::State& state)
{
    const auto& c = cases[state.range (0)];
    const int block = (int) state.range (1);
    Rig rig (c.hostRate, block);
    rig.switchTo (makeFilter (c.taps, c.filterRate, 1), c.taps);
    PassThrough passThrough;
    passThrough.prepareToPlay (c.hostRate, block);

    std::array<Zo::Lor::TK::PartitionedConvolver, 2> pair;
    std::mt19937 rng (9);
    std::normal_distribution<float> noise;
    std::vector<float> ir (static_cast<std::size_t> (c.convolvedTaps));
    for (auto& s : ir)
        s = 0.01f * noise (rng);
    for (auto& convolver : pair)
    {
        convolver.init (c.convolvedTaps, 0);
        convolver.setMaxBlockSize (std::max (std::min (block, 64) / c.factor, 1));
        convolver.setImpulseResponse (ir.data(), c.convolvedTaps);
    }

    std::vector<double> ratios;
    for (auto _ : state)
    {
        const double plugin = secondThrough (rig.processor, rig.buffer, c.hostRate, rng);
        const double pass = secondThrough (passThrough, rig.buffer, c.hostRate, rng);
        const double bare = secondThroughConvolvers (pair, c, block, rng);
        ratios.push_back ((plugin - pass) / bare);
    }
    std::sort (ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    state.counters["ratio_median"] = median;
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    char name[160];
    std::snprintf (name, sizeof (name), "%s, block %d", c.name, block);
    ratioTable()[name] = { median, ratios.front(), ratios.back() };
}

BENCHMARK (BM_PluginOverConvolution)
    ->ArgsProduct ({ { 4, 0, 1, 2, 3 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);

BENCHMARK (BM_PluginAudio)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_FilterSwitch)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (4);
BENCHMARK (BM_FilterArrival)
    ->ArgsProduct ({ { 0, 3 }, { 64 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (21);

BENCHMARK (BM_CorrectionToggle)
    ->ArgsProduct ({ { 0, 2, 3 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);

int main (int argc, char** argv)
{
    // The processor's timer and bindings live on a message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (! ratioTable().empty())
    {
        std::printf ("\n(plug-in - pass-through) / bare convolver pair, CPU time, 5 turns (goal: <= 1.3)\n");
        for (const auto& [name, r] : ratioTable())
            std::printf ("  %-62s median %.3f   spread %.3f .. %.3f\n", name.c_str(), r[0], r[1], r[2]);
    }
    return 0;
}
