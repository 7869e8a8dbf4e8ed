// The central reader's find and list queries on a sample central database of 200,000 stations
// (150,000 FM, 30,000 TV, 20,000 AM; VELMORA_CENTRAL_FM etc. change the numbers), on SQLite and
// on a PostgreSQL server started for the run, each compared with a scan of the same FM stations
// held in memory, in the same run. Each query's mean time to its first row is a counter.
//
//   build21/bench/data/central_bench [--benchmark_min_time=...]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Cp1252.h"
#include "common/Removeaccents.h"
#include "data/Tdm_korva.h"
#include "data/Todbccentral.h"
#include "data/Tsqlitecentral.h"
#include "model/Gcdist.h"
#include "support/RatioReporter.h"
#include "tools/Tlocalpostgres.h"
#include "tools/Tsamplecentral.h"

namespace {

using Clock = std::chrono::steady_clock;

// Unset or empty falls back; text that atoi cannot read gives 0.
int FromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text ? std::atoi(text) : fallback;
}

// FoldedCity is computed once at load so the city scan does not fold on every iteration.
struct TMemoryStation {
    std::string CallSign, Banner, City, FoldedCity;
    int Channel = 0;
    double Lat = 0, Lon = 0;
};

// The memory scan compares this form with "MONTR", where the reader's city query is given "montr".
std::string Fold(const std::string& text) {
    std::string t = kv::UpperCase(text);
    kv::RemoveUpperCaseAccents(t);
    return t;
}

// Everything the benchmarks share, made once.
struct TWorld {
    std::string Folder;
    kv::TLocalPostgres Postgres;
    std::string PostgresWhy;
    std::unique_ptr<kv::TDM_KORVA> Lite, Pg;
    std::vector<TMemoryStation> Stations;
    std::vector<std::pair<std::string, std::string>> Finds;

    TWorld() {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array, not a
        // literal.
        char pattern[] = "/tmp/central-bench.XXXXXX";
        Folder = ::mkdtemp(pattern);
        const kv::TSampleExtract::TSize size{FromEnvironment("VELMORA_CENTRAL_FM", 150000),
                                             FromEnvironment("VELMORA_CENTRAL_TV", 30000),
                                             FromEnvironment("VELMORA_CENTRAL_AM", 20000)};
        // The same sample object writes both databases, so SQLite and PostgreSQL hold the same
        // stations.
        kv::TSampleCentral sample(1, size);
        sample.SetStationsOnly(true);
        auto start = Clock::now();
        {
            // The block closes the writer before the reader opens the same file.
            kv::TSqliteCentral c(Folder + "/central.db", false);
            c.Open("", "");
            sample.Write(c, kv::TCentralDialect(kv::TCentralServer::SQLite, ""));
        }
        std::fprintf(stderr, "SQLite sample of %d stations written in %.1f s\n",
                     size.Fm + size.Tv + size.Am,
                     std::chrono::duration<double>(Clock::now() - start).count());
        kv::TCentralSettings lite;
        lite.Database = Folder + "/central.db";
        Lite = std::make_unique<kv::TDM_KORVA>(lite);

        // An empty result means the server started; otherwise the reason is kept for each
        // PostgreSQL benchmark's skip message.
        PostgresWhy = Postgres.Start();
        if (PostgresWhy.empty()) {
            start = Clock::now();
            {
                // The admin connection goes to the "postgres" database to create korva, and is
                // closed by its block before the new database is opened.
                kv::TOdbcCentral admin(Postgres.Connection("postgres", "owner"));
                admin.Open("", "");
                admin.Execute("CREATE DATABASE korva ENCODING 'UTF8' TEMPLATE template0");
            }
            kv::TOdbcCentral c(Postgres.Connection("korva", "owner"));
            c.Open("", "");
            sample.Write(c, kv::TCentralDialect(kv::TCentralServer::PostgreSQL, "korva"));
            // ANALYZE gives the planner statistics on the freshly loaded tables before anything is
            // timed.
            c.Execute("ANALYZE");
            std::fprintf(stderr, "PostgreSQL sample written in %.1f s\n",
                         std::chrono::duration<double>(Clock::now() - start).count());
            kv::TCentralSettings pg;
            pg.Backend = "odbc";
            pg.Database = Postgres.Connection("korva", "owner");
            pg.Schema = "korva";
            Pg = std::make_unique<kv::TDM_KORVA>(pg);
        } else {
            std::fprintf(stderr, "PostgreSQL not measured: %s\n", PostgresWhy.c_str());
        }

        // The reference: the same FM stations, read once into memory.
        Lite->FmStationListAllCallSign();
        kv::TClientDataSet& d = Lite->ClientDataSetFm;
        for (bool more = d.First(); more; more = d.Next()) {
            TMemoryStation s;
            s.CallSign = d.GetText("CallSign");
            s.Banner = d.GetText("BannerCode");
            s.City = d.GetText("City");
            s.FoldedCity = Fold(s.City);
            s.Channel = d.GetInt("Channel");
            s.Lat = d.GetFloat("Latitude");
            s.Lon = d.GetFloat("Longitude");
            Stations.push_back(std::move(s));
        }
        // The stride gives about a thousand find keys: with 150,000 stations the step is 151, and
        // indices 0 to 149,943 make 994 pairs.
        for (size_t i = 0; i < Stations.size(); i += Stations.size() / 997 + 1)
            Finds.emplace_back(Stations[i].CallSign, Stations[i].Banner);
        std::fprintf(stderr, "%zu FM stations in memory\n", Stations.size());
    }
    // The readers are released before the folder is removed, so the SQLite file is closed first.
    ~TWorld() {
        Lite.reset();
        Pg.reset();
        std::error_code ignored;
        std::filesystem::remove_all(Folder, ignored);
    }
};

