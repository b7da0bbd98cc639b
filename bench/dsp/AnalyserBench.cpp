// Cost of the measurement analyser at 48 kHz: adding one position's capture,
// averaging 21 stored captures, and a whole 21-position save (target: under
// 0.25 s on one core).
//
// After Google Benchmark's report, the average and the whole save against
// their limit: the same transforms through FFTW plans made with
// FFTW_MEASURE (the deconvolution's 65536-point pairs, the frames'
// 32768-point transforms), taken in turns within each of 5 rounds (CPU time of
// the thread); the
// median ratio and its spread. Goal: at most 1.5x.
#include "dsp/analysis/MeasurementAnalyser.h"
#include "dsp/analysis/TestSweep.h"

#include "bench/support/TransformLimit.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

using namespace Zo::Lor::TK;

namespace
{
constexpr float rate = 48000.0f;

// Four sweep periods through a direct sound and two reflections, behind an
// interface delay, with a little noise: the shape of a real capture.
std::vector<float> makeCapture (unsigned seed)
{
    const auto sweep = TestSweep::getSweep (rate);
    const int period = static_cast<int> (rate);
    std::vector<float> capture (static_cast<std::size_t> (5 * period), 0.0f);
    const std::pair<int, float> taps[] = { { 400, 1.0f }, { 700, 0.4f }, { 1500, -0.25f } };
    for (int j = 0; j < 4; ++j)
        for (const auto& [delay, gain] : taps)
            for (std::size_t i = 0; i < sweep.size(); ++i)
                capture[static_cast<std::size_t> (j * period + delay) + i] += gain * sweep[i];
    std::mt19937 rng (seed);
    std::normal_distribution<float> noise (0.0f, 1e-4f);
    for (auto& s : capture)
        s += noise (rng);
    return capture;
}

std::unique_ptr<MeasurementAnalyser> makeAnalyser()
{
    auto analyser = std::make_unique<MeasurementAnalyser>();
    analyser->prepare();
    analyser->setSampleRate (rate);
    return analyser;
}
} // namespace

static void BM_AddCapture (benchmark::State& state)
{
    auto analyser = makeAnalyser();
    const auto capture = makeCapture (1);
    for (auto _ : state)
    {
        analyser->reset();
        benchmark::DoNotOptimize (analyser->addCapture (capture.data(), static_cast<int32_t> (capture.size())));
    }
}
BENCHMARK (BM_AddCapture)->Unit (benchmark::kMillisecond);

static void BM_ComputeAverageResponse21 (benchmark::State& state)
{
    auto analyser = makeAnalyser();
    for (unsigned p = 0; p < 21; ++p)
    {
        const auto capture = makeCapture (p);
        analyser->addCapture (capture.data(), static_cast<int32_t> (capture.size()));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize (analyser->computeAverageResponse());
    state.counters["captures"] = analyser->getCaptureCount();
}
BENCHMARK (BM_ComputeAverageResponse21)->Unit (benchmark::kMillisecond);

// What saving a measurement does per channel: a fresh analyser, 21 positions
// added, one average.
static void BM_TwentyOnePositionSave (benchmark::State& state)
{
    std::vector<std::vector<float>> captures;
    for (unsigned p = 0; p < 21; ++p)
        captures.push_back (makeCapture (p));
    for (auto _ : state)
    {
        auto analyser = makeAnalyser();
        for (const auto& capture : captures)
            analyser->addCapture (capture.data(), static_cast<int32_t> (capture.size()));
        benchmark::DoNotOptimize (analyser->computeAverageResponse());
    }
}
BENCHMARK (BM_TwentyOnePositionSave)->Unit (benchmark::kMillisecond);

namespace
{
using Zo::Bench::MeasuredTransforms;
using Zo::Bench::millisecondsOf;
using Zo::Bench::spreadOf;

void printAgainstTransforms()
{
    MeasuredTransforms large (2 * MeasurementAnalyser::fftSize), frame (MeasurementAnalyser::fftSize);
    std::vector<std::vector<float>> captures;
    for (unsigned p = 0; p < 21; ++p)
        captures.push_back (makeCapture (p));
    auto stored = makeAnalyser();
    for (const auto& capture : captures)
        stored->addCapture (capture.data(), static_cast<int32_t> (capture.size()));

    const auto average = [&] { benchmark::DoNotOptimize (stored->computeAverageResponse()); };
    const auto save = [&] {
        auto analyser = makeAnalyser();
        for (const auto& capture : captures)
            analyser->addCapture (capture.data(), static_cast<int32_t> (capture.size()));
        benchmark::DoNotOptimize (analyser->computeAverageResponse());
    };
    // Average: per capture one 65536-point pair and its frame's transform,
    // then the microphone's and the reference's frames. The save adds the
    // inverse filter's transform and the reference's two pairs when the
    // rate is set, and two pairs per capture for the peak search.
    const auto averageLimit = [&] {
        large.run (2 * 21);
        frame.run (21 + 2);
    };
    const auto saveLimit = [&] {
        large.run (1 + 2 * 2 + 21 * 2 * 2 + 2 * 21);
        frame.run (21 + 2);
    };

    std::printf ("\nMeasurement analyser / its transforms with measured plans, median of 5 rounds (min..max), goal <= 1.5\n");
    struct Row
    {
        const char* name;
        std::function<void()> work, limit;
        int repeats;
    };
    const Row rows[] = { { "average of 21 captures", average, averageLimit, 5 },
                         { "21-position save, one channel", save, saveLimit, 3 } };
    for (const auto& row : rows)
    {
        row.work();
        std::vector<double> works, limits, ratios;
        for (int round = 0; round < 5; ++round)
        {
            works.push_back (millisecondsOf (row.repeats, row.work));
            limits.push_back (millisecondsOf (row.repeats, row.limit));
            ratios.push_back (works.back() / limits.back());
        }
        const auto w = spreadOf (works), l = spreadOf (limits), r = spreadOf (ratios);
        std::printf ("  %-30s %7.2f ms  transforms %7.2f ms  ratio %5.2f x (%.2f..%.2f)\n", row.name, w.median, l.median,
                     r.median, r.low, r.high);
    }
}
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printAgainstTransforms();
    return 0;
}
