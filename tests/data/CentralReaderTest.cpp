// The central reader on its embedded SQLite backend. Results are checked against the extract
// reader on the sample extract of the same seed (the same stations), against brute-force scans
// (the circle, the orders), and against small databases written here by hand for the rules of
// conversion and the failures.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CentralTestSupport.h"
#include "common/Cp1252.h"
#include "common/Databaselogin.h"
#include "common/DateTime.h"
#include "common/Exceptions.h"
#include "common/Language.h"
#include "data/Tdm_korva.h"
#include "data/Tdm_zelb.h"
#include "data/Todbccentral.h"
#include "data/Tsqlitecentral.h"
#include "model/Gcdist.h"
#include "model/Geobox.h"
#include "model/Ingeobox.h"
#include "model/Sexag2rad.h"
#include "tools/Tsampleextract.h"

using centraltest::TTempFolder;

namespace {

// Exercises the central station reader TDM_KORVA against SQLite files and against connection
// failures. The CentralReader fixture writes a central sample database and an extract folder from
// the same seed, then compares station lists, finds, patterns and code lists with the extract
// reader. ByStation turns a dataset into rows keyed by call sign and banner, with positions in
// radians east positive, and ExpectSameStations compares two such maps while allowing for the
// differences the two databases are known to have. CentralHandMade builds the schema from
// TCentralDialect and inserts a few rows, each aimed at one conversion rule or failure. Readers
// are always built outside the try blocks, so a bad connection only shows at the first query, as a
// chain of "has failed" lines.
constexpr double kOneSecond = 4.84813681109536e-6;  // radians

// Only the backend and the database file are set; every other setting keeps its default.
kv::TCentralSettings SqliteSettings(const std::string& file) {
    kv::TCentralSettings s;
    s.Backend = "sqlite";
    s.Database = file;
    return s;
}

// Multiplies by π/180, keeping the sign, so west longitudes stay negative: (45.5, -73.6) gives
// about (0.7941, -1.2846) radians.
kv::TGeoCoord Degrees(double lat, double lon) {
    kv::TGeoCoord c;
    c.SetLatRad(lat * 0.017453292519943295);
    c.SetLonRad(lon * 0.017453292519943295);
    return c;
}

// The central sample and the extract of the same seed, each in its own folder.
class CentralReader : public ::testing::Test {
  protected:
    // Both sources use centraltest::kSeed, so they hold the same stations and can be compared row
    // by row. The extract folder is created first and then handed to WriteTables.
    void SetUp() override {
        file_ = folder_.Path() + "/central.db";
        centraltest::WriteSqliteSample(file_);
        std::filesystem::create_directory(folder_.Path() + "/extract");
        kv::TSampleExtract(centraltest::kSeed, {}).WriteTables(folder_.Path() + "/extract");
    }
    // Opens a connection of its own for each statement, so a change reaches the file directly and
    // does not pass through any reader under test.
    void Execute(const std::string& sql) {
        kv::TSqliteCentral c(file_, false);
        c.Open("", "");
        c.Execute(sql);
    }

