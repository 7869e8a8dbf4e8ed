// The central database made from an extract, checked row by row against the extract's tables
// read on their own (the xBase engine's records on one side, the SQLite C API on the other),
// and its failures: nothing is left behind, an existing file is kept unless replacing is asked.

#include "tools/Textractcentral.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CentralTestSupport.h"
#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Numbers.h"
#include "tools/Tsampleextract.h"
#include "xbase/Tdbffile.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbfield.h"
#include "xbase/Txbtable.h"

namespace fs = std::filesystem;

namespace {

using Row = std::map<std::string, std::string>;

// Every record of an extract table, by field name, as UTF-8 without trailing blanks.
std::vector<Row> DbfRows(const std::string& path) {
    kv::TXbContext context;
    context.ReadOnly = true;
    // Errors are read through ErrorMessage when Open returns null, not shown.
    context.AutoOpen = false;
    context.ErrorDisplay = false;
    kv::TXbTable* table = context.Open(path);
    if (table == nullptr)
        throw kv::Exception(context.ErrorMessage());
    std::vector<kv::TXbField> fields;
    // One TXbField per field of the file, bound to the table. Each one reads the current record as
    // Top and Skip move it.
    for (const kv::TDbfField& f : table->File().Fields()) fields.emplace_back(*table, f.Name);
    std::vector<Row> rows;
    for (bool more = table->Top(); more; more = table->Skip()) {
        // Records marked deleted are left out, so these rows are only the live records.
        if (table->Deleted())
            continue;
        Row row;
        for (const kv::TXbField& f : fields) row[f.Name()] = kv::TrimRight(f.Str());
        rows.push_back(row);
    }
    return rows;
}

// Every row of a query over the SQLite file; NULL reads "<null>".
std::vector<Row> SqlRows(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // The file is opened read-only so that checking it cannot change it. The handle is closed even
    // when opening fails, since SQLite may still allocate one.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw kv::Exception("cannot open " + file);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        // The message is copied before sqlite3_close, because it belongs to the connection.
        const std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw kv::Exception(why + " in " + sql);
    }
    std::vector<Row> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* text = sqlite3_column_text(st, i);
            // sqlite3_column_text gives numbers as text. Columns of the same name overwrite each
            // other in the map: with SELECT s.*, ..., k.* the later k.call_sign replaces
            // s.call_sign, which is equal to it by the join.
            row[sqlite3_column_name(st, i)] =
                text == nullptr ? "<null>" : reinterpret_cast<const char*>(text);
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

double Num(const std::string& text) {
    const std::string t = kv::Trim(text);
    // A blank field reads 0, so a blank and a stored zero compare equal.
    return t.empty() ? 0.0 : kv::StrToFloat(t);
}

// A packed DDMMSS.s text (DDDMMSS.s) in seconds of arc, split by its digits.
double PackedSeconds(const std::string& text) {
    std::string t = kv::Trim(text);
    const bool negative = !t.empty() && t[0] == '-';
    if (negative)
        t = t.substr(1);
    const size_t point = t.find('.');
    const std::string whole = t.substr(0, point);
    const double fraction = point == std::string::npos ? 0.0 : Num("0" + t.substr(point));
    // Padding to five digits keeps the substrings in range. "453015.5" gives 45·3600 + 30·60 +
    // 15.5 = 163815.5, and "15" becomes "00015", which gives 15.
    const std::string padded = std::string(whole.size() < 5 ? 5 - whole.size() : 0, '0') + whole;
    const double s = std::stod(padded.substr(padded.size() - 2)) + fraction;
    const double m = std::stod(padded.substr(padded.size() - 4, 2));
    const double d = std::stod(padded.substr(0, padded.size() - 4));
    // The sign applies to the whole value, not just to the degrees.
    return (negative ? -1 : 1) * (d * 3600 + m * 60 + s);
}

// The central position of a row in seconds of arc: north and west positive, as the extract.
double CentralSeconds(const Row& r, const std::string& prefix, const char* negativeCard) {
    const double s = Num(r.at(prefix + "_deg_1")) * 3600 + Num(r.at(prefix + "_min_1")) * 60 +
                     Num(r.at(prefix + "_sec_1"));
    // The card that makes the value negative is "S" for latitude and "E" for longitude, since the
    // extract counts north and west as positive.
    return r.at(prefix + "_card_1") == negativeCard ? -s : s;
}

std::string Key(const std::string& call, const std::string& banner) {
    return call + "|" + banner;
}

class ExtractCentralTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Extract = folder_.Path() + "/extract";
        fs::create_directories(Extract);
        // Seed 11 gives 120 FM, 40 TV and 25 AM stations, 185 in all, the total that later tests
        // expect.
        kv::TSampleExtract(11, {120, 40, 25}).WriteTables(Extract);
        File = folder_.Path() + "/central.db";
    }

    // The files of the folder that holds the output (a temporary file left behind shows here).
    std::set<std::string> OutputFolder() const {
        // The root holds "extract" and the output file. Anything else there was left behind by a
        // write.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_.Path()))
            names.insert(e.path().filename().string());
        return names;
    }

    centraltest::TTempFolder folder_;
    std::string Extract, File;
};

