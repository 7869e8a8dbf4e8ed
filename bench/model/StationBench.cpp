// Saving and loading FM station records, compared with a plain reference measured in the same
// run (these machines are shared, so only the ratios mean something).
//
//   build/bench/model/station_bench [--benchmark_repetitions=5 ...]
//
// 10,000 FM stations, each with a HAAT pattern of 360 points: written to and read from their
// stream form in memory, and saved to and loaded from a ".FM" file one station at a time; the
// reference writes the same doubles with std::to_chars and parses them back with
// std::from_chars. Saving is also measured with the stream flushed at every line end (same
// bytes), to show what one flush per file saves. Every rate counts numbers (the doubles of the
// records). After Google Benchmark's table the program prints each as a ratio to its reference
// (above 1: faster).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/Tfm.h"
#include "support/RatioReporter.h"

namespace {

constexpr int Stations = 10000;
constexpr int PatternPoints = 360;

struct Fixture {
    std::vector<kv::TFm> stations;
    std::vector<double> numbers;  // the doubles the records hold, for the reference
    std::string text;             // the records' stream form
    std::string folder;
};

Fixture& Data() {
    static Fixture f = [] {
        Fixture x;
        std::mt19937_64 random(41);
        std::uniform_real_distribution<double> height(50.0, 400.0);
        std::uniform_real_distribution<double> erp(100.0, 100000.0);
        x.stations.resize(Stations);
        for (int s = 0; s < Stations; ++s) {
            kv::TFm& fm = x.stations[static_cast<std::size_t>(s)];
            fm.SetCallSign("CB" + std::to_string(s));
            fm.SetChannel(201 + s % 100);
            fm.SetGroundLevel_mAmsl(height(random));
            fm.SetRadCenter_mAmsl(height(random));
            fm.SetVerPeakErp_W(erp(random));
            fm.SetHorPeakErp_W(erp(random));
            kv::TPattern haat;
            for (int i = 0; i < PatternPoints; ++i) {
                const double value = height(random);
                haat.Add(i, value);
                x.numbers.push_back(i);
                x.numbers.push_back(value);
            }
            fm.SetHaat(haat);
            for (double v :
                 {fm.GetCoord().GetLatRad(), fm.GetCoord().GetLonRad(), fm.GetFrequency_MHz(),
                  fm.GetGroundLevel_mAmsl(), fm.GetRadCenter_mAmsl(), fm.GetOverallHeight_mAgl(),
                  fm.GetBeamTilt_deg(), fm.GetMinVerGain_percent(), fm.GetEHaat_mAgl(),
                  fm.GetVerAvgErp_W(), fm.GetVerPeakErp_W(), fm.GetHorAvgErp_W(),
                  fm.GetHorPeakErp_W()}) {
                x.numbers.push_back(v);
            }
        }
        std::ostringstream out;
        for (const kv::TFm& fm : x.stations) {
            out << fm;
        }
        x.text = out.str();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kv_station_bench_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        x.folder = pattern;
        return x;
    }();
    return f;
}

void Count(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Data().numbers.size()));
}

// The reference writes the same doubles, one per line, with std::to_chars.
void ToCharsWrite(benchmark::State& state) {
    const Fixture& f = Data();
    std::string text;
    for (auto _ : state) {
        text.clear();
        char buffer[64];
        for (double v : f.numbers) {
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
            text.append(buffer, result.ptr);
            text.push_back('\n');
        }
        benchmark::DoNotOptimize(text.data());
    }
    Count(state);
}

void SaveToStream(benchmark::State& state) {
    const Fixture& f = Data();
    for (auto _ : state) {
        std::ostringstream out;
        for (const kv::TFm& fm : f.stations) {
            out << fm;
        }
        benchmark::DoNotOptimize(out.tellp());
    }
    Count(state);
}

