// Cost of the processor base's FIFOs: a stereo gain run through
// MainAudioProcessor<4,64,2,2> (inner blocks of at most 64 samples, output
// guard on) against the same gain in a plain juce::AudioProcessor that
// works on the host block directly. Host blocks of several lengths at
// 48 kHz; the figures are nanoseconds per host sample (mean) and the worst
// single processBlock call. main prints the ratio base / plain per length.

#include "toolkit/core/MainAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace
{
// Stubs the pure virtual functions for editor and state that the timed loop does not reach. The
// base is a parameter so that both processors share the same stubs, and the inherited constructors
// let PlainGain hand its BusesProperties through.
template <typename Base>
struct Boilerplate : Base
{
    using Base::Base;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Leaves processBlock to the base and puts the gain in the inner callback, so whatever the base
// does around that callback is part of the measured time.
struct BaseGain : Boilerplate<Zo::Pim::MainAudioProcessor<4, 64, 2, 2>>
{
    void prepareInner (double, int) override {}
    void releaseInner() override {}
    void processInner (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (0.5f); }
};

// Overrides processBlock itself, so one applyGain is the whole of the timed work.
struct PlainGain : Boilerplate<juce::AudioProcessor>
{
    PlainGain()
        : Boilerplate (BusesProperties()
                           .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }
    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (0.5f); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
};

// The mean is per sample but the worst is per call: they compare only after multiplying the mean
// by the block length.
struct Figures
{
    double nsPerSample = 0.0, worstNs = 0.0;
};
// Filled by run and read by main once all benchmarks are done. The outer key is the block length,
// whose order is also the order of the printed rows; the inner key is the name passed to run,
// which main looks up by the same spelling.
std::map<int, std::map<std::string, Figures>> results;

template <typename Processor>
void run (benchmark::State& state, const char* name)
{
    const int block = (int) state.range (0);
    Processor p;
    // Preparation comes before the loop, so its cost stays out of the figures.
    p.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (2, block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            buffer.setSample (ch, i, 0.001f * (float) (i % 100));
    juce::MidiBuffer midi;

    double worst = 0.0, total = 0.0;
    int64_t calls = 0;
    for (auto _ : state)
    {
        // Each call is timed singly, since the framework's own average would hide the worst one.
        // The clock's cost is included: 32 ns of it would add 1 ns per sample at block 32 but only
        // 0.03 at 1024.
        const auto start = std::chrono::steady_clock::now();
        p.processBlock (buffer, midi);
        const double ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        worst = std::max (worst, ns);
        total += ns;
        ++calls;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // A mean call of 640 ns at block 64 gives 10 ns per sample.
    state.counters["ns_per_sample"] = total / (double) calls / block;
    state.counters["worst_call_ns"] = worst;
    // The framework may call this function several times per length while it looks for an
    // iteration count; each call overwrites the entry, so the last one stands.
    results[block][name] = { total / (double) calls / block, worst };
}

void baseGain (benchmark::State& s) { run<BaseGain> (s, "MainAudioProcessor"); }
void plainGain (benchmark::State& s) { run<PlainGain> (s, "juce::AudioProcessor"); }
} // namespace

// 32 is shorter than one inner block, 64 matches it and 130 leaves a remainder of 2. Both lists
// must agree, because main prints only lengths that have both figures.
BENCHMARK (baseGain)->Arg (32)->Arg (64)->Arg (130)->Arg (256)->Arg (1024);
BENCHMARK (plainGain)->Arg (32)->Arg (64)->Arg (130)->Arg (256)->Arg (1024);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf ("\nStereo gain per host sample (ns), worst call (ns), base / plain\n");
    for (const auto& [block, engines] : results)
    {
        const auto base = engines.find ("MainAudioProcessor");
        const auto plain = engines.find ("juce::AudioProcessor");
        // A command-line filter can leave one side without a figure, and then there is no ratio to
        // print.
        if (base == engines.end() || plain == engines.end())
            continue;
        std::printf ("block %5d  base %7.3f ns (worst %8.0f)  plain %7.3f ns (worst %8.0f)  ratio %5.2f\n", block,
                     base->second.nsPerSample, base->second.worstNs, plain->second.nsPerSample, plain->second.worstNs,
                     base->second.nsPerSample / plain->second.nsPerSample);
    }
    return 0;
}
