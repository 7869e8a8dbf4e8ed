// The extract reader on the sample extract (200,000 FM stations by default, with its TV and AM
// stations, contours and patterns, indexed by tools/listmdx.dat), each question against the same
// question put to SQLite, loaded from the same tables by this benchmark into an in-memory
// database with indexes on the same keys, in the same run.
//
// Run: data_bench [FM [TV AM]] [--benchmark_repetitions=3]   (files under $TMPDIR, removed)
//
// The reader answers with the rows copied into its in-memory table, sorted as its lists are;
// SQLite's answer is read into rows of the same fields in the same order. Case-blind questions
// (call signs, contours) use SQLite's NOCASE collation on indexes of the same keys.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Cp1252.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "data/Tdm_zelb.h"
#include "index/Tmdxcreator.h"
#include "model/Geobox.h"
#include "model/Tgeocoord.h"
#include "support/RatioReporter.h"
#include "tools/Tsampleextract.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbfield.h"

namespace {

// Extract sizes as FM, TV and AM station counts. main overwrites them from leading numeric
// arguments, and Data reads them on its first call, so they must be set before Data runs.
kv::TSampleExtract::TSize gSize{200000, 50000, 20000};
// Set only after the temporary folder exists. main removes the folder only when this is true.
bool gMade = false;  // the extract and the database exist

// Every setup and query failure ends the run here with status 1, so no benchmark is ever timed on
// a half-built fixture.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "data_bench: %s\n", what.c_str());
    std::exit(1);
}

// One FM row as read back from SQLite. The same values feed both the reader's calls and the SQLite
// parameters, so both sides are asked about the same station.
struct Station {
    std::string Call, Banner, City;
    double Lat = 0, Lon = 0;  // packed DDMMSS.s as stored, longitude west positive
};

// Built once by Data. Dir holds the extract's .DBF and .MDX files and, in File, the on-disk copy
// of the in-memory database Db.
struct Fixture {
    std::string Dir;
    std::string File;  // the same database on disk
    sqlite3* Db = nullptr;
    std::vector<Station> Picks;  // stations the questions ask about
    // Upper-cased city prefixes, one for each pick, in the same order as Picks.
    std::vector<std::string> CityPrefixes;
};

// Parses a stored number field, skipping leading blanks. An all-blank or empty text, or one whose
// first non-blank part yields no number (used stays 0), gives 0. For example, "  12.5" skips two
// blanks and parses 12.5.
double Number(const std::string& text) {
    size_t used = 0;
    const std::string_view view(text);
    const size_t start = view.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return 0;
    }
    const double value = kv::ParseFloatPrefix(view.substr(start), used);
    return used == 0 ? 0 : value;
}

// Runs SQL that returns no rows; any error stops the run with the statement and SQLite's message.
void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        Die(sql + ": " + (error != nullptr ? error : "?"));
    }
}

