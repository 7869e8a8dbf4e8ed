// Propagation tables and border distances, each compared with a reference measured in the same
// run (these machines are shared, so only the ratios mean something):
//
//   Field, Dist   calls per second of TF5050Tables, against evaluating the closed formula
//                 E = A + B log10(h) - C log10(d) the generated curve file was made from;
//   BorderDist    sites per second over 50,000 border points, against a plain haversine loop
//                 over the same points.
//
//   build/bench/model/propagation_borders_bench [--benchmark_repetitions=5 ...]
//
// The data files are generated in a temporary folder, with a registry file of their own there
// (the user's registry is not touched); both are removed at the end.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "common/Registry.h"
#include "model/Gcdist.h"
#include "model/Geoconst.h"
#include "model/Tborders.h"
#include "model/Tf5050tables.h"
#include "support/RatioReporter.h"

namespace {

// These three constants feed both the generated curve file and Formula, so Field read from the
// tables should land on the closed formula; for example h = 100 and d = 10 give 106.9 + 40 − 40 =
// 106.9.
constexpr double A = 106.9;
constexpr double B = 20.0;
constexpr double C = 40.0;
constexpr int BorderPoints = 50000;
constexpr std::size_t Sites = 64;
constexpr std::size_t Queries = 4096;

// Empty until Setup stores the mkdtemp folder here; Teardown removes whatever path it then holds.
std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The reference for Field and Dist, and also the source of every field value written into the
// curve file.
double Formula(double h, double d) {
    return A + B * std::log10(h) - C * std::log10(d);
}

// Fifteen heights in ascending order, from 30 to 1600; CurveFileText writes them as each block's
// header row.
std::vector<double> Heights() {
    return {30, 37.5, 50, 75, 100, 150, 200, 300, 400, 500, 600, 800, 1000, 1200, 1600};
}

// Distances grow geometrically by 12% a row: j = 0 gives 2 km, and j = 39, the last row written,
// gives about 166 km.
double Distance(int j) {
    return 2.0 * std::pow(1.12, j);
}

// Three identical blocks, each a height row and then 40 rows of a distance followed by one field
// value per height; %.17g writes every double with enough digits to read back the same value.
std::string CurveFileText() {
    std::string text = "GENERATED CURVES\n";
    for (int block = 0; block < 3; ++block) {
        text += "  DIST(KM)   HEIGHTS\n";
        for (double h : Heights()) {
            text += kv::FormatC(" %.17g", h);
        }
        text += "\n";
        for (int j = 0; j < 40; ++j) {
            text += kv::FormatC("%.17g", Distance(j));
            for (double h : Heights()) {
                text += kv::FormatC(" %.17g", Formula(h, Distance(j)));
            }
            text += "\n";
        }
    }
    return text;
}

struct BorderPoint {
    double lat;  // radians
    double lon;
};

// A random walk of 50,000 points across the north of the continent, written as kind 2.
std::vector<BorderPoint>& Border() {
    static std::vector<BorderPoint> points;
    return points;
}

// Each line holds five points and each header line covers up to 99 lines, so the 10,000 lines make
// 101 full blocks and a last block of 1 line; "   0   0" ends the file.
std::string BorderFileText() {
    std::mt19937_64 random(50000);
    std::uniform_real_distribution<double> step(-0.02, 0.02);
    std::string text = "GENERATED BORDERS\n*\n";
    const int lines = BorderPoints / 5;
    double lat = 45.0;
    double lon = 60.0;  // west positive in the file
    std::string block;
    int written = 0;
    for (int line = 0; line < lines; ++line) {
        for (int k = 0; k < 5; ++k) {
            // Latitude is clamped to 40–80 and longitude to 55–140; longitude drifts by 0.0016 per
            // point plus a step of at most ±0.002.
            lat = std::fmin(80.0, std::fmax(40.0, lat + step(random)));
            lon = std::fmin(140.0, std::fmax(55.0, lon + 0.0016 + step(random) * 0.1));
            // The file keeps two decimals, so the loaded points are rounded; Setup copies the
            // loaded points, which keeps HaversineLoop on the same coordinates that BorderDist
            // uses.
            block += kv::FormatC("  %6.2f%7.2f", lat, lon);
        }
        block += "\n";
        // Headers count at most 99 lines.
        if (++written == 99 || line == lines - 1) {
            // The header gives kind 2 and the number of lines that follow it, and it is written
            // ahead of the lines it counts.
            text += kv::FormatC("%4d  %2d\n", 2, written) + block;
            block.clear();
            written = 0;
        }
    }
    return text + "   0   0\n";
}

struct Fixture {
    std::unique_ptr<kv::TF5050Tables> Tables;
    std::unique_ptr<kv::TBorders> Borders;
    std::vector<std::pair<double, double>> HeightDist;
    std::vector<BorderPoint> SitesRad;
};

Fixture& Data() {
    static Fixture data;
    return data;
}

void Setup() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset; mkdtemp replaces the trailing XXXXXX in place, which is
    // why the buffer must be writable.
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/kv_bench_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    Folder() = pattern;
    ::setenv("VELMORA_REGISTRY", (Folder() / "registry.reg").c_str(), 1);
    WriteFile(Folder() / "F5050.DAT", CurveFileText());
    WriteFile(Folder() / "DBORDERS.DAT", BorderFileText());
    {
        kv::TRegistry registry;
        registry.OpenKey("Software\\Orvant\\Misc", true);
        kv::TRegistryUpdate update(registry);
        registry.WriteString("F5050", (Folder() / "F5050.DAT").string());
        registry.WriteString("BORDERS", (Folder() / "DBORDERS.DAT").string());
        update.Commit();
    }
    Fixture& data = Data();
    data.Tables = std::make_unique<kv::TF5050Tables>();
    data.Borders = std::make_unique<kv::TBorders>();
    if (!data.Tables->Good() || data.Borders->GetStatus() != 0) {
        std::fprintf(stderr, "generated files not loaded: %d, %s\n", data.Tables->GetMsgInitTable(),
                     data.Borders->GetStatusText().c_str());
        std::exit(1);
    }
    // Block 2 matches the kind written into the generated file.
    const kv::TBorderBlock& block = data.Borders->Block(2);
    for (int k = 0; k < block.GetCount(); ++k) {
        Border().push_back({block.GetPoint(k).GetLatRad(), block.GetPoint(k).GetLonRad()});
    }
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t n = 0; n < Queries; ++n) {
        // Log-uniform draws: heights fall in 30–1600 and distances in 2 km to Distance(39), both
        // inside the generated table, so no query leaves it; unit = 0.5 gives h = √(30·1600) ≈ 219
        // m.
        const double h = std::pow(10.0, std::log10(30.0) + unit(random) * std::log10(1600.0 / 30));
        const double d =
            std::pow(10.0, std::log10(2.0) + unit(random) * std::log10(Distance(39) / 2));
        data.HeightDist.emplace_back(h, d);
    }
    for (std::size_t n = 0; n < Sites; ++n) {
        // Sites span latitudes 42–78° and longitudes −58 to −138°, the opposite sign of the file's
        // west-positive values.
        data.SitesRad.push_back({(42.0 + unit(random) * 36.0) * kv::DegToRad,
                                 -(58.0 + unit(random) * 80.0) * kv::DegToRad});
    }
}

