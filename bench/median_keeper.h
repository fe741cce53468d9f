// What the benchmark programs share: a console reporter that keeps each
// repeated benchmark's median, and a run of the benchmarks with their
// repetitions interleaved.
#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// Keeps the median real time per iteration of each repeated benchmark, in
// ns, by the benchmark's function name.
class MedianKeeper : public benchmark::ConsoleReporter {
  public:
    MedianKeeper() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
                run.iterations > 0) {
                medians_ns[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) *
                    1e9;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> medians_ns;
};

// Runs the benchmarks the command line selects into `reporter`, their
// repetitions interleaved so that a change in the machine's load meets
// every benchmark alike (an option given on the command line comes later
// and wins). False for an option it does not know.
inline bool run_interleaved(int argc, char** argv, MedianKeeper& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return false;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}

} // namespace bench
