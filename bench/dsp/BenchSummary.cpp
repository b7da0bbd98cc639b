#include "bench/dsp/BenchSummary.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace Zo::Bench
{

Summary& Summary::get()
{
    static Summary summary;
    return summary;
}

void Summary::record (const std::string& table, const std::string& caseName, const std::string& engine, Figures figures)
{
    tables[table][caseName][engine] = figures;
}

void Summary::print (const std::string& table, const std::string& heading, const std::string& ours) const
{
    const auto found = tables.find (table);
    if (found == tables.end())
        return;

    std::printf ("\n%s\n", heading.c_str());
    for (const auto& [caseName, engines] : found->second)
    {
        const auto own = engines.find (ours);
        for (const auto& [engine, figures] : engines)
        {
            std::printf ("  %-22s %-26s %12.4f", caseName.c_str(), engine.c_str(), figures.value);
            if (figures.worstCall >= 0.0)
                std::printf ("   worst call %8.3f %% of block", figures.worstCall);
            if (own != engines.end() && engine != ours && figures.value > 0.0)
                std::printf ("   %s/this = %.3f", ours.c_str(), own->second.value / figures.value);
            std::printf ("\n");
        }
    }
}

} // namespace Zo::Bench

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& summary = Zo::Bench::Summary::get();
    summary.print ("convolution", "Convolution: CPU per second of stereo audio at 48 kHz, % of one core", "qel zero-latency");
    summary.print ("fft", "Real FFT: forward + inverse, ns per pair", "RealFFT");
    return 0;
}
