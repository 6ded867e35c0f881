#pragma once
// Console reporter that keeps each benchmark's time per iteration and counters, so that a
// program can print `ratio <name> <ours / baseline>` lines after the runs, and the programs' run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // No colour: the escape codes would stick to the ratio lines that follow the table.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> time;  // adjusted real time per iteration, in the run's unit
    std::map<std::string, std::map<std::string, double>> counters;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) {
                time[r.benchmark_name()] = r.GetAdjustedRealTime();
                for (const auto& [k, c] : r.counters) counters[r.benchmark_name()][k] = c.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    /// Prints the ratio line when both runs were there.
    void PrintRatio(const char* name, const std::string& ours, const std::string& baseline) {
        if (time.count(ours) && time.count(baseline) && time[baseline] > 0)
            std::printf("ratio %s %.2f\n", name, time[ours] / time[baseline]);
    }
};

/// A benchmark program's run: the library's options from the command line (an unknown one ends
/// the program with 1), the benchmarks they select through `reporter`, then `ratios`.
template <class Ratios>
int Run(int argc, char** argv, RatioReporter& reporter, Ratios ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ratios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