    TTempFolder folder_;
    std::string file_;
};

// One dataset row: every field as display text by field name, plus the position as numbers for the
// tolerance checks.
struct TStationRow {
    std::map<std::string, std::string> Text;
    double Lat = 0, Lon = 0;  // radians, east positive
};

// The rows of a station dataset by call sign and banner. The extract keeps packed positions,
// longitudes west positive; the central reader radians.
std::map<std::string, TStationRow> ByStation(const kv::TClientDataSet& d, bool packed) {
    // Keyed by "call sign|banner", so two datasets can be matched whatever order their rows come
    // in.
    std::map<std::string, TStationRow> rows;
    for (int r = 0; r < d.RecordCount(); ++r) {
        TStationRow row;
        for (size_t f = 0; f < d.Fields().size(); ++f)
            row.Text[d.Fields()[f].Name] = d.DisplayText(r, static_cast<int>(f));
        // std::get throws if the position cell does not hold a double, which fails the test.
        const double lat = std::get<double>(d.Cell(r, d.FieldIndex("Latitude")));
        const double lon = std::get<double>(d.Cell(r, d.FieldIndex("Longitude")));
        row.Lat = packed ? kv::Sexag2Rad(lat) : lat;
        // Extract longitudes are west positive, so the sign is flipped to match the central
        // reader's east-positive radians.
        row.Lon = packed ? -kv::Sexag2Rad(lon) : lon;
        const std::string key = row.Text["CallSign"] + "|" + row.Text["BannerCode"];
        // A repeated key would silently replace the earlier row in the map, so it is reported
        // here.
        EXPECT_EQ(rows.count(key), 0u) << key;
        rows[key] = row;
    }
    return rows;
}

// The same stations with the same values, apart from the differences the two databases have:
// positions to the whole second, the limitation codes, the TV indicator and modulation forms,
// and the country (the central rows carry it).
void ExpectSameStations(const kv::TClientDataSet& central, const kv::TClientDataSet& extract,
                        kv::TTxType kind, const std::string& what) {
    // Every failure below is labelled with the query name, and then with the station key.
    SCOPED_TRACE(what);
    const auto c = ByStation(central, false);
    const auto e = ByStation(extract, true);
    std::set<std::string> ck, ek;
    for (const auto& [k, v] : c) ck.insert(k);
    for (const auto& [k, v] : e) ek.insert(k);
    // ASSERT here only leaves this helper. The caller's loop carries on with the next pair.
    ASSERT_EQ(ck, ek);
    // An empty result on both sides would pass the comparisons vacuously, so at least one station
    // is required.
    ASSERT_FALSE(ck.empty());
    for (const auto& [key, row] : c) {
        SCOPED_TRACE(key);
        const TStationRow& x = e.at(key);
        // The central rows hold positions to the whole second, so a tolerance of one arc second in
        // radians covers the rounding.
        EXPECT_NEAR(row.Lat, x.Lat, kOneSecond);
        EXPECT_NEAR(row.Lon, x.Lon, kOneSecond);
        for (const auto& [field, value] : row.Text) {
            // The position is already checked with a tolerance, and the country has no extract
            // column to compare with.
            if (field == "Latitude" || field == "Longitude" || field == "CountryCode")
                continue;
            const std::string other = x.Text.count(field) ? x.Text.at(field) : "<none>";
            if (field == "LimitsCode") {
                // The extract's limitation text picks the central code. For FM, "USA" gives "*
                // 1", "MEX" gives " O 2", and anything else gives "   0". For TV and AM the codes
                // are "L1", "L2" and "L0".
                const std::string expected = kind == kv::ttFm ? (other == "USA"   ? "*  1"
                                                                 : other == "MEX" ? " O 2"
                                                                                  : "   0")
                                                              : (other == "USA"   ? "L1"
                                                                 : other == "MEX" ? "L2"
                                                                                  : "L0");
                EXPECT_EQ(value, expected);
            } else if (field == "OffsetPrecInd") {
                // The extract's "T" shows as "1" on the central side, and any other value as "0".
                EXPECT_EQ(value, other == "T" ? "1" : "0");
            } else if (field == "ModulationType") {
                // The extract's "1" is digital "D"; any other value is analogue "A".
                EXPECT_EQ(value, other == "1" ? "D" : "A");
            } else {
                EXPECT_EQ(value, other) << field;
            }
        }
        // The country is checked against the central row's own province: NY, VT, ME, MI or WA give
        // "US", "PM" gives "PM", and any other province gives "CA", so QC gives "CA".
        const std::string province = row.Text.at("ProvinceCode");
        const std::string country = row.Text.at("CountryCode");
        const std::set<std::string> us{"NY", "VT", "ME", "MI", "WA"};
        EXPECT_EQ(country, us.count(province) ? "US" : province == "PM" ? "PM" : "CA");
    }
}

TEST_F(CentralReader, ListsAndFindsGiveTheExtractReadersStations) {
    kv::TDM_KORVA central(SqliteSettings(file_));
    kv::TDM_ZELB extract;
    extract.ConnectTo(folder_.Path() + "/extract");

    // Each pair runs the same query on both readers. The generic lambdas let one spelling serve
    // both reader types.
    struct TPair {
        const char* Name;
        kv::TTxType Kind;
        std::function<bool(kv::TDM_KORVA&)> Central;
        std::function<bool(kv::TDM_ZELB&)> Extract;
    };
    const std::vector<TPair> pairs{
        {"city montr", kv::ttFm, [](auto& d) { return d.FmStationListCity("montr"); },
         [](auto& d) { return d.FmStationListCity("montr"); }},
        // The central search folds the accents of capitals; the extract's compares them.
        {"city without accents", kv::ttFm, [](auto& d) { return d.FmStationListCity("montreal"); },
         [](auto& d) { return d.FmStationListCity("montréal"); }},
        {"all FM", kv::ttFm, [](auto& d) { return d.FmStationListAllCity(); },
         [](auto& d) { return d.FmStationListAllCity(); }},
        {"call sign CB", kv::ttFm, [](auto& d) { return d.FmStationListCallSign("CB"); },
         [](auto& d) { return d.FmStationListCallSign("CB"); }},
        {"channel 229", kv::ttFm, [](auto& d) { return d.FmStationListChannels(229); },
         [](auto& d) { return d.FmStationListChannels(229); }},
        {"TV city qu", kv::ttTv, [](auto& d) { return d.TvStationListCity("qu"); },
         [](auto& d) { return d.TvStationListCity("qu"); }},
        {"all TV", kv::ttTv, [](auto& d) { return d.TvStationListAllChannels(); },
         [](auto& d) { return d.TvStationListAllChannels(); }},
        {"all AM", kv::ttAm, [](auto& d) { return d.AmStationListAllCallSign(); },
         [](auto& d) { return d.AmStationListAllCallSign(); }},
        {"AM call sign C", kv::ttAm, [](auto& d) { return d.AmStationListCallSign("C"); },
         [](auto& d) { return d.AmStationListCallSign("C"); }},
    };
    // Both readers must report success before their datasets are compared. A false return from
    // either stops the test.
    for (const TPair& p : pairs) {
        const bool c = p.Central(central);
        const bool e = p.Extract(extract);
        ASSERT_TRUE(c && e) << p.Name;
        // The dataset filled by a query depends on its station kind, on each reader.
        const auto& cd = p.Kind == kv::ttFm   ? central.ClientDataSetFm
                         : p.Kind == kv::ttTv ? central.ClientDataSetTv
                                              : central.ClientDataSetAm;
        const auto& ed = p.Kind == kv::ttFm   ? extract.ClientDataSetFm
                         : p.Kind == kv::ttTv ? extract.ClientDataSetTv
                                              : extract.ClientDataSetAm;
        ExpectSameStations(cd, ed, p.Kind, p.Name);
    }

    // One station of each kind found by both, as records.
    central.FmStationListAllCallSign();
    // Picks record 11 of the all-FM list by call sign, so the record comparison uses a station
    // found through the list.
    central.ClientDataSetFm.MoveTo(11);
    const std::string call = central.ClientDataSetFm.GetText("CallSign");
    const std::string banner = central.ClientDataSetFm.GetText("BannerCode");
    kv::TFm a, b;
    ASSERT_TRUE(central.FmStationFind(call, banner, a, true));
    ASSERT_TRUE(extract.FmStationFind(call, banner, b, true));
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetCountryCode(), b.GetCountryCode());
    EXPECT_EQ(a.GetChannel(), b.GetChannel());
    // Coordinates get the same one-second tolerance as the lists. Names, channels and pattern
    // counts must match exactly.
    EXPECT_NEAR(a.GetCoord().GetLatRad(), b.GetCoord().GetLatRad(), kOneSecond);
    EXPECT_NEAR(a.GetCoord().GetLonRad(), b.GetCoord().GetLonRad(), kOneSecond);
    EXPECT_EQ(a.GetAntPatCount(), b.GetAntPatCount());
    kv::TPattern ca, cb;
    // The return values must agree, and so must every HAAT point: angle and value, compared as
    // doubles.
    EXPECT_EQ(central.HAAT(call, banner, ca), extract.HAAT(call, banner, cb));
    ASSERT_EQ(ca.Size(), cb.Size());
    for (int i = 0; i < ca.Size(); ++i) {
        EXPECT_DOUBLE_EQ(ca.GetPoint(i)->GetAngle(), cb.GetPoint(i)->GetAngle());
        EXPECT_DOUBLE_EQ(ca.GetPoint(i)->GetValue(), cb.GetPoint(i)->GetValue());
    }