TEST_F(ExtractCentralTest, StationRowsHoldEveryRecordFieldByField) {
    const kv::TExtractCentralReport report =
        kv::TExtractCentral(Extract).WriteSqliteFile(File, false);
    // front() is evaluated only when the expectation fails, that is, when there is at least one
    // warning.
    EXPECT_TRUE(report.Warnings.empty()) << report.Warnings.front();
    std::map<std::string, std::string> countryOf;
    // emplace keeps the first country seen for a province code.
    for (Row& p : DbfRows(Extract + "/PROVINCE.DBF"))
        countryOf.emplace(p["PROVINCE"], p["COUNTRY"]);

    const std::string common =
        "SELECT s.*, c.city_name, c.country_code, l.limitation_code, k.* FROM station s"
        " JOIN ct_city c ON c.city_id = s.city_id";
    // The LEFT JOIN keeps stations without a limitation row; their limitation_code reads "<null>".
    const std::string limitation =
        " LEFT JOIN station_limitations l ON l.call_sign = s.call_sign AND"
        " l.banner_code = s.banner_code";
    struct TKind {
        const char* Table;
        const char* Type;
        const char* KindTable;
        // Extract field -> central column, numbers.
        std::vector<std::pair<const char*, const char*>> Numbers;
        std::vector<std::pair<const char*, const char*>> Texts;
    };
    const std::vector<TKind> kinds{
        {"FMSTATIO.DBF",
         "FM",
         "fm_station",
         {{"CHANNEL", "channel"},
          {"FREQUENCY", "frequency"},
          {"ERPHAV", "erp_hor_aver"},
          {"ERPHPK", "erp_hor_peak"},
          {"ERPVAV", "erp_vert_aver"},
          {"ERPVPK", "erp_vert_peak"},
          {"BEAM_TILT", "beam_tilt_angle"},
          {"EHAATT", "ehaatt"},
          {"GROUND_LEV", "ground_lev_base"},
          {"OVERALL_H", "overall_height"},
          {"RAD_CENTER", "rad_center_asl"}},
         {{"PROVINCE", "province_code"},
          {"CLASS", "station_class_code"},
          {"ANT_MODE", "antenna_mode_code"},
          {"NETWORK", "network_code"},
          {"CITY", "city_name"}}},
        {"TVSTATIO.DBF",
         "TV",
         "tv_station",
         {{"CHANNEL", "channel"},
          {"FREQUENCY", "frequency"},
          {"ERPAAV", "aural_av"},
          {"ERPAPK", "aural_pk"},
          {"ERPVAV", "visual_av"},
          {"ERPVPK", "visual_pk"},
          {"BEAM_TILT", "beam_tilt_deg"},
          {"EHAATT", "ehaatt"},
          {"GROUND_LEV", "ground_lev_base"},
          {"OVERALL_H", "overall_height"},
          {"RAD_CENTER", "rad_center_asl"},
          {"ALLOC_ZONE", "alloc_zone"}},
         {{"PROVINCE", "province_code"},
          {"CLASS", "station_class_code"},
          {"ANT_MODE", "antenna_mode_code"},
          {"NETWORK", "network_code"},
          {"CITY", "city_name"},
          {"OFFSET", "offset_prec"},
          {"OFF_PREC", "offset_prec_ind"}}},
        {"AMSTATIO.DBF",
         "AM",
         "am_station",
         {{"CHANNEL", "channel"}, {"FREQUENCY", "frequency"}},
         {{"PROVINCE", "province_code"},
          {"CLASS", "station_class_code"},
          {"NETWORK", "network_code"},
          {"CITY", "city_name"},
          {"STATUS1", "status_code_day"},
          {"STATUS2", "status_code_night"}}},
    };
    size_t stations = 0;
    std::set<std::string> accented;
    for (const TKind& kind : kinds) {
        SCOPED_TRACE(kind.Table);
        std::map<std::string, Row> central;
        // AM has no limitations join. A one-row subquery supplies a NULL limitation_code, so the
        // shared SELECT list still finds l.limitation_code.
        for (Row& r : SqlRows(
                 File,
                 common +
                     (std::string(kind.Type) == "AM"
                          ? std::string(" LEFT JOIN (SELECT NULL AS limitation_code) l ON 1 = 1")
                          : limitation) +
                     " JOIN " + kind.KindTable +
                     " k ON k.call_sign = s.call_sign AND k.banner_code = s.banner_code"
                     " WHERE s.station_type_code = '" +
                     kind.Type + "'"))
            central.emplace(Key(r["call_sign"], r["banner_code"]), r);
        const std::vector<Row> records = DbfRows(Extract + "/" + kind.Table);
        // A duplicate key would collapse in the map, so this size check also catches duplicate
        // central rows.
        ASSERT_EQ(central.size(), records.size());
        stations += records.size();
        for (const Row& e : records) {
            const std::string key = Key(e.at("CALL_SIGN"), e.at("BANNER"));
            SCOPED_TRACE(key);
            ASSERT_EQ(central.count(key), 1u);
            const Row& c = central.at(key);
            for (const auto& [field, column] : kind.Numbers)
                EXPECT_EQ(Num(e.at(field)), Num(c.at(column))) << field;
            for (const auto& [field, column] : kind.Texts)
                EXPECT_EQ(e.at(field), c.at(column)) << field;
            // A city whose code page byte count differs from its UTF-8 byte count has a non-ASCII
            // letter.
            if (kv::Utf8ToCp1252(e.at("CITY")).size() != e.at("CITY").size())
                accented.insert(e.at("CITY"));
            EXPECT_EQ(c.at("country_code"), countryOf.at(e.at("PROVINCE")));
            // Whole seconds, the nearest to the extract's tenths.
            EXPECT_LE(std::fabs(PackedSeconds(e.at("LATITUDE")) - CentralSeconds(c, "lat", "S")),
                      0.5 + 1e-9);
            EXPECT_LE(std::fabs(PackedSeconds(e.at("LONGITUDE")) - CentralSeconds(c, "long", "E")),
                      0.5 + 1e-9);
            EXPECT_EQ(Num(c.at("lat_sec_1")), std::round(Num(c.at("lat_sec_1"))));
            const std::string kindName = kind.Type;
            if (kindName == "FM") {
                const std::string code = e.at("SS_CODE");
                // "USA" sets ss_to_usa_ind and limitation 1, "MEX" sets over_params_ind and
                // limitation 2, and any other code sets neither and leaves the limitation NULL.
                EXPECT_EQ(c.at("ss_to_usa_ind"), code == "USA" ? "T" : "F");
                EXPECT_EQ(c.at("over_params_ind"), code == "MEX" ? "T" : "F");
                EXPECT_EQ(c.at("ss_domestic_ind"), "F");
                EXPECT_EQ(c.at("limitation_code"), code == "USA"   ? "1"
                                                   : code == "MEX" ? "2"
                                                                   : "<null>");
            } else if (kindName == "TV") {
                const std::string code = e.at("LIMITE");
                EXPECT_EQ(c.at("limitation_code"), code == "USA"   ? "1"
                                                   : code == "MEX" ? "2"
                                                                   : "<null>");
                // modulation_type is "A" exactly when ERPATA reads zero, a blank field included.
                EXPECT_EQ(c.at("modulation_type"), Num(e.at("ERPATA")) == 0 ? "A" : "D");
            }
        }
    }
    // Code page 1252 names arrive as UTF-8 (Montréal, Sept-Îles ...).
    EXPECT_FALSE(accented.empty());
    EXPECT_EQ(report.Rows.at("station"), stations);
}

