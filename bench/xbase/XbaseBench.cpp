// Building a production index of four tags (two character keys, one numeric, one date) on a
// generated table of 200,000 records, against GNU sort (LC_ALL=C) sorting the same four key
// sets one after another, measured in the same run. Also the throughput of a query over the
// whole table, and the peak memory of the build, taken in a fresh process.
//
// Run: xbase_bench [--benchmark_repetitions=3]

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbrelation.h"

// Passed as the child's environment in PeakMemoryOfBuild, so the build-once child sees the same
// variables as this process, unlike the sort children, which get only LC_ALL=C.
extern char** environ;

namespace {

// The throughput figures count per record: a build iteration counts kRecords * 4 = 800,000 keys, a
// query iteration kRecords records.
constexpr uint32_t kRecords = 200000;

const std::vector<kv::TXbTagDesc>& Tags() {
    // A function-local static, built on first use. Data() writes its key files in this tag order
    // with the same values, the city upper-cased as the UPPER(CITY) expression asks.
    static const std::vector<kv::TXbTagDesc> tags{
        {"CALLSIGN", "CALL_SIGN", "", false, false},
        {"CITY", "UPPER(CITY)", "", false, false},
        {"POWER", "POWER_W", "", false, false},
        {"OPENED", "OPENED", "", false, false},
    };
    return tags;
}

struct Fixture {
    std::string Dir;
    std::string Table;
    std::vector<std::string> KeyFiles;  // one key per line, for GNU sort
    // Numeric[i] makes GnuSort4KeySets pass -n for KeyFiles[i]; only index 2, the POWER_W keys, is
    // numeric.
    std::vector<bool> Numeric;
};

// The table and the four key files, made once per run.
const Fixture& Data() {
    // The lambda runs once, on the first call of Data(). Every benchmark and PeakMemoryOfBuild
    // share the one directory, which main removes at the end.
    static Fixture f = [] {
        Fixture d;
        // An unset or empty TMPDIR falls back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string templ =
            std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/xbbench.XXXXXX";
        // mkdtemp rewrites the X's in templ in place with the unique name; without a directory no
        // benchmark can run, so the program exits.
        if (mkdtemp(templ.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        d.Dir = templ;
        d.Table = d.Dir + "/FMSTATIO.DBF";
        static const char* const kCities[] = {
            "Montreal", "Quebec",   "Laval",    "Gatineau",       "Sherbrooke",
            "Levis",    "Saguenay", "Rimouski", "Trois-Rivieres", "Drummondville"};
        // A fixed seed, so every run generates the same table and key files and runs stay
        // comparable.
        std::mt19937 random(42);
        auto table = kv::TDbfFile::Create(d.Table, {{"CALL_SIGN", 'C', 12},
                                                    {"CITY", 'C', 30},
                                                    {"POWER_W", 'N', 12, 2},
                                                    {"OPENED", 'D', 8},
                                                    {"NOTES", 'C', 40}});
        // The streams flush and close when the lambda returns, before any sort reads them.
        std::ofstream keys[4];
        for (int i = 0; i < 4; ++i) {
            d.KeyFiles.push_back(d.Dir + "/keys" + std::to_string(i) + ".txt");
            keys[i].open(d.KeyFiles.back());
        }
        d.Numeric = {false, false, true, false};
        for (uint32_t r = 0; r < kRecords; ++r) {
            char call[16];
            // A call sign such as "CABC-7": at most 9 characters, within the 12-character field
            // and the 16-byte buffer.
            std::snprintf(call, sizeof call, "C%c%c%c-%u", static_cast<int>('A' + random() % 26),
                          static_cast<int>('A' + random() % 26),
                          static_cast<int>('A' + random() % 26),
                          static_cast<unsigned>(random() % 100));
            // A city and a number 0..499, e.g. "Laval 17"; the longest, "Trois-Rivieres 499", is
            // 18 characters, within the 30-character field.
            std::string city = kCities[random() % 10];
            city += " " + std::to_string(random() % 500);
            char power[24];
            // 0..9,999,999 hundredths give 0.00 to 99999.99, e.g. 123456 prints "1234.56"; the
            // same text goes to the table and the numeric key file.
            std::snprintf(power, sizeof power, "%.2f", (random() % 10000000) / 100.0);
            char opened[12];
            // Years 1950..2019, months 1..12 and days only 1..28, so every date exists in every
            // month, e.g. "19830415", the D field's 8 characters.
            std::snprintf(
                opened, sizeof opened, "%04u%02u%02u", static_cast<unsigned>(1950 + random() % 70),
                static_cast<unsigned>(1 + random() % 12), static_cast<unsigned>(1 + random() % 28));
            table->AppendRecord({call, city, power, opened, "notes"});
            std::string upper = city;
            // In the default C locale std::toupper changes only a-z, which is all these ASCII
            // names need.
            for (char& c : upper) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            keys[0] << call << '\n';
            keys[1] << upper << '\n';
            keys[2] << power << '\n';
            keys[3] << opened << '\n';
        }
        table->Flush();
        return d;
    }();
    return f;
}

// Every call reopens the table and builds all four tags into PathFor(tablePath), so each benchmark
// iteration repeats the whole build; a null progress means no callback.
void BuildMdx(const std::string& tablePath, const kv::TXbBuildCallback& progress = nullptr) {
    auto table = kv::TDbfFile::Open(tablePath, false, true);
    kv::TMdxFile::Create(*table, Tags(), kv::TMdxFile::PathFor(tablePath), kv::kXbSortMemory,
                         progress);
}

// Runs args[0] with the given environment and waits for it; returns its exit status, or -1 when it
// could not start or did not exit normally.
int Spawn(const std::vector<std::string>& args, char** env) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // The pointers point into args, which outlive the child because Spawn waits for it.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so args[0] must be a path, not a bare command name.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void MdxBuild4Tags(benchmark::State& state) {
    const Fixture& d = Data();
    for (auto _ : state) {
        BuildMdx(d.Table);
    }
    // Four tags keyed on every record: 4 * 200,000 = 800,000 items an iteration, the same count
    // GnuSort4KeySets reports.
    state.SetItemsProcessed(state.iterations() * kRecords * 4);
}

// The same build reporting to a callback that does nothing: what the handing of counts from
// the workers to the calling thread costs.
void MdxBuild4TagsWithCallback(benchmark::State& state) {
    const Fixture& d = Data();
    size_t calls = 0;
    for (auto _ : state) {
        BuildMdx(d.Table, [&](const kv::TXbBuildProgress&) {
            ++calls;
            return true;
        });
    }
    // Averaged over iterations, so the counter reads as calls per build whatever the iteration
    // count.
    state.counters["calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRecords * 4);
}

void GnuSort4KeySets(benchmark::State& state) {
    const Fixture& d = Data();
    // sort compares bytes as the C locale does, and with no PATH in this environment its path must
    // be absolute.
    std::string c = "LC_ALL=C";
    char* env[] = {c.data(), nullptr};
    for (auto _ : state) {
        for (size_t i = 0; i < d.KeyFiles.size(); ++i) {
            std::vector<std::string> args{"/usr/bin/sort"};
            if (d.Numeric[i]) {
                args.push_back("-n");
            }
            // Output goes to a separate .sorted file, so every iteration sorts the same unsorted
            // input.
            args.insert(args.end(), {"-o", d.KeyFiles[i] + ".sorted", d.KeyFiles[i]});
            // A failed sort marks the run as errored; RatioReporter skips errored runs, so main
            // prints no build/sort ratio.
            if (Spawn(args, env) != 0) {
                state.SkipWithError("sort failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords * 4);
}

void QueryWholeTable(benchmark::State& state) {
    const Fixture& d = Data();
    kv::TXbContext context;
    context.ReadOnly = true;
    context.AutoOpen = false;
    kv::TXbTable* table = context.Open(d.Table);
    size_t found = 0;
    for (auto _ : state) {
        // A fresh relation each iteration, so no state carries over from the previous query.
        kv::TXbRelation relation(*table);
        relation.QuerySet(" UPPER(CITY) >= \"MONT\" .AND.  UPPER(CITY) < \"MONT\u00A6\"");
        relation.Top();
        // Only the last iteration's count survives the loop; it is reported as the "selected"
        // counter.
        found = relation.Count();
    }
    state.counters["selected"] = static_cast<double>(found);
    // Items are all records of the table, so items_per_second is the records/s figure main prints.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Real time, not CPU time: the sorts run in child processes whose CPU time is not the calling
// thread's. Milliseconds is the unit RatioReporter divides by 1000.
BENCHMARK(GnuSort4KeySets)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MdxBuild4Tags)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MdxBuild4TagsWithCallback)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QueryWholeTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console table, plus the seconds per iteration kept for the ratio (the median when
// repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Keeps single runs and the median aggregate, skipping errored runs and every other
            // aggregate, such as mean or stddev.
            if (run.error_occurred || !(run.run_type == Run::RT_Iteration || median)) {
                continue;
            }
            // Adjusted real time is in the benchmark's unit, milliseconds for all four, so 1250 ms
            // becomes 1.25 s. Each map keeps the last value written for a name.
            Seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000.0;
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) {
                Rates[run.run_name.function_name] = rate->second.value;
            }
        }
    }

    std::map<std::string, double> Seconds;
    std::map<std::string, double> Rates;
};

// Runs the build alone in a fresh process and returns its peak resident memory in KiB.
long PeakMemoryOfBuild(const char* self) {
    const Fixture& d = Data();
    // The child takes main's --build-once branch: one build, no benchmarks. A failed spawn or
    // build gives -1.
    if (Spawn({self, "--build-once", d.Table}, environ) != 0) {
        return -1;
    }
    rusage usage{};
    // For RUSAGE_CHILDREN, ru_maxrss is the largest peak among terminated children already waited
    // for, in KiB on Linux.
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before benchmark::Initialize, so the child parses no benchmark flags and runs no
    // benchmark; argv[2] is the table path.
    if (argc == 3 && std::string(argv[1]) == "--build-once") {
        BuildMdx(argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto build = reporter.Seconds.find("MdxBuild4Tags");
    const auto sort = reporter.Seconds.find("GnuSort4KeySets");
    // Printed only when both benchmarks ran, e.g. not when --benchmark_filter selects one; a ratio
    // above 1 means the build was slower.
    if (build != reporter.Seconds.end() && sort != reporter.Seconds.end()) {
        std::printf(
            "\n4-tag .MDX build on %u records: %.3f s; GNU sort of the 4 key sets: %.3f s\n",
            kRecords, build->second, sort->second);
        std::printf("ratio build / sort = %.3f (aim: 0.75 or better)\n",
                    build->second / sort->second);
        const auto called = reporter.Seconds.find("MdxBuild4TagsWithCallback");
        if (called != reporter.Seconds.end()) {
            std::printf("ratio build with a callback that does nothing / build = %.3f\n",
                        called->second / build->second);
        }
    }
    const auto query = reporter.Rates.find("QueryWholeTable");
    if (query != reporter.Rates.end()) {
        std::printf("query throughput: %.0f records/s\n", query->second);
    }
    // The sort spawns above already count as children: measure the build after them, alone.
    std::printf("peak memory of the build (fresh process): %ld KiB\n", PeakMemoryOfBuild(argv[0]));
    std::error_code ec;
    // The error_code overload does not throw, so a failed cleanup leaves files behind but the
    // program still ends normally.
    std::filesystem::remove_all(Data().Dir, ec);
    benchmark::Shutdown();
    return 0;
}
