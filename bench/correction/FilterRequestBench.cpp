// Time of one filter request at 48 kHz (target curve, designer set-up, the
// filter pair and the predicted response) for each smoothing, phase and
// filter length, through one design object kept from request to request as
// the calculator keeps it; goal: every request under 150 ms on one core. Beside it,
// the smoothing passes alone, the direct sum against the prefix-sum form.
//
// After Google Benchmark's report, each request against its limit: the same
// 32768-point transforms (4 for linear phase, 12 for natural phase) through
// FFTW plans made with FFTW_MEASURE, taken in turns within each of 5 rounds (CPU time of
// the thread);
// the median ratio and its spread. Goal: at most 1.5x. The kept object
// keeps what the same inputs gave the request before, so the repeated
// request measures that reuse; beside it, requests through the kept object
// that alternate between two rooms and two target curves, so that nothing
// can be reused (what a first request or a new measurement costs), and the
// same request through a new design object each time (its buffers allocated
// and filled anew), as calculations ran before the calculator kept one. Last,
// the recipe's per-bin logarithms, exponentials and angles alone against
// the same transforms: what of the request the limit does not count.
#include "common/state/CorrectionIds.h"
#include "common/state/Node.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "correction/engine/CorrectionSchema.h"
#include "correction/engine/design/CorrectionDesign.h"
#include "correction/engine/design/FilterCalc.h"
#include "correction/engine/design/FilterDesigner.h"
#include "correction/engine/design/FractionalOctaveSmoother.h"

#include "bench/support/TransformLimit.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Zo::Products::Qel3::Correction::Engine;

namespace
{
constexpr double rate = 48000.0;
constexpr int N = 32768;

// A room: broad modes and dips over a fine ripple.
std::vector<float> makeRoom (unsigned seed)
{
    std::mt19937 rng (seed);
    std::normal_distribution<float> ripple (0.0f, 0.3f);
    std::vector<float> m (N, 0.0f);
    for (int k = 0; k < N / 2; ++k)
    {
        const double hz = k * rate / N;
        const double modes = 6.0 * std::sin (std::log (hz + 20.0) * 5.0) * std::exp (-hz / 2000.0);
        m[static_cast<std::size_t> (k == 0 ? 0 : 2 * k)] = 0.01f * static_cast<float> (std::pow (10.0, modes / 20.0)) * std::exp (ripple (rng));
    }
    m[1] = 0.01f;
    return m;
}

const char* smoothingNames[] = { "Min", "Med", "Max" };
} // namespace

