// Calls per second of the great-circle functions, each compared with a plain haversine distance
// measured in the same run (these machines are shared, so only the ratios mean something).
//
//   build/bench/model/greatcircle_bench [--benchmark_repetitions=5 ...]
//
// After Google Benchmark's own table the program prints every function's speed as a ratio to
// the haversine reference (above 1: faster than the reference).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/Gcbear.h"
#include "model/Gccoord.h"
#include "model/Gcdist.h"
#include "model/Geoconst.h"
#include "model/Tgeocoord.h"
#include "support/RatioReporter.h"

namespace {

constexpr std::size_t Count = 4096;
constexpr const char* Reference = "Haversine";

struct Sample {
    kv::TGeoCoord from;
    kv::TGeoCoord to;
    double dist;  // km, from -> to
    double bear;  // radians, from -> to
};

const std::vector<Sample>& Samples() {
    static const std::vector<Sample> samples = [] {
        std::mt19937_64 random(1213);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<Sample> s(Count);
        for (Sample& x : s) {
            x.from.SetLatRad(std::asin(2 * unit(random) - 1));
            x.from.SetLonRad((2 * unit(random) - 1) * kv::Pi);
            x.to.SetLatRad(std::asin(2 * unit(random) - 1));
            x.to.SetLonRad((2 * unit(random) - 1) * kv::Pi);
            x.dist = -1.0;
            kv::GcBear(x.from, x.to, x.dist, x.bear);
        }
        return s;
    }();
    return samples;
}

// The reference: the textbook haversine distance on the same sphere.
double Haversine(double lat1, double lon1, double lat2, double lon2) {
    const double sinLat = std::sin((lat2 - lat1) * 0.5);
    const double sinLon = std::sin((lon2 - lon1) * 0.5);
    const double h = sinLat * sinLat + std::cos(lat1) * std::cos(lat2) * sinLon * sinLon;
    return 2.0 * kv::EarthRadius_km * std::asin(std::sqrt(std::fmin(1.0, h)));
}

template <typename Call>
void Run(benchmark::State& state, Call call) {
    const std::vector<Sample>& samples = Samples();
    for (auto _ : state) {
        double sum = 0.0;
        for (const Sample& s : samples) {
            sum += call(s);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(samples.size()));
}

void Haversine(benchmark::State& state) {
    Run(state, [](const Sample& s) {
        return Haversine(s.from.GetLatRad(), s.from.GetLonRad(), s.to.GetLatRad(),
                         s.to.GetLonRad());
    });
}

void GcDist(benchmark::State& state) {
    Run(state, [](const Sample& s) { return kv::GcDist(s.from, s.to); });
}

// The usual call: the distance is computed on the way.
void GcBear(benchmark::State& state) {
    Run(state, [](const Sample& s) { return kv::GcBear(s.from, s.to); });
}

void GcBearKnownDistance(benchmark::State& state) {
    Run(state, [](const Sample& s) {
        double dist = s.dist;
        return kv::GcBear(s.from, s.to, dist);
    });
}

void GcCoord(benchmark::State& state) {
    Run(state, [](const Sample& s) {
        const kv::TGeoCoord dest = kv::GcCoord(s.from, s.dist, s.bear);
        return dest.GetLatRad() + dest.GetLonRad();
    });
}

BENCHMARK(Haversine);
BENCHMARK(GcDist);
BENCHMARK(GcBear);
BENCHMARK(GcBearKnownDistance);
BENCHMARK(GcCoord);

}  // namespace

int main(int argc, char** argv) {
    const int result = bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& reporter) {
        reporter.PrintRatios("Calls per second against the Haversine reference (same run):",
                             "calls/s", [](const std::string&) { return std::string(Reference); });
    });
    return result;
}
