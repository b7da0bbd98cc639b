#pragma once

// The limit the design and analysis benchmarks compare against: the same
// real transforms and nothing else, through FFTW's measured plans, timed in
// this thread's CPU time so that the figures hold on a busy machine.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace Zo::Bench
{
struct MeasuredTransforms
{
    explicit MeasuredTransforms (int size)
        : n (size), buffer (fftwf_alloc_real (static_cast<std::size_t> (n) + 2)), source (static_cast<std::size_t> (n) + 2)
    {
        auto* spectrum = reinterpret_cast<fftwf_complex*> (buffer);
        forward = fftwf_plan_dft_r2c_1d (n, buffer, spectrum, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d (n, spectrum, buffer, FFTW_MEASURE);
        std::mt19937 rng (7);
        std::normal_distribution<float> noise;
        for (auto& v : source)
            v = noise (rng);
    }
    ~MeasuredTransforms()
    {
        fftwf_destroy_plan (forward);
        fftwf_destroy_plan (inverse);
        fftwf_free (buffer);
    }
    MeasuredTransforms (const MeasuredTransforms&) = delete;
    MeasuredTransforms& operator= (const MeasuredTransforms&) = delete;

    // Each transform starts from fresh samples (unscaled transforms in turn
    // would overflow): the copy is counted in the limit.
    void run (int count, bool inverseFirst = false)
    {
        for (int i = 0; i < count; ++i)
        {
            std::memcpy (buffer, source.data(), source.size() * sizeof (float));
            fftwf_execute ((i % 2 == 0) != inverseFirst ? forward : inverse);
        }
        benchmark::DoNotOptimize (buffer[1]);
    }

    int n;
    float* buffer;
    std::vector<float> source;
    fftwf_plan forward = nullptr, inverse = nullptr;
};

struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;
};

inline Spread spreadOf (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return { values[values.size() / 2], values.front(), values.back() };
}

inline double threadMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double> (t.tv_sec) + 1e-6 * static_cast<double> (t.tv_nsec);
}

template <typename Function>
double millisecondsOf (int repeats, Function&& f)
{
    const double start = threadMilliseconds();
    for (int i = 0; i < repeats; ++i)
        f();
    return (threadMilliseconds() - start) / repeats;
}
} // namespace Zo::Bench
