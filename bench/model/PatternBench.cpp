// Pattern lookups and pattern-list loading, each compared with a plain reference measured in
// the same run (these machines are shared, so only the ratios mean something).
//
//   build/bench/model/pattern_bench [--benchmark_repetitions=5 ...]
//
// Lookups: AtAngle, AtAngleNorm and operator[] on a 360-point pattern against a linear
// interpolation over a sorted std::vector written here. Loading: a list of 10,000 patterns of
// 360 points read from its stream form against std::from_chars over the numbers of the same
// text. After
// Google Benchmark's table the program prints each as a ratio to its reference (above 1: faster).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/Tantennapatternlist.h"
#include "model/Tpattern.h"
#include "support/RatioReporter.h"

namespace {

constexpr std::size_t Count = 4096;
constexpr int ListPatterns = 10000;
constexpr int PatternPoints = 360;

struct Fixture {
    kv::TPattern pattern;
    std::vector<std::pair<double, double>> sorted;  // the same points for the reference
    std::vector<double> angles;                     // in [0, 360)
    std::vector<int> indexes;                       // in [0, 360]
};

Fixture& Lookup() {
    static Fixture f = [] {
        Fixture x;
        std::mt19937_64 random(17);
        std::uniform_real_distribution<double> value(-30.0, 0.0);
        std::uniform_real_distribution<double> jitter(0.0, 0.9);
        for (int i = 0; i < PatternPoints; ++i) {
            const double a = i + jitter(random);
            const double v = value(random);
            x.pattern.Add(a, v);
            x.sorted.emplace_back(a, v);
        }
        std::uniform_real_distribution<double> angle(0.0, 360.0);
        std::uniform_int_distribution<int> index(0, 360);
        for (std::size_t i = 0; i < Count; ++i) {
            x.angles.push_back(angle(random));
            x.indexes.push_back(index(random));
        }
        x.pattern.Normalize();
        return x;
    }();
    return f;
}

// The reference: binary search in a sorted vector, then the line between the neighbours,
// around 360 degrees.
double SortedVectorAt(const std::vector<std::pair<double, double>>& points, double a) {
    const auto at = std::lower_bound(points.begin(), points.end(), a,
                                     [](const auto& p, double x) { return p.first < x; });
    const auto& hi = at == points.end() ? points.front() : *at;
    const auto& lo = at == points.begin() ? points.back() : *(at - 1);
    const double x1 = lo.first > a ? lo.first - 360.0 : lo.first;
    const double x2 = hi.first < a ? hi.first + 360.0 : hi.first;
    return x1 == x2 ? lo.second : lo.second + (a - x1) * (hi.second - lo.second) / (x2 - x1);
}

template <typename Call>
void RunLookups(benchmark::State& state, std::size_t count, Call call) {
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            sum += call(i);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}

void SortedVectorInterp(benchmark::State& state) {
    Fixture& f = Lookup();
    RunLookups(state, Count, [&](std::size_t i) { return SortedVectorAt(f.sorted, f.angles[i]); });
}

void AtAngle(benchmark::State& state) {
    Fixture& f = Lookup();
    RunLookups(state, Count, [&](std::size_t i) { return f.pattern.AtAngle(f.angles[i]); });
}

void AtAngleNorm(benchmark::State& state) {
    Fixture& f = Lookup();
    RunLookups(state, Count, [&](std::size_t i) { return f.pattern.AtAngleNorm(f.angles[i]); });
}

void Subscript(benchmark::State& state) {
    Fixture& f = Lookup();
    RunLookups(state, Count, [&](std::size_t i) { return f.pattern[f.indexes[i]]; });
}

struct ListText {
    std::string list;   // the list's stream form
    int64_t count = 0;  // angles and values in it
};

const ListText& Texts() {
    static const ListText texts = [] {
        std::mt19937_64 random(23);
        std::uniform_real_distribution<double> value(-40.0, 0.0);
        kv::TAntennaPatternList list;
        for (int p = 0; p < ListPatterns; ++p) {
            kv::TAntennaPattern pattern;
            pattern.SetKey(p);
            pattern.SetCallSignBanner("CB" + std::to_string(p), "FM");
            for (int i = 0; i < PatternPoints; ++i) {
                pattern.Add(i, value(random));
            }
            list.Add(pattern);
        }
        ListText t;
        std::ostringstream out;
        out << list;
        t.list = out.str();
        t.count = int64_t{ListPatterns} * PatternPoints * 2;
        return t;
    }();
    return texts;
}

// The reference reads the same text: every token that is a number, with std::from_chars.
void FromCharsNumbers(benchmark::State& state) {
    const ListText& t = Texts();
    std::vector<double> values;
    for (auto _ : state) {
        values.clear();
        const char* p = t.list.data();
        const char* end = p + t.list.size();
        while (p < end) {
            while (p < end && (*p == ' ' || *p == '\n')) {
                ++p;
            }
            const char* token = p;
            while (p < end && *p != ' ' && *p != '\n') {
                ++p;
            }
            double v = 0.0;
            if (token != p && std::from_chars(token, p, v).ptr == p) {
                values.push_back(v);
            }
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.count);
}

// A stream over the text in place, so that loading is measured and not a copy of the text.
class TextBuffer : public std::streambuf {
  public:
    explicit TextBuffer(const std::string& text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

void LoadPatternList(benchmark::State& state) {
    const ListText& t = Texts();
    for (auto _ : state) {
        TextBuffer buffer(t.list);
        std::istream in(&buffer);
        kv::TAntennaPatternList list;
        in >> list;
        benchmark::DoNotOptimize(list.GetCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * t.count);
}

BENCHMARK(SortedVectorInterp);
BENCHMARK(AtAngle);
BENCHMARK(AtAngleNorm);
BENCHMARK(Subscript);
BENCHMARK(FromCharsNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPatternList)->Unit(benchmark::kMillisecond);

// Each measured function and the reference it is compared with.
const std::map<std::string, std::string> kReferenceOf = {
    {"SortedVectorInterp", "SortedVectorInterp"}, {"AtAngle", "SortedVectorInterp"},
    {"AtAngleNorm", "SortedVectorInterp"},        {"Subscript", "SortedVectorInterp"},
    {"FromCharsNumbers", "FromCharsNumbers"},     {"LoadPatternList", "FromCharsNumbers"},
};

std::string ReferenceOf(const std::string& name) {
    const auto it = kReferenceOf.find(name);
    return it == kReferenceOf.end() ? std::string() : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    const int result = bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& reporter) {
        reporter.PrintRatios(
            "Items per second (lookups, or numbers read) against the reference of the same run:",
            "items/s", ReferenceOf);
    });
    return result;
}
