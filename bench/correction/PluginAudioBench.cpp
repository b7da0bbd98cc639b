// CPU per second of stereo audio through the correction processor (FIFO,
// inner blocks, analyser feed, trim, convolution, width) at 64- and
// 512-sample host blocks, for the filter paths the plug-in meets; and the
// worst single processBlock while filters switch. Goals: the 48 kHz,
// 16384-tap case under 1 % of one core; no block above 25 % of its period.
#include "common/state/CorrectionIds.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "correction/engine/AudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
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
        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        return std::chrono::duration<double> (Clock::now() - start).count();
    }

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
};

const Case cases[] = {
    { "48k filter 16384 taps at 48k", 48000.0, 48000.0, 16384 },
    { "44.1k filter 16384 taps resampled to 48k (32768)", 48000.0, 44100.0, 16384 },
    { "48k filter 16384 taps at 96k (half rate)", 96000.0, 48000.0, 16384 },
    { "48k filter 16384 taps at 192k (quarter rate)", 192000.0, 48000.0, 16384 },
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
    for (auto _ : state)
    {
        double seconds = 0.0;
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            const double t = rig.processOne();
            worst = std::max (worst, t);
            seconds += t;
        }
        total += seconds;
        state.SetIterationTime (seconds);
    }
    const double period = block / c.hostRate;
    state.counters["cpu_percent_of_core"] = 100.0 * total / (double) state.iterations();
    state.counters["worst_block_percent_of_period"] = 100.0 * worst / period;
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
    state.SetLabel (c.name);
}

BENCHMARK (BM_PluginAudio)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (5);
BENCHMARK (BM_FilterSwitch)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (4);

int main (int argc, char** argv)
{
    // The processor's timer and bindings live on a message thread.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