TEST_F(ExtractCentralTest, ContoursPatternsAndCodeTablesHoldEveryRecord) {
    kv::TExtractCentral(Extract).WriteSqliteFile(File, false);
    // Rows become "|"-joined lines in a multiset, so order does not matter but repeated rows must
    // match in number.
    const auto multiset = [](const std::vector<Row>& rows, const std::vector<std::string>& cols) {
        std::multiset<std::string> out;
        for (const Row& r : rows) {
            std::string line;
            for (const std::string& c : cols) line += r.at(c) + "|";
            out.insert(line);
        }
        return out;
    };
    // Numbers as the central rows give them, rewritten from the extract's text the same way.
    const auto num = [](const std::string& t) { return kv::FormatC("%.6f", Num(t) + 0.0); };
    const auto integer = [](const std::string& t) { return std::to_string(std::llround(Num(t))); };

    std::vector<Row> contours;
    for (Row r : DbfRows(Extract + "/CONTOURS.DBF")) {
        // Converting to code page bytes makes the offsets count characters. The first 12 bytes are
        // the call sign and the rest the banner; a shorter value gets an empty banner.
        const std::string bytes = kv::Utf8ToCp1252(r["CALLS_BANR"]);
        contours.push_back({{"c", kv::Trim(bytes.substr(0, 12))},
                            {"b", bytes.size() > 12 ? kv::Trim(bytes.substr(12)) : ""},
                            {"n", r["NAME"]},
                            {"a", num(r["AZIMUTH"])},
                            {"d", num(r["VALU_DIST"])}});
    }
    std::vector<Row> central;
    for (Row r : SqlRows(File, "SELECT * FROM contour"))
        central.push_back({{"c", r["call_sign"]},
                           {"b", r["banner_code"]},
                           {"n", r["contour_type_code"]},
                           {"a", num(r["azimuth_deg"])},
                           {"d", num(r["distance"])}});
    EXPECT_EQ(multiset(central, {"c", "b", "n", "a", "d"}),
              multiset(contours, {"c", "b", "n", "a", "d"}));

    std::vector<Row> descs, centralDescs;
    bool theoretical = false;
    for (Row r : DbfRows(Extract + "/APATDESC.DBF")) {
        const std::string date = r["PATT_DATE"];
        theoretical = theoretical || r["PATT_TYPE"] == "THEORETICAL";
        // An eight-digit date is split 4-2-rest with dashes, matching the central text form. An
        // empty date matches NULL.
        descs.push_back({{"k", integer(r["PATT_KEY"])},
                         {"o", r["HOR_VER"]},
                         {"t", r["PATT_TYPE"] == "THEORETICAL" ? "THEO" : r["PATT_TYPE"]},
                         {"p", integer(r["NUMPOINTS"])},
                         {"d", date.empty() ? "<null>"
                                            : date.substr(0, 4) + "-" + date.substr(4, 2) + "-" +
                                                  date.substr(6)}});
    }
    // This makes sure the sample has at least one THEORETICAL pattern, so the mapping to "THEO" is
    // really exercised.
    EXPECT_TRUE(theoretical);
    for (Row r : SqlRows(File, "SELECT * FROM pattern_description"))
        centralDescs.push_back({{"k", r["pattern_key_id"]},
                                {"o", r["horiz_vert_code"]},
                                {"t", r["pattern_type_code"]},
                                {"p", r["pattern_points"]},
                                {"d", r["pattern_date"]}});
    EXPECT_EQ(multiset(centralDescs, {"k", "o", "t", "p", "d"}),
              multiset(descs, {"k", "o", "t", "p", "d"}));

    std::vector<Row> links, centralLinks;
    for (Row r : DbfRows(Extract + "/APATSTAT.DBF")) {
        const std::string bytes = kv::Utf8ToCp1252(r["CALLS_BANR"]);
        links.push_back({{"x", kv::Trim(bytes.substr(0, 12)) + "|" +
                                   (bytes.size() > 12 ? kv::Trim(bytes.substr(12)) : "") + "|" +
                                   integer(r["PATT_KEY"])}});
    }
    for (Row r : SqlRows(File, "SELECT * FROM pattern_station"))
        centralLinks.push_back(
            {{"x", r["call_sign"] + "|" + r["banner_code"] + "|" + r["pattern_key_id"]}});
    EXPECT_EQ(multiset(centralLinks, {"x"}), multiset(links, {"x"}));

    std::vector<Row> points, centralPoints;
    for (Row r : DbfRows(Extract + "/APATDAT.DBF"))
        points.push_back(
            {{"x", integer(r["PATT_KEY"]) + "|" + num(r["ANGLE"]) + "|" + num(r["GAIN"])}});
    for (Row r : SqlRows(File, "SELECT * FROM pattern_datapoint"))
        centralPoints.push_back(
            {{"x", r["pattern_key_id"] + "|" + num(r["angle_deg"]) + "|" + num(r["gain_db"])}});
    EXPECT_EQ(multiset(centralPoints, {"x"}), multiset(points, {"x"}));

    std::vector<Row> names, centralNames;
    for (Row r : DbfRows(Extract + "/APATKEY.DBF"))
        names.push_back({{"x", integer(r["PATT_KEY"]) + "|" + r["S_NAME"]}});
    for (Row r : SqlRows(File, "SELECT * FROM pattern_special_name"))
        centralNames.push_back({{"x", r["pattern_key_id"] + "|" + r["special_name"]}});
    EXPECT_EQ(multiset(centralNames, {"x"}), multiset(names, {"x"}));

    // Codes: one English and one French row per code of each family.
    std::vector<Row> codes, centralCodes;
    for (Row r : DbfRows(Extract + "/LOOKUP.DBF")) {
        const std::string family = r["FIELDNAME"];
        // The family's name picks the central table. Its first two characters are compared with
        // station_type_code.
        const std::string table = family.find("BANNER") != std::string::npos  ? "banner"
                                  : family.find("CLASS") != std::string::npos ? "class"
                                                                              : "network";
        // Each lookup record gives two central rows, marked E and F.
        codes.push_back(
            {{"x", table + "|" + family.substr(0, 2) + "|" + r["CODE"] + "|E|" + r["ENGDESC"]}});
        codes.push_back(
            {{"x", table + "|" + family.substr(0, 2) + "|" + r["CODE"] + "|F|" + r["FRNDESC"]}});
    }
    for (const auto& [table, column] :
         std::vector<std::pair<std::string, std::string>>{{"banner", "banner_code"},
                                                          {"class", "station_class_code"},
                                                          {"network", "network_code"}})
        for (Row r : SqlRows(File, "SELECT * FROM ct_station_" + table))
            centralCodes.push_back({{"x", table + "|" + r["station_type_code"] + "|" + r[column] +
                                              "|" + r["language_ind"] + "|" + r["description"]}});
    EXPECT_EQ(multiset(centralCodes, {"x"}), multiset(codes, {"x"}));

    std::vector<Row> provinces, centralProvinces;
    for (Row r : DbfRows(Extract + "/PROVINCE.DBF")) {
        provinces.push_back({{"x", r["PROVINCE"] + "|" + r["COUNTRY"] + "|E|" + r["ENGDESC"]}});
        provinces.push_back({{"x", r["PROVINCE"] + "|" + r["COUNTRY"] + "|F|" + r["FRNDESC"]}});
    }
    for (Row r : SqlRows(File, "SELECT * FROM ct_province"))
        centralProvinces.push_back({{"x", r["province_code"] + "|" + r["country_code"] + "|" +
                                              r["language_ind"] + "|" + r["description"]}});
    EXPECT_EQ(multiset(centralProvinces, {"x"}), multiset(provinces, {"x"}));

    // Countries: the first record of a code is English, the second French.
    std::multiset<std::string> countries, centralCountries;
    std::map<std::string, int> seen;
    for (Row r : DbfRows(Extract + "/CTRYDESC.DBF"))
        countries.insert(r["COUNTRY_CO"] + (seen[r["COUNTRY_CO"]]++ == 0 ? "|E|" : "|F|") +
                         r["DESCRIPTIO"]);
    for (Row r : SqlRows(File, "SELECT * FROM ct_country"))
        centralCountries.insert(r["country_code"] + "|" + r["language_ind"] + "|" +
                                r["description"]);
    EXPECT_EQ(centralCountries, countries);
    // Exactly one French description with an accented capital must come through as UTF-8 text.
    EXPECT_EQ(centralCountries.count("US|F|États-Unis"), 1u);
}