    // Code lists: the same codes and texts in both languages.
    for (auto [kind, name] : {std::pair{kv::ttFm, "FM"}, {kv::ttAm, "AM"}}) {
        SCOPED_TRACE(name);
        std::vector<std::string> c1, c2, e1, e2, f1, f2;
        if (kind == kv::ttFm) {
            central.GetFmBannerCodeList(c1), extract.GetFmBannerCodeList(c2);
            central.GetFmClassDescList(e1, kv::lgEnglish),
                extract.GetFmClassDescList(e2, kv::lgEnglish);
            central.GetFmNetworkDescList(f1, kv::lgFrench),
                extract.GetFmNetworkDescList(f2, kv::lgFrench);
        } else {
            central.GetAmBannerCodeList(c1), extract.GetAmBannerCodeList(c2);
            central.GetAmClassDescList(e1, kv::lgEnglish),
                extract.GetAmClassDescList(e2, kv::lgEnglish);
            central.GetAmNetworkDescList(f1, kv::lgFrench),
                extract.GetAmNetworkDescList(f2, kv::lgFrench);
        }
        // Banner codes are compared directly, class descriptions in English and network
        // descriptions in French, so both language paths are covered.
        EXPECT_EQ(c1, c2);
        EXPECT_EQ(e1, e2);
        EXPECT_EQ(f1, f2);
        EXPECT_FALSE(c1.empty());
    }
}

// The circle is exactly the stations whose great-circle distance is within the radius.
TEST_F(CentralReader, CircleIsTheBruteForceScan) {
    // The radius is passed to GcDist as given, so the circle query and the brute-force scan use
    // the same distance unit.
    kv::TDM_KORVA db(SqliteSettings(file_));
    struct TCircle {
        double Lat, Lon, Radius;
    };
    // The cases include a half-unit radius, a circle near the pole, one beside the antimeridian at
    // 179.9, and one in the southern hemisphere. Empty results are checked as well as full ones.
    const std::vector<TCircle> circles{{45.5, -73.6, 40},  {46.8, -71.2, 150.5}, {49, -100, 900},
                                       {48.3, -79.0, 0.5}, {80, -100, 2500},     {50, 179.9, 100},
                                       {-30, 20, 10}};
    for (kv::TTxType kind : {kv::ttFm, kv::ttTv, kv::ttAm}) {
        kv::TClientDataSet& d = kind == kv::ttFm   ? db.ClientDataSetFm
                                : kind == kv::ttTv ? db.ClientDataSetTv
                                                   : db.ClientDataSetAm;
        // Lists every station of the kind first, so that all holds the whole table for the scan.
        if (kind == kv::ttFm)
            db.FmStationListAllCallSign();
        else if (kind == kv::ttTv)
            db.TvStationListAllCallSign();
        else
            db.AmStationListAllCallSign();
        const auto all = ByStation(d, false);
        for (const TCircle& c : circles) {
            const kv::TGeoCoord centre = Degrees(c.Lat, c.Lon);
            std::set<std::string> expected;
            // The reference is inclusive: a station at exactly the radius counts as inside.
            for (const auto& [key, row] : all)
                if (kv::GcDist(centre.GetLatRad(), centre.GetLonRad(), row.Lat, row.Lon) <=
                    c.Radius)
                    expected.insert(key);
            // The circle query refills d, which is then read again for the result.
            const bool found = kind == kv::ttFm   ? db.FmStationListCircle(c.Radius, centre)
                               : kind == kv::ttTv ? db.TvStationListCircle(c.Radius, centre)
                                                  : db.AmStationListCircle(c.Radius, centre);
            std::set<std::string> got;
            for (const auto& [key, row] : ByStation(d, false)) got.insert(key);
            EXPECT_EQ(got, expected) << c.Lat << " " << c.Lon << " " << c.Radius;
            // The return value must be true exactly when the scan finds at least one station.
            EXPECT_EQ(found, !expected.empty());
        }
    }
    // Circles that hold stations are among those checked.
    EXPECT_TRUE(db.FmStationListCircle(40, Degrees(45.5, -73.6)));
    EXPECT_GT(db.FmStationListRecordCount(), 3);
}

