#pragma once

#include <map>
#include <string>

namespace Zo::Bench
{

/** Figures the benchmarks record beside Google Benchmark's own report, so
    that main can print the engines of one case side by side, each with its
    ratio to our own engine. */
class Summary
{
public:
    struct Figures
    {
        double value = 0.0;      // the compared figure (lower is better)
        double worstCall = -1.0; // optional second figure, < 0 when absent
    };

    static Summary& get();

    void record (const std::string& table, const std::string& caseName, const std::string& engine, Figures figures);

    /** One line per engine and case: value, worst call, and `ours` / engine. */
    void print (const std::string& table, const std::string& heading, const std::string& ours) const;

    /** A ratio measured in turns within one run: its median and spread. */
    void recordRatio (const std::string& table, const std::string& caseName, double median, double low, double high);
    void printRatios (const std::string& table, const std::string& heading) const;

private:
    std::map<std::string, std::map<std::string, std::map<std::string, Figures>>> tables;

    struct Ratio
    {
        double median = 0.0, low = 0.0, high = 0.0;
    };
    std::map<std::string, std::map<std::string, Ratio>> ratioTables;
};

} // namespace Zo::Bench
