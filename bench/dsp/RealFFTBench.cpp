/*
 * Times one forward and one inverse real transform per iteration, in place on one float buffer,
 * for power-of-two lengths from 64 to 65536. RealFFT and plain FFTW get the same seeded noise, so
 * their figures compare like for like. Setup, and for FFTW the planning, comes before the clock
 * starts; after the loop recordPair turns the elapsed CPU time into nanoseconds per pair and files
 * it in the shared summary under length and engine.
 */
#include "bench/dsp/BenchSummary.h"
#include "dsp/fft/RealFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>

namespace
{
void fillNoise (float* data, int n)
{
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (int i = 0; i < n; ++i)
        data[i] = dist (rng);
}

// This thread's CPU time: on a shared machine the time other processes take
// from the transforms is not theirs.
struct Clock
{
    using duration = std::chrono::nanoseconds;
    static std::chrono::nanoseconds now() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return std::chrono::seconds (t.tv_sec) + std::chrono::nanoseconds (t.tv_nsec);
    }
};

void recordPair (benchmark::State& state, const char* engine, Clock::duration elapsed)
{
    // Divides by at least 1, so a run without iterations cannot divide by zero.
    const double nsPerPair = std::chrono::duration<double, std::nano> (elapsed).count()
                             / static_cast<double> (std::max<benchmark::IterationCount> (state.iterations(), 1));
    char caseName[32];
    std::snprintf (caseName, sizeof (caseName), "N=%6d", static_cast<int> (state.range (0)));
    Zo::Bench::Summary::get().record ("fft", caseName, engine, { nsPerPair, -1.0 });
}

void BM_RealFFT (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    Zo::Lor::TK::RealFFT fft (n);
    // n real samples become n/2 + 1 complex bins, so the in-place spectrum needs n + 2 floats: 66
    // for n = 64.
    auto* buffer = fftwf_alloc_real (static_cast<std::size_t> (n) + 2);
    fillNoise (buffer, n);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        fft.forward (buffer);
        fft.inverse (buffer);
        benchmark::DoNotOptimize (buffer);
    }
    recordPair (state, "RealFFT", Clock::now() - start);
    fftwf_free (buffer);
}

// The same transforms straight through FFTW, planned the plain way: estimated,
// and measured (the best FFTW finds for this machine, the figure to match).
template <unsigned planning>
void BM_RawFFTW (benchmark::State& state)
{
    const int n = static_cast<int> (state.range (0));
    auto* buffer = fftwf_alloc_real (static_cast<std::size_t> (n) + 2);
    // The spectrum aliases the samples, which makes both plans in-place transforms.
    auto* spectrum = reinterpret_cast<fftwf_complex*> (buffer);
    auto forward = fftwf_plan_dft_r2c_1d (n, buffer, spectrum, planning | FFTW_DESTROY_INPUT);
    auto inverse = fftwf_plan_dft_c2r_1d (n, spectrum, buffer, planning | FFTW_DESTROY_INPUT);
    // Filled only after planning, because planning with FFTW_MEASURE runs trial transforms that
    // overwrite the buffer.
    fillNoise (buffer, n);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (inverse);
        benchmark::DoNotOptimize (buffer);
    }
    recordPair (state, planning == FFTW_MEASURE ? "raw FFTW measured" : "raw FFTW estimated", Clock::now() - start);
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_free (buffer);
}
} // namespace

BENCHMARK (BM_RealFFT)->RangeMultiplier (2)->Range (64, 65536);
BENCHMARK_TEMPLATE (BM_RawFFTW, FFTW_ESTIMATE)->RangeMultiplier (2)->Range (64, 65536);
BENCHMARK_TEMPLATE (BM_RawFFTW, FFTW_MEASURE)->RangeMultiplier (2)->Range (64, 65536);