// The order of a list must be the order the cursor walk gives.
TEST_F(CentralReader, ListsComeInTheirOrder) {
    kv::TDM_KORVA db(SqliteSettings(file_));
    ASSERT_TRUE(db.FmStationListAllCity());
    std::vector<std::string> keys, sorted;
    // Walks the list with First and Next, so the cursor is checked along with the dataset order.
    for (bool more = db.FmStationFirst(); more; more = db.FmStationNext())
        keys.push_back(db.ClientDataSetFm.GetText("City") + '\x01' +
                       db.ClientDataSetFm.GetText("CallSign"));
    // The keys join City and CallSign with '\x01', which sorts below any printable byte.
    // "Laval\x01X" therefore sorts before "Laval-Ouest\x01A", as a comparison of City first and
    // then CallSign would.
    sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // The walk must visit every record exactly once.
    EXPECT_EQ(static_cast<int>(keys.size()), db.FmStationListRecordCount());

    ASSERT_TRUE(db.TvStationListCallSign("C"));
    keys.clear();
    for (bool more = db.TvStationFirst(); more; more = db.TvStationNext())
        keys.push_back(db.ClientDataSetTv.GetText("CallSign"));
    sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys, sorted);
    // Last lands on the greatest call sign, and Next from there reports the end.
    ASSERT_TRUE(db.TvStationLast());
    EXPECT_EQ(db.ClientDataSetTv.GetText("CallSign"), sorted.back());
    EXPECT_FALSE(db.TvStationNext());
}

TEST_F(CentralReader, InjectionTextsFindNothingAndChangeNothing) {
    // Statements built from user text must neither match extra rows nor alter the table.
    kv::TDM_KORVA db(SqliteSettings(file_));
    ASSERT_TRUE(db.FmStationListAllCallSign());
    const int before = db.FmStationListRecordCount();
    // A wildcard typed by a user is a letter like any other.
    EXPECT_FALSE(db.FmStationListCallSign("C_A"));
    EXPECT_FALSE(db.FmStationListCity("%"));
    // Only the shared cases whose names are listed in InjectionTexts are run here.
    for (const centraltest::TCase& c : centraltest::Cases()) {
        if (std::find(centraltest::InjectionTexts().begin(), centraltest::InjectionTexts().end(),
                      c.Name) == centraltest::InjectionTexts().end())
            continue;
        SCOPED_TRACE(c.Name);
        // Each injection case must give eleven "0" results and a final empty string.
        const std::vector<std::string> expected{"0", "0", "0", "0", "0", "0",
                                                "0", "0", "0", "0", "0", ""};
        EXPECT_EQ(c.Run(db), expected);
    }
    // The full list is read again, and its count must equal the one taken before the injections.
    ASSERT_TRUE(db.FmStationListAllCallSign());
    EXPECT_EQ(db.FmStationListRecordCount(), before);
}

// A database written here with the cases the conversion rules name.
class CentralHandMade : public ::testing::Test {
  protected:
    // Builds the schema for the SQLite dialect, then inserts the rows the tests below rely on.
    void SetUp() override {
        file_ = folder_.Path() + "/hand.db";
        kv::TSqliteCentral c(file_, false);
        c.Open("", "");
        for (const std::string& sql :
             kv::TCentralDialect(kv::TCentralServer::SQLite, "").SchemaSql())
            c.Execute(sql);
        // Each row is aimed at one rule. C'EST-FM has an apostrophe, doubled in SQL, and empty
        // hemisphere letters. CNOL-FM is south and east. CDEL-FM and CAMX carry banners that
        // readers skip. Pattern 52 is linked to a station but has no description.
        for (
            const char* sql : {
                "INSERT INTO ct_city VALUES (1, 'Montréal', 'CA'), (2, 'Lévis', 'CA')",
                "INSERT INTO station VALUES"
                " ('C''EST-FM', 'OP', 'QC', 201, 88.1, 'A', 45, 30, 15, '', 73, 35, 10, '', 'PUB', "
                "1, 'FM'),"
                " ('CNOL-FM', 'OP', 'QC', 202, 88.3, 'B', 46, 48, 12, 'S', 71, 10, 0, 'E', 'COMR', "
                "2, 'FM'),"
                " ('CDEL-FM', 'XX', 'QC', 203, 88.5, 'B', 46, 48, 12, 'N', 71, 10, 0, 'W', 'COMR', "
                "2, 'FM'),"
                " ('CTVL-TV', 'OP', 'QC', 12, 205.25, 'A', 46, 0, 0, 'N', 71, 0, 0, 'W', 'PUB', 2, "
                "'TV'),"
                " ('CAMO', 'O', 'QC', 60, 600, 'B', 45, 0, 0, 'N', 73, 0, 0, 'W', 'PUB', 1, 'AM'),"
                " ('CAMX', 'X', 'QC', 61, 610, 'B', 45, 0, 0, 'N', 73, 0, 0, 'W', 'PUB', 1, 'AM')",
                "INSERT INTO fm_station (call_sign, banner_code, antenna_mode_code, ss_to_usa_ind,"
                " over_params_ind, ss_domestic_ind) VALUES ('C''EST-FM', 'OP', 'D', 'T', 'T', 'T'),"
                " ('CNOL-FM', 'OP', 'Z', 'F', NULL, 'F'), ('CDEL-FM', 'XX', 'O', 'F', 'F', 'F')",
                "INSERT INTO station_limitations VALUES ('C''EST-FM', 'OP', 3), ('CTVL-TV', 'OP', "
                "12)",
                "INSERT INTO tv_station (call_sign, banner_code, alloc_zone, offset_prec,"
                " offset_prec_ind, modulation_type) VALUES ('CTVL-TV', 'OP', 1, '+', 'T', 'D')",
                "INSERT INTO am_station VALUES ('CAMO', 'O', 'UN', 'DA'), ('CAMX', 'X', 'UN', "
                "'UN')",
                "INSERT INTO contour VALUES ('C''EST-FM', 'OP', 'HAAT', 90, 120.5),"
                " ('C''EST-FM', 'OP', 'HAAT', 0, 100), ('C''EST-FM', 'OP', 'GRDA', 0, 5)",
                "INSERT INTO pattern_description VALUES (50, 'V', 'THEO', 3, '2001-02-03'),"
                " (51, 'HORIZONTAL', 'PRECISE', 2, NULL), (53, 'V', 'THEO', 0, NULL),"
                " (60, 'V', 'THEO', 0, NULL), (61, 'V', 'THEO', 0, NULL),"
                " (62, 'V', 'THEO', 0, NULL), (63, 'V', 'THEO', 0, NULL),"
                " (64, 'H', 'THEO', 0, NULL)",
                "INSERT INTO pattern_special_name VALUES (53, ' bay-03 '), (60, 'BAY-12'),"
                " (61, 'BAY-01'), (62, 'BAY-13'), (63, 'BAY-1'), (64, 'omni')",
                "INSERT INTO pattern_datapoint VALUES (50, 0, 0), (50, 10, -3), (50, 20, 1.5),"
                " (51, 0, -1), (51, 180, -20)",
                "INSERT INTO pattern_station VALUES ('CTVL-TV', 'OP', 51), ('C''EST-FM', 'OP', 50),"
                " ('C''EST-FM', 'OP', 53), ('C''EST-FM', 'OP', 52)",
                // AU lacks its French row; NE comes after it.
                "INSERT INTO ct_station_banner VALUES ('OP', 'Operational', 'E', 'FM'),"
                " ('OP', 'En exploitation', 'F', 'FM'), ('AU', 'Authorized', 'E', 'FM'),"
                " ('NE', 'New', 'E', 'FM'), ('NE', 'Nouvelle', 'F', 'FM')",
                "INSERT INTO ct_province VALUES ('QC', 'Quebec', 'E', 'CA'),"
                " ('QC', 'Québec', 'F', 'CA'), ('NY', 'New York', 'E', 'US')",
            })
            c.Execute(sql);
    }
    // Opens its own connection for each statement, as in CentralReader, so changes made between
    // reader calls go straight to the file.
    void Execute(const std::string& sql) {
        kv::TSqliteCentral c(file_, false);
        c.Open("", "");
        c.Execute(sql);
    }

