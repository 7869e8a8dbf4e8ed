#pragma once
// Google Benchmark's console table, plus each benchmark's rate (items per second: the median
// when repetitions are asked for, else the single run), printed afterwards as ratios against a
// reference measured in the same run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

class TRatioReporter : public benchmark::ConsoleReporter {
  public:
    // Colours only on a terminal, so that a saved report stays plain text.
    TRatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            const auto rate = run.counters.find("items_per_second");
            if (run.error_occurred || rate == run.counters.end()) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                if (Rates.count(run.run_name.function_name) == 0) {
                    Order.push_back(run.run_name.function_name);
                }
                Rates[run.run_name.function_name] = rate->second.value;
            }
        }
    }

    // One line a benchmark that has a reference (`referenceOf` gives its name, or "" for none),
    // in the order they ran: its rate, the reference's and the ratio (above 1: faster).
    void PrintRatios(const char* title, const char* unit,
                     const std::function<std::string(const std::string&)>& referenceOf) const {
        std::printf("\n%s\n%-28s %14s   %-20s %14s %8s\n", title, "function", unit, "reference",
                    unit, "ratio");
        for (const std::string& name : Order) {
            const std::string reference = referenceOf(name);
            const auto base = Rates.find(reference);
            if (reference.empty() || base == Rates.end()) {
                continue;
            }
            const double rate = Rates.at(name);
            std::printf("%-28s %14.0f   %-20s %14.0f %8.3f\n", name.c_str(), rate,
                        reference.c_str(), base->second, rate / base->second);
        }
    }

  private:
    std::vector<std::string> Order;
    std::map<std::string, double> Rates;
};

// main() of a benchmark: runs what the command line asks for and prints the ratios.
inline int RunWithRatios(int argc, char** argv,
                         const std::function<void(const TRatioReporter&)>& printRatios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