// Copies a table of the extract into SQLite: the named fields, text trimmed, numbers parsed;
// `extra` adds computed columns from the record's texts.
void Load(sqlite3* db, const std::string& folder, const std::string& file, const std::string& table,
          const std::vector<std::pair<std::string, char>>& fields,
          const std::vector<std::string>& extraNames = {},
          const std::function<std::vector<std::string>(const std::vector<std::string>&)>& extra =
              nullptr) {
    // Builds the column list and the matching ? marks together. For example,
    // {{"PATT_KEY",'N'},{"HOR_VER",'C'}} gives "patt_key REAL, hor_ver TEXT" and "?, ?". Extra
    // columns are always TEXT and come after the fields.
    std::string columns, marks;
    for (const auto& [name, type] : fields) {
        columns +=
            (columns.empty() ? "" : ", ") + kv::LowerCase(name) + (type == 'N' ? " REAL" : " TEXT");
        marks += marks.empty() ? "?" : ", ?";
    }
    for (const std::string& name : extraNames) {
        columns += ", " + name + " TEXT";
        marks += ", ?";
    }
    Exec(db, "CREATE TABLE " + table + " (" + columns + ")");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, ("INSERT INTO " + table + " VALUES (" + marks + ")").c_str(), -1,
                       &insert, nullptr);
    // Opened read-only with error display off, so a failed open comes back through ErrorMessage
    // and ends the run.
    kv::TXbContext context;
    context.ReadOnly = true;
    context.ErrorDisplay = false;
    kv::TXbTable* t = context.Open(folder + "/" + file);
    if (t == nullptr) {
        Die(context.ErrorMessage());
    }
    std::vector<kv::TXbField> xb;
    // One field accessor per requested field, in the same order, so xb[i], fields[i] and parameter
    // i + 1 all refer to the same column.
    for (const auto& field : fields) xb.emplace_back(*t, field.first);
    // All inserts share one transaction, so the load commits once instead of once per row.
    Exec(db, "BEGIN");
    std::vector<std::string> texts(fields.size());
    // Walks every record from Top until Skip reports the end. An empty table inserts nothing.
    for (bool more = t->Top(); more; more = t->Skip()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            // Every field, numeric or not, is trimmed into texts, and those trimmed texts are also
            // what extra receives, indexed as in fields.
            texts[i] = kv::Trim(xb[i].Str());
            if (fields[i].second == 'N') {
                sqlite3_bind_double(insert, static_cast<int>(i + 1), Number(texts[i]));
            } else {
                // SQLITE_TRANSIENT makes SQLite copy the text, because texts[i] is overwritten by
                // the next record.
                sqlite3_bind_text(insert, static_cast<int>(i + 1), texts[i].c_str(), -1,
                                  SQLITE_TRANSIENT);
            }
        }
        if (extra) {
            const std::vector<std::string> values = extra(texts);
            for (size_t i = 0; i < values.size(); ++i) {
                // Extra values take the parameters after the last field: for fm with 21 fields,
                // city_key is parameter 22.
                sqlite3_bind_text(insert, static_cast<int>(fields.size() + i + 1),
                                  values[i].c_str(), -1, SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(insert) != SQLITE_DONE) {
            Die(sqlite3_errmsg(db));
        }
        // Reset lets the one prepared insert run again for the next record; its bindings are all
        // replaced before the next step.
        sqlite3_reset(insert);
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(insert);
}

// The order matters: the fm city_key callback reads CITY as texts[2], so CITY must stay the third
// entry.
const std::vector<std::pair<std::string, char>> kFmFields = {
    {"CALL_SIGN", 'C'}, {"BANNER", 'C'},     {"CITY", 'C'},      {"PROVINCE", 'C'},
    {"CHANNEL", 'N'},   {"FREQUENCY", 'N'},  {"CLASS", 'C'},     {"ERPHAV", 'N'},
    {"ERPHPK", 'N'},    {"ERPVAV", 'N'},     {"ERPVPK", 'N'},    {"LATITUDE", 'N'},
    {"LONGITUDE", 'N'}, {"ANT_MODE", 'C'},   {"BEAM_TILT", 'N'}, {"SS_CODE", 'C'},
    {"EHAATT", 'N'},    {"GROUND_LEV", 'N'}, {"OVERALL_H", 'N'}, {"RAD_CENTER", 'N'},
    {"NETWORK", 'C'}};
// Must name the same columns as kFmFields, lower-cased and in the same order, since Load
// lower-cases the field names to make the fm columns.
const char* const kFmColumns =
    "call_sign, banner, city, province, channel, frequency, class, erphav, erphpk, erpvav, "
    "erpvpk, latitude, longitude, ant_mode, beam_tilt, ss_code, ehaatt, ground_lev, overall_h, "
    "rad_center, network";

Fixture& Data() {
    // Built on the first call only, as a function-local static. That first call writes the
    // extract, builds its indexes and loads SQLite, which is why main calls Data before any
    // timing.
    static Fixture f = [] {
        Fixture d;
        const char* tmp = std::getenv("TMPDIR");
        std::string folder =
            std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/velmora_databench.XXXXXX";
        // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder.
        if (::mkdtemp(folder.data()) == nullptr) {
            Die("cannot make a temporary folder");
        }
        d.Dir = folder;
        gMade = true;
        std::fprintf(stderr, "data_bench: writing the sample extract (%d FM, %d TV, %d AM)...\n",
                     gSize.Fm, gSize.Tv, gSize.Am);
        // The sample tables are written first, because the .MDX build and every Load below read
        // them from Dir.
        kv::TSampleExtract(20, gSize).WriteTables(d.Dir);
        std::fprintf(stderr, "data_bench: building its .MDX files...\n");
        kv::TMdxCreator creator;
        // The listing of tags is validated before CreateMdx; an invalid listing ends the run with
        // the validator's message.
        creator.SetMdxListingFile(LISTMDX);
        creator.SetDatabasePath(d.Dir);
        std::string message;
        if (!creator.ValidateMdxListingFile(message)) {
            Die(message);
        }
        creator.CreateMdx(nullptr);

        std::fprintf(stderr, "data_bench: loading SQLite...\n");
        // The in-memory database answers the Memory form. Its on-disk copy, written below, serves
        // the File and Reopen forms.
        sqlite3_open(":memory:", &d.Db);
        Load(d.Db, d.Dir, "FMSTATIO.DBF", "fm", kFmFields, {"city_key"},
             [](const std::vector<std::string>& t) {
                 // The key of UPPER(CITY): blank-padded like the tag's.
                 std::string key = kv::UpperCase(t[2]);
                 return std::vector<std::string>{key};
             });
        // No extra columns here: contours are matched on the stored calls_banr key as is, with
        // ContourParams building that key.
        Load(d.Db, d.Dir, "CONTOURS.DBF", "contours",
             {{"CALLS_BANR", 'C'}, {"AZIMUTH", 'N'}, {"VALU_DIST", 'N'}, {"NAME", 'C'}});
        Load(d.Db, d.Dir, "APATSTAT.DBF", "apatstat", {{"CALLS_BANR", 'C'}, {"PATT_KEY", 'N'}},
             {"call", "banner"}, [](const std::vector<std::string>& t) {
                 // Splits the combined key in Cp1252 bytes, so a multi-byte UTF-8 letter counts as
                 // one: bytes 0–11 are the call, bytes 12–13 the banner. Padding with 14 blanks
                 // keeps substr(12, 2) in range for short keys. For example, "ABCD" becomes 18
                 // bytes, giving call "ABCD" and an empty banner after trimming.
                 const std::string bytes = kv::Utf8ToCp1252(t[0]) + std::string(14, ' ');
                 return std::vector<std::string>{kv::Trim(kv::Cp1252ToUtf8(bytes.substr(0, 12))),
                                                 kv::Trim(kv::Cp1252ToUtf8(bytes.substr(12, 2)))};
             });
        Load(d.Db, d.Dir, "APATDESC.DBF", "apatdesc",
             {{"PATT_KEY", 'N'},
              {"HOR_VER", 'C'},
              {"PATT_TYPE", 'C'},
              {"NUMPOINTS", 'N'},
              {"PATT_DATE", 'C'}});
        // Indexes on the keys of the tags of the extract's .MDX files.
        Exec(d.Db,
             "CREATE INDEX fm_callsign ON fm (call_sign COLLATE NOCASE, banner COLLATE "
             "NOCASE)");
        // city_key holds UPPER(CITY), so the city range queries compare already upper-cased text
        // on a plain index, without NOCASE.
        Exec(d.Db, "CREATE INDEX fm_city ON fm (city_key)");
        Exec(d.Db, "CREATE INDEX fm_channel ON fm (channel)");
        Exec(d.Db, "CREATE INDEX fm_frequency ON fm (frequency)");
        Exec(d.Db,
             "CREATE INDEX contours_callsbanr ON contours (calls_banr COLLATE NOCASE, name "
             "COLLATE NOCASE)");
        Exec(d.Db, "CREATE INDEX apatstat_callsbanr ON apatstat (calls_banr COLLATE NOCASE)");
        Exec(d.Db,
             "CREATE INDEX apatstat_call ON apatstat (call COLLATE NOCASE, banner COLLATE "
             "NOCASE)");
        Exec(d.Db, "CREATE INDEX apatdesc_key ON apatdesc (patt_key)");
        // ANALYZE gathers index statistics for the query planner. It runs before the copy below,
        // so the file carries them too.
        Exec(d.Db, "ANALYZE");
        d.File = d.Dir + "/reference.sqlite";
        // The copy is written after every index and ANALYZE, so the file-based forms query the
        // same indexed data as the in-memory one.
        Exec(d.Db, "VACUUM INTO '" + d.File + "'");

        // The stations asked about: every 997th, with its place.
        sqlite3_stmt* pick = nullptr;
        // The rowids of a freshly filled table run from 1 to N, so this picks rows 1, 998, 1995, …
        // For 200,000 stations that gives 201 picks, the last at rowid 199,401.
        sqlite3_prepare_v2(d.Db,
                           "SELECT call_sign, banner, city, latitude, longitude FROM fm WHERE "
                           "rowid % 997 = 1",
                           -1, &pick, nullptr);
        while (sqlite3_step(pick) == SQLITE_ROW) {
            Station s;
            s.Call = reinterpret_cast<const char*>(sqlite3_column_text(pick, 0));
            s.Banner = reinterpret_cast<const char*>(sqlite3_column_text(pick, 1));
            s.City = reinterpret_cast<const char*>(sqlite3_column_text(pick, 2));
            s.Lat = sqlite3_column_double(pick, 3);
            s.Lon = sqlite3_column_double(pick, 4);
            d.Picks.push_back(s);
            // The prefix is cut at 5 Cp1252 bytes and converted back, so an accented letter is
            // never split. For example, "Springfield" gives "SPRIN".
            d.CityPrefixes.push_back(
                kv::Cp1252ToUtf8(kv::Utf8ToCp1252(kv::UpperCase(s.City)).substr(0, 5)));
        }
        sqlite3_finalize(pick);
        // Stops the run on an empty extract; otherwise Pick's modulo would divide by zero.
        if (d.Picks.empty()) {
            Die("no stations");
        }
        return d;
    }();
    return f;
}

// One row of a list, read from SQLite as the reader copies it.
struct Row {
    // Columns are split by SQLite's type: text goes to Texts and anything else to Numbers. SQLite
    // returns 0.0 for a NULL read as double.
    std::vector<std::string> Texts;
    std::vector<double> Numbers;
};

// Runs a prepared query with its text parameters and reads every row.
size_t ReadRows(sqlite3_stmt* statement, const std::vector<std::string>& texts,
                const std::vector<double>& numbers = {}) {
    // Parameters are numbered from 1: texts first, then numbers continue the count. For example,
    // the circle query has no texts, so its four numbers bind ?1 to ?4.
    int n = 1;
    for (const std::string& t : texts) {
        // SQLITE_STATIC is enough because the bound strings belong to the caller's parameters,
        // which outlive every step below.
        sqlite3_bind_text(statement, n++, t.c_str(), static_cast<int>(t.size()), SQLITE_STATIC);
    }
    for (const double v : numbers) sqlite3_bind_double(statement, n++, v);
    std::vector<Row> rows;
    // Each row is fully copied into strings and doubles, so SQLite pays for materializing its
    // answer as the reader does for its table.
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
                row.Texts.emplace_back(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement, c)));
            } else {
                row.Numbers.push_back(sqlite3_column_double(statement, c));
            }
        }
        rows.push_back(std::move(row));
    }
    // Reset and cleared bindings leave the prepared statement ready for the next question with
    // fresh parameters.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // Only the count leaves; the benchmarks average it into their rows counter.
    return rows.size();
}