    TTempFolder folder_;
    std::string file_;
};

// The theoretical names: BAY-01 to BAY-12 are that many bays, OMNI omnidirectional, any other
// name unknown.
TEST_F(CentralHandMade, TheoreticalPatternNamesGiveTheirBayCount) {
    kv::TDM_KORVA db(SqliteSettings(file_));
    // Shows how names are read: " bay-03 " is trimmed and case-folded to 3 bays, and BAY-12 and
    // BAY-01 give 12 and 1. BAY-13 is past twelve and BAY-1 has one digit, so both are unknown.
    // Lower-case "omni" still means omnidirectional.
    const std::vector<std::pair<int, kv::TAntennaPatternTheoreticalType>> cases = {
        {53, kv::TAntennaPatternTheoreticalType(3)},
        {60, kv::TAntennaPatternTheoreticalType(12)},
        {61, kv::TAntennaPatternTheoreticalType(1)},
        {62, kv::attUnknown},
        {63, kv::attUnknown},
        {64, kv::attOmni}};
    for (const auto& [key, theo] : cases) {
        kv::TAntennaPattern pattern;
        // AntPatternDesc alone is enough to set the theoretical type; no points need to be read.
        ASSERT_TRUE(db.AntPatternDesc(key, pattern)) << key;
        EXPECT_EQ(pattern.GetTheoType(), theo) << key;
    }
}