static void BM_FilterRequest (benchmark::State& state)
{
    const auto left = makeRoom (1), right = makeRoom (2);
    CorrectionDesign::Settings settings;
    settings.smoothingType = smoothingNames[state.range (0)];
    settings.phaseType = state.range (1) != 0 ? "Linear" : "Natural";
    settings.irSizeLinear = settings.irSizeNatural = static_cast<int> (state.range (2));
    settings.targetPoints = { { 41.0f, 2.0f }, { 140.0f, 0.0f }, { 501.0f, -1.0f }, { 1600.0f, 0.0f }, { 5100.0f, 1.0f }, { 16000.0f, -3.0f } };
    const CorrectionDesign::Measurement measurement { left.data(), right.data(), N, 2, rate };

    std::vector<float> filterL (16384), filterR (16384), afterL (N / 2), afterR (N / 2);
    CorrectionDesign design;
    for (auto _ : state)
    {
        design.prepare (settings, measurement, {});
        float latency = 0.0f;
        design.designFilters (filterL.data(), filterR.data(), latency);
        design.predictResponse (afterL.data(), afterR.data());
        benchmark::DoNotOptimize (afterR.data());
    }
    state.SetLabel (std::string (smoothingNames[state.range (0)]) + (state.range (1) != 0 ? " linear " : " natural ")
                    + std::to_string (512 << state.range (2)) + " taps");
}
BENCHMARK (BM_FilterRequest)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 3, 5 } })
    ->Unit (benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same request through the calculator's thread: from requestCalculation
// on the node to the Finished result (wall time, as the user waits for it).
static void BM_FilterCalcRequest (benchmark::State& state)
{
    namespace State = Zo::Products::Qel3::Common::State;
    namespace Keys = State::CorrectionIds;
    registerCorrectionNodeType();
    State::Node node (Keys::Qel3CorrectionNode);
    const auto left = makeRoom (1), right = makeRoom (2);
    juce::AudioBuffer<float> spectra (2, N);
    spectra.copyFrom (0, 0, left.data(), N);
    spectra.copyFrom (1, 0, right.data(), N);
    node.setProperty (Keys::MeasurementFFT, juce::var (new State::RefCountedAudioBuffer (std::move (spectra), rate)));
    node.setProperty (Keys::SmoothingType, smoothingNames[state.range (0)]);
    node.setProperty (Keys::PhaseType, state.range (1) != 0 ? "Linear" : "Natural");
    node.setProperty (Keys::IRSizeLinear, static_cast<int> (state.range (2)));
    node.setProperty (Keys::IRSizeNatural, static_cast<int> (state.range (2)));
    node.getChild (0).setProperty (Keys::PointGain, 2.0f);

    FilterCalc calc;
    for (auto _ : state)
    {
        calc.requestCalculation (node, true);
        for (FilterCalc::Result result;;)
        {
            if (! calc.popResult (result))
            {
                std::this_thread::yield();
                continue;
            }
            if (result.kind == FilterCalc::Finished)
                break;
        }
    }
    state.SetLabel (std::string (smoothingNames[state.range (0)]) + (state.range (1) != 0 ? " linear " : " natural ")
                    + std::to_string (512 << state.range (2)) + " taps");
}
BENCHMARK (BM_FilterCalcRequest)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 3, 5 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// The smoothing of one channel over the bins a 48 kHz design smooths
// (30 Hz .. 15 kHz at the two widths of each type), direct sum or prefix sums.
static void smoothingPasses (benchmark::State& state, bool direct)
{
    const float widths[3][2] = { { 0.05f, 0.5f }, { 0.3f, 0.7f }, { 0.75f, 1.0f } };
    const float low = widths[state.range (0)][0], high = widths[state.range (0)][1];
    const auto room = makeRoom (3);
    std::vector<float> magnitude (N / 2 + 1), smoothed (N / 2 + 1);
    for (int k = 1; k < N / 2; ++k)
        magnitude[static_cast<std::size_t> (k)] = 1.0f / room[static_cast<std::size_t> (2 * k)];
    magnitude[0] = magnitude[N / 2] = 1.0f;
    const int bin20 = 13, bin20k = 13653, bin30 = 20, split = 204, bin15k = 10240, highBin = 14336;

    FractionalOctaveSmoother smoother;
    for (auto _ : state)
    {
        if (! direct)
            smoother.prepare (magnitude.data(), N / 2 + 1, bin20, bin20k);
        for (int k = bin30; k < highBin; ++k)
        {
            const float w = k < split ? low : (k < bin15k ? high : high * static_cast<float> (highBin - k) / static_cast<float> (highBin - bin15k));
            smoothed[static_cast<std::size_t> (k)] = direct ? FractionalOctaveSmoother::smoothDirect (magnitude.data(), N / 2 + 1, bin20, bin20k, k, w)
                                                            : smoother.smooth (k, w);
        }
        benchmark::DoNotOptimize (smoothed.data());
    }
    state.SetLabel (std::string (smoothingNames[state.range (0)]) + (direct ? " direct sum" : " prefix sums"));
}

static void BM_SmoothingDirect (benchmark::State& state) { smoothingPasses (state, true); }
static void BM_SmoothingPrefixSums (benchmark::State& state) { smoothingPasses (state, false); }
BENCHMARK (BM_SmoothingDirect)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SmoothingPrefixSums)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);

