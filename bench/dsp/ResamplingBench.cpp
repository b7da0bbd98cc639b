// The oversampler's modes 12 and 13 around a 64-sample host block (downsample,
// then upsample back, as the resampling convolver does) at 192 and 96 kHz, and
// whole-buffer resampling of a 16384-tap filter from 44.1 to 48 kHz. Peers from
// the same run: JUCE's dsp::Oversampling (FIR equiripple and polyphase IIR
// half-band stages) running the same rates and block lengths, and JUCE's
// windowed-sinc interpolator converting the same buffer.

#include "dsp/resampling/BufferResampler.h"
#include "dsp/resampling/Oversampler.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
// Must divide evenly by the resampling factor: 64 samples become 16 at factor 4 and 32 at factor
// 2.
constexpr int hostBlock = 64;

// The oversampler benchmarks fill the two percentages and the reporter fills the milliseconds, so
// an entry holds only the figures of its own kind; -1 marks one that was not measured.
struct Figures
{
    double cpuPercent = 0.0;    // CPU per second of audio, % of one core
    double worstPercent = -1.0; // worst round trip, % of the host block period
    double milliseconds = -1.0; // per whole-buffer conversion
};

// Case name, then engine name, to figures. Looking up a missing key creates its entry, so each
// writer can set one field without caring who came first. A benchmark function may be called
// several times with growing iteration counts; the last call's figures stay.
std::map<std::string, std::map<std::string, Figures>>& results()
{
    static std::map<std::string, std::map<std::string, Figures>> table;
    return table;
}

// The same seed gives the same samples, which is how rival engines get identical input.
std::vector<float> noise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> x (static_cast<std::size_t> (length));
    for (auto& s : x)
        s = dist (rng);
    return x;
}

/** One second of host audio through a round trip per host block. */
template <typename RoundTrip>
void runSecondOfAudio (benchmark::State& state, double hostRate, const std::string& caseName,
                       const std::string& engine, RoundTrip&& roundTrip)
{
    // Whole blocks in one second: 3000 at 192 kHz, 1500 at 96 kHz.
    const int blocks = static_cast<int> (hostRate) / hostBlock;
    // 64 different blocks, reused in turn, so generating noise stays out of the loop.
    const auto input = noise (hostBlock * 64, 1);
    std::vector<float> block (hostBlock);
    double worst = 0.0;
    int64_t seconds = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // A fresh copy each time, since the round trip may overwrite the block. It is made
            // before the timer starts, so it does not count towards the worst call.
            std::copy_n (input.data() + (b % 64) * hostBlock, hostBlock, block.data());
            const auto start = Clock::now();
            roundTrip (block.data());
            // Wall time, kept as the maximum over all blocks of all iterations, so time lost to
            // other processes counts here too.
            worst = std::max (worst, std::chrono::duration<double> (Clock::now() - start).count());
        }
        benchmark::DoNotOptimize (block.data());
        ++seconds;
    }
    state.SetItemsProcessed (seconds * blocks * hostBlock);
    // The block period is hostBlock / hostRate, 333 microseconds at 192 kHz. A worst call of 50
    // microseconds gives 100 * 0.00005 * 192000 / 64 = 15 %.
    state.counters["worst_call_pct"] = 100.0 * worst * hostRate / hostBlock;
    results()[caseName][engine].worstPercent = 100.0 * worst * hostRate / hostBlock;
}