TEST_F(CentralHandMade, RecordsFollowTheConversionRules) {
    kv::TDM_KORVA db(SqliteSettings(file_));
    kv::TFm fm;
    // The search takes a lower-case call sign and a padded banner, so lookups are trimmed and
    // case-folded.
    ASSERT_TRUE(db.FmStationFind("c'est-fm", " op ", fm, true));
    // With all three fm_station indicators "T" and limitation 3, the code is "*O#3". CNOL-FM,
    // below, has "F", NULL and "F" and no limitation row, and gets "   0".
    EXPECT_EQ(db.ClientDataSetFm.GetText("LimitsCode"), "*O#3");
    // The record keeps the stored spelling of the call sign, not the search text.
    EXPECT_EQ(fm.GetCallSign(), "C'EST-FM");
    // The name comes from ct_city row 1, which the station row points to.
    EXPECT_EQ(fm.GetName(), "Montréal");
    EXPECT_EQ(fm.GetCountryCode(), "CA");
    // Antenna mode "D" reads as directional. CNOL-FM's "Z" reads as other.
    EXPECT_EQ(fm.GetAntMode(), kv::samDirectional);
    // Empty hemispheres: north and west.
    EXPECT_NEAR(fm.GetCoord().GetLatRad(), (45 + 30 / 60.0 + 15 / 3600.0) * M_PI / 180, 1e-12);
    EXPECT_NEAR(fm.GetCoord().GetLonRad(), -(73 + 35 / 60.0 + 10 / 3600.0) * M_PI / 180, 1e-12);
    // Patterns: 50 (theoretical without a special name: points read, gains above 0 cut), 53
    // (BAY-03, computed), 52 (no description: an empty pattern).
    EXPECT_EQ(fm.GetAntPatCount(), 3);

    ASSERT_TRUE(db.FmStationFind("CNOL-FM", "OP", fm, false));
    EXPECT_EQ(db.ClientDataSetFm.GetText("LimitsCode"), "   0");
    EXPECT_EQ(fm.GetAntMode(), kv::samOther);
    // "S" negates the latitude, and "E" keeps the longitude positive.
    EXPECT_NEAR(fm.GetCoord().GetLatRad(), -(46 + 48 / 60.0 + 12 / 3600.0) * M_PI / 180, 1e-12);
    EXPECT_NEAR(fm.GetCoord().GetLonRad(), (71 + 10 / 60.0) * M_PI / 180, 1e-12);
    // The CDEL-FM row exists, but its banner XX is not found.
    EXPECT_FALSE(db.FmStationFind("CDEL-FM", "XX", fm, false));

    kv::TTv tv;
    ASSERT_TRUE(db.TvStationFind("CTVL-TV", "OP", tv, false));
    // The TV limitation 12 gives "L12" in both the dataset and the record.
    EXPECT_EQ(db.ClientDataSetTv.GetText("LimitsCode"), "L12");
    EXPECT_EQ(tv.GetLimitsCode(), "L12");
    EXPECT_TRUE(tv.GetOffsetPrecInd());
    EXPECT_EQ(tv.GetModulationType(), kv::tvmDigital);
    // Stored alloc_zone 1 reads as TTvZone(0).
    EXPECT_EQ(tv.GetZone(), kv::TTvZone(0));
    EXPECT_EQ(tv.GetName(), "Lévis");

    kv::TAm am;
    ASSERT_TRUE(db.AmStationFind("CAMO", "O", am));
    // The stored 600 reads as 0.6 MHz, so AM frequencies are divided by 1000.
    EXPECT_DOUBLE_EQ(am.GetFrequency_MHz(), 0.6);
    EXPECT_EQ(am.GetStatusCodeNight(), "DA");
    // CAMX, with banner "X", can't be found, and the all-city list holds only CAMO.
    EXPECT_FALSE(db.AmStationFind("CAMX", "X", am));
    ASSERT_TRUE(db.AmStationListAllCity());
    EXPECT_EQ(db.AmStationListRecordCount(), 1);

    // City without accents finds the accented spelling; an empty city lists all (not XX).
    ASSERT_TRUE(db.FmStationListCity("montreal"));
    EXPECT_EQ(db.FmStationListRecordCount(), 1);
    // An empty city lists both FM stations with readable banners, not CDEL-FM. Lévis comes first,
    // so the list is ordered by city.
    ASSERT_TRUE(db.FmStationListCity(""));
    EXPECT_EQ(db.FmStationListRecordCount(), 2);
    EXPECT_EQ(db.ClientDataSetFm.GetText("City"), "Lévis");

    kv::TPattern p;
    // The HAAT rows were inserted at angle 90 first and 0 second, yet point 1 holds the 90° value
    // 120.5, so points come in angle order.
    ASSERT_TRUE(db.HAAT("C'EST-FM", "OP", p));
    ASSERT_EQ(p.Size(), 2);
    EXPECT_DOUBLE_EQ(p.GetPoint(1)->GetValue(), 120.5);
    // C'EST-FM has no contour of this kind. The call fails and empties p rather than leaving the
    // HAAT points in it.
    EXPECT_FALSE(db.Contour500("C'EST-FM", "OP", p));
    EXPECT_EQ(p.Size(), 0);
}

TEST_F(CentralHandMade, PatternsFollowTheirDescriptions) {
    kv::TDM_KORVA db(SqliteSettings(file_));
    kv::TAntennaPattern p;
    // Description 50 is theoretical with no special name, so its three stored points are read. The
    // 1.5 dB gain is cut to 0, and the date text becomes an encoded date.
    ASSERT_TRUE(db.AntPattern(50, p));
    EXPECT_EQ(p.GetType(), kv::aptTheoretical);
    EXPECT_EQ(p.GetTheoType(), kv::attUnknown);
    ASSERT_EQ(p.Size(), 3);
    EXPECT_DOUBLE_EQ(p.GetPoint(2)->GetValue(), 0.0);  // 1.5 dB is cut to 0
    EXPECT_DOUBLE_EQ(p.GetPoint(1)->GetValue(), -3.0);
    EXPECT_DOUBLE_EQ(p.GetDate(), kv::EncodeDate(2001, 2, 3));

    // "HORIZONTAL" and "PRECISE" in the description give a horizontal, precise pattern.
    ASSERT_TRUE(db.AntPattern(51, p));
    EXPECT_EQ(p.GetOrientation(), kv::poHorizontal);
    EXPECT_EQ(p.GetType(), kv::aptPrecise);

    ASSERT_TRUE(db.AntPattern(53, p));
    EXPECT_EQ(p.GetTheoType(), kv::TAntennaPatternTheoreticalType(3));
    // Pattern 53 is a named bay pattern that is computed, so the data points left from 51 (two
    // rows) are not replaced.
    EXPECT_EQ(db.ClientDataSetPatternData.RecordCount(), 2);  // the points of 51, not read again

    // Key 52 has no description. Both calls fail, and the pattern is left empty.
    EXPECT_FALSE(db.AntPatternDesc(52, p));
    EXPECT_FALSE(db.AntPattern(52, p));
    EXPECT_EQ(p.Size(), 0);

    // Lower-case call sign and banner still find the three patterns linked to C'EST-FM: 50, 53 and
    // 52.
    ASSERT_TRUE(db.AntPatternKeyList("c'est-fm", "op"));
    EXPECT_EQ(db.AntPatternListRecordCount(), 3);
    std::string name;
    int key = 0;
    // The last entry has key 53, the highest of 50, 52 and 53. The name joins the call sign and
    // the banner with the spacing shown.
    ASSERT_TRUE(db.AntPatternKeyLast(name, key));
    EXPECT_EQ(name, "C'EST-FM    OP");
    EXPECT_EQ(key, 53);

    // Any kind but FM searches the TV stations.
    ASSERT_TRUE(db.PatternListByCallSign(kv::ttAm, "ct"));
    EXPECT_EQ(db.ClientDataSetPatternListByCallSign.GetText("PatternType"), "PRECISE");
    EXPECT_EQ(db.ClientDataSetPatternListByCallSign.GetText("City"), "Lévis");
    EXPECT_FALSE(db.PatternListByCallSign(kv::ttFm, "ct"));
    EXPECT_FALSE(db.PatternListByCallSign(kv::ttTv, ""));
}