sqlite3_stmt* Prepare(const std::string& sql, sqlite3* db = nullptr) {
    // A null db means the in-memory fixture database. A statement that fails to prepare ends the
    // run with its SQL.
    db = db != nullptr ? db : Data().Db;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        Die(sql + ": " + sqlite3_errmsg(db));
    }
    return statement;
}

// A connection kept open on the database file, as a reader kept open on the extract's folder:
// each question is a read transaction that takes the file's shared lock and checks whether
// another process changed the file, as the reader checks its files.
sqlite3* FileConnection() {
    // Opened once, read-only, on the file written by VACUUM INTO, and kept for the whole run.
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        if (sqlite3_open_v2(Data().File.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            Die(sqlite3_errmsg(opened));
        }
        return opened;
    }();
    return db;
}

kv::TDM_ZELB& Reader() {
    // Created once and connected to the extract's folder; every reader benchmark shares this
    // instance and its state.
    static kv::TDM_ZELB* dm = [] {
        auto* reader = new kv::TDM_ZELB;
        reader->ConnectTo(Data().Dir);
        return reader;
    }();
    return *dm;
}

const Station& Pick(size_t i) {
    // Cycles through the picks: with 201 picks, index 201 gives pick 0 again.
    return Data().Picks[i % Data().Picks.size()];
}