// The find's indexes: both the station table and each kind's table answer a call sign and
// banner from their primary key.
TEST_F(ExtractCentralTest, FindsByCallSignAndBannerUseAnIndex) {
    kv::TExtractCentral(Extract).WriteSqliteFile(File, false);
    for (const char* table : {"station", "fm_station", "tv_station", "am_station"}) {
        const std::vector<Row> plan =
            SqlRows(File, std::string("EXPLAIN QUERY PLAN SELECT * FROM ") + table +
                              " WHERE call_sign = 'CBAA-FM' AND banner_code = 'OP'");
        ASSERT_FALSE(plan.empty());
        // Only the first plan row is checked, and it must mention an index.
        EXPECT_NE(plan.front().at("detail").find("USING INDEX"), std::string::npos)
            << table << ": " << plan.front().at("detail");
    }
}

TEST_F(ExtractCentralTest, DuplicatesAreLeftOutAndSaidDeletedRecordsCopiedUnlessAsked) {
    const std::vector<Row> fm = DbfRows(Extract + "/FMSTATIO.DBF");
    {
        auto table = kv::TDbfFile::Open(Extract + "/FMSTATIO.DBF", false, true);
        std::vector<std::string> again, gone;
        for (const kv::TDbfField& f : table->Fields()) {
            // Values from the first FM record are turned back into code page bytes for writing.
            // "again" changes only the city, keeping the key; "gone" changes only the call sign.
            again.push_back(kv::Utf8ToCp1252(f.Name == "CITY" ? std::string("Ailleurs")
                                                              : fm.front().at(f.Name)));
            gone.push_back(kv::Utf8ToCp1252(f.Name == "CALL_SIGN" ? std::string("CGONE-FM")
                                                                  : fm.front().at(f.Name)));
        }
        table->AppendRecord(again);
        // This record carries the deleted mark, so DbfRows skips it while the central file still
        // gets it by default.
        table->AppendRecord(gone, true);
        table->Flush();
    }
    const kv::TExtractCentralReport report =
        kv::TExtractCentral(Extract).WriteSqliteFile(File, false);
    ASSERT_EQ(report.Warnings.size(), 1u);
    // The duplicate is record fm.size() + 1, counting from 1, since the table had fm.size() live
    // records before the two appends.
    EXPECT_NE(report.Warnings[0].find("FMSTATIO.DBF record " + std::to_string(fm.size() + 1)),
              std::string::npos)
        << report.Warnings[0];
    EXPECT_NE(report.Warnings[0].find(fm.front().at("CALL_SIGN")), std::string::npos);
    EXPECT_EQ(report.DeletedRecords, 1u);
    const std::vector<Row> kept = SqlRows(
        File,
        "SELECT c.city_name FROM station s JOIN ct_city c ON c.city_id = s.city_id"
        " WHERE s.call_sign = '" +
            fm.front().at("CALL_SIGN") + "' AND s.banner_code = '" + fm.front().at("BANNER") + "'");
    ASSERT_EQ(kept.size(), 1u);
    // The first record of a key wins, and the duplicate with city "Ailleurs" is dropped.
    EXPECT_EQ(kept[0].at("city_name"), fm.front().at("CITY"));  // the first record
    // The extract reader shows a record marked deleted: so does the central database, unless
    // asked to leave it out.
    const std::string gone = "SELECT * FROM station WHERE call_sign = 'CGONE-FM'";
    EXPECT_EQ(SqlRows(File, gone).size(), 1u);
    kv::TExtractCentral leaving(Extract);
    leaving.SetLeaveOutDeleted(true);
    // The count still reports one deleted record even when it is left out.
    EXPECT_EQ(leaving.WriteSqliteFile(File, true).DeletedRecords, 1u);
    EXPECT_TRUE(SqlRows(File, gone).empty());
    // 185 = 120 + 40 + 25: the duplicate is dropped and the deleted copy left out.
    EXPECT_EQ(SqlRows(File, "SELECT COUNT(*) AS n FROM station").at(0).at("n"), "185");
}

