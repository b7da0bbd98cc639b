// Zero-latency partitioned convolution against the convolution engines a
// Linux audio developer would otherwise reach for: JUCE's (uniform and
// non-uniform zero-latency modes) and zita-convolver (one block of latency,
// worker threads). Every engine runs a stereo pair at 48 kHz on the same IR.
// The figure compared is process CPU time (all threads) per second of audio;
// the worst single call is reported against the block period.

#include "bench/dsp/BenchSummary.h"
#include "dsp/convolution/PartitionedConvolver.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

std::vector<float> decayingNoise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> dist;
    std::vector<float> ir (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        ir[static_cast<std::size_t> (i)] = 0.1f * dist (rng) * std::exp (-5.0f * static_cast<float> (i) / static_cast<float> (length));
    return ir;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

/** One engine under test: a stereo pair convolving in place. */
class Engine
{
public:
    virtual ~Engine() = default;
    virtual void process (float* const* channels, int numSamples) = 0;
};

class QelEngine final : public Engine
{
public:
    QelEngine (const std::vector<float>& ir, int block)
    {
        for (auto& c : convolvers)
        {
            c.init (static_cast<int32_t> (ir.size()), 0);
            c.setMaxBlockSize (block);
            c.setImpulseResponse (ir.data(), static_cast<int32_t> (ir.size()));
        }
    }

    void process (float* const* channels, int n) override
    {
        for (int ch = 0; ch < numChannels; ++ch)
            convolvers[static_cast<std::size_t> (ch)].process (channels[ch], channels[ch], n);
    }

private:
    std::array<Zo::Lor::TK::PartitionedConvolver, numChannels> convolvers;
};

class JuceEngine final : public Engine
{
public:
    explicit JuceEngine (int headSize)
        : convolution (headSize > 0 ? juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { headSize })
                                    : juce::dsp::Convolution())
    {
    }

    void load (const std::vector<float>& ir, int block)
    {
        convolution.prepare ({ sampleRate, static_cast<juce::uint32> (block), numChannels });
        juce::AudioBuffer<float> buffer (numChannels, static_cast<int> (ir.size()));
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, ir.data(), static_cast<int> (ir.size()));
        convolution.loadImpulseResponse (std::move (buffer), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        // The IR is loaded on JUCE's background thread and swapped in by
        // process; run silence until it is in and its crossfade is over.
        std::vector<float> left (static_cast<std::size_t> (block)), right (static_cast<std::size_t> (block));
        float* channels[] = { left.data(), right.data() };
        for (int waited = 0; convolution.getCurrentIRSize() != static_cast<int> (ir.size()) && waited < 5000; ++waited)
        {
            process (channels, block);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        for (int i = 0; i < 200; ++i)
            process (channels, block);
    }

    void process (float* const* channels, int n) override
    {
        juce::dsp::AudioBlock<float> audio (channels, numChannels, static_cast<std::size_t> (n));
        convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
    }

private:
    juce::dsp::Convolution convolution;
};

class ZitaEngine final : public Engine
{
public:
    ZitaEngine (std::vector<float> irCopy, int block)
        : ir (std::move (irCopy))
    {
        const auto part = static_cast<uint32_t> (std::max (block, static_cast<int> (Convproc::MINPART)));
        processor.configure (numChannels, numChannels, static_cast<uint32_t> (ir.size()), static_cast<uint32_t> (block),
                             part, Convproc::MAXPART, 0.0f);
        for (uint32_t ch = 0; ch < numChannels; ++ch)
            processor.impdata_create (ch, ch, 1, ir.data(), 0, static_cast<int32_t> (ir.size()));
        processor.start_process (0, SCHED_OTHER);
    }

    ~ZitaEngine() override
    {
        processor.stop_process();
        while (! processor.check_stop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        processor.cleanup();
    }

    void process (float* const* channels, int n) override
    {
        for (uint32_t ch = 0; ch < numChannels; ++ch)
            std::copy_n (channels[ch], n, processor.inpdata (ch));
        // Synchronous: waits for the worker threads' share of the cycle,
        // so its CPU time is counted in full.
        processor.process (true);
        for (uint32_t ch = 0; ch < numChannels; ++ch)
            std::copy_n (processor.outdata (ch), n, channels[ch]);
    }

private:
    std::vector<float> ir;
    Convproc processor;
};

std::unique_ptr<Engine> makeEngine (int kind, const std::vector<float>& ir, int block)
{
    switch (kind)
    {
        case 0:
            return std::make_unique<QelEngine> (ir, block);
        case 1:
        case 2:
        {
            auto engine = std::make_unique<JuceEngine> (kind == 2 ? 512 : 0);
            engine->load (ir, block);
            return engine;
        }
        default:
            return std::make_unique<ZitaEngine> (ir, block);
    }
}

const char* engineNames[] = { "qel zero-latency", "juce uniform (0 lat.)", "juce non-uniform 512 (0 lat.)",
                              "zita 4 (1 block lat.)" };

// Each iteration runs one second of audio in host blocks of `block`.
void BM_Convolution (benchmark::State& state)
{
    const int kind = static_cast<int> (state.range (0));
    const int block = static_cast<int> (state.range (1));
    const int irLength = static_cast<int> (state.range (2));
    const auto ir = decayingNoise (irLength, 42);
    auto engine = makeEngine (kind, ir, block);

    const int blocksPerSecond = static_cast<int> (std::ceil (sampleRate / block));
    std::vector<float> left (static_cast<std::size_t> (block)), right (static_cast<std::size_t> (block));
    float* channels[] = { left.data(), right.data() };
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

    using Clock = std::chrono::steady_clock;
    Clock::duration worst {};
    double cpuSeconds = 0.0;
    int64_t samples = 0;

    for (auto _ : state)
    {
        const double cpuStart = processCpuSeconds();
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            for (int i = 0; i < block; ++i)
                left[static_cast<std::size_t> (i)] = right[static_cast<std::size_t> (i)] = dist (rng);
            const auto t0 = Clock::now();
            engine->process (channels, block);
            worst = std::max (worst, Clock::now() - t0);
            benchmark::DoNotOptimize (left.data());
        }
        cpuSeconds += processCpuSeconds() - cpuStart;
        samples += static_cast<int64_t> (blocksPerSecond) * block;
    }

    const double audioSeconds = static_cast<double> (samples) / sampleRate;
    const double cpuPercent = 100.0 * cpuSeconds / audioSeconds;
    const double worstPercent = 100.0 * std::chrono::duration<double> (worst).count() / (block / sampleRate);
    state.counters["cpu_%"] = cpuPercent;
    state.counters["worst_call_%_of_block"] = worstPercent;
    state.SetLabel (engineNames[kind]);
    char caseName[48];
    std::snprintf (caseName, sizeof (caseName), "block %3d, IR %6d", block, irLength);
    Zo::Bench::Summary::get().record ("convolution", caseName, engineNames[kind], { cpuPercent, worstPercent });
}
} // namespace