// "LIKE prefix%" with the prefix's own % and _ taken literally.
std::string LikePrefix(const std::string& prefix) {
    std::string out;
    for (const char c : prefix) {
        // A backslash comes before each %, _ and backslash. For example, "A_B" becomes "A\_B%",
        // matching only texts that begin with "A_B", with the ESCAPE '\' given in the queries.
        if (c == '%' || c == '_' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "%";
}

// ---- the questions ---------------------------------------------------------------------------

void BM_Find(benchmark::State& state) {
    kv::TFm fm;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Station& s = Pick(i++);
        // Adds the reader's find result for each question; the rows counter below reports its
        // average over the picks asked.
        found += Reader().FmStationFind(s.Call, s.Banner, fm, false);
    }
    // Items processed is the iteration count, so Google Benchmark reports questions per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Stations of banner XX are left out by both sides.
    state.counters["rows"] = static_cast<double>(found) / static_cast<double>(i);
}

void BM_ListCityPrefix(benchmark::State& state) {
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        // Each iteration lists one city prefix and then reads the size of the list the reader
        // built.
        Reader().FmStationListCity(Data().CityPrefixes[i++ % Data().CityPrefixes.size()]);
        rows += static_cast<size_t>(Reader().FmStationListRecordCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(i);
}

std::string CallPrefix(size_t i) {
    // The first four characters of the picked call sign, or the whole call if it is shorter.
    return Pick(i).Call.substr(0, 4);
}

void BM_ListCallSignPrefix(benchmark::State& state) {
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        Reader().FmStationListCallSign(CallPrefix(i++));
        rows += static_cast<size_t>(Reader().FmStationListRecordCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(i);
}

void BM_ListChannel(benchmark::State& state) {
    // Channels cycle from 201 to 300 and back to 201, the same 100 values that ChannelParams gives
    // to SQLite.
    int channel = 201;
    for (auto _ : state) {
        Reader().FmStationListChannels(channel);
        channel = channel == 300 ? 201 : channel + 1;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A circle of 20 km around a station: the reader's box in packed coordinates, no tag.
void BM_ListCircle(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const Station& s = Pick(i++);
        kv::TGeoCoord centre;
        centre.SetLat(s.Lat);
        // The stored longitude is west positive; the centre is given it negated.
        centre.SetLon(-s.Lon);
        Reader().FmStationListCircle(20, centre);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_ReadContour(benchmark::State& state) {
    kv::TPattern pattern;
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const Station& s = Pick(i++);
        // The contour read for each station; found averages what HAAT returns.
        found += Reader().HAAT(s.Call, s.Banner, pattern);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(i);
}

void BM_PatternListByCallSign(benchmark::State& state) {
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        Reader().PatternListByCallSign(kv::ttFm, CallPrefix(i++));
        // The pattern list's size is read from the reader's client dataset after each call.
        rows += static_cast<size_t>(Reader().ClientDataSetPatternListByCallSign.RecordCount());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(i);
}

// Building the FM hot list: the reader's table read against SQLite's, the same list build after.
void BM_BuildHotList(benchmark::State& state) {
    for (auto _ : state) {
        Reader().ConnectTo(Data().Dir);  // forgets the list built before
        Reader().BuildHotList(kv::ttFm);
        Reader().FmHotList.Sort(kv::TCCHotList::soCity);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
void BM_BuildHotList_Sqlite(benchmark::State& state) {
    // Prepared once outside the loop; each iteration steps through every fm row and resets at the
    // end, so the next pass starts from the first row again.
    sqlite3_stmt* q = Prepare("SELECT call_sign, banner, city FROM fm");
    kv::TCCHotList list;
    for (auto _ : state) {
        // Empties the list so each iteration builds it from scratch, as ConnectTo does for the
        // reader.
        list.ResetList();
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::string call =
                kv::Utf8ToCp1252(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
            std::string banner =
                kv::Utf8ToCp1252(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
            std::string city =
                kv::Utf8ToCp1252(reinterpret_cast<const char*>(sqlite3_column_text(q, 2)));
            list.BuildList(kv::Cp1252ToUtf8(call).c_str(), kv::Cp1252ToUtf8(banner).c_str(),
                           kv::Cp1252ToUtf8(city).c_str());
        }
        sqlite3_reset(q);
        list.Sort(kv::TCCHotList::soCity);
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// One keystroke in the city hot list: every entry whose city begins with the typed text.
void BM_Keystroke(benchmark::State& state) {
    // The list is built and sorted once, before timing, so only the matching is measured.
    kv::TCCHotList& list = Reader().FmHotList;
    Reader().BuildHotList(kv::ttFm);
    list.Sort(kv::TCCHotList::soCity);
    kv::TStringListBox box;
    // The box receives each keystroke's matches; its item count gives the rows counter.
    list.Init(&box);
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        const std::string& prefix = Data().CityPrefixes[i++ % Data().CityPrefixes.size()];
        list.ShowMatchingCallSigns(prefix.substr(0, 3).c_str());
        rows += box.Items.size();
    }
    // Detaches the local box before it goes out of scope, since the list lives on in the shared
    // reader.
    list.Init(nullptr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(i);
}

// ---- SQLite's side ---------------------------------------------------------------------------

struct Params {
    // Query parameters: Texts bind first, then Numbers, as ReadRows numbers them.
    std::vector<std::string> Texts;
    std::vector<double> Numbers;
};

// How SQLite is asked: on the open in-memory database or a connection kept open on the database
// file, with the statement prepared once; or on the database file opened, prepared and closed
// for each question, as the reader opens and closes its tables for each.
enum class SqliteForm { Memory, File, Reopen };

void AskSqlite(benchmark::State& state, const std::string& sql,
               const std::function<Params(size_t)>& params, SqliteForm form) {
    // Reopen prepares nothing up front; open, prepare, finalize and close all happen inside each
    // timed iteration.
    const bool reopen = form == SqliteForm::Reopen;
    sqlite3_stmt* prepared =
        reopen ? nullptr : Prepare(sql, form == SqliteForm::File ? FileConnection() : nullptr);
    size_t i = 0, rows = 0;
    for (auto _ : state) {
        const Params p = params(i++);
        if (!reopen) {
            rows += ReadRows(prepared, p.Texts, p.Numbers);
            continue;
        }
        // The file is opened read-only for each question; a failed open or prepare ends the run.
        sqlite3* db = nullptr;
        sqlite3_stmt* q = nullptr;
        if (sqlite3_open_v2(Data().File.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) {
            Die(sqlite3_errmsg(db));
        }
        rows += ReadRows(q, p.Texts, p.Numbers);
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
    // In the Reopen form prepared is null, and finalizing a null statement does nothing.
    sqlite3_finalize(prepared);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Average rows per question, comparable with the reader's rows counter for the same question.
    state.counters["rows"] = static_cast<double>(rows) / static_cast<double>(i);
}

// Matches call sign and banner case-blindly on the fm_callsign index and leaves out banner XX, as
// the reader does.
const std::string kFindSql = std::string("SELECT ") + kFmColumns +
                             " FROM fm WHERE call_sign = ?1 COLLATE NOCASE AND banner = ?2 COLLATE "
                             "NOCASE AND upper(banner) <> 'XX'";
Params FindParams(size_t i) {
    return {{Pick(i).Call, Pick(i).Banner}, {}};
}
const std::string kCitySql = std::string("SELECT ") + kFmColumns +
                             " FROM fm WHERE city_key >= ?1 AND city_key < ?2 AND upper(banner) <> "
                             "'XX' ORDER BY city, rowid";
Params CityParams(size_t i) {
    const std::string& prefix = Data().CityPrefixes[i % Data().CityPrefixes.size()];
    // The second parameter is the prefix followed by the byte 0xF4, as an exclusive upper end. For
    // example, "SPRIN" selects the city_key range from "SPRIN" up to that bound; rowid breaks ties
    // between equal cities.
    return {{prefix, prefix + "\xF4"}, {}};
}
const std::string kCallSql = std::string("SELECT ") + kFmColumns +
                             " FROM fm WHERE call_sign LIKE ?1 ESCAPE '\\' AND upper(banner) <> "
                             "'XX' ORDER BY call_sign, rowid";
Params CallParams(size_t i) {
    // The same four-character call prefix as the reader's benchmark, escaped and with % appended.
    // SQLite's LIKE ignores ASCII case by default.
    return {{LikePrefix(CallPrefix(i))}, {}};
}
const std::string kChannelSql = std::string("SELECT ") + kFmColumns +
                                " FROM fm WHERE channel = ?1 AND upper(banner) <> 'XX' ORDER BY "
                                "channel, rowid";
Params ChannelParams(size_t i) {
    // 201 + i % 100 walks the same 201–300 cycle as BM_ListChannel.
    return {{}, {static_cast<double>(201 + i % 100)}};
}
const std::string kCircleSql = std::string("SELECT ") + kFmColumns +
                               " FROM fm WHERE latitude <= ?1 AND latitude >= ?2 AND longitude >= "
                               "?3 AND longitude <= ?4 AND upper(banner) <> 'XX' ORDER BY "
                               "longitude, rowid";
Params CircleParams(size_t i) {
    kv::TGeoCoord centre, sw, ne;
    centre.SetLat(Pick(i).Lat);
    centre.SetLon(-Pick(i).Lon);
    bool north = false, south = false;
    // GeoBox gives the 20 km box's south-west and north-east corners around the same centre the
    // reader uses.
    kv::GeoBox(centre, 20, sw, ne, north, south);
    // Corners are negated back to west positive, to match the stored longitude column. With west
    // positive the north-east corner has the smaller longitude, hence longitude >= ?3 (north-east)
    // and <= ?4 (south-west).
    sw.SetLonRad(-sw.GetLonRad());
    ne.SetLonRad(-ne.GetLonRad());
    return {{},
            {Number(ne.LatStringInt()), Number(sw.LatStringInt()), Number(ne.LonStringInt()),
             Number(sw.LonStringInt())}};
}
const std::string kContourSql =
    "SELECT calls_banr, azimuth, valu_dist, name FROM contours WHERE calls_banr = ?1 COLLATE "
    "NOCASE AND name = 'HAAT' COLLATE NOCASE ORDER BY calls_banr, name, azimuth, rowid";
Params ContourParams(size_t i) {
    // The stored key: the call sign in 12 characters, then the banner (trimmed as stored).
    std::string key = kv::Utf8ToCp1252(Pick(i).Call);
    // The call is padded with blanks, or cut, to 12 Cp1252 bytes and the banner appended. Trim
    // then drops the trailing blanks left when the banner is empty.
    key.resize(12, ' ');
    return {{kv::Trim(kv::Cp1252ToUtf8(key + kv::Utf8ToCp1252(Pick(i).Banner)))}, {}};
}
// The subquery keeps only the first fm row, by rowid, for each call and banner, so a station
// stored twice still gives one row for each pattern.
const std::string kPatternSql =
    "SELECT s.patt_key, s.call, s.banner, f.city, d.hor_ver, d.patt_type, d.numpoints, "
    "d.patt_date FROM apatstat s JOIN apatdesc d ON d.patt_key = s.patt_key JOIN fm f ON "
    "f.call_sign = s.call COLLATE NOCASE AND f.banner = s.banner COLLATE NOCASE WHERE "
    "s.calls_banr LIKE ?1 ESCAPE '\\' AND f.rowid = (SELECT min(rowid) FROM fm g WHERE "
    "g.call_sign = s.call COLLATE NOCASE AND g.banner = s.banner COLLATE NOCASE) ORDER BY "
    "s.rowid, d.rowid";
const std::string kKeystrokeSql =
    "SELECT call_sign, banner, city FROM fm WHERE city_key >= ?1 AND city_key < ?2 ORDER BY "
    "city_key, call_sign";
Params KeystrokeParams(size_t i) {
    const std::string prefix = Data().CityPrefixes[i % Data().CityPrefixes.size()].substr(0, 3);
    // Only the first three bytes of the city prefix, as BM_Keystroke types them. The same 0xF4
    // upper bound applies, and there is no banner filter, unlike kCitySql.
    return {{prefix, prefix + "\xF4"}, {}};
}

// Defines the three SQLite forms of one question, named with _Sqlite, _SqliteFile and _SqliteOpen,
// all sharing its SQL and parameter function.
#define KV_SQLITE_BENCHMARKS(Name, sql, params)            \
    void BM_##Name##_Sqlite(benchmark::State& state) {     \
        AskSqlite(state, sql, params, SqliteForm::Memory); \
    }                                                      \
    void BM_##Name##_SqliteFile(benchmark::State& state) { \
        AskSqlite(state, sql, params, SqliteForm::File);   \
    }                                                      \
    void BM_##Name##_SqliteOpen(benchmark::State& state) { \
        AskSqlite(state, sql, params, SqliteForm::Reopen); \
    }
// The pattern question reuses CallParams, so both sides list the same escaped four-character call
// prefixes.
KV_SQLITE_BENCHMARKS(Find, kFindSql, FindParams)
KV_SQLITE_BENCHMARKS(ListCityPrefix, kCitySql, CityParams)
KV_SQLITE_BENCHMARKS(ListCallSignPrefix, kCallSql, CallParams)
KV_SQLITE_BENCHMARKS(ListChannel, kChannelSql, ChannelParams)
KV_SQLITE_BENCHMARKS(ListCircle, kCircleSql, CircleParams)
KV_SQLITE_BENCHMARKS(ReadContour, kContourSql, ContourParams)
KV_SQLITE_BENCHMARKS(PatternListByCallSign, kPatternSql, CallParams)
KV_SQLITE_BENCHMARKS(Keystroke, kKeystrokeSql, KeystrokeParams)
#undef KV_SQLITE_BENCHMARKS

BENCHMARK(BM_Find)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find_SqliteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Find_SqliteOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCityPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCityPrefix_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCityPrefix_SqliteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCityPrefix_SqliteOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCallSignPrefix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCallSignPrefix_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCallSignPrefix_SqliteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListCallSignPrefix_SqliteOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChannel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChannel_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChannel_SqliteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListChannel_SqliteOpen)->Unit(benchmark::kMicrosecond);
// The circle and hot-list questions are reported in milliseconds, the others in microseconds.
BENCHMARK(BM_ListCircle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCircle_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCircle_SqliteFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListCircle_SqliteOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadContour)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadContour_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadContour_SqliteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadContour_SqliteOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternListByCallSign)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternListByCallSign_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternListByCallSign_SqliteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatternListByCallSign_SqliteOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildHotList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildHotList_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_SqliteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke_SqliteOpen)->Unit(benchmark::kMicrosecond);

}  // namespace

// Reads the extract sizes, builds the fixture and reader before any timing, runs the benchmarks
// with ratio tables, then removes the temporary folder.
int main(int argc, char** argv) {
    // Leading plain numbers are the extract's sizes; the rest is Google Benchmark's.
    std::vector<char*> args{argv[0]};
    // Starts from the defaults, so giving fewer than three numbers keeps the rest: "data_bench
    // 1000 500" gives 1000 FM, 500 TV and 20,000 AM.
    int sizes[3] = {gSize.Fm, gSize.Tv, gSize.Am};
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        int value = 0;
        char tail = 0;
        // An argument counts as a size only while fewer than three have been taken, when it does
        // not start with '-', when the scan yields exactly one value (a number with no character
        // after it) and when that value is positive. Everything else goes to Google Benchmark.
        if (given < 3 && argv[i][0] != '-' && kv::ScanC(argv[i], "%d%c", &value, &tail) == 1 &&
            value > 0) {
            sizes[given++] = value;
        } else {
            args.push_back(argv[i]);
        }
    }
    gSize = {sizes[0], sizes[1], sizes[2]};
    // Both are built here so that neither the extract writing nor the reader's first connection
    // lands inside a timed benchmark.
    Data();  // made before any timing
    Reader();
    int count = static_cast<int>(args.size());
    const int result = bench::RunWithRatios(count, args.data(), [](const bench::TRatioReporter& r) {
        // Any name containing "_Sqlite", including the _SqliteFile forms, is not a reader
        // benchmark; those names get an empty partner.
        auto ours = [](const std::string& name) {
            return name.find("_Sqlite") == std::string::npos;
        };
        r.PrintRatios(
            "Against SQLite, database open, statement prepared (above 1: faster):", "per s",
            [&](const std::string& name) { return ours(name) ? name + "_Sqlite" : std::string(); });
        r.PrintRatios("Against SQLite, database file opened for each question:", "per s",
                      [&](const std::string& name) {
                          // The second table pairs BM_Find with BM_Find_SqliteOpen.
                          return ours(name) ? name + "_SqliteOpen" : std::string();
                      });
    });
    // The folder is removed, with errors ignored, only when Data created it.
    if (gMade) {
        std::error_code ignored;
        std::filesystem::remove_all(Data().Dir, ignored);
        sqlite3_close(Data().Db);
    }
    return result;
}