TEST_F(ExtractCentralTest, FailuresSayWhyAndLeaveNothingBehind) {
    const std::set<std::string> before = OutputFolder();
    // Returns the exception's message, or "no failure" when the write succeeds.
    const auto failure = [&](const std::string& folder) -> std::string {
        try {
            kv::TExtractCentral(folder).WriteSqliteFile(File, false);
        } catch (const kv::Exception& e) {
            return e.what();
        }
        return "no failure";
    };
    const std::string missingFolder = failure(folder_.Path() + "/nowhere");
    EXPECT_NE(
        missingFolder.find("The extract folder " + folder_.Path() + "/nowhere does not exist"),
        std::string::npos)
        << missingFolder;
    // A failed write leaves no output file or temporary file in the folder.
    EXPECT_EQ(OutputFolder(), before);

    fs::rename(Extract + "/APATKEY.DBF", Extract + "/APATKEY.OLD");
    const std::string missingTable = failure(Extract);
    EXPECT_NE(missingTable.find("has no table APATKEY.DBF"), std::string::npos) << missingTable;
    EXPECT_EQ(OutputFolder(), before);
    // The table is restored so the next failure is caused only by the missing field.
    fs::rename(Extract + "/APATKEY.OLD", Extract + "/APATKEY.DBF");

    // A table without a field it needs, read late: the rows written before it go too.
    {
        // CTRYDESC.DBF is recreated with only COUNTRY_CO, so DESCRIPTIO is missing when the write
        // reaches that table.
        auto table =
            kv::TDbfFile::Create(Extract + "/CTRYDESC.DBF", {{"COUNTRY_CO", 'C', 2, 0, 0, false}});
        table->AppendRecord({"CA"});
        table->Flush();
    }
    const std::string missingField = failure(Extract);
    EXPECT_NE(missingField.find("Cannot read " + Extract + "/CTRYDESC.DBF"), std::string::npos)
        << missingField;
    EXPECT_NE(missingField.find("DESCRIPTIO"), std::string::npos) << missingField;
    EXPECT_EQ(OutputFolder(), before);
}