TEST_F(CentralHandMade, CodeListsPairTheirLanguagesByCode) {
    kv::TDM_KORVA db(SqliteSettings(file_));
    std::vector<std::string> codes, english, french;
    // Codes come sorted, and each language list follows the code order.
    db.GetFmBannerCodeList(codes);
    db.GetFmBannerDescList(english, kv::lgEnglish);
    db.GetFmBannerDescList(french, kv::lgFrench);
    EXPECT_EQ(codes, (std::vector<std::string>{"AU", "NE", "OP"}));
    EXPECT_EQ(english, (std::vector<std::string>{"Authorized", "New", "Operational"}));
    // AU has no French row, so its English text fills that place. The lists are paired by code,
    // not by position.
    EXPECT_EQ(french, (std::vector<std::string>{"Authorized", "Nouvelle", "En exploitation"}));
    // Codes are case-folded. Without a language argument, the language set by SetLanguage is used,
    // and an unknown code gives an empty text.
    EXPECT_EQ(db.GetFmBannerDesc("op", kv::lgFrench), "En exploitation");
    db.SetLanguage(kv::lgFrench);
    EXPECT_EQ(db.GetFmBannerDesc("ne"), "Nouvelle");
    EXPECT_EQ(db.GetFmBannerDesc("zz"), "");

    // The same country twice reads the table once: rows removed in between do not show.
    db.GetProvinceDescList(french, "ca", kv::lgFrench);
    EXPECT_EQ(french, std::vector<std::string>{"Québec"});
    Execute("DELETE FROM ct_province");
    db.GetProvinceDescList(french, " CA ", kv::lgFrench);
    EXPECT_EQ(french, std::vector<std::string>{"Québec"});
    // US was never loaded before the deletion, so it is read now, from an empty table.
    db.GetProvinceCodeList(codes, "US");
    EXPECT_TRUE(codes.empty());
}

// A list that fails to load is an error with the server's reason, and is not kept: the next
// call reads again.
TEST_F(CentralHandMade, FailedLoadsAreErrorsAndAreNotKept) {
    kv::TDM_KORVA db(SqliteSettings(file_));
    // Renaming the table makes the next load fail inside the SQL itself, not at the connection.
    Execute("ALTER TABLE ct_station_banner RENAME TO banner_away");
    // The vector starts with a value, to show that a failed call leaves the caller's output
    // untouched.
    std::vector<std::string> codes{"left"};
    try {
        db.GetFmBannerCodeList(codes);
        FAIL() << "no error";
    } catch (const kv::Exception& e) {
        // Each layer adds its own line above the server's reason, from the public call down to
        // QueryActivation.
        EXPECT_STREQ(e.what(),
                     "TDM_KORVA::GetFmBannerCodeList has failed.\n"
                     "TDM_KORVA::SetBannerList has failed.\n"
                     "TDM_KORVA::QueryActivation has failed.\n"
                     "no such table: ct_station_banner");
    }
    EXPECT_EQ(codes, std::vector<std::string>{"left"});
    // Once the table is back, the same reader loads all three codes, so the failed load was not
    // kept.
    Execute("ALTER TABLE banner_away RENAME TO ct_station_banner");
    db.GetFmBannerCodeList(codes);
    EXPECT_EQ(codes.size(), 3u);

    Execute("ALTER TABLE station RENAME TO station_away");
    struct TFailure {
        std::function<void()> Run;
        const char* Message;
    };
    kv::TPattern p;
    // BuildHotList adds no line of its own above QueryActivation. PatternListByCallSign's top line
    // names its form's loader, not TDM_KORVA.
    const std::vector<TFailure> failures{
        {[&] { db.FmStationListCity("m"); },
         "TDM_KORVA::FmStationListCity has failed.\nTDM_KORVA::QueryActivation has failed.\n"
         "no such table: station"},
        {[&] { db.TvStationListAllCallSign(); },
         "TDM_KORVA::TvStationListAllCallSign has failed.\nTDM_KORVA::QueryActivation has "
         "failed.\nno such table: station"},
        {[&] { db.BuildHotList(kv::ttAm); },
         "TDM_KORVA::QueryActivation has failed.\nno such table: station"},
        {[&] { db.PatternListByCallSign(kv::ttFm, "C"); },
         "TFormPatternDatabase::LoadPatternFromOracle failed.\nTDM_KORVA::QueryActivation has "
         "failed.\nno such table: station"},
    };
    for (const TFailure& f : failures) {
        try {
            f.Run();
            ADD_FAILURE() << "no error: " << f.Message;
        } catch (const kv::Exception& e) {
            EXPECT_STREQ(e.what(), f.Message);
        }
    }
    // A hot list whose build failed is neither marked built nor left partly filled.
    EXPECT_FALSE(db.IsHotListBuilt(kv::ttAm));
    EXPECT_EQ(db.AmHotList.Count(), 0);
}