void qelOversampler (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const double hostRate = static_cast<double> (state.range (1));
    const std::string caseName = "mode " + std::to_string (mode) + " at " + std::to_string (state.range (1) / 1000) + " kHz";

    Zo::Lor::TK::Oversampler oversampler;
    oversampler.prepare();
    oversampler.setMode (mode);
    oversampler.setSampleRate (static_cast<float> (hostRate));
    // Read once mode and rate are set, because the maximum block size below is given at the low
    // rate and derives from it.
    const int factor = oversampler.getFactor();
    oversampler.setMaxBlockSize (hostBlock / factor);
    std::vector<float> low (hostBlock);

    const auto cpuStart = std::clock();
    runSecondOfAudio (state, hostRate, caseName, "qel Oversampler", [&] (float* block) {
        // Starts at the host length for every block; the same variable then goes to upsample,
        // while low carries the samples between the two calls.
        int count = hostBlock;
        oversampler.downsample (block, low.data(), count);
        oversampler.upsample (low.data(), block, count);
    });
    const double cpu = static_cast<double> (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // An iteration is one second of audio, so CPU seconds per iteration are the load of one core:
    // 0.5 s over 10 iterations is 5 %. The process clock also covers the block copies and noise
    // setup in runSecondOfAudio, for every engine alike.
    results()[caseName]["qel Oversampler"].cpuPercent = 100.0 * cpu / static_cast<double> (state.iterations());
    state.counters["cpu_pct_per_second"] = 100.0 * cpu / static_cast<double> (state.iterations());
}

template <juce::dsp::Oversampling<float>::FilterType filterType>
void juceOversampling (benchmark::State& state)
{
    const int mode = static_cast<int> (state.range (0));
    const double hostRate = static_cast<double> (state.range (1));
    const std::string caseName = "mode " + std::to_string (mode) + " at " + std::to_string (state.range (1) / 1000) + " kHz";
    const std::string engine = filterType == juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple
                                   ? "JUCE Oversampling FIR"
                                   : "JUCE Oversampling IIR";

    // The same rates as the oversampler's path: the low rate is the host
    // rate over the factor, and JUCE goes up from it and back down.
    const int factor = mode == 12 ? 4 : 2;
    // Each half-band stage doubles the rate, so JUCE takes the exponent: 2 stages for a factor of
    // 4, 1 for a factor of 2.
    const int stages = mode == 12 ? 2 : 1;
    juce::dsp::Oversampling<float> oversampling (1, static_cast<size_t> (stages), filterType, true, false);
    // JUCE sizes its buffers by the low-rate block, 16 or 32 samples here.
    oversampling.initProcessing (static_cast<size_t> (hostBlock / factor));
    std::vector<float> low (static_cast<std::size_t> (hostBlock / factor));

    const auto cpuStart = std::clock();
    runSecondOfAudio (state, hostRate, caseName, engine, [&] (float* block) {
        // Decimate the host block to the low rate (the part JUCE has no
        // counterpart for), then JUCE's up and down at the same rates.
        for (int i = 0; i < hostBlock / factor; ++i)
            low[static_cast<std::size_t> (i)] = block[i * factor];
        // The block only points at low, so processSamplesDown writes its result back there and the
        // host block stays as it was.
        float* channels[] = { low.data() };
        juce::dsp::AudioBlock<float> lowBlock (channels, 1, low.size());
        auto high = oversampling.processSamplesUp (lowBlock);
        oversampling.processSamplesDown (lowBlock);
        benchmark::DoNotOptimize (high.getChannelPointer (0));
    });
    const double cpu = static_cast<double> (std::clock() - cpuStart) / CLOCKS_PER_SEC;
    results()[caseName][engine].cpuPercent = 100.0 * cpu / static_cast<double> (state.iterations());
    state.counters["cpu_pct_per_second"] = 100.0 * cpu / static_cast<double> (state.iterations());
}

constexpr int filterTaps = 16384;
// Also the key by which the reporter stores these timings and printSummary tells them from the
// oversampler cases, so all three must share it.
const std::string bufferCase = "16384 taps 44.1 -> 48 kHz";

void qelBufferResampler (benchmark::State& state)
{
    const auto filter = noise (filterTaps, 2);
    // 16384 * 48000 / 44100 is roughly 17833 samples. The JUCE peer uses the same length, so both
    // produce equal output.
    const int outLength = Zo::Lor::TK::BufferResampler::convertedLength (filterTaps, 44100.0f, 48000.0f);
    std::vector<float> out (static_cast<std::size_t> (outLength));
    // Prepared, run and released every time, as the correction engine does.
    for (auto _ : state)
    {
        Zo::Lor::TK::BufferResampler resampler;
        resampler.prepare (44100.0f, 48000.0f, filterTaps, 128, 64);
        resampler.process (filter.data(), filterTaps, out.data(), outLength);
        resampler.release();
        benchmark::DoNotOptimize (out.data());
    }
}

void juceWindowedSinc (benchmark::State& state)
{
    const auto filter = noise (filterTaps, 2);
    const int outLength = Zo::Lor::TK::BufferResampler::convertedLength (filterTaps, 44100.0f, 48000.0f);
    std::vector<float> out (static_cast<std::size_t> (outLength));
    for (auto _ : state)
    {
        juce::WindowedSincInterpolator interpolator;
        // The ratio is input samples consumed per output sample, 0.91875 here, the inverse of the
        // length ratio. A new interpolator per iteration starts each conversion from a cleared
        // history, and the final 0 turns wrap-around off.
        interpolator.process (44100.0 / 48000.0, filter.data(), out.data(), outLength, filterTaps, 0);
        benchmark::DoNotOptimize (out.data());
    }
}

} // namespace

