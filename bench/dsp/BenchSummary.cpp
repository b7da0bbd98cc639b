/*
 * Gathers the figures that benchmarks record while they run and prints them as comparison tables
 * after Google Benchmark's own report. Both kinds of table live in one process-wide object, filled
 * by name during the run and read by main afterwards, so printing has to come last. A table that
 * received no figures, for instance because a filter left its benchmarks out, prints nothing.
 */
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
    // A repeated run of the same case and engine replaces the earlier figures.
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
        // Not found when ours did not run for this case; the other engines then print without a
        // ratio.
        const auto own = engines.find (ours);
        for (const auto& [engine, figures] : engines)
        {
            std::printf ("  %-22s %-26s %12.4f", caseName.c_str(), engine.c_str(), figures.value);
            if (figures.worstCall >= 0.0)
                std::printf ("   worst call %8.3f %% of block", figures.worstCall);
            // Below 1 means ours costs less: 0.5 against 2.0 prints 0.250. A zero figure gets no
            // ratio, which avoids dividing by it.
            if (own != engines.end() && engine != ours && figures.value > 0.0)
                std::printf ("   %s/this = %.3f", ours.c_str(), own->second.value / figures.value);
            std::printf ("\n");
        }
    }
}

void Summary::recordRatio (const std::string& table, const std::string& caseName, double median, double low, double high)
{
    ratioTables[table][caseName] = { median, low, high };
}

void Summary::printRatios (const std::string& table, const std::string& heading) const
{
    const auto found = ratioTables.find (table);
    if (found == ratioTables.end())
        return;

    std::printf ("\n%s\n", heading.c_str());
    for (const auto& [caseName, ratio] : found->second)
        std::printf ("  %-22s median %.3f   spread %.3f .. %.3f\n", caseName.c_str(), ratio.median, ratio.low, ratio.high);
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
    // The last argument must match the engine name given to record exactly, or the ratios vanish.
    summary.print ("convolution", "Convolution: CPU per second of stereo audio at 48 kHz, % of one core", "qel zero-latency");
    summary.print ("fft", "Real FFT: forward + inverse, CPU ns per pair", "RealFFT");
    summary.printRatios ("zita", "Zero-latency convolver / zita-convolver, CPU time, stereo, 5 turns (goal: <= 0.5 at blocks <= 128, <= 1.0 up to 4096)");
    return 0;
}