namespace
{
using Zo::Bench::MeasuredTransforms;
using Zo::Bench::millisecondsOf;
using Zo::Bench::spreadOf;

void printRequestsAgainstTheirTransforms()
{
    MeasuredTransforms transforms (FilterDesigner::transformSize);
    const auto left = makeRoom (1), right = makeRoom (2), otherLeft = makeRoom (3), otherRight = makeRoom (4);
    const CorrectionDesign::Measurement measurement { left.data(), right.data(), N, 2, rate };
    const CorrectionDesign::Measurement otherMeasurement { otherLeft.data(), otherRight.data(), N, 2, rate };
    std::vector<float> filterL (16384), filterR (16384), afterL (N / 2), afterR (N / 2);

    std::printf ("\nFilter request / its transforms with measured plans, median of 5 rounds (min..max), goal <= 1.5;\n"
                 "the same request again through the calculator's kept design object, requests with new inputs\n"
                 "through it, then the request through a new object\n");
    for (int smoothing = 0; smoothing < 3; ++smoothing)
        for (int linear = 1; linear >= 0; --linear)
            for (int size : { 0, 3, 5 })
            {
                CorrectionDesign::Settings settings;
                settings.smoothingType = smoothingNames[smoothing];
                settings.phaseType = linear != 0 ? "Linear" : "Natural";
                settings.irSizeLinear = settings.irSizeNatural = size;
                settings.targetPoints = { { 41.0f, 2.0f }, { 140.0f, 0.0f }, { 501.0f, -1.0f }, { 1600.0f, 0.0f }, { 5100.0f, 1.0f }, { 16000.0f, -3.0f } };
                auto otherSettings = settings;
                otherSettings.targetPoints[2] = { 520.0f, 1.0f };
                const auto run = [&] (CorrectionDesign& design, bool other = false) {
                    design.prepare (other ? otherSettings : settings, other ? otherMeasurement : measurement, {});
                    float latency = 0.0f;
                    design.designFilters (filterL.data(), filterR.data(), latency);
                    design.predictResponse (afterL.data(), afterR.data());
                    benchmark::DoNotOptimize (afterR.data());
                };
                CorrectionDesign kept;
                const auto request = [&] { run (kept); };
                bool useOther = false;
                const auto newInputsRequest = [&] {
                    useOther = ! useOther;
                    run (kept, useOther);
                };
                const auto freshRequest = [&] {
                    CorrectionDesign fresh;
                    run (fresh);
                };
                const int count = linear != 0 ? 4 : 12;
                request(); // warm: first-use tables and plans
                std::vector<double> designs, limits, ratios, newInputRatios, freshRatios;
                for (int round = 0; round < 5; ++round)
                {
                    designs.push_back (millisecondsOf (20, request));
                    limits.push_back (millisecondsOf (20, [&] { transforms.run (count, true); }));
                    ratios.push_back (designs.back() / limits.back());
                    newInputRatios.push_back (millisecondsOf (20, newInputsRequest) / limits.back());
                    freshRatios.push_back (millisecondsOf (20, freshRequest) / limits.back());
                }
                const auto d = spreadOf (designs), l = spreadOf (limits), r = spreadOf (ratios), n = spreadOf (newInputRatios),
                           f = spreadOf (freshRatios);
                std::printf ("  %-3s %-7s %5d taps  request %6.2f ms  transforms %6.2f ms  ratio %5.2f x (%.2f..%.2f)"
                             "  new inputs %5.2f x (%.2f..%.2f)  new object %5.2f x (%.2f..%.2f)\n",
                             smoothingNames[smoothing], linear != 0 ? "linear" : "natural", 512 << size, d.median, l.median,
                             r.median, r.low, r.high, n.median, n.low, n.high, f.median, f.low, f.high);
            }
}

// What the limit leaves out: the recipe's per-bin functions, taken alone
// through the C library, for both channels. The smoothing takes a
// logarithm of every bin up to 20 kHz and an exponential of every smoothed
// bin (30 Hz .. 21 kHz); minimum phase adds, per bin, the magnitude's
// logarithm and the phase's arc tangent, then an exponential, a cosine and
// a sine. The target curve and the taper are not counted.
void printPerBinFunctionsAgainstTheTransforms()
{
    MeasuredTransforms transforms (FilterDesigner::transformSize);
    const auto room = makeRoom (3);
    constexpr int bin20k = 13653, bin30 = 20, highBin = 14336, bins = N / 2;
    std::vector<double> logs (bins);
    std::vector<float> values (N + 2);
    const auto smoothing = [&] {
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int k = 1; k <= bin20k; ++k)
                logs[static_cast<std::size_t> (k)] = std::log (static_cast<double> (100.0f / room[static_cast<std::size_t> (2 * k)]));
            for (int k = bin30; k < highBin; ++k)
                values[static_cast<std::size_t> (k)] = static_cast<float> (std::exp (logs[static_cast<std::size_t> (k % bin20k + 1)] * 0.999));
        }
        benchmark::DoNotOptimize (values.data());
    };
    const auto cepstrum = [&] {
        for (int channel = 0; channel < 2; ++channel)
        {
            for (int k = 1; k < bins; ++k)
            {
                const float re = room[static_cast<std::size_t> (2 * k)], im = room[static_cast<std::size_t> (2 * k + 1)] + 0.001f;
                values[static_cast<std::size_t> (2 * k)] = std::log (std::max (std::sqrt (re * re + im * im), 1.0e-30f));
                values[static_cast<std::size_t> (2 * k + 1)] = std::atan2 (im, re);
            }
            for (int k = 1; k < bins; ++k)
            {
                const float m = std::exp (values[static_cast<std::size_t> (2 * k)] * 0.5f);
                const float a = values[static_cast<std::size_t> (2 * k + 1)];
                values[static_cast<std::size_t> (2 * k)] = m * std::cos (a);
                values[static_cast<std::size_t> (2 * k + 1)] = m * std::sin (a);
            }
        }
        benchmark::DoNotOptimize (values.data());
    };
    std::printf ("\nThe per-bin functions of the recipe alone / the same transforms, median of 5 rounds (min..max)\n");
    for (int linear = 1; linear >= 0; --linear)
    {
        const int count = linear != 0 ? 4 : 12;
        std::vector<double> ratios;
        for (int round = 0; round < 5; ++round)
        {
            const double functions = millisecondsOf (20, [&] {
                smoothing();
                if (linear == 0)
                    cepstrum();
            });
            ratios.push_back (functions / millisecondsOf (20, [&] { transforms.run (count, true); }));
        }
        const auto r = spreadOf (ratios);
        std::printf ("  %-7s  %5.2f x (%.2f..%.2f)\n", linear != 0 ? "linear" : "natural", r.median, r.low, r.high);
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
    printRequestsAgainstTheirTransforms();
    printPerBinFunctionsAgainstTheTransforms();
    return 0;
}