BENCHMARK (qelOversampler)->ArgsProduct ({ { 12, 13 }, { 192000, 96000 } })->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (juceOversampling, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple)
    ->ArgsProduct ({ { 12, 13 }, { 192000, 96000 } })
    ->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (juceOversampling, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR)
    ->ArgsProduct ({ { 12, 13 }, { 192000, 96000 } })
    ->Unit (benchmark::kMillisecond);
// The millisecond unit matters for this benchmark and the next: the reporter stores their time as
// it comes, in the run's unit, and the summary prints it as ms.
BENCHMARK (qelBufferResampler)->Unit (benchmark::kMillisecond);
BENCHMARK (juceWindowedSinc)->Unit (benchmark::kMillisecond);

namespace
{
/** Collects the whole-buffer timings from the reporter's runs. */
class Reporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // Keeps the normal console table; the code below only picks out the figures for the
        // summary.
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto name = run.benchmark_name();
            const double ms = run.GetAdjustedCPUTime(); // in the run's unit (ms)
            // Matches on the start of the name, since the library may append options to it. The
            // time is already per iteration, hence per conversion.
            if (name.rfind ("qelBufferResampler", 0) == 0)
                results()[bufferCase]["qel BufferResampler"].milliseconds = ms;
            else if (name.rfind ("juceWindowedSinc", 0) == 0)
                results()[bufferCase]["JUCE WindowedSinc"].milliseconds = ms;
        }
    }
};

void printSummary()
{
    std::printf ("\nOversampler round trip around 64-sample host blocks: CPU per second of audio (%% of one core),"
                 " worst call (%% of the block period), ratio qel / peer\n");
    for (const auto& [caseName, engines] : results())
    {
        // These entries hold milliseconds and no CPU load, and have a table of their own below.
        if (caseName == bufferCase)
            continue;
        // May be missing when a command-line filter left that benchmark out; the peers are then
        // printed without a ratio.
        const auto own = engines.find ("qel Oversampler");
        for (const auto& [engine, f] : engines)
        {
            std::printf ("  %-18s %-24s %8.3f %%   worst %7.2f %%", caseName.c_str(), engine.c_str(), f.cpuPercent, f.worstPercent);
            // Skips the engine's ratio to itself and a zero divisor. Below 1 means less CPU than
            // the peer: 2 % against 4 % prints 0.500.
            if (own != engines.end() && engine != own->first && f.cpuPercent > 0.0)
                std::printf ("   qel/peer = %.3f", own->second.cpuPercent / f.cpuPercent);
            std::printf ("\n");
        }
    }

    std::printf ("\nWhole-buffer resampling, %s: ms per conversion, ratio qel / peer\n", bufferCase.c_str());
    // Creates an empty entry if neither conversion ran, which leaves just the heading printed.
    const auto& engines = results()[bufferCase];
    const auto own = engines.find ("qel BufferResampler");
    for (const auto& [engine, f] : engines)
    {
        std::printf ("  %-24s %8.3f ms", engine.c_str(), f.milliseconds);
        if (own != engines.end() && engine != own->first && f.milliseconds > 0.0)
            std::printf ("   qel/peer = %.3f", own->second.milliseconds / f.milliseconds);
        std::printf ("\n");
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    Reporter reporter;
    // Runs with the custom reporter, which is why this program has its own main. The summary must
    // come afterwards, once both the benchmark functions and the reporter have filled the table.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    printSummary();
    return 0;
}