void SaveToFile(benchmark::State& state) {
    const Fixture& f = Data();
    const std::string name = f.folder + "/station.FM";
    for (auto _ : state) {
        for (const kv::TFm& fm : f.stations) {
            fm.SaveToFile(name);
        }
    }
    Count(state);
}

// The same bytes written as the format text describes it: the stream flushed at every line end.
void SaveToFileFlushingEveryLine(benchmark::State& state) {
    const Fixture& f = Data();
    const std::string name = f.folder + "/flushed.FM";
    for (auto _ : state) {
        for (const kv::TFm& fm : f.stations) {
            std::ostringstream text;
            fm.SaveToStream(text);
            const std::string bytes = text.str();
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            std::size_t start = 0;
            for (std::size_t end = bytes.find('\n'); end != std::string::npos;
                 start = end + 1, end = bytes.find('\n', start)) {
                out.write(bytes.data() + start, static_cast<std::streamsize>(end + 1 - start));
                out.flush();
            }
        }
    }
    Count(state);
}

// The reference parses the text ToCharsWrite produces with std::from_chars.
void FromCharsParse(benchmark::State& state) {
    const Fixture& f = Data();
    std::string text;
    char buffer[64];
    for (double v : f.numbers) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
        text.append(buffer, result.ptr);
        text.push_back('\n');
    }
    std::vector<double> values;
    for (auto _ : state) {
        values.clear();
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            double v = 0.0;
            p = std::from_chars(p, end, v).ptr + 1;
            values.push_back(v);
        }
        benchmark::DoNotOptimize(values.data());
    }
    Count(state);
}

// A stream over the text in place, so that loading is measured and not a copy of the text.
class TextBuffer : public std::streambuf {
  public:
    explicit TextBuffer(const std::string& text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

void LoadFromStream(benchmark::State& state) {
    const Fixture& f = Data();
    kv::TFm fm;
    for (auto _ : state) {
        TextBuffer buffer(f.text);
        std::istream in(&buffer);
        for (int s = 0; s < Stations; ++s) {
            in >> fm;
        }
        benchmark::DoNotOptimize(fm.GetChannel());
    }
    Count(state);
}

// Each station's file is written once; the loop loads the 10,000 of them in turn.
void LoadFromFile(benchmark::State& state) {
    const Fixture& f = Data();
    const std::string folder = f.folder + "/load";
    std::filesystem::create_directories(folder);
    for (int s = 0; s < Stations; ++s) {
        f.stations[static_cast<std::size_t>(s)].SaveToFile(folder + "/" + std::to_string(s));
    }
    kv::TFm fm;
    for (auto _ : state) {
        for (int s = 0; s < Stations; ++s) {
            fm.LoadFromFile(folder + "/" + std::to_string(s));
        }
        benchmark::DoNotOptimize(fm.GetChannel());
    }
    Count(state);
}

BENCHMARK(ToCharsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveToStream)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveToFileFlushingEveryLine)->Unit(benchmark::kMillisecond);
BENCHMARK(FromCharsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromStream)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFromFile)->Unit(benchmark::kMillisecond);

// Each measured function and the reference it is compared with.
const std::map<std::string, std::string> kReferenceOf = {
    {"ToCharsWrite", "ToCharsWrite"},     {"SaveToStream", "ToCharsWrite"},
    {"SaveToFile", "ToCharsWrite"},       {"SaveToFileFlushingEveryLine", "ToCharsWrite"},
    {"FromCharsParse", "FromCharsParse"}, {"LoadFromStream", "FromCharsParse"},
    {"LoadFromFile", "FromCharsParse"},
};

std::string ReferenceOf(const std::string& name) {
    const auto it = kReferenceOf.find(name);
    return it == kReferenceOf.end() ? std::string() : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    const int result = bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& reporter) {
        reporter.PrintRatios(
            "Numbers per second against the reference of the same run:", "numbers/s", ReferenceOf);
    });
    std::error_code ignored;
    std::filesystem::remove_all(Data().folder, ignored);
    return result;
}