// A function-local static: the world is built by the first benchmark that runs, and not at all
// when a filter selects none.
TWorld& World() {
    static TWorld world;
    return world;
}

kv::TGeoCoord Montreal() {
    kv::TGeoCoord c;
    // Multiplying by pi/180 turns degrees into radians: 45.5017 becomes about 0.7942.
    c.SetLatRad(45.5017 * 0.017453292519943295);
    c.SetLonRad(-73.5673 * 0.017453292519943295);
    return c;
}

enum TQuery { qFind, qCity, qCallSign, qChannel, qCircle };

// One query on a reader; the mean time to its first row becomes a counter.
void Central(benchmark::State& state, bool postgres, TQuery query) {
    TWorld& w = World();
    kv::TDM_KORVA* db = postgres ? w.Pg.get() : w.Lite.get();
    // Pg is null when PostgreSQL did not start.
    if (db == nullptr) {
        state.SkipWithError(("PostgreSQL not started: " + w.PostgresWhy).c_str());
        return;
    }
    Clock::time_point start, first;
    bool seen = false;
    // The observer stamps only the first row of each query, because seen is reset before every
    // iteration.
    db->SetQueryRowObserver([&] {
        if (!seen) {
            first = Clock::now();
            seen = true;
        }
    });
    double firstRow = 0;
    size_t i = 0, rows = 0;
    kv::TFm fm;
    for (auto _ : state) {
        seen = false;
        start = Clock::now();
        switch (query) {
            case qFind: {
                // The keys are cycled so that successive finds ask for different stations.
                const auto& [call, banner] = w.Finds[i++ % w.Finds.size()];
                db->FmStationFind(call, banner, fm, false);
                break;
            }
            case qCity:
                db->FmStationListCity("montr");
                break;
            case qCallSign:
                db->FmStationListCallSign("CBA");
                break;
            case qChannel:
                db->FmStationListChannels(229);
                break;
            case qCircle:
                db->FmStationListCircle(25, Montreal());
                break;
        }
        rows += static_cast<size_t>(db->FmStationListRecordCount());
        if (seen)
            firstRow += std::chrono::duration<double, std::milli>(first - start).count();
    }
    // Cleared because the observer captures this function's locals by reference.
    db->SetQueryRowObserver(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
    state.counters["first_row_ms"] = firstRow / static_cast<double>(state.iterations());
}

// The same answer from the stations in memory: a scan, the matches copied and ordered.
void Memory(benchmark::State& state, TQuery query) {
    TWorld& w = World();
    const kv::TGeoCoord centre = Montreal();
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        std::vector<const TMemoryStation*> found;
        // The find key is drawn on every iteration, whatever the query.
        const auto& [call, banner] = w.Finds[i++ % w.Finds.size()];
        for (const TMemoryStation& s : w.Stations) {
            bool match = false;
            switch (query) {
                case qFind:
                    match = s.CallSign == call && s.Banner == banner;
                    break;
                case qCity:
                    // A city shorter than five bytes compares as a whole with "MONTR" and does not
                    // match.
                    match = s.FoldedCity.compare(0, 5, "MONTR") == 0;
                    break;
                case qCallSign:
                    match = s.CallSign.compare(0, 3, "CBA") == 0;
                    break;
                case qChannel:
                    match = s.Channel == 229;
                    break;
                case qCircle:
                    match = kv::GcDist(centre.GetLatRad(), centre.GetLonRad(), s.Lat, s.Lon) <= 25;
                    break;
            }
            if (match)
                found.push_back(&s);
        }
        // The matches are copied and ordered by city, then call sign, to match the work of
        // building a result set.
        std::vector<TMemoryStation> copies;
        for (const TMemoryStation* s : found) copies.push_back(*s);
        std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
            return a.City != b.City ? a.City < b.City : a.CallSign < b.CallSign;
        });
        rows += copies.size();
        // Keeps the compiler from dropping the scan whose result is otherwise unused.
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, TQuery> queries[] = {{"Find", qFind},
                                                      {"ListCity", qCity},
                                                      {"ListCallSign", qCallSign},
                                                      {"ListChannel", qChannel},
                                                      {"ListCircle", qCircle}};
    // Each query is registered three times, named "<query>_Memory", "<query>_SQLite" and
    // "<query>_PostgreSQL".
    for (const auto& [name, query] : queries) {
        const std::string n = name;
        const TQuery q = query;
        // Real time, because the readers' time spent waiting on the database server is part of the
        // cost.
        benchmark::RegisterBenchmark((n + "_Memory").c_str(), [q](benchmark::State& s) {
            Memory(s, q);
        })->UseRealTime();
        benchmark::RegisterBenchmark((n + "_SQLite").c_str(), [q](benchmark::State& s) {
            Central(s, false, q);
        })->UseRealTime();
        benchmark::RegisterBenchmark((n + "_PostgreSQL").c_str(), [q](benchmark::State& s) {
            Central(s, true, q);
        })->UseRealTime();
    }
    return bench::RunWithRatios(argc, argv, [](const bench::TRatioReporter& reporter) {
        reporter.PrintRatios("Central reader against a scan of the same stations in memory",
                             "queries/s", [](const std::string& name) {
                                 // Pairs each reader with its scan: "Find_SQLite" is cut at the
                                 // last '_' and gives "Find_Memory"; a Memory name maps to an
                                 // empty string and gets no ratio.
                                 const size_t cut = name.rfind('_');
                                 return name.substr(cut + 1) == "Memory"
                                            ? std::string()
                                            : name.substr(0, cut) + "_Memory";
                             });
    });
}