BENCHMARK (BM_Convolution)
    ->ArgNames ({ "engine", "block", "ir" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 }, { 4096, 16384, 32768 } })
    ->Iterations (4)
    ->MeasureProcessCPUTime()
    ->Unit (benchmark::kMillisecond);

namespace
{
double cpuSecondsForOneSecond (Engine& engine, int block, std::mt19937& rng)
{
    const int blocksPerSecond = static_cast<int> (std::ceil (sampleRate / block));
    std::vector<float> left (static_cast<std::size_t> (block)), right (static_cast<std::size_t> (block));
    float* channels[] = { left.data(), right.data() };
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    // The whole second is timed: zita's worker threads may finish a cycle's
    // longer partitions after its process call has returned.
    const double start = processCpuSeconds();
    for (int b = 0; b < blocksPerSecond; ++b)
    {
        for (int i = 0; i < block; ++i)
            left[static_cast<std::size_t> (i)] = right[static_cast<std::size_t> (i)] = dist (rng);
        engine.process (channels, block);
        benchmark::DoNotOptimize (left.data());
    }
    // Sleeping costs no CPU time but lets those threads finish inside the turn.
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    return processCpuSeconds() - start;
}

// Ours against zita-convolver on a 65536-tap stereo IR, measured in turns
// within one run (a second of audio each, five turns), so that a shared or
// throttled machine affects both alike. Reported: the median ratio of CPU
// time (ours / zita) and its spread over the turns.
void BM_AgainstZita (benchmark::State& state)
{
    const int block = static_cast<int> (state.range (0));
    const auto ir = decayingNoise (65536, 42);
    QelEngine qel (ir, block);
    ZitaEngine zita (ir, block);
    std::mt19937 rng (3);
    cpuSecondsForOneSecond (qel, block, rng); // warm-up
    cpuSecondsForOneSecond (zita, block, rng);

    std::vector<double> ratios;
    for (auto _ : state)
    {
        const double ours = cpuSecondsForOneSecond (qel, block, rng);
        const double theirs = cpuSecondsForOneSecond (zita, block, rng);
        ratios.push_back (ours / theirs);
    }
    std::sort (ratios.begin(), ratios.end());
    const double median = ratios[ratios.size() / 2];
    state.counters["ratio_median"] = median;
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    char caseName[48];
    std::snprintf (caseName, sizeof (caseName), "block %4d, IR 65536", block);
    Zo::Bench::Summary::get().recordRatio ("zita", caseName, median, ratios.front(), ratios.back());
}
} // namespace

BENCHMARK (BM_AgainstZita)
    ->ArgNames ({ "block" })
    ->Arg (32)
    ->Arg (64)
    ->Arg (128)
    ->Arg (256)
    ->Arg (512)
    ->Arg (1024)
    ->Arg (2048)
    ->Arg (4096)
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