void Teardown() {
    // The loaded objects are released before their files are removed; the error_code stops
    // remove_all from throwing.
    Data().Borders.reset();
    Data().Tables.reset();
    std::error_code ignored;
    std::filesystem::remove_all(Folder(), ignored);
}

template <typename Call>
void RunQueries(benchmark::State& state, Call call) {
    const auto& queries = Data().HeightDist;
    // The sum is passed to DoNotOptimize so the calls cannot be dropped; each iteration counts all
    // 4096 queries.
    for (auto _ : state) {
        double sum = 0.0;
        for (const auto& [h, d] : queries) {
            sum += call(h, d);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(queries.size()));
}

void ClosedFormula(benchmark::State& state) {
    RunQueries(state, [](double h, double d) { return Formula(h, d); });
}

void Field(benchmark::State& state) {
    RunQueries(state, [](double h, double d) {
        double field = 0.0;
        // Table 1 is read into the output argument.
        Data().Tables->Field(1, h, d, field);
        return field;
    });
}

// The field at (h, d) is known; Dist finds d again.
void Dist(benchmark::State& state) {
    RunQueries(state, [](double h, double d) {
        double dist = 0.0;
        // The target field comes from the closed formula at the query's (h, d), so the distance
        // that is found should be close to d.
        Data().Tables->Dist(1, h, dist, Formula(h, d));
        return dist;
    });
}

double Haversine(double lat1, double lon1, double lat2, double lon2) {
    const double sinLat = std::sin((lat2 - lat1) * 0.5);
    const double sinLon = std::sin((lon2 - lon1) * 0.5);
    const double h = sinLat * sinLat + std::cos(lat1) * std::cos(lat2) * sinLon * sinLon;
    // fmin keeps rounding from pushing h above 1, which would make asin return NaN.
    return 2.0 * kv::EarthRadius_km * std::asin(std::sqrt(std::fmin(1.0, h)));
}

template <typename Call>
void RunSites(benchmark::State& state, Call call) {
    const auto& sites = Data().SitesRad;
    // One item is one site, which costs a full pass over the 50,000 border points in the
    // reference.
    for (auto _ : state) {
        double sum = 0.0;
        for (const BorderPoint& s : sites) {
            sum += call(s);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(sites.size()));
}

void HaversineLoop(benchmark::State& state) {
    RunSites(state, [](const BorderPoint& s) {
        // Any real distance is smaller than 1e300, so the first point always replaces it.
        double best = 1e300;
        for (const BorderPoint& p : Border()) {
            best = std::fmin(best, Haversine(s.lat, s.lon, p.lat, p.lon));
        }
        return best;
    });
}

void BorderDist(benchmark::State& state) {
    RunSites(state, [](const BorderPoint& s) {
        double d2 = 0, d3 = 0, d4 = 0, d5 = 0;
        // All four distances are filled, but only d2 enters the sum.
        Data().Borders->BorderDist(s.lat, s.lon, d2, d3, d4, d5);
        return d2;
    });
}

BENCHMARK(ClosedFormula);
BENCHMARK(Field);
BENCHMARK(Dist);
BENCHMARK(HaversineLoop);
BENCHMARK(BorderDist);

// Each measured function and the reference it is compared with.
const std::map<std::string, std::string> References = {
    {"Field", "ClosedFormula"}, {"Dist", "ClosedFormula"}, {"BorderDist", "HaversineLoop"}};

// Names not in the map, such as the two references, get an empty string.
std::string ReferenceOf(const std::string& name) {
    const auto it = References.find(name);
    return it == References.end() ? std::string() : it->second;
}

}  // namespace

int main(int argc, char** argv) {
    // Setup must run before any benchmark touches Data(), and Teardown runs only after the ratios
    // are printed.
    Setup();
    const int result = bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& reporter) {
        reporter.PrintRatios("Rates against the reference of the same run (above 1: faster):",
                             "per second", ReferenceOf);
    });
    Teardown();
    return result;
}
