// Cost of the measurement analyser at 48 kHz: adding one position's capture,
// averaging 21 stored captures, and a whole 21-position save (target: under
// 0.25 s on one core).
#include "dsp/analysis/MeasurementAnalyser.h"
#include "dsp/analysis/TestSweep.h"

#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