TEST(CentralConnection, MissingDatabaseFailsInTheUsersLanguage) {
    TTempFolder folder;
    const std::string file = folder.Path() + "/none.db";
    // A new reader for each language, so no connection or cache carries over between the two.
    for (auto [language, line] :
         {std::pair{kv::lgEnglish, "Connection to the central database failed."},
          {kv::lgFrench, "Connexion à la base de données centrale a échoué."}}) {
        kv::TDM_KORVA db(SqliteSettings(file));
        db.SetLanguage(language);
        kv::TAm am;
        try {
            db.AmStationFind("CAMO", "O", am);
            ADD_FAILURE() << "no error";
        } catch (const kv::Exception& e) {
            // The localized line comes before the file path and SQLite's own reason.
            EXPECT_EQ(std::string(e.what()),
                      std::string("TDM_KORVA::AmStationFind has failed.\n"
                                  "TDM_KORVA::QueryActivation has failed.\n") +
                          line + "\n" + file + ": unable to open database file");
        }
        EXPECT_FALSE(db.IsConnected());
        // Nothing was created in its place.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// On the maker's server the messages keep their Oracle wording; headless, the refused connection
// is not retried.
TEST(CentralConnection, OracleConnectionFailureNamesOracle) {
    // With no login handler, a refused connection raises straight away, with no prompt and no
    // retry.
    kv::SetDatabaseLoginHandler(nullptr);
    for (auto [language, line] : {std::pair{kv::lgEnglish, "Connection to Oracle failed.\n"},
                                  {kv::lgFrench, "Connexion à Oracle a échoué.\n"}}) {
        kv::TCentralSettings oracle;
        oracle.Backend = "odbc";
        // The host is under .invalid, a name that never resolves, so the connection always fails.
        oracle.Database = "Driver={Oracle 19 ODBC driver};Dbq=//nowhere.invalid:1521/KORVA;Uid=r";
        oracle.Schema = "korva";
        kv::TDM_KORVA db(oracle);
        db.SetLanguage(language);
        try {
            db.FmStationListCallSign("CB");
            ADD_FAILURE() << "no error";
        } catch (const kv::Exception& e) {
            const std::string m = e.what();
            // rfind with position 0 tests only whether m starts with the expected chain.
            EXPECT_EQ(m.rfind(std::string("TDM_KORVA::FmStationListCallSign has failed.\n"
                                          "TDM_KORVA::QueryActivation has failed.\n") +
                                  line,
                              0),
                      0u)
                << m;
            // The driver manager's reason follows.
            EXPECT_GT(m.size(), m.find(line) + std::string(line).size());
        }
    }
}

TEST(CentralConnection, FileThatIsNotADatabaseFailsAtTheConnectionCheck) {
    TTempFolder folder;
    const std::string file = folder.Path() + "/notes.db";
    // A text file in place of the database: opening does not fail here, only the connection check
    // does.
    std::ofstream(file) << "These are not the stations you are looking for.\n";
    kv::TDM_KORVA db(SqliteSettings(file));
    try {
        db.FmStationListAllCity();
        ADD_FAILURE() << "no error";
    } catch (const kv::Exception& e) {
        // With no language set, the message is in English.
        EXPECT_STREQ(e.what(),
                     "TDM_KORVA::FmStationListAllCity has failed.\n"
                     "TDM_KORVA::QueryActivation has failed.\n"
                     "Connection to the central database failed.\n"
                     "file is not a database");
    }
    EXPECT_FALSE(db.IsConnected());
}

TEST(CentralConnection, SettingsLiveInTheRegistry) {
    TTempFolder folder;
    ::setenv("VELMORA_REGISTRY", (folder.Path() + "/registry.reg").c_str(), 1);
    const std::string file = folder.Path() + "/central.db";
    centraltest::WriteSqliteSample(file);

    kv::TCentralSettings settings;
    settings.Backend = "sqlite";
    settings.Database = file;
    settings.SaveToRegistry();
    std::string text;
    {
        std::ifstream in(folder.Path() + "/registry.reg");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The saved file must contain the settings section and the backend value.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Orvant\\Misc]"), std::string::npos);
    EXPECT_NE(text.find("\"CentralBackend\"=\"sqlite\""), std::string::npos);

    // A reader built without settings takes them from the registry and reaches the sample just
    // written.
    kv::TDM_KORVA db;
    EXPECT_TRUE(db.FmStationListCity("montr"));

    kv::TCentralSettings odbc;
    odbc.Backend = "odbc";
    odbc.Database = "Driver=x;Server=127.0.0.1;UID=reader;PWD={se;cret}";
    // A connection string with a password must not be saved. The registry still names the SQLite
    // file afterwards, so the failed save wrote nothing.
    EXPECT_THROW(odbc.SaveToRegistry(), kv::Exception);
    EXPECT_EQ(kv::TCentralSettings::FromRegistry().Database, file);
    // WithoutPassword drops the whole PWD pair, including a braced value that contains a
    // semicolon, and keeps the rest.
    EXPECT_EQ(kv::TOdbcCentral::WithoutPassword(odbc.Database),
              "Driver=x;Server=127.0.0.1;UID=reader");

    kv::TCentralSettings unknown;
    unknown.Backend = "oracle";
    // The unknown backend is only reported at the first query, not when the reader is built.
    kv::TDM_KORVA other(unknown);
    try {
        other.FmStationListAllCity();
        ADD_FAILURE() << "no error";
    } catch (const kv::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown central database backend \"oracle\""),
                  std::string::npos);
    }
}

}  // namespace