TEST_F(ExtractCentralTest, AnExistingFileIsReplacedOnlyWhenAsked) {
    { std::ofstream(File) << "keep me"; }
    try {
        kv::TExtractCentral(Extract).WriteSqliteFile(File, false);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const kv::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("exists already"), std::string::npos) << e.what();
    }
    std::string content;
    std::getline(std::ifstream(File), content);
    EXPECT_EQ(content, "keep me");
    EXPECT_EQ(OutputFolder(), (std::set<std::string>{"central.db", "extract"}));

    // true allows the existing file to be replaced. No temporary file remains afterwards.
    kv::TExtractCentral(Extract).WriteSqliteFile(File, true);
    EXPECT_EQ(SqlRows(File, "SELECT COUNT(*) AS n FROM station").at(0).at("n"), "185");
    EXPECT_EQ(OutputFolder(), (std::set<std::string>{"central.db", "extract"}));
}

// The program: its help tells the mapping, its exit codes tell the outcome.
TEST_F(ExtractCentralTest, TheProgramHelpsWritesAndRefuses) {
    const auto run = [&](const std::string& arguments, std::string* output = nullptr) {
        const std::string out = folder_.Path() + "/out.txt";
        // The command goes through the shell, so callers wrap paths in single quotes. Output is
        // collected from a file, and the file is removed after each run so it never shows in
        // OutputFolder.
        const int status = std::system(
            (std::string(EXTRACTCENTRAL) + " " + arguments + " > '" + out + "' 2>&1").c_str());
        if (output != nullptr) {
            std::ifstream in(out);
            *output = std::string(std::istreambuf_iterator<char>(in), {});
        }
        fs::remove(out);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string help;
    EXPECT_EQ(run("--help", &help), 0);
    for (const char* topic : {"positions", "LimitsCode", "THEO", "UTF-8", "ss_domestic_ind",
                              "duplicates", "hot lists", "indexes"})
        EXPECT_NE(help.find(topic), std::string::npos) << topic;
    std::string text;
    EXPECT_EQ(run("'" + Extract + "' '" + File + "'", &text), 0) << text;
    EXPECT_NE(text.find("station: 185 rows"), std::string::npos) << text;
    // A second run to the same file exits 1.
    EXPECT_EQ(run("'" + Extract + "' '" + File + "'", &text), 1);
    EXPECT_NE(text.find("exists already"), std::string::npos) << text;
    // --overwrite allows the replacement and --quiet prints nothing.
    EXPECT_EQ(run("--quiet --overwrite '" + Extract + "' '" + File + "'", &text), 0) << text;
    EXPECT_EQ(text, "");
    // A missing output argument exits 2 and prints the usage.
    EXPECT_EQ(run("'" + Extract + "'", &text), 2);
    EXPECT_NE(text.find("usage:"), std::string::npos);
}

}  // namespace
